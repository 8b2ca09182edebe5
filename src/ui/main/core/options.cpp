/*
 * Turns what the options panel's controls hold into setting values, texts and addresses. The
 * functions change no setting themselves: they take a combo index, a typed text or a language name
 * and return the result for the caller to store or show. The item lists and the table of language
 * bindings are built on their first call and then shared by reference for the rest of the run.
 */
#include "ui/main/core/options.h"

#include <QUrlQuery>

#include <algorithm>

#ifndef MELODEX_VERSION
// Used when the build defines no version; a definition from the build must be a string literal
// too, since QStringLiteral needs one.
#define MELODEX_VERSION "0.1"
#endif

QString NumberFormatOfItem(int index)
{
    // Only %1 is a place for arg, so the leading "%." stays: item 2 gives "%.3d". An index of -1,
    // a combo without a selection, gives "%.1d".
    return QStringLiteral("%.%1d").arg(std::clamp(index, 0, 4) + 1);
}

bool ProxyFieldsEnabled(int proxyType)
{
    return proxyType != 0;
}

const QStringList &ProxyTypeItems()
{
    // The order matches the ProxyType numbers, 0 for none to 4 for SOCKS5, so an item must not be
    // moved or inserted between.
    static const QStringList items{QStringLiteral("None"), QStringLiteral("HTTP"), QStringLiteral("SOCKS4"),
                                   QStringLiteral("SOCKS4A"), QStringLiteral("SOCKS5")};
    return items;
}

const QStringList &TagReadModeItems()
{
    static const QStringList items{QStringLiteral("ID3v1"), QStringLiteral("ID3v2 > ID3v1"),
                                   QStringLiteral("APE > ID3v2 > ID3v1")};
    return items;
}

const QStringList &VorbisBandItems()
{
    // The spellings with and without a space are different keys in a file.
    static const QStringList items{QStringLiteral("BAND"), QStringLiteral("ALBUMARTIST"),
                                   QStringLiteral("ALBUM ARTIST"), QStringLiteral("ENSEMBLE")};
    return items;
}

const QStringList &VorbisRemixedItems()
{
    static const QStringList items{QStringLiteral("MIXARTIST"), QStringLiteral("REMIXEDBY")};
    return items;
}

std::optional<int> CoverSideOfText(const QString &text)
{
    bool ok = false;
    // An empty text, or a number too large for int, leaves ok false; 70000 converts and is stopped
    // by the upper limit.
    const int side = text.trimmed().toInt(&ok);
    if (!ok || side < 1 || side > 65535) {
        return std::nullopt;
    }
    return side;
}

QString CoverFolderText(const QString &folder)
{
    // Empty stays empty: adding the delimiter would turn no folder into the root "/".
    if (folder.isEmpty() || folder.endsWith(QLatin1Char('/'))) {
        return folder;
    }
    return folder + QLatin1Char('/');
}

QString ProgramVersion()
{
    return QStringLiteral(MELODEX_VERSION);
}

QString ProgramVersionText()
{
    // The pointer size tells how the program was built, not what the system is: a 32-bit build on
    // a 64-bit system shows 32-bit.
    return ProgramVersion() + (sizeof(void *) == 8 ? QStringLiteral(" (64-bit)") : QStringLiteral(" (32-bit)"));
}

QUrl ProductLinkUrl(ProductLink link, const QString &languageName)
{
    const bool russian = languageName == QLatin1String("Russian");
    switch (link) {
    case ProductLink::Home:
        return QUrl(russian ? QStringLiteral("https://melodex.example.org/ru/")
                            : QStringLiteral("https://melodex.example.org/"));
    case ProductLink::Scripts:
        return QUrl(russian ? QStringLiteral("https://melodex.example.org/ru/scripts/")
                            : QStringLiteral("https://melodex.example.org/scripts/"));
    case ProductLink::Download:
        return QUrl(QStringLiteral("https://melodex.example.org/download/"));
    case ProductLink::Contact: {
        QUrl url(QStringLiteral("mailto:aurelo@melodex.example.org"));
        QUrlQuery query;
        // Passed as a query item so that the space before the version is encoded in the link.
        query.addQueryItem(QStringLiteral("subject"), QStringLiteral("Melodex ") + ProgramVersion());
        url.setQuery(query);
        return url;
    }
    case ProductLink::SoundLibrary:
        return QUrl(QStringLiteral("https://gstreamer.freedesktop.org/"));
    }
    // Reached only by a value outside the enum; the switch has no default, so a compiler can warn
    // of a new link left out.
    return {};
}

