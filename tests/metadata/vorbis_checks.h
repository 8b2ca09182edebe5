#pragma once

// Comparisons shared by the Ogg and FLAC tests: comments and pictures in the
// shape the independent reader prints them, and a hash of the decoded audio.

#include "metadata/metadata.h"
#include "metadata/vorbis.h"
#include "support/testsupport.h"

#include <QCryptographicHash>
#include <QProcess>

#include <nlohmann/json.hpp>

#include <vector>

namespace vorbischecks {

// {"KEY": [values...]} with keys as stored, pictures left out.
inline nlohmann::json CommentsJson(const TVorbisTag &t)
{
    nlohmann::json j = nlohmann::json::object();
    for (const QString &c : t.Comments()) {
        const qsizetype eq = c.indexOf(QLatin1Char('='));
        const QString key = eq < 0 ? c : c.left(eq);
        if (key.compare(QLatin1String("METADATA_BLOCK_PICTURE"), Qt::CaseInsensitive) == 0) {
            continue;
        }
        j[key.toStdString()].push_back((eq < 0 ? QString() : c.mid(eq + 1)).toStdString());
    }
    return j;
}

// The comment's pictures decoded.
inline std::vector<TEmbeddedArt> CommentPictures(const TVorbisTag &t)
{
    std::vector<TEmbeddedArt> out;
    for (int i = 0; i < t.Count(); ++i) {
        if (t.GetKey(i) == QLatin1String("METADATA_BLOCK_PICTURE")) {
            TEmbeddedArt a;
            if (ParsePictureComment(t.GetValueI(i), a)) {
                out.push_back(a);
            }
        }
    }
    return out;
}

// [{type, mime, description, length, sha1}] as the independent reader
// reports pictures.
inline nlohmann::json PicturesJson(const std::vector<const TEmbeddedArt *> &pics)
{
    nlohmann::json j = nlohmann::json::array();
    for (const TEmbeddedArt *a : pics) {
        j.push_back({{"type", a->PType},
                     {"mime", a->MIME.toStdString()},
                     {"description", a->Description.toStdString()},
                     {"length", a->PData.size()},
                     {"sha1", QCryptographicHash::hash(a->PData, QCryptographicHash::Sha1).toHex().toStdString()}});
    }
    return j;
}

inline nlohmann::json OraclePicturesJson(const nlohmann::json &dump)
{
    nlohmann::json j = nlohmann::json::array();
    for (const auto &p : dump.value("pictures", nlohmann::json::array())) {
        j.push_back({{"type", testsupport::Member(p, "type")},
                     {"mime", testsupport::Member(p, "mime")},
                     {"description", testsupport::Member(p, "description")},
                     {"length", testsupport::Member(p, "length")},
                     {"sha1", testsupport::Member(p, "sha1")}});
    }
    return j;
}

// MD5 of the decoded samples; empty when ffmpeg fails.
inline QByteArray DecodedAudioHash(const QString &path)
{
    QProcess p;
    p.start(QStringLiteral("ffmpeg"), {QStringLiteral("-nostdin"), QStringLiteral("-v"), QStringLiteral("error"),
                                       QStringLiteral("-i"), path, QStringLiteral("-map"), QStringLiteral("0:a"),
                                       QStringLiteral("-f"), QStringLiteral("md5"), QStringLiteral("-")});
    if (!p.waitForFinished(60000) || p.exitStatus() != QProcess::NormalExit || p.exitCode() != 0) {
        return QByteArray();
    }
    return p.readAllStandardOutput().trimmed();
}

} // namespace vorbischecks
