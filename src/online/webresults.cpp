/*
 * Holds one lookup's records, releases and thumbnails in three vectors that refer to each other by
 * position, so outside Clear and DropRelease entries are only appended. BeginRelease opens a
 * release, its rows and records follow, and EndRelease signals that it can be shown. The filling
 * methods throw from at() on a bad release index, while FirstRecord and RecordsOf answer null or
 * an empty list.
 */
#include "online/webresults.h"

#include <algorithm>

TWebResults::TWebResults(QObject *parent) : QObject(parent) {}

TWebResults::~TWebResults() = default;

void TWebResults::Clear()
{
    records_.clear();
    releases_.clear();
    thumbnails_.clear();
    thumbIndex_ = -1;
    open_ = -1;
    // Sent last, so a directly connected slot already finds the lists empty.
    Q_EMIT cleared();
}

int TWebResults::BeginRelease(TWebRow row)
{
    row.Kind = TWebRowKind::Release;
    // The index the next record will get, whichever release that record belongs to.
    row.tag = RecordCount();
    releases_.push_back(TWebRelease{std::move(row), {}});
    open_ = ReleaseCount() - 1;
    return open_;
}

void TWebResults::AddHeading(int release, const QString &caption)
{
    TWebRelease &r = releases_.at(size_t(release));
    TWebRow row;
    row.Kind = TWebRowKind::Heading;
    row.ctext = caption;
    row.stext = r.Row.stext;
    r.Children.push_back(std::move(row));
}

int TWebResults::AddTrack(int release, std::unique_ptr<TMetaData> record, const QString &number)
{
    // Goes first: a bad release index throws here before a record or row is stored.
    const int index = AddReleaseRecord(release, std::move(record));
    TWebRelease &r = releases_.at(size_t(release));
    TWebRow row;
    row.Kind = TWebRowKind::Track;
    row.tag = index;
    row.check = true;
    row.stext = r.Row.stext;
    row.t1 = number;
    r.Children.push_back(std::move(row));
    return index;
}

int TWebResults::AddReleaseRecord(int release, std::unique_ptr<TMetaData> record)
{
    record->_sort = releases_.at(size_t(release)).Row.stext;
    records_.push_back(std::move(record));
    return RecordCount() - 1;
}

void TWebResults::EndRelease(int release)
{
    if (open_ == release) {
        open_ = -1;
    }
    Q_EMIT releaseAdded(release);
}

void TWebResults::DropRelease(int release)
{
    // Records appended since BeginRelease lift the count above the tag and keep the release;
    // headings alone are dropped with it.
    if (release != open_ || release != ReleaseCount() - 1 || RecordCount() > releases_.back().Row.tag) {
        return;
    }
    releases_.pop_back();
    open_ = -1;
}

const TMetaData *TWebResults::FirstRecord(int release) const
{
    if (release < 0 || release >= ReleaseCount()) {
        return nullptr;
    }
    const TWebRow &row = releases_[size_t(release)].Row;
    if (row.tag < 0 || row.tag >= RecordCount()) {
        return nullptr;
    }
    const TMetaData *first = records_[size_t(row.tag)].get();
    // If release 0 got no record, its tag 0 points at release 1's first record; their differing
    // keys reveal that.
    return first->_sort == row.stext ? first : nullptr;
}

std::vector<int> TWebResults::RecordsOf(int release) const
{
    std::vector<int> out;
    if (release < 0 || release >= ReleaseCount()) {
        return out;
    }
    const QString &key = releases_[size_t(release)].Row.stext;
    for (int i = 0; i < RecordCount(); ++i) {
        if (records_[size_t(i)]->_sort == key) {
            out.push_back(i);
        }
    }
    return out;
}

void TWebResults::SetChecked(int release, int child, bool checked)
{
    TWebRow &row = releases_.at(size_t(release)).Children.at(size_t(child));
    // An unchanged state sends no signal, so a view answering checkChanged by setting the same
    // state does not loop.
    if (row.Kind != TWebRowKind::Track || row.check == checked) {
        return;
    }
    row.check = checked;
    Q_EMIT checkChanged(release, child);
}

void TWebResults::SetThumbnailLook(int side, uint32_t background)
{
    thumbSide_ = std::clamp(side, 1, 1024);
    thumbBackground_ = background & 0xFFFFFF;
}

void TWebResults::AppendThumbnail(TThumbnail thumbnail)
{
    thumbnails_.push_back(std::move(thumbnail));
    Q_EMIT thumbnailAdded(int(thumbnails_.size()) - 1);
}
