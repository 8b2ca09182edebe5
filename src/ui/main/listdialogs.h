#pragma once

// The dialogs the file list asks through: the folder picker with its
// "subfolders" box, the file dialogs, the field dialog of the column menu,
// the custom order dialog and the duplicates finder's question. Commands ask
// this small interface, so tests answer it without modal loops; the window
// gives the view the widget dialogs below.

#include "ui/main/core/columns.h"

#include <QString>
#include <QStringList>

#include <functional>
#include <utility>
#include <vector>

class QWidget;

// The field dialog's values: the caption name, the field or pattern, the
// alignment.
struct TFieldDialogData {
    bool adding = true; // the title: add a column, or edit one
    QString name;
    QString value;
    TColumnAlign align = TColumnAlign::Left;
};

class TListDialogs {
public:
    virtual ~TListDialogs() = default;

    // A folder, with a trailing "/", or empty when cancelled. A toggle of the
    // "subfolders" box calls RecurseChanged at once, so it counts even when
    // the dialog is then cancelled; without RecurseChanged (a destination)
    // there is no such box.
    virtual QString SelectFolder(const QString &title, const QString &startFolder, bool recurse,
                                 const std::function<void(bool)> &recurseChanged) = 0;
    // An open or save dialog for one file. Filter is "desc|pattern|desc|
    // pattern..." (patterns separated by ";"). True when confirmed: FileName
    // is the chosen file and FilterIndex the chosen filter, from 1.
    virtual bool FileName(const QString &defaultExt, const QString &filter, const QString &initialDir,
                          const QString &title, QString &fileName, int &filterIndex, bool open) = 0;
    // The field dialog; true for OK.
    virtual bool EditField(TFieldDialogData &data) = 0;
    // The custom order dialog over (caption, field name) choices; true for
    // OK with up to three chosen field names (empty for an empty choice).
    virtual bool CustomOrder(bool grouping, const std::vector<std::pair<QString, QString>> &choices,
                             QStringList &fields) = 0;
    // The duplicates finder's field or pattern (starts as "TITLE"); true for OK.
    virtual bool DuplicatesField(QString &fieldOrPattern) = 0;
    // A yes-or-no question (the file commands' delete); "no" unless answered.
    virtual bool Question(const QString &title, const QString &text)
    {
        Q_UNUSED(title);
        Q_UNUSED(text);
        return false;
    }
    // A failure to tell (the file commands' move, copy and delete).
    virtual void Warning(const QString &text) { Q_UNUSED(text); }
};

// The real dialogs, modal over Parent.
class TWidgetListDialogs : public TListDialogs {
public:
    explicit TWidgetListDialogs(QWidget *parent) : parent_(parent) {}

    QString SelectFolder(const QString &title, const QString &startFolder, bool recurse,
                         const std::function<void(bool)> &recurseChanged) override;
    bool FileName(const QString &defaultExt, const QString &filter, const QString &initialDir, const QString &title,
                  QString &fileName, int &filterIndex, bool open) override;
    bool EditField(TFieldDialogData &data) override;
    bool CustomOrder(bool grouping, const std::vector<std::pair<QString, QString>> &choices,
                     QStringList &fields) override;
    bool DuplicatesField(QString &fieldOrPattern) override;
    bool Question(const QString &title, const QString &text) override;
    void Warning(const QString &text) override;

    // "desc|pattern|..." as Qt's name filters ("desc (pattern)").
    static QStringList NameFilters(const QString &filter);
    // The folder a picker starts in: the nearest existing folder at or above
    // Start.
    static QString StartFolderFor(const QString &start);

private:
    QWidget *parent_;
};
