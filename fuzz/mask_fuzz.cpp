// Tags from a mask: the first line of the input is the mask, the rest the
// source text.

#include "metadata/metadata.h"
#include "script/mask.h"

#include <QString>

#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QString input = QString::fromUtf8(reinterpret_cast<const char *>(data), qsizetype(size));
    const qsizetype nl = input.indexOf(QLatin1Char('\n'));
    const QString mask = nl < 0 ? input : input.left(nl);
    const QString source = nl < 0 ? QString() : input.mid(nl + 1);
    TMetaData m;
    TagsFromMask(source, mask, m, (size & 1) != 0);
    (void)CountMaskFields(source, mask);
    (void)SourceTextForMask(source, mask);
    return 0;
}
