// The transformation engine: the input's lines are a target list, a value
// pattern, then pairs of find and replace texts (a leading "~" marks a
// regular expression); the last line is the value transformed.

#include "metadata/metadata.h"
#include "script/settings.h"
#include "script/transform.h"

#include <QString>
#include <QStringList>

#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QStringList lines =
        QString::fromUtf8(reinterpret_cast<const char *>(data), qsizetype(size)).split(QLatin1Char('\n'));
    if (lines.size() < 3) {
        return 0;
    }
    auto &s = Settings();
    auto group = std::make_unique<TActGrp>();
    group->check = true;
    group->id = 1;
    group->cc = int8_t(size % 5);
    group->target = lines[0];
    group->fmt = lines[1];
    s.ActGroups.push_back(std::move(group));
    // A few short actions: each replacement may multiply the value's length,
    // which a user's own script may do too, but it says nothing about safety.
    for (qsizetype i = 2; i + 1 < lines.size() - 1 && s.ActItems.size() < 4; i += 2) {
        auto item = std::make_unique<TActItem>();
        item->idx = 1;
        item->re = lines[i].startsWith(QLatin1Char('~'));
        item->str1 = item->re ? lines[i].mid(1) : lines[i];
        item->str2 = lines[i + 1].left(16);
        item->cs = (i & 2) != 0;
        item->ww = (size & 2) != 0;
        s.ActItems.push_back(std::move(item));
    }
    TMetaData m;
    m.SetValue(QStringLiteral("TITLE"), lines.last());
    m.SetValue(QStringLiteral("ARTIST"), lines[0]);
    (void)ApplyTransformRules(lines.last(), QStringLiteral("TITLE"), &m);
    (void)ApplyTransformRules(lines.last(), QStringLiteral("--fileext"), nullptr);
    TransformRecord(m);
    s.ActGroups.clear();
    s.ActItems.clear();
    return 0;
}
