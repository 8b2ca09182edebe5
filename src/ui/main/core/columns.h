#pragma once

// The columns of the file list: 35 built-in ones and the user's own, each
// defined by a text that names a field or holds a pattern. This is the model
// behind the header: captions, cell texts, which cells take an edit, and the
// widths, positions and visibility kept in the settings.

#include <QLocale>
#include <QString>
#include <QStringList>

#include <functional>
#include <utility>
#include <vector>

class TMetaData;

enum class TColumnAlign { Left = 0, Right = 1, Center = 2 };

struct TListColumn {
    // A built-in column: a field or a special name. A user column:
    // value (field or pattern), name and alignment, separated by tabs.
    QString text;
    QString hint;
    TColumnAlign align = TColumnAlign::Left;
    int width = 120;
    bool visible = true;
};

// What an edit of a cell writes.
struct TCellEdit {
    bool rename = false; // the file name column: the file is renamed
    QString field;       // else the field that takes the text
    QString cleared;     // and a field removed with it (the total of a pair)
};

class TListColumns {
public:
    static constexpr int BuiltInCount = 35;
    static constexpr int UserColumnWidth = 120;
    static constexpr int FileNameColumn = 1;
    // The column settings text of a fresh start and of Reset.
    static const QString DefaultSettingsText;

    // The built-in columns at their design widths and positions.
    TListColumns();

    int Count() const { return int(columns_.size()); }
    const TListColumn &Column(int index) const { return columns_[size_t(index)]; }
    bool IsUserColumn(int index) const { return index >= BuiltInCount && index < Count(); }

    // The first tab item of a definition text.
    static QString FieldOf(const QString &text);
    // The second tab item, or the whole text when it has none.
    static QString CaptionNameOf(const QString &text);
    QString Field(int index) const { return FieldOf(Column(index).text); }
    QString CaptionName(int index) const { return CaptionNameOf(Column(index).text); }
    // The field holds a pattern rather than a field name.
    bool IsPattern(int index) const;

    // The text of a file row's cell; an empty text comes out as one blank.
    // The date column is written with Locale.
    QString CellText(int index, const TMetaData &md, const QLocale &locale = QLocale()) const;
    // What a group row shows after its key in the first column.
    static QString GroupCountText(int fileRows);

    // The header caption: the language text of "str_field_" + caption name
    // (Lookup gives "(n/a)" for a missing key), else the caption name itself.
    QString HeaderCaption(int index, const std::function<QString(const QString &key)> &lookup) const;

    // Whether a file row's cell in this column takes an edit, and what the
    // edit writes. Patterns and computed ("_") fields never take one: the
    // edit would write a field literally named by them.
    bool IsEditable(int index) const;
    TCellEdit EditOf(int index) const;

    // Header positions: Position(index) is where a column stands; Order()
    // lists the columns by position. Column 0 stays first.
    int Position(int index) const;
    const std::vector<int> &Order() const { return order_; }
    void SetPosition(int index, int position);
    void SetWidth(int index, int width);
    void SetVisible(int index, bool visible);

    // Adds a user column after the column AfterColumn (last when it is not
    // above 0) and returns its index; -1 when another column already has
    // this field (without regard to case), or when a text is empty or holds a
    // tab or a line break.
    int AddColumn(const QString &value, const QString &name, TColumnAlign align, int afterColumn = -1);
    // Changes a user column; false when another column has this field.
    bool EditColumn(int index, const QString &value, const QString &name, TColumnAlign align);
    // Deletes a user column; built-in columns stay.
    bool DeleteColumn(int index);
    // Deletes the user columns and applies the default settings text. A
    // column the user hid stays hidden.
    void Reset();

    // The column settings text: "width:position:visible," per column from 1.
    // Applying it leaves the columns it does not mention as they are.
    void ApplySettingsText(const QString &text);
    QString SettingsText() const;
    // User columns as the settings keep them: ("Line2", text), ...
    std::vector<std::pair<QString, QString>> UserColumnLines() const;
    // Adds a stored user column (at start-up, before the settings text).
    void AddStoredColumn(const QString &text);

private:
    static TColumnAlign alignOf(const QString &item);
    bool fieldTaken(const QString &value, int except) const;
    static bool acceptable(const QString &value, const QString &name);

    std::vector<TListColumn> columns_;
    std::vector<int> order_; // column indices by position
};