namespace {

using P = TLangProperty;
using D = TLangDecoration;

constexpr TLangPiece K(const char *key)
{
    return {false, key};
}

} // namespace

const std::vector<TLangBinding> &OptionsPanelBindings()
{
    // A row names a control, the property to set, a decoration and the text keys. A control has
    // one row for each property: cbb_fmt_trk gets the same key as Hint and as Name.
    static const std::vector<TLangBinding> table{
        {"wbtn_back", P::Text, D::None, {K("dlg_set_mnu_root07")}},
        {"btn_donate", P::Text, D::None, {K("str_donate")}},
        {"lbl_lnk_updates", P::Text, D::None, {K("str_update")}},
        {"lbl_lnk_3", P::Text, D::None, {K("dlg_about_lbl_mail")}},
        {"lbl_lnk_2", P::Text, D::None, {K("dlg_about_lbl_www")}},
        {"lbl_lnk_1", P::Text, D::None, {K("dlg_about_lbl_sound")}},
        {"lbl_lnk_trans", P::Text, D::None, {K("dlg_set03_lbl_scripts")}},
        {"lbl_components", P::Text, D::None, {K("dlg_about_lbl_components")}},
        {"dlg_set01_lbl_translation", P::Text, D::EditLabel, {K("dlg_set01_lbl_translation")}},
        {"cb_nativeframe", P::Text, D::None, {K("dlg_set01_lbl_nativeframe")}},
        {"dlg_set02_lbl_id3ver", P::Text, D::EditLabel, {K("dlg_set02_lbl_id3ver")}},
        {"dlg_set04_lbl_MBServer", P::Text, D::EditLabel, {K("dlg_set04_lbl_MBServer")}},
        {"lbl_set06_title", P::Text, D::Title, {K("dlg_set_mnu_root06")}},
        {"dlg_about_lbl_version", P::Text, D::EditLabel, {K("dlg_about_lbl_version")}},
        {"dlg_set01_lbl_ansicp", P::Text, D::EditLabel, {K("dlg_set01_lbl_ansicp")}},
        {"cbb_fmt_trk", P::Hint, D::None, {K("dlg_main_tbut_fmttrack_h")}},
        {"cbb_fmt_dsk", P::Hint, D::None, {K("dlg_main_tbut_fmtdisc_h")}},
        // Names for a screen reader where a caption does not tell.
        {"cbb_fmt_trk", P::Name, D::None, {K("dlg_main_tbut_fmttrack_h")}},
        {"cbb_fmt_dsk", P::Name, D::None, {K("dlg_main_tbut_fmtdisc_h")}},
        {"cbb_lang", P::Name, D::None, {K("dlg_set01_lbl_lang")}},
        {"cbb_theme", P::Name, D::None, {K("dlg_set01_lbl_theme")}},
        {"cbb_ansicp", P::Name, D::None, {K("dlg_set01_lbl_ansicp")}},
        {"ed_cvr_x", P::Name, D::None, {K("str_field__cover_width")}},
        {"ed_cvr_y", P::Name, D::None, {K("str_field__cover_height")}},
        {"ed_coverpath_box", P::Name, D::None, {K("dlg_main_lbl_cvrpath")}},
        {"ibtn_brws5", P::Name, D::None, {K("dlg_set02_but_coverpath_h")}},
        {"ibtn_brws5", P::Hint, D::None, {K("dlg_set02_but_coverpath_h")}},
        {"ed_covern_placeholders", P::Name, D::None, {K("dlg_placehold_title")}},
        {"cbb_fd_server", P::Name, D::None, {K("dlg_set04_lbl_Server")}},
        {"cbb_mb_server", P::Name, D::None, {K("dlg_set04_lbl_MBServer")}},
    };
    return table;
}
