/*
 * Carries NAME=VALUE texts from the command line into the global settings object. The value is
 * converted to a number and a flag up front, and the branch for the name uses the form it needs.
 * As the settings are shared by the whole process, the commands apply them before they read or
 * save a file.
 */
#include "probesettings.h"

#include "script/settings.h"

namespace metaprobe {

bool ApplySetting(const std::string &nameValue)
{
    const size_t eq = nameValue.find('=');
    if (eq == std::string::npos) {
        return false;
    }
    const std::string name = nameValue.substr(0, eq);
    const QString value = QString::fromStdString(nameValue.substr(eq + 1));
    // Text that is not a number gives 0 here, and the numeric branches do not check for it:
    // "CoverWidth=abc" sets 0 and returns true.
    const int number = value.toInt();
    const bool flag = value == u"1" || value.compare(u"true", Qt::CaseInsensitive) == 0;
    TSettings &s = Settings();
    if (name == "TagReadMode") {
        s.SetTagReadMode(uint8_t(number));
    } else if (name == "VorbisBand") {
        s.SetVorbisBand(value);
    } else if (name == "VorbisRemixed") {
        s.SetVorbisRemixed(value);
    } else if (name == "KeepDate") {
        s.KeepDate = flag;
    } else if (name == "UpdateID3") {
        s.UpdateID3 = flag;
    } else if (name == "ID3v2Unicode") {
        s.ID3v2Unicode = flag;
    } else if (name == "ID3v2Version") {
        s.ID3v2Version = number;
    } else if (name == "ReduceFlacPadding") {
        s.ReduceFlacPadding = flag;
    } else if (name == "CoverMode") {
        s.CoverMode = number;
    } else if (name == "CoverFile") {
        s.CoverFile = value;
    } else if (name == "CoverWidth") {
        s.CoverWidth = number;
    } else if (name == "CoverHeight") {
        s.CoverHeight = number;
    } else if (name == "CoverQuality") {
        s.CoverQuality = number;
    } else if (name == "AnsiCodePage") {
        s.AnsiCodePage = number;
    } else {
        // Names are compared with their case, so "keepdate" ends here although "KeepDate" is
        // known.
        return false;
    }
    return true;
}

} // namespace metaprobe
