#pragma once

// The results log: the rows the batch tools leave (one per file or per
// written file), the column layout each tool asks for, and what every cell
// shows. The list view over it only draws what this says. Main thread only.
//
// A changed value in a row's record starts with the change mark "∴"
// (U+2234); the mark is never shown, the value is coloured instead.

#include "metadata/metadata.h"

#include <QObject>
#include <QString>

#include <cstdint>
#include <memory>
#include <optional>
#include <vector>

inline constexpr QChar kChangeMark = QChar(0x2234);

struct LogRow {
    int tag = -1;    // the tool's running number
    int imgidx = -1; // small icon: 28 file, 29 companion file, 30 removed folder; -1 none
    QString t1;      // old-name prefix (renamer)
    QString t2;      // old name (renamer), written file (list export)
    QString t3;      // status text (renamer)
    QString ctext;   // new-name prefix (renamer), drawn on a highlight box
    QString stext;   // new name (renamer)
    std::unique_ptr<TMetaData> pt; // a tag tool's changed record; owned
};

struct LogColumn {
    QString caption;
    QString hint; // the field the column stands for; empty for none
    int width = 0;
    bool centred = false;
};

// Colours as 0xRRGGBB.
namespace LogColours {
inline constexpr uint32_t Change = 0x7F00FF;
inline constexpr uint32_t ChangeDark = 0xCA91FF;
inline constexpr uint32_t Box = 0xFAF8E6;
inline constexpr uint32_t BoxDark = 0x808000;
inline constexpr uint32_t OddRow = 0xFAF9FA;
inline constexpr uint32_t EvenRow = 0xFFFFFF;
} // namespace LogColours

class ResultsLog : public QObject {
    Q_OBJECT
public:
    explicit ResultsLog(QObject *parent = nullptr);
    ~ResultsLog() override;

    // Prepares the columns for a tool: 1 renamer, 2 tag tools (without a
    // record: the layout; with one: a column for each of its fields that has
    // none yet), 3 list export. Other modes change nothing.
    void UpdateLogView(int mode, const TMetaData *record);
    // Appends a row; returns its index.
    int AddRow(LogRow row);
    // Appends a row that tells the user something (a file the folder walk
    // left out, settings that are not read): the text in the first column.
    int AddNotice(const QString &text);
    void Clear();

    int RowCount() const { return int(rows_.size()); }
    const LogRow &Row(int row) const { return rows_[size_t(row)]; }
    int ColumnCount() const { return int(columns_.size()); }
    const LogColumn &Column(int column) const { return columns_[size_t(column)]; }

    // What a cell shows: never empty (a single blank at least), never the mark.
    QString CellText(int row, int column) const;
    // The cell's text colour, when it is not the default.
    std::optional<uint32_t> CellColour(int row, int column, bool dark) const;
    // The status column is drawn in bold, one point smaller, muted.
    static bool StatusColumn(int column) { return column == 1; }
    // The text drawn on the highlight box of the cell (empty: no box).
    QString BoxText(int row, int column) const;

    // The caption of the log's tab: the row count after every change, the
    // bare caption right after a tool cleared the log.
    QString TabCaption() const;
    // Every row as "t1t2 | ctextstext" with CR LF after each.
    QString CopyText() const;

Q_SIGNALS:
    // Columns or rows were replaced as a whole.
    void reset();
    // A row is about to be appended at Row / was appended.
    void rowAboutToBeAdded(int row);
    void rowAdded(int row);
    void captionChanged(const QString &caption);

private:
    void clearForMode();
    void setCaptions(const QString &first, const QString &second);

    std::vector<LogRow> rows_;
    std::vector<LogColumn> columns_;
    bool counted_ = false; // the caption shows the row count
};
