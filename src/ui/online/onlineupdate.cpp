/*
 * Ties the update checker to the window's settings, status line, message boxes and browser. Attach
 * must come first: it stores the window and hands over the callbacks, and both ways of starting
 * lead to one private start that does nothing until then. Boxes are opened without waiting, so the
 * answer to a download offer arrives later through the box's finished signal.
 */
#include "ui/online/onlineupdate.h"

#include "ui/main/core/busystate.h"
#include "ui/main/core/language.h"
#include "ui/main/core/mainsettings.h"
#include "ui/main/core/options.h"
#include "ui/main/desktop.h"
#include "ui/main/mainwindow.h"
#include "ui/online/onlinehttp.h"

#include <QMessageBox>
#include <QPointer>
#include <QUrl>

namespace {

// Opened, not run: an answer's handling never waits in a nested event loop.
// The text holds what a server wrote, so it is shown as plain text.
QMessageBox *OpenBox(TMain &window, QMessageBox::Icon icon, const QString &title, const QString &text,
                     QMessageBox::StandardButtons buttons)
{
    auto *box = new QMessageBox(icon, title, text, buttons, &window);
    box->setTextFormat(Qt::PlainText);
    box->setAttribute(Qt::WA_DeleteOnClose);
    // Returns at once, so the caller can still connect to the box before the user answers.
    box->open();
    return box;
}

} // namespace

void TOnlineUpdateCheck::Attach(TMain &window)
{
    window_ = &window;
    TUpdateHooks hooks;
    hooks.text = [](const QString &key) { return GetLangStr(key); };
    hooks.netOptions = [&window] { return NetOptionsFromSettings(window.MainSettings()); };
    hooks.showStatus = [&window](const QString &text) { window.Busy().SetStatusText(text); };
    hooks.showWarning = [&window](const QString &text) {
        OpenBox(window, QMessageBox::Warning, GetLangStr(QStringLiteral("str_warning")), text, QMessageBox::Ok);
    };
    // The boxes of the check take the link's caption as their title.
    hooks.showInformation = [&window](const QString &text) {
        OpenBox(window, QMessageBox::Information, GetLangStr(QStringLiteral("str_update")), text, QMessageBox::Ok);
    };
    hooks.offerDownload = [&window](const QString &text, const QString &page) {
        QMessageBox *box = OpenBox(window, QMessageBox::Question, GetLangStr(QStringLiteral("str_update")), text,
                                   QMessageBox::Yes | QMessageBox::No);
        QPointer<TMain> owner(&window);
        // The guarded pointer turns null when the window is destroyed, so a late Yes opens nothing
        // then. The page address is copied into the handler, because the offer's own arguments are
        // gone by the time of the answer.
        QObject::connect(box, &QMessageBox::finished, box, [owner, page](int result) {
            if (owner && result == QMessageBox::Yes) {
                owner->Desktop().OpenPage(QUrl(page));
            }
        });
    };
    checker_.SetHooks(std::move(hooks));
}

void TOnlineUpdateCheck::Start()
{
    start(true);
}

void TOnlineUpdateCheck::StartOnDemand()
{
    start(false);
}

void TOnlineUpdateCheck::start(bool automatic)
{
    if (window_) {
        // The site is read from the settings at each start, so a changed setting counts without
        // another Attach.
        checker_.Start(window_->MainSettings().UpdateSite, ProgramVersion(), automatic);
    }
}
