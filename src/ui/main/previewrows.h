#pragma once

// The file list view as the preview player sees it: its rows in view order
// as list entries, the focused row, and a repaint for the playing mark.

#include "ui/main/core/previewplayer.h"

class TFileListView;
class TListFeed;

class TPreviewRows : public PreviewView {
public:
    TPreviewRows(TFileListView &view, TListFeed &feed) : view_(view), feed_(feed) {}

    std::vector<EntryId> ViewRows() const override;
    EntryId FocusedEntry() const override;
    bool HasSelection() const override;
    void PlayingChanged() override;

private:
    TFileListView &view_;
    TListFeed &feed_;
};
