#pragma once

// The two doors between audio files and records: ReadMetaData turns a file
// into a TMetaData through the reader set, SaveMetaData writes a record back
// through the writers of the file's format. Neither throws.

#include "metadata/id3v2fields.h"
#include "metadata/metadata.h"

#include <QString>

struct TReadOptions;
struct TWriteOptions;

// Reads Fn into a new record that the caller owns. With ignorePics the
// record carries no pictures, but the cover fields and PicParam still
// describe the first one. A missing or damaged file still gives a record.
std::unique_ptr<TMetaData> ReadMetaData(const QString &fn, bool ignorePics);
// The same under the given read options (the tag scan takes one copy of them
// for its whole run, so a change of settings meanwhile does not mix modes).
std::unique_ptr<TMetaData> ReadMetaData(const QString &fn, bool ignorePics, const TReadOptions &options);

// A short fingerprint of a picture: its whole size and a hash of its first
// 2 KB (less than a scan keeps), so a scan's record and a full read give
// the same text. TotalSize -1: Bytes is the whole picture.
QString PictureHash(const QByteArray &bytes, qint64 totalSize = -1);

// The process-wide one-level undo list (main thread only).
TMetaDataList &UndoList();

// Pictures held by the undo list may add up to this many bytes; a save that
// finds more drops the oldest entry.
inline constexpr int64_t kUndoPictureBound = int64_t(1) << 30;

// Writes the record's fields and pictures into the tags that suit the file's
// format. The record is changed (technical fields dropped, values trimmed,
// number pairs folded). With needUndo a copy of the file's tags as they were
// is appended to Undo (UndoList() when null) before anything changes. True
// only when every writer that ran succeeded; false with the file untouched
// when no writer serves its format.
bool SaveMetaData(const QString &fileName, TMetaData &md, bool ignoreTags, bool ignorePics, bool needUndo,
                  TMetaDataList *undo = nullptr);
// The same under the given write options (the settings' values when not
// given, read once at the start; a save off the main thread passes a copy).
bool SaveMetaData(const QString &fileName, TMetaData &md, bool ignoreTags, bool ignorePics, bool needUndo,
                  const TWriteOptions &options, TMetaDataList *undo = nullptr);
