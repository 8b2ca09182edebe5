/*
 * Supplies the online session with its callbacks into the window: proxy settings, the end of the
 * busy state, status line, warning box and translated texts. Attach hands them over in one go;
 * they keep a reference to the window, which must outlive their use.
 */
#include "ui/online/onlinehttp.h"

#include "ui/main/core/busystate.h"
#include "ui/main/core/language.h"
#include "ui/main/core/mainsettings.h"
#include "ui/main/mainwindow.h"

#include <QMessageBox>

TNetOptions NetOptionsFromSettings(const TMainSettings &settings)
{
    TNetOptions options;
    options.Proxy = MakeProxyConfig(settings.ProxyType, settings.ProxyHost, settings.ProxyPort, settings.ProxyUser,
                                    settings.ProxyPass);
    return options;
}

void TOnlineHttp::Attach(TMain &window)
{
    TOnlineHooks hooks;
    // Read from the settings at the moment of the call, so a proxy changed after Attach is picked
    // up the next time the session asks.
    hooks.netOptions = [&window] { return NetOptionsFromSettings(window.MainSettings()); };
    hooks.endBusy = [&window] { window.Func_Stop(); };
    hooks.showStatus = [&window](const QString &text) { window.Busy().SetStatusText(text); };
    hooks.showWarning = [&window](const QString &text) {
        // Opened, not run: an answer's handling never waits in a nested
        // event loop.
        auto *box = new QMessageBox(QMessageBox::Warning, GetLangStr(QStringLiteral("str_warning")), text,
                                    QMessageBox::Ok, &window);
        box->setAttribute(Qt::WA_DeleteOnClose);
        box->open();
    };
    hooks.text = [](const QString &key) { return GetLangStr(key); };
    session_.SetHooks(std::move(hooks));
}
