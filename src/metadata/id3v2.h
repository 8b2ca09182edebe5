#pragma once

// ID3v2 tags: versions 2.2, 2.3 and 2.4 are read, 2.3 and 2.4 written.
//
// TID3v2Tag is the codec's face to the rest of the program: a read fills
// TextFrames (one record per text frame that carries text) and Pictures; a
// save merges them into the tag the file already holds, so frames this
// program does not know survive every save.

#include "metadata/metadata.h"

#include <QByteArray>
#include <QByteArrayView>
#include <QString>
#include <QStringView>

#include <array>
#include <cstdint>
#include <memory>
#include <vector>

class TFileStream;

// Every frame kind the program maps to a field. Stored in one byte.
enum TTagID : uint8_t {
    frmUnknown,
    frmTitle,
    frmAuthor,
    frmAlbum,
    frmTrack,
    frmYear,
    frmDate,
    frmGenre,
    frmComment,
    frmComposer,
    frmEncoder,
    frmCopyright,
    frmLink,
    frmAudioSize,
    frmContentGroupDescription,
    frmSubtitleDescriptionRefinement,
    frmBPM,
    frmITCompilation,
    frmMood,
    frmOriginalReleaseYear,
    frmSortAlbum,
    frmSortPerformer,
    frmSortTitle,
    frmSortBand,
    frmSortComposer,
    frmISRC,
    frmSetSubtitle,
    frmLyricisTextWriter,
    frmUnsyncLyricis,
    frmOriginalLyricist,
    frmOriginalAlbum,
    frmOriginalFilename,
    frmOriginalArtist,
    frmFileOwner,
    frmBand,
    frmConductor,
    frmRemixed,
    frmPublisher,
    frmPartOfASet,
    frmProducedNotice,
    frmInternetRadioStationName,
    frmInternetRadioStationOwner,
    frmSoftwareHardwareSettings,
    frmEncodingTime,
    frmTaggingTime,
    frmMediaType,
    frmLang,
    frmInvolvedpeople,
    frmMusicianCredits,
    frmLength,
    frmKey,
    frmWCOM,
    frmWCOP,
    frmWOAF,
    frmWOAR,
    frmWOAS,
    frmWORS,
    frmWPAY,
    frmWPUB,
    frmPOPM,
    frmReleaseTime,
    frmTGID,
    frmTCAT,
    frmTDES,
    frmTKWD,
    frmWFED,
    frmPodcast,
    frmMVNM,
    frmMVIN,
    frmGRP1,
    frmAttachedPicture,
    frmUserTextOther,
    frmGEOB,
    frmUFID,
};
constexpr int kID3FrameKindCount = int(frmUFID) + 1;

// The rater of the ratings this program writes (a POPM frame of another
// rater belongs to that player and is kept as it is).
inline constexpr const char *kID3v2OwnRater = "Windows Media Player 9 Series";

// The text encoding byte of a frame.
enum TTagEncoded : uint8_t {
    TE_ANSI = 0,     // single-byte text in the ANSI code page
    TE_UTF_16 = 1,   // UTF-16 with byte-order mark
    TE_UTF_16BE = 2, // UTF-16 big-endian, no mark
    TE_UTF_8 = 3,
};

// One row of the frame-name table: the identifiers of a kind in each version
// (empty where the version has none) and the field name it maps to.
struct TID3FrameName {
    TTagID ID;
    const char *name24;
    const char *name23;
    const char *name22;
    const char *alias;
    const char *UserName;
};

// Indexed by TTagID; the only place frame identifiers are named.
extern const std::array<TID3FrameName, kID3FrameKindCount> ID3FrameNames;

// The kind whose field name matches Name (ASCII case folded);
// frmUserTextOther when none does.
TTagID FrameKindOf(QStringView name);

// One text frame as the tag object holds it.
struct TTagData {
    QString value;
    QString desc; // comment, lyrics, user text or user link description
    TTagEncoded encoded = TE_ANSI;
    QString tag; // field name (empty for user text frames)
    TTagID id = frmUnknown;
    uint8_t key = 0; // occurrence among frames of this kind and description
};

class TID3v2Tag {
public:
    TID3v2Tag();
    ~TID3v2Tag();
    TID3v2Tag(const TID3v2Tag &) = delete;
    TID3v2Tag &operator=(const TID3v2Tag &) = delete;

