#pragma once

// The window's side of the MusicBrainz and Discogs lookups: the Discogs
// release-format button with its menu (the online panel hosts it), the line
// box the authorisation asks its code in, and the options and hooks the two
// clients get from the window's settings.
//
// Nothing here waits: the box is opened, and its answer comes back through
// a callback on a later turn of the event loop.

#include "online/discogs.h"
#include "online/musicbrainz.h"

#include <QToolButton>

#include <functional>

class QAction;
class QActionGroup;
class QMenu;
class TMain;
class TSettings;
struct TMainSettings;

// The release-format button (do_op1) and its menu (m_web_do): All, CD,
// Vinyl, File and LP, one choice at a time. The caption is the format
// filter of a Discogs search; the settings keep it (Discogs_place).
class TDiscogsFormatButton : public QToolButton {
    Q_OBJECT
public:
    explicit TDiscogsFormatButton(QWidget *parent = nullptr);

    // The caption as the settings keep it; ApplyLanguage then puts the
    // any-format text in place of a caption that is no format.
    void SetCaption(const QString &caption);
    QString Caption() const { return text(); }
    // The filter the Discogs client takes: the caption in lower case.
    QString Filter() const { return text().toLower(); }
    // After every language load: the All item says AnyText, and a caption
    // that is none of CD, Vinyl, LP and File (any case) becomes AnyText.
    // Hint is the button's tooltip and accessible name.
    void ApplyLanguage(const QString &anyText, const QString &hint);

    QMenu *FormatMenu() const { return menu_; }
    // The item checked when the menu opens: the one named as the caption,
    // else All.
    QAction *CheckedItem() const;

Q_SIGNALS:
    void formatChosen(const QString &caption);

private:
    void choose(QAction *item);
    void markCaption();

    QMenu *menu_ = nullptr;
    QActionGroup *group_ = nullptr;
    QAction *all_ = nullptr;
};

// Opens a box over Parent that asks for one line of text (a caption, a
// prompt, an empty value) and returns at once; Answer is called once, later,
// with true and the text when confirmed, false when cancelled or closed.
void AskTextLater(QWidget *parent, const QString &caption, const QString &prompt,
                  std::function<void(bool ok, const QString &text)> answer);

// The clients' options from the window's settings. AnyText is the
// language's any-format text.
TMusicBrainzOptions MusicBrainzOptionsFromSettings(const TMainSettings &settings);
TDiscogsOptions DiscogsOptionsFromSettings(const TMainSettings &settings, const TSettings &shared,
                                           const QString &anyText);

// What the Discogs client asks of the window: the authorisation page in the
// user's browser (the window's desktop), the code in a box over the window,
// a new token kept in the window's settings (saved to the keyring at the
// end), and Lookup's texts and lines.
TDiscogsHooks DiscogsWindowHooks(TMain &window, TLookupHooks lookup);
