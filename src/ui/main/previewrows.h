#pragma once

// The file list view as the preview player sees it: its rows in view order
// as list entries, the focused row, and a repaint for the playing mark.

#include "ui/main/core/previewplayer.h"

class TFileListView;

class TPreviewRows : public PreviewView {
public:
    explicit TPreviewRows(TFileListView &view) : view_(view) {}

    std::vector<EntryId> ViewRows() const override;
    EntryId FocusedEntry() const override;
    bool HasSelection() const override;
    void PlayingChanged() override;

private:
    TFileListView &view_;
};