    void ResetData();

    // Reads the tag that starts at FileOffset. False only when the 10 header
    // bytes cannot be read; Valid() tells whether a tag was there. Never
    // throws: a damaged tag is read as far as it is sound and marked
    // Damaged().
    bool ReadFromFile(const QString &fileName, int64_t fileOffset = 0);
    // The same through a stream the reader set already holds open. With
    // HeadsOnly the pictures keep only their first bytes (TEmbeddedArt::Unread
    // tells how many more the file holds) and their data is never read.
    bool ReadFromStream(const TFileStream &stream, int64_t fileOffset, bool headsOnly = false);
    // The same on bytes in memory that begin with the tag header.
    bool ReadFromBuffer(QByteArrayView data);

    // Merges TextFrames and Pictures into the tag at the start of the file
    // and writes it as version VersionID() (3 or 4): in place when it fits
    // the old tag's space, else through a safe whole-file rewrite. Audio
    // bytes are never changed. False (file unchanged) when the file cannot
    // be read or written, when its current tag is damaged or of an unknown
    // version (a rewrite would drop what was not parsed), or when the tag
    // would not fit the 28-bit size field. Pictures replace every picture
    // of the file: load them first to keep them.
    bool SaveToFile(const QString &fileName);

    // For containers that hold the tag inside a chunk (WAV, AIFF, DSF,
    // DSDIFF): merges as SaveToFile does with the tag found in FileName at
    // FileOffset (0 when the file has none there) and appends the complete
    // tag, header included and without padding, to Stream. The file is not
    // changed. False, with Stream untouched, when the file cannot be read or
    // the tag there is damaged or too large.
    bool SaveToStream(const QString &fileName, int64_t fileOffset, QByteArray &stream);
    // The same with the current tag given as bytes (empty: no tag).
    bool SaveToStream(QByteArrayView existingTag, QByteArray &stream);

    // Empties every value but keeps the records, so the next save removes
    // every text frame that is not given a value again.
    void ClearTag();
    void ClearPictures();
    // Adds or replaces one text frame; "COMMENT <desc>" and "WWW <desc>"
    // name a comment or user link with that description.
    void SetValue(const QString &fieldname, const QString &wdata, uint8_t key = 0);
    int getIndex(TTagID tID, const QString &desc, int key) const;
    QString Version() const;

    bool Valid() const { return FValid; }
    uint8_t VersionID() const { return FVersionID; }
    void SetVersionID(uint8_t v) { FVersionID = v; }
    int64_t Size() const { return FSize; }
    TTagEncoded TagEnc() const { return FTagEnc; }
    void SetTagEnc(TTagEncoded e) { FTagEnc = e; }
    const QString &EncStr() const { return FEncStr; }
    // The tag read could not be parsed whole (or is of a version this codec
    // does not know); saving over it is refused.
    bool Damaged() const { return damaged_; }
    // Where the tag last read was looked for.
    int64_t Offset() const { return offset_; }

    std::vector<TTagData> TextFrames;
    std::vector<std::unique_ptr<TEmbeddedArt>> Pictures;

private:
    bool FValid = false;
    uint8_t FVersionID = 3;
    int64_t FSize = 0;
    TTagEncoded FTagEnc = TE_UTF_16;
    QString FEncStr;
    bool damaged_ = false;
    int64_t offset_ = 0;
};

// What a diagnostic view shows of one tag: its header and every frame.
struct TID3v2FrameDump {
    QByteArray id;
    int encoding = -1; // encoding byte, -1 where the frame has none
    QString desc;
    QString value;
    qsizetype dataSize = 0;
    bool kept = false; // not decoded: carried as it is (unknown, encrypted, grouped)
    bool picture = false;
    QString mime;
    int pictureType = 0;
    qsizetype pictureSize = 0;
};
struct TID3v2Dump {
    bool valid = false;
    bool damaged = false;
    int version = 0;
    int revision = 0;
    int flags = 0;
    int64_t size = 0;
    std::vector<TID3v2FrameDump> frames;
};
// Reads the tag at FileOffset into Dump; false when the header is unreadable.
bool DumpID3v2(const QString &fileName, int64_t fileOffset, TID3v2Dump &dump);
