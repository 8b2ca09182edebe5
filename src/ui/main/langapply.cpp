/*
 * Walks a table of bindings, finds each target by object name under a root object and sets the
 * text, hint, items, header or name the binding asks for. ApplyLanguage picks a helper by the
 * binding's property; the helper tests the target's class with qobject_cast and returns false if
 * it has no place for such a text. That result decides what is counted, so a target of an
 * unsuitable class is passed over like one that is not there.
 */
#include "ui/main/langapply.h"

#include "ui/main/core/langbinder.h"
#include "ui/main/core/language.h"

#include <QAbstractButton>
#include <QAbstractItemModel>
#include <QAbstractItemView>
#include <QAction>
#include <QComboBox>
#include <QGroupBox>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QSignalBlocker>
#include <QTableWidget>
#include <QTreeWidget>
#include <QWidget>

namespace {

// The root is tested by itself, because findChild looks only at descendants and a binding may name
// the window.
QObject *findTarget(QObject *root, const QString &name)
{
    if (root->objectName() == name) {
        return root;
    }
    return root->findChild<QObject *>(name, Qt::FindChildrenRecursively);
}

// The order of the casts matters: buttons, labels, menus, group boxes and line edits are widgets
// too. Were the plain QWidget case earlier, they would get a window title in place of their
// visible text.
bool setText(QObject *target, const QString &text)
{
    if (auto *button = qobject_cast<QAbstractButton *>(target)) {
        button->setText(text);
    } else if (auto *label = qobject_cast<QLabel *>(target)) {
        label->setText(text);
    } else if (auto *action = qobject_cast<QAction *>(target)) {
        action->setText(text);
    } else if (auto *menu = qobject_cast<QMenu *>(target)) {
        menu->setTitle(text);
    } else if (auto *group = qobject_cast<QGroupBox *>(target)) {
        group->setTitle(text);
    } else if (auto *edit = qobject_cast<QLineEdit *>(target)) {
        edit->setText(text);
    } else if (auto *widget = qobject_cast<QWidget *>(target)) {
        widget->setWindowTitle(text);
    } else {
        return false;
    }
    return true;
}

bool setHint(QObject *target, const QString &text)
{
    if (auto *action = qobject_cast<QAction *>(target)) {
        action->setToolTip(text);
    } else if (auto *widget = qobject_cast<QWidget *>(target)) {
        widget->setToolTip(text);
    } else {
        return false;
    }
    return true;
}

// Sets what a screen reader says. For actions and menus this also replaces the visible text, so a
// Name binding and a Text binding on the same action would overwrite each other, the later one in
// the table winning.
bool setName(QObject *target, const QString &text)
{
    if (auto *action = qobject_cast<QAction *>(target)) {
        // The button an edit makes of an action says the action's text.
        action->setText(text);
    } else if (auto *menu = qobject_cast<QMenu *>(target)) {
        // A screen reader says a pop-up menu's window title.
        menu->setTitle(text);
        menu->setWindowTitle(text);
    } else if (auto *widget = qobject_cast<QWidget *>(target)) {
        widget->setAccessibleName(text);
        // The edit of a drop-down is a control of its own to a screen reader.
        if (auto *combo = qobject_cast<QComboBox *>(widget); combo && combo->lineEdit()) {
            combo->lineEdit()->setAccessibleName(text);
        }
    } else {
        return false;
    }
    return true;
}

bool setItems(QObject *target, const QStringList &items, TLangDecoration decoration)
{
    auto *combo = qobject_cast<QComboBox *>(target);
    if (!combo) {
        return false;
    }
    // Read before the rebuild, since clear() drops the current index.
    const int old = combo->currentIndex();
    {
        // The rebuild itself is no choice of the user's; the kept index is
        // reported once below, so that texts that follow the choice (the
        // renamer's move/copy caption) are set again in the new language.
        const QSignalBlocker block(combo);
        combo->clear();
        combo->addItems(items);
        // Adding items to an empty drop-down makes the first one current. Going back to -1 while
        // signals are blocked makes the call below a real change even for index 0; without it,
        // keeping index 0 would emit no signal.
        combo->setCurrentIndex(-1);
    }
    combo->setCurrentIndex(RebuiltComboIndex(old, int(items.size()), decoration));
    return true;
}

bool setHeader(QObject *target, int column, const QString &text, int role)
{
    // Tested before the general view case, as a QTreeWidget is a QAbstractItemView as well. In
    // both cases a column the control does not have is refused and not created.
    if (auto *tree = qobject_cast<QTreeWidget *>(target)) {
        if (column >= tree->columnCount()) {
            return false;
        }
        tree->headerItem()->setData(column, role, text);
        return true;
    }
    auto *view = qobject_cast<QAbstractItemView *>(target);
    if (!view || !view->model() || column >= view->model()->columnCount()) {
        return false;
    }
    // The model has the last word: one that does not take header data returns false, and the
    // binding is not counted.
    return view->model()->setHeaderData(column, Qt::Horizontal, text, role);
}

} // namespace

int ApplyLanguage(QObject *root, const std::vector<TLangBinding> &table, const TLanguageStore &store)
{
    if (!root) {
        return 0;
    }
    int applied = 0;
    for (const TLangBinding &binding : table) {
        // The search is repeated for each binding, so several bindings can name one target, say
        // for its text and its hint, and each that succeeds counts.
        QObject *target = findTarget(root, QString::fromLatin1(binding.target));
        if (!target) {
            continue;
        }
        bool done = false;
        switch (binding.property) {
        case TLangProperty::Text:
            done = setText(target, BindingText(binding, store));
            break;
        case TLangProperty::Hint:
            done = setHint(target, BindingText(binding, store));
            break;
        case TLangProperty::CueText:
            // Only a line edit is handled here; for other classes done stays false.
            if (auto *edit = qobject_cast<QLineEdit *>(target)) {
                edit->setPlaceholderText(BindingText(binding, store));
                done = true;
            }
            break;
        case TLangProperty::Items:
            done = setItems(target, BindingItems(binding, store), binding.decoration);
            break;
        case TLangProperty::Header:
            done = setHeader(target, binding.index, BindingText(binding, store), Qt::DisplayRole);
            break;
        case TLangProperty::HeaderHint:
            done = setHeader(target, binding.index, BindingText(binding, store), Qt::ToolTipRole);
            break;
        case TLangProperty::Name:
            done = setName(target, BindingText(binding, store));
            break;
        }
        applied += done ? 1 : 0;
    }
    return applied;
}
