#pragma once

// What a lookup client asks of the window while it reads answers: texts of
// the language, the two status lines and a warning box. Every hook may be
// empty. All on the main thread; a box is opened, never waited for.

#include <QString>

#include <functional>

struct TLookupHooks {
    // The language text of a key; none: the key itself.
    std::function<QString(const QString &)> text;
    // The online panel's own status line (the lookup's result texts).
    std::function<void(const QString &)> showInfo;
    // The window's status line.
    std::function<void(const QString &)> showProgress;
    // A warning box with the text, titled "Warning".
    std::function<void(const QString &)> showWarning;
    // Leaves the window's busy state at once (an answer that ends the
    // lookup before the queue runs empty).
    std::function<void()> endBusy;

    QString Text(const char *key) const
    {
        const QString k = QString::fromLatin1(key);
        return text ? text(k) : k;
    }
    void Info(const QString &s) const
    {
        if (showInfo) {
            showInfo(s);
        }
    }
    void Progress(const QString &s) const
    {
        if (showProgress) {
            showProgress(s);
        }
    }
    void Warning(const QString &s) const
    {
        if (showWarning) {
            showWarning(s);
        }
    }
    void EndBusy() const
    {
        if (endBusy) {
            endBusy();
        }
    }
};
