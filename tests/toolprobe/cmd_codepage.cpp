// toolprobe codepage --page N [--fields F] [--ansi N] FILE...: text read in
// the ANSI code page (--ansi, 1252 unless given) decoded again as code page
// N, in the listed fields ("--TAG", the default: all of them).

#include "tagframe.h"

#include "metadata/toolkit/codepage.h"
#include "tools/valuetools.h"

#include <cstdio>

namespace toolprobe {

int CmdCodepage(Context &context, const QStringList &argsIn)
{
    QStringList args = argsIn;
    const auto page = TakeOption(args, "--page");
    const QStringList list = SplitFieldList(TakeOption(args, "--fields").value_or(QStringLiteral("--TAG")));
    const int ansi = TakeOption(args, "--ansi").value_or(QStringLiteral("1252")).toInt();
    bool ok = false;
    const int codePage = page ? page->toInt(&ok) : 0;
    if (!ok || !IsCodePageSupported(codePage) || ansi <= 0 || args.isEmpty()) {
        std::fprintf(stderr, "usage: toolprobe codepage --page N [--fields F] [--ansi N] FILE...\n");
        return 2;
    }
    const int oldAnsi = AnsiCodePageSetting();
    SetAnsiCodePageSetting(ansi);
    const TWriteOptions options = Settings().WriteOptions();
    TMetaDataList &undo = context.undo;
    TToolRunOptions o;
    o.undoKey = QStringLiteral("str_undo_change");
    const int status = RunTagFrame(
        context, Json{{"verb", "codepage"}, {"page", codePage}, {"ansi", ansi}}, args,
        [&](const QString &fn, int) {
            return RewriteTags(
                fn, [&](TMetaData &md) { ConvertFieldsCodePage(md, list, codePage); }, undo, options);
        },
        o);
    SetAnsiCodePageSetting(oldAnsi);
    return status;
}

} // namespace toolprobe
