#pragma once

// The walk over a folder that lists its audio files: used directly for
// dropped folders and on a worker thread for the folder scan. It is
// iterative, never follows a symbolic link to a folder (a link to an
// ancestor would otherwise loop), and touches nothing but the sink.

#include <QString>

#include <functional>
#include <stop_token>

struct TFolderWalkSink {
    // Each file of a supported type, by its full name.
    std::function<void(const QString &fileName)> file;
    // Each folder as the walk enters it (optional), the first one included.
    std::function<void(const QString &folder)> folder;
    // Each file of a supported type and each folder (with a trailing "/")
    // whose name is not valid UTF-8 (optional). Such a name is not listed
    // and such a folder not entered: Qt would open another file (or none)
    // through the name's decoded spelling. The name is given with its bytes
    // kept (toolkit/nativename.h), to be reported, never opened through Qt.
    std::function<void(const QString &name)> unlisted;
};

struct TFolderWalkResult {
    bool listed = false;  // the first folder could be read
    bool stopped = false; // a stop request ended the walk
    qint64 filesSeen = 0; // every file met, listed or not
    qint64 filesListed = 0;
};

// Walks Folder (and, with Recurse, its subfolders, depth first in name
// order) and hands every supported file to the sink. The stop token is
// checked before every entry.
TFolderWalkResult WalkFolder(const QString &folder, bool recurse, const TFolderWalkSink &sink,
                             std::stop_token stop = {});
