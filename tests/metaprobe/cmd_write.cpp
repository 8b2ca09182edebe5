// metaprobe write FILE [--set NAME=VALUE]... [--picture FILE[:type[:description]]]...
// [--no-pics] NAME=VALUE...: reads the file, changes the record, saves it.

#include "metaprobe.h"
#include "probesettings.h"

#include "metadata/bridge/bridge.h"
#include "script/picture.h"

#include <QFile>
#include <QString>

#include <cstdio>

namespace {

// Takes "FILE[:type[:description]]" apart at the colons. "back.jpg:4:Side: left" gives type 4 and
// the description "Side: left", because everything after the second colon is joined again. Without
// a type it is 3, and a type that is not a number becomes 0. art is left unchanged when the file
// cannot be opened.
bool loadPicture(const std::string &picture, TEmbeddedArt &art)
{
    const QStringList parts = QString::fromStdString(picture).split(u':');
    QFile f(parts.value(0));
    if (!f.open(QIODevice::ReadOnly)) {
        return false;
    }
    art.PData = f.readAll();
    // The MIME type comes from the picture's bytes, so the file's extension plays no part.
    art.MIME = PictureKindMime(SniffPicture(art.PData));
    art.PType = parts.size() > 1 ? parts[1].toInt() : 3;
    art.Description = parts.size() > 2 ? parts.mid(2).join(u':') : QString();
    return true;
}

// Works in a fixed order: parse all arguments, read the file, set the fields, replace the
// pictures, save. Bad arguments and unreadable pictures return 2 before SaveMetaData is reached.
// Only a failed save returns 1.
int writeCommand(const std::vector<std::string> &args)
{
    if (args.empty()) {
        std::fprintf(stderr,
                     "usage: metaprobe write FILE [--set NAME=VALUE]... [--picture FILE[:type[:description]]]... "
                     "[--no-pics] NAME=VALUE...\n");
        return 2;
    }
    const QString file = QString::fromStdString(args[0]);
    std::vector<std::string> pictures;
    std::vector<std::pair<QString, QString>> fields;
    bool noPics = false;
    for (size_t i = 1; i < args.size(); ++i) {
        const std::string &a = args[i];
        if (a == "--set" && i + 1 < args.size()) {
            if (!metaprobe::ApplySetting(args[++i])) {
                std::fprintf(stderr, "metaprobe write: unknown setting %s\n", args[i].c_str());
                return 2;
            }
        } else if (a == "--picture" && i + 1 < args.size()) {
            pictures.push_back(args[++i]);
        } else if (a == "--no-pics") {
            noPics = true;
        } else {
            // Splits at the first '=', so values may contain others. The fields are collected here
            // and set later, because the record does not exist until the file has been read.
            const size_t eq = a.find('=');
            if (eq == std::string::npos) {
                std::fprintf(stderr, "metaprobe write: expected NAME=VALUE, got %s\n", a.c_str());
                return 2;
            }
            fields.emplace_back(QString::fromStdString(a.substr(0, eq)), QString::fromStdString(a.substr(eq + 1)));
        }
    }
    // True when neither --picture nor --no-pics was given. The read and the save must get the same
    // value: a record read without its pictures must not be saved as if the file should have none.
    const bool ignorePics = pictures.empty() && !noPics;
    auto md = ReadMetaData(file, ignorePics);
    for (const auto &[name, value] : fields) {
        md->SetValue(name, value);
    }
    if (!ignorePics) {
        // The given pictures replace the old ones and are not added to them. With --no-pics alone
        // the loop below does nothing and the list stays empty.
        md->ClearPictures();
        for (const std::string &p : pictures) {
            auto art = std::make_unique<TEmbeddedArt>();
            if (!loadPicture(p, *art)) {
                std::fprintf(stderr, "metaprobe write: cannot read picture %s\n", p.c_str());
                return 2;
            }
            md->AddPicture(std::move(art));
        }
    }
    // Handed to the save and not looked at afterwards, so this command offers no way to undo a
    // write.
    TMetaDataList undo;
    if (!SaveMetaData(file, *md, false, ignorePics, false, &undo)) {
        std::fprintf(stderr, "metaprobe write: save failed: %s\n", args[0].c_str());
        return 1;
    }
    return 0;
}

} // namespace

METAPROBE_COMMAND("write", writeCommand,
                  "write FILE [--set NAME=VALUE]... [--picture FILE[:type[:description]]]... [--no-pics] "
                  "NAME=VALUE...  reads FILE, sets the fields (an empty value removes one), replaces the pictures "
                  "when --picture or --no-pics is given, and saves through SaveMetaData; exit 1 when the save fails");
