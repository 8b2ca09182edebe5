#pragma once

// The results of an online lookup: what the CDDB, MusicBrainz and Discogs
// clients fill, the results tree shows and the import reads. Main thread
// only.
//
// Three parts, all owned here:
// - Records (the web result list): one TMetaData per track row, the records
//   of one release appended together in the order of its track rows (the
//   import maps the k-th checked track of a release to its k-th record). A
//   release whose answer lists no track gets one record of its own and no
//   track row. Every record of a release has `_sort` = the release key.
// - Releases: one top-level row per found release, with its child rows in
//   order (disc or other headings, and tracks). The fields of a row are those
//   of the program's tree rows (TTreeData), used as listed below.
// - Thumbnails: one square picture per thumbnail request, in the order the
//   requests are answered; a release row names its own by position
//   (`imgidx`). A client takes that position from NextThumbIndex() when it
//   queues the request, and every answer or failure appends exactly one
//   picture (a blank one when nothing usable came), so the n-th request
//   lands at index n.
//
// Row fields by kind (unnamed fields stay empty or -1):
//   release  tag: index of its first record (the record count when added);
//            imgidx: its thumbnail, -1 when none was requested; stext: the
//            release key; purl: cover URLs joined by "¦" (U+00A6); t1: media
//            or format text (CDDB: the genre); t2: picture-size text; t3: the
//            release's web page.
//   heading  ctext: caption (a disc); stext: the release key.
//   track    tag: index of its record; check; stext: the release key; t1:
//            the track number or position text.
// A track row's `check` is its check box (ticked when added). Whoever
// reaches a release's first record through the row's tag uses it only when
// it exists and its `_sort` equals the row's stext (FirstRecord); a
// release without any record is shown all the same.
//
// Filling a release is one bracket: BeginRelease, then its headings and
// tracks, then EndRelease, which tells the view (releaseAdded). The view
// shows the rows as they are when told; it never changes a record. A
// client's release, with its thumbnail (picturedl.h adds the square when the
// answer comes):
//
//   TWebRow row;
//   row.stext = releaseKey;   // the release request's URL
//   row.t3 = webPage;
//   row.purl = coverUrls.join(CoverUrlSeparator);
//   if (!thumbUrl.isEmpty()) {
//       row.imgidx = results.NextThumbIndex();
//       session.QueueAt(0, TWebRequest(thumbUrl, TReqType::imThumb));
//   }
//   const int r = results.BeginRelease(row);
//   results.AddHeading(r, QStringLiteral("Disc 1"));
//   results.AddTrack(r, std::move(record), QStringLiteral("1"));
//   results.EndRelease(r);

#include "metadata/metadata.h"

#include <QImage>
#include <QObject>
#include <QString>

#include <cstdint>
#include <memory>
#include <vector>

enum class TWebRowKind { Release, Heading, Track };

// One row of the results tree (the TTreeData fields it uses).
struct TWebRow {
    TWebRowKind Kind = TWebRowKind::Track;
    int tag = -1;
    int imgidx = -1;
    bool check = false;
    QString ctext;
    QString stext;
    QString purl;
    QString t1;
    QString t2;
    QString t3;
};

struct TWebRelease {
    TWebRow Row; // Kind Release
    std::vector<TWebRow> Children;
};

struct TThumbnail {
    QImage Image; // Side x Side
    bool Blank = true;
};

// The separator of cover URLs in a release row's purl.
inline constexpr char16_t CoverUrlSeparator = u'\u00A6';

class TWebResults : public QObject {
    Q_OBJECT
public:
    explicit TWebResults(QObject *parent = nullptr);
    ~TWebResults() override;

    // Empties records, rows and thumbnails and sets ThumbIndex to -1 (the
    // start of a lookup, a new folder scan).
    void Clear();

    // The web result list.
    const TMetaDataList &Records() const { return records_; }
    int RecordCount() const { return int(records_.size()); }
    TMetaData &Record(int index) { return *records_.at(size_t(index)); }

    const std::vector<TWebRelease> &Releases() const { return releases_; }
    int ReleaseCount() const { return int(releases_.size()); }
    // Row is the release row: its Kind is set to Release, its tag to the
    // record count. Returns the release's index. The release key is
    // Row.stext; the records and rows added until EndRelease belong to it.
    int BeginRelease(TWebRow row);
    TWebRow &ReleaseRow(int release) { return releases_.at(size_t(release)).Row; }
    void AddHeading(int release, const QString &caption);
    // Appends Record (its _sort becomes the release key) and a checked track
    // row numbered Number; returns the record's index.
    int AddTrack(int release, std::unique_ptr<TMetaData> record, const QString &number);
    // The record of a release without track rows; returns its index.
    int AddReleaseRecord(int release, std::unique_ptr<TMetaData> record);
    // Ends the bracket: the view is told.
    void EndRelease(int release);
    // Drops the last release when it is still being filled and holds no
    // record (nothing was found for it).
    void DropRelease(int release);

    // The release's first record when it exists and belongs to it; else
    // null.
    const TMetaData *FirstRecord(int release) const;
    // The indexes of the records whose _sort equals the release key, in order.
    std::vector<int> RecordsOf(int release) const;

    // A track row's check box.
    void SetChecked(int release, int child, bool checked);

    // Thumbnails. Side is the square's side in pixels (75 at 96 dpi, scaled
    // with the screen), Background the colour around a picture that is not
    // square and of a blank one ($BBGGRR, the theme's window colour).
    int ThumbnailSide() const { return thumbSide_; }
    uint32_t ThumbnailBackground() const { return thumbBackground_; }
    void SetThumbnailLook(int side, uint32_t background);
    // The position of the last requested thumbnail; -1 before the first.
    int ThumbIndex() const { return thumbIndex_; }
    // Counts one more thumbnail request and returns its position.
    int NextThumbIndex() { return ++thumbIndex_; }
    void ResetThumbIndex() { thumbIndex_ = -1; }
    const std::vector<TThumbnail> &Thumbnails() const { return thumbnails_; }
    void AppendThumbnail(TThumbnail thumbnail);

Q_SIGNALS:
    void cleared();
    void releaseAdded(int release);
    void thumbnailAdded(int index);
    void checkChanged(int release, int child);

private:
    TMetaDataList records_;
    std::vector<TWebRelease> releases_;
    std::vector<TThumbnail> thumbnails_;
    int thumbIndex_ = -1;
    int thumbSide_ = 75;
    uint32_t thumbBackground_ = 0xFFFFFF;
    int open_ = -1; // the release being filled
};
