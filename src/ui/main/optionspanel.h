#pragma once

// The options panel: the program's preferences on six pages, shown over the
// window's work area. Every control writes its setting at once (through the
// core's option functions, core/options.h); the settings file keeps them at
// shutdown. Each opening loads the controls from the settings again.

#include "ui/main/core/options.h"

#include <QLabel>
#include <QWidget>

#include <array>
#include <utility>
#include <vector>

class QAbstractButton;
class QButtonGroup;
class QCheckBox;
class QComboBox;
class QLineEdit;
class QRadioButton;
class TFlatSpinEditInteger;
class QStackedWidget;
class QToolBar;
class TDesktop;
struct TMainSettings;

// The dialogs the panel opens; tests answer them.
class TOptionsDialogs {
public:
    virtual ~TOptionsDialogs() = default;
    // A folder, or empty when the user cancels. Start is where it begins.
    virtual QString PickFolder(QWidget *parent, const QString &start) = 0;
};

class TSystemOptionsDialogs : public TOptionsDialogs {
public:
    QString PickFolder(QWidget *parent, const QString &start) override;
};

// A label that opens something when clicked, underlined while the mouse is
// over it.
class TLinkLabel : public QLabel {
    Q_OBJECT
public:
    explicit TLinkLabel(const char *name, QWidget *parent);
Q_SIGNALS:
    void clicked();

protected:
    void enterEvent(QEnterEvent *event) override;
    void leaveEvent(QEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
};

class TOptionsPanel : public QWidget {
    Q_OBJECT
public:
    // Main is the window's settings, edited in place; LangDir holds the
    // language files the language combo offers.
    TOptionsPanel(TMainSettings &main, TDesktop &desktop, const QString &langDir, QWidget *parent);

    // Null gives the system's dialogs.
    void SetDialogs(TOptionsDialogs *dialogs);
    // The panel takes the place and size of Area while it is shown.
    void Cover(QWidget *area);

    // OptionsShown.
    bool Shown() const { return shown_; }
    // Opens the panel, or closes it when it is open (toolbar button, back
    // button, Ctrl+P). Closing says so with closed().
    void Toggle();
    void Open();
    // Closes without a word (a module tab was chosen).
    void Hide();

    void ShowPage(OptionsPage page);
    OptionsPage CurrentPage() const;
    QWidget *Page(OptionsPage page) const;

    // The controls from their settings.
    void Reload();
    // The texts the window's table does not set.
    void Retranslate();
    // Says that changed secrets are kept for this session only.
    void ShowSecretNotice(const QString &text);
    // The genre lists take the "User defined data" page's room.
    void EmbedGenreLists(QWidget *lists);
    // The script editor takes the "Transforming" page's room, above its link.
    void EmbedScriptEditor(QWidget *editor);

Q_SIGNALS:
    void closed();
    void languageChosen(const QString &name);
    void themeChosen(bool dark);
    // The custom cover size changed: the cover-size button's caption follows.
    void coverSizeChanged();
    void nativeFrameChosen(bool native);
    // A secret (the proxy password) was changed by the user.
    void secretChanged();
    // The About page's update link.
    void updateCheckRequested();

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    QWidget *buildGeneral();
    QWidget *buildTags();
    QWidget *buildTransforming();
    QWidget *buildLookup();
    QWidget *buildUserData();
    QWidget *buildAbout();
    QWidget *page(const char *name, const char *titleKey);
    void openLink(ProductLink link);
    void pickCoverFolder();
    void proxyTypeChanged(int index);

    TMainSettings &main_;
    TDesktop &desktop_;
    QString langDir_;
    TSystemOptionsDialogs systemDialogs_;
    TOptionsDialogs *dialogs_ = &systemDialogs_;
    QWidget *area_ = nullptr;
    bool shown_ = false;
    bool loading_ = false;

    QButtonGroup *pageButtons_ = nullptr;
    QStackedWidget *pages_ = nullptr;
    std::array<QWidget *, OptionsPageCount> pageWidgets_{};

    QComboBox *language_ = nullptr;
    QComboBox *theme_ = nullptr;
    QComboBox *ansiCodePage_ = nullptr;
    QCheckBox *lastPath_ = nullptr;
    QCheckBox *updates_ = nullptr;
    QCheckBox *natSort_ = nullptr;
    QCheckBox *selectNext_ = nullptr;
    QCheckBox *autoRename_ = nullptr;
    QLineEdit *renameExt_ = nullptr;
    QCheckBox *nativeFrame_ = nullptr;
    QLabel *outdated_ = nullptr;
    QLabel *local_ = nullptr;
    QLabel *author_ = nullptr;
    TLinkLabel *translatorMail_ = nullptr;
    TLinkLabel *translatorWww_ = nullptr;
    QLabel *translationInfo_ = nullptr;

    QComboBox *readMode_ = nullptr;
    QRadioButton *id3v23_ = nullptr;
    QRadioButton *id3v24_ = nullptr;
    QCheckBox *unicode_ = nullptr;
    QCheckBox *updateId3_ = nullptr;
    QCheckBox *keepDate_ = nullptr;
    QCheckBox *flacReduce_ = nullptr;
    QComboBox *vorbisBand_ = nullptr;
    QComboBox *vorbisRemixed_ = nullptr;
    QLineEdit *coverName_ = nullptr;
    QLineEdit *coverWidth_ = nullptr;
    QLineEdit *coverHeight_ = nullptr;
    TFlatSpinEditInteger *coverQuality_ = nullptr;
    QLineEdit *coverPath_ = nullptr;

    QComboBox *cddbServer_ = nullptr;
    QComboBox *mbServer_ = nullptr;
    QLineEdit *mail_ = nullptr;
    QComboBox *proxyType_ = nullptr;
    std::array<QLineEdit *, 4> proxyFields_{}; // server, port, user, password
    QLabel *secretNotice_ = nullptr;

    QLabel *version_ = nullptr;
    // The product's links, shown only where an address is known.
    std::vector<std::pair<QWidget *, ProductLink>> productLinks_;
};

// The two number-format combos of the main toolbar (cbb_fmt_trk and
// cbb_fmt_dsk), put before Before; they edit the track and disc formats.
void AddNumberFormatCombos(QToolBar *toolbar, QAction *before);

