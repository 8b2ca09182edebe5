#pragma once

// The results log's list over ResultsLog: its rows (and the rows under a
// file's row) with their colours, alternating rows, the highlight box of the
// renamer's new-name prefix and a failure's reason over its row.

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
    void followNewRows();

    ResultsLog &log_;
    TResultsLogModel *model_;
    bool followPending_ = false;
};
