#pragma once

// The Undo command: the undo list played back from its last entry to its
// first, one entry per turn of the event loop. What each kind of entry does:
//
//   tag change (unName empty)  the old fields, and the old pictures when the
//                              copy holds them, written back (SaveMetaData)
//   move, rename, folder       the file or folder moved back to unName, never
//   rename (_fop 1, 4, 2)      over whatever took that name since
//   sent to the trash (3)      moved back out of the trash, its trash record
//                              removed
//
// An entry whose step fails stays on the undo list (Undo stays there, the
// entry's row is marked, the row keeps its name, the log says why), so the
// user can clear the way and undo again; the others are done and dropped.
// The replay cannot be cancelled: the busy state's Cancel is off while it
// runs. Folders that undone moves had made are left in place.
//
// Main thread only; files are changed only through FileOperationEx and
// SaveMetaData.

#include "tools/toolhost.h"

#include <QObject>
#include <QString>

#include <cstdint>

struct TUndoOutcome {
    uint8_t kind = 0; // 0 tag change, else the entry's _fop
    QString from;     // the entry's FileName: where the item is
    QString to;       // where it went back (unName); the file itself for tags
    int code = 0;     // 0 done, else an errno value
    QString message;  // why it failed; empty when done
    bool Ok() const { return code == 0; }
};

struct TUndoReport {
    int undone = 0;
    int kept = 0; // failed, back on the undo list
};

// Plays one entry back; touches neither the list nor the log.
TUndoOutcome ReplayUndoEntry(TMetaData &entry);

class TUndoReplay : public QObject {
    Q_OBJECT
public:
    explicit TUndoReplay(const TToolHost &host, QObject *parent = nullptr);
    ~TUndoReplay() override;

    // Takes the entries off the undo list and enters the busy state; refused
    // (false) while anything runs or when there is nothing to undo.
    bool Start(bool autoStep = true);
    // Plays the next entry; false once the replay has ended.
    bool StepOnce();
    bool Running() const { return running_; }
    const TUndoReport &Report() const { return report_; }

Q_SIGNALS:
    void entryDone(const TUndoOutcome &outcome);
    void finished(const TUndoReport &report);

private:
    void refreshList(const TUndoOutcome &outcome);
    void finish();

    TToolHost host_;
    TMetaDataList entries_; // oldest first, as they were on the undo list
    TMetaDataList kept_;    // failed, newest first
    int next_ = -1;         // the entry played next, counting down
    bool running_ = false;
    bool autoStep_ = true;
    QString progressText_;
    TUndoReport report_;
};
