// Pattern expansion over a fuzzed pattern and fuzzed record: the input's
// first line is the pattern, the next lines are field values, the file name,
// the track format and the work folder.

#include "metadata/metadata.h"
#include "script/pattern.h"
#include "script/settings.h"

#include <QList>
#include <QString>

#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QList<QByteArray> lines =
        QByteArray::fromRawData(reinterpret_cast<const char *>(data), qsizetype(size)).split('\n');
    auto line = [&](qsizetype i) { return i < lines.size() ? QString::fromUtf8(lines[i]) : QString(); };

    static const char *const kFields[] = {"ARTIST", "TITLE", "TRACK", "DISC", "ALBUM", "YEAR"};
    TMetaData md;
    qsizetype i = 1;
    for (const char *field : kFields) {
        md.SetValue(QString::fromLatin1(field), line(i++));
    }
    md.SetFileName(line(i++));
    md.Time = int64_t(size) * 1000003;
    md.Date = double(size);
    md._idx = int32_t(size);

    TSettings &settings = Settings();
    settings.ResetToDefaults();
    if (i < lines.size()) {
        settings.TrackFormat = line(i);
    }
    ++i;
    settings.WorkPath = line(i++);
    SetPatternParamStr(line(i++));

    const QString out = ExpandPattern(line(0), md, QStringLiteral("/base/folder"), (size & 1) != 0, (size & 2) != 0);
    (void)out;
    return 0;
}
