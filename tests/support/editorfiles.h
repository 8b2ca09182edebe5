#pragma once

// Shared by the editor's tests, with and without widgets: FLAC copies of the
// corpus holding exactly the given fields (and a front cover), the cover the
// independent reader sees, and busy hooks that only record whether a command
// runs.

#include "metadata/bridge/bridge.h"
#include "metadata/toolkit/picturekind.h"
#include "support/testsupport.h"
#include "ui/main/core/editorsave.h"

#include <QFile>

#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace editortest {

using Tags = std::vector<std::pair<QString, QString>>;

// FileName becomes a copy of the corpus FLAC with exactly Tags, and Cover as
// its front cover when given; empty when the copy or the save failed.
inline QString MakeFlac(const QString &fileName, const Tags &tags, const QByteArray &cover = {})
{
    QFile::remove(fileName);
    if (!QFile::copy(testsupport::CorpusFile(QStringLiteral("flac.flac")), fileName)) {
        return QString();
    }
    QFile::setPermissions(fileName, QFile::permissions(fileName) | QFileDevice::WriteOwner);
    auto md = ReadMetaData(fileName, false);
    md->ClearFields();
    md->ClearPictures();
    for (const auto &[k, v] : tags) {
        md->SetValue(k, v);
    }
    if (!cover.isEmpty()) {
        auto art = std::make_unique<TEmbeddedArt>();
        art->MIME = PictureMimeOf(cover);
        art->PType = 3;
        art->PData = cover;
        md->AddPicture(std::move(art));
    }
    return SaveMetaData(fileName, *md, false, false, false) ? fileName : QString();
}

// The SHA-1 of a file's first picture as the independent reader sees it, or
// "none".
inline std::string CoverSha(const QString &fileName)
{
    const auto dump = testsupport::OracleDump(fileName);
    const nlohmann::json &pictures = testsupport::MemberOrNull(dump, "pictures");
    if (!pictures.is_array() || pictures.empty()) {
        return "none";
    }
    const nlohmann::json &sha1 = testsupport::Member(pictures[0], "sha1");
    return sha1.is_string() ? sha1.get<std::string>() : "no sha1";
}

// A busy state of its own: started and stopped by the command, never pumped.
inline TBusyHooks IdleHooks()
{
    auto stopped = std::make_shared<bool>(true);
    TBusyHooks h;
    h.stopped = [stopped] { return *stopped; };
    h.start = [stopped] { *stopped = false; };
    h.stop = [stopped] { *stopped = true; };
    h.gauge = [](const QString &, int, int) {};
    return h;
}

} // namespace editortest
