/*
 * Gives Qt a replacement accessible interface for combo boxes. The installed factory is asked for
 * an interface by class name and returns null for names other than QComboBox, which leaves those
 * to Qt's other factories. The interface reads the live widget on each call and falls back on
 * QAccessibleWidget for what it does not answer itself.
 */
#include "ui/main/accessiblecombo.h"

#include <QAbstractItemView>
#include <QAccessibleWidget>
#include <QComboBox>
#include <QLineEdit>

namespace {

class TAccessibleComboBox : public QAccessibleWidget {
public:
    explicit TAccessibleComboBox(QComboBox *combo) : QAccessibleWidget(combo, QAccessible::ComboBox) {}

    QComboBox *combo() const { return static_cast<QComboBox *>(widget()); }

    QString text(QAccessible::Text t) const override
    {
        if (t == QAccessible::Value) {
            // An editable box reports what is typed, which need not match an item of the list.
            return combo()->isEditable() && combo()->lineEdit() ? combo()->lineEdit()->text() : combo()->currentText();
        }
        QString s = QAccessibleWidget::text(t);
        if (t == QAccessible::Name && s.isEmpty()) {
            s = combo()->currentText();
        }
        return s;
    }

    QAccessible::State state() const override
    {
        QAccessible::State s = QAccessibleWidget::state();
        s.expandable = true;
        s.expanded = combo()->view() && combo()->view()->isVisible();
        s.editable = combo()->isEditable();
        return s;
    }

    QStringList actionNames() const override
    {
        return QStringList{showMenuAction()} << QAccessibleWidget::actionNames();
    }

    void doAction(const QString &actionName) override
    {
        // Both actions toggle: a visible list closes, a hidden one opens.
        if (actionName == showMenuAction() || actionName == pressAction()) {
            if (combo()->view() && combo()->view()->isVisible()) {
                combo()->hidePopup();
            } else {
                combo()->showPopup();
            }
            return;
        }
        QAccessibleWidget::doAction(actionName);
    }
};

QAccessibleInterface *comboFactory(const QString &className, QObject *object)
{
    if (className == QLatin1String("QComboBox") && object && object->isWidgetType()) {
        return new TAccessibleComboBox(static_cast<QComboBox *>(object));
    }
    return nullptr;
}

} // namespace

void InstallAccessibleComboBoxes()
{
    // The initializer of a static runs on the first call only, so later calls register nothing.
    static const bool installed = [] {
        QAccessible::installFactory(comboFactory);
        return true;
    }();
    (void)installed;
}
