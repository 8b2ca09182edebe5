#pragma once

// What the options panel's controls do at once, as functions of the settings
// the panel edits; the panel's widgets call them and nothing else changes a
// setting. The panel's texts that the window's table does not hold are in
// OptionsPanelBindings.

#include "ui/main/core/langbinder.h"

#include <QString>
#include <QUrl>

#include <optional>
#include <vector>

class TSettings;
struct TMainSettings;

// The pages of the panel, in the order of their buttons.
enum class OptionsPage { General, Tags, Transforming, Lookup, UserData, About };
inline constexpr int OptionsPageCount = 6;

// The track or disc number format of a combo item ("#", "0#", "00#", "000#",
// "0000#"): "%." followed by the item index plus 1 and "d", so "00#" asks for
// at least 3 digits. Items out of range count as the nearest one.
QString NumberFormatOfItem(int index);

// The proxy fields (server, port, user, password) are there for every proxy
// type but "None" (0).
bool ProxyFieldsEnabled(int proxyType);

// The items of the proxy type and tag read mode combos: names, not texts of
// a language.
const QStringList &ProxyTypeItems();
const QStringList &TagReadModeItems();
// The album-artist and remixer keys of Vorbis comments the user may choose.
const QStringList &VorbisBandItems();
const QStringList &VorbisRemixedItems();

// The theme combo: item 1 is the dark theme.
inline int ThemeItem(bool dark)
{
    return dark ? 1 : 0;
}
inline bool DarkThemeOfItem(int index)
{
    return index > 0;
}

// The ID3v2 version the two radio buttons stand for.
inline int ID3v2VersionOf(bool version3Checked)
{
    return version3Checked ? 3 : 4;
}

// A cover side typed into the digits-only size edits: 1 to 65535, nothing
// for an empty or larger text.
std::optional<int> CoverSideOfText(const QString &text);

// The covers folder a folder dialog returned, as the edit shows it: with a
// trailing delimiter.
QString CoverFolderText(const QString &folder);

// The program's version as the About page shows it ("0.1 (64-bit)").
QString ProgramVersionText();
// The version alone, for the subject of a mail to the makers.
QString ProgramVersion();

// The addresses behind the panel's links. The home and scripts pages have a
// Russian edition, chosen by the language's name.
enum class ProductLink { Home, Scripts, Download, Contact, SoundLibrary };
QUrl ProductLinkUrl(ProductLink link, const QString &languageName);

// The texts of the panel's own controls (the window's table holds the rest).
const std::vector<TLangBinding> &OptionsPanelBindings();
