#pragma once

// The results log's list: a flat table over ResultsLog with its colours,
// alternating rows and the highlight box of the renamer's new-name prefix.

#include <QTreeView>

class ResultsLog;
class TResultsLogModel;

class TResultsLogView : public QTreeView {
    Q_OBJECT
public:
    TResultsLogView(ResultsLog &log, QWidget *parent = nullptr);
    ~TResultsLogView() override;

    ResultsLog &Log() { return log_; }
    // The whole log as text onto the clipboard (Ctrl+Shift+L).
    void CopyToClipboard();

private:
    void applyColumns();

    ResultsLog &log_;
    TResultsLogModel *model_;
};
