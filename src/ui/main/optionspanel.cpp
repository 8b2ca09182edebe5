/*
 * Builds the options panel, a stack of six pages laid over the work area, and fills the toolbar's
 * number format boxes. There is no apply step: a control's handler writes its change straight into
 * main_ or Settings(), and choices that concern the rest of the program also go out as signals.
 * Open calls Reload, which copies the settings back into the controls, and Retranslate renews the
 * texts. While these two fill controls they set loading_, which keeps the handlers from storing or
 * announcing what is merely being displayed.
 */
#include "ui/main/optionspanel.h"

#include "controls/flatcheck.h"
#include "controls/flatcombo.h"
#include "controls/flatedit.h"
#include "controls/flatspin.h"
#include "script/settings.h"
#include "ui/main/core/langbinder.h"
#include "ui/main/core/language.h"
#include "ui/main/core/mainsettings.h"
#include "ui/main/core/settingsapply.h"
#include "ui/main/desktop.h"
#include "ui/main/editordialogs.h"
#include "ui/main/favouritesbox.h"
#include "ui/main/langapply.h"
#include "ui/tools/patternaids.h"

#include <QAbstractItemView>
#include <QAction>
#include <QButtonGroup>
#include <QCheckBox>
#include <QComboBox>
#include <QEvent>
#include <QFileDialog>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QIntValidator>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QRadioButton>
#include <QScrollArea>
#include <QSpinBox>
#include <QStackedWidget>
#include <QStyle>
#include <QToolBar>
#include <QToolButton>
#include <QVBoxLayout>

#include <algorithm>

namespace {

// The parent owns the new widget. The object name is what findChild lookups go by, so it must stay
// as it is.
template <class T> T *named(QWidget *parent, const char *name)
{
    auto *w = new T(parent);
    w->setObjectName(QString::fromLatin1(name));
    return w;
}

// The buddy is the control that takes the focus when the label's mnemonic is pressed. The label
// starts without text.
QLabel *label(QWidget *parent, const char *name, QWidget *buddy = nullptr)
{
    auto *l = named<QLabel>(parent, name);
    if (buddy) {
        l->setBuddy(buddy);
    }
    return l;
}

void selectText(QComboBox *combo, const QString &text)
{
    // MatchFixedString compares the whole text without regard to case. A value missing from the
    // list is kept as typed text in an editable box, such as a server of the user's own; in a
    // fixed box nothing is selected.
    const int i = combo->findText(text, Qt::MatchFixedString);
    if (i >= 0) {
        combo->setCurrentIndex(i);
    } else if (combo->isEditable()) {
        combo->setEditText(text);
    } else {
        combo->setCurrentIndex(-1);
    }
}

// The reserved example domains stand where no address has been chosen: such
// a link is kept out of sight rather than lead nowhere.
bool HasAddress(const QUrl &url)
{
    QString host = url.scheme() == QLatin1String("mailto") ? url.path().section(QLatin1Char('@'), -1) : url.host();
    host = host.toLower();
    if (host.isEmpty()) {
        return false;
    }
    for (const char *reserved : {"example.com", "example.net", "example.org", "example"}) {
        const QString domain = QString::fromLatin1(reserved);
        if (host == domain || host.endsWith(QLatin1Char('.') + domain)) {
            return false;
        }
    }
    return true;
}

} // namespace

// Returns an empty string when the user cancels, which pickCoverFolder takes as a sign to change
// nothing.
QString TSystemOptionsDialogs::PickFolder(QWidget *parent, const QString &start)
{
    // No title of its own: the desktop's dialog names itself.
    return QFileDialog::getExistingDirectory(parent, QString(), start);
}

TLinkLabel::TLinkLabel(const char *name, QWidget *parent) : QLabel(parent)
{
    setObjectName(QString::fromLatin1(name));
    setCursor(Qt::PointingHandCursor);
    QPalette p = palette();
    // The colour comes from the palette's link role, not a fixed value, so it suits the palette in
    // force when the label is made.
    p.setColor(QPalette::WindowText, p.color(QPalette::Link));
    setPalette(p);
    setFocusPolicy(Qt::TabFocus);
}

void TLinkLabel::enterEvent(QEnterEvent *event)
{
    // font() gives no way to change the font in place, so a copy is altered and set again; only
    // the underline differs.
    QFont f = font();
    f.setUnderline(true);
    setFont(f);
    QLabel::enterEvent(event);
}

void TLinkLabel::leaveEvent(QEvent *event)
{
    QFont f = font();
    f.setUnderline(false);
    setFont(f);
    QLabel::leaveEvent(event);
}

void TLinkLabel::mouseReleaseEvent(QMouseEvent *event)
{
    // Letting go of the button outside the label calls the click off, as with a push button.
    if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint())) {
        Q_EMIT clicked();
    }
    QLabel::mouseReleaseEvent(event);
}

TOptionsPanel::TOptionsPanel(TMainSettings &main, TDesktop &desktop, const QString &langDir, QWidget *parent)
    : QWidget(parent), main_(main), desktop_(desktop), langDir_(langDir)
{
    setObjectName(QStringLiteral("Panel_set"));
    setAutoFillBackground(true);
    auto *layout = new QHBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);

    // The page buttons on the left, the back button and the donation link at
    // their foot.
    auto *bar = named<QWidget>(this, "FlatPanel44");
    bar->setFixedWidth(170);
    bar->setAutoFillBackground(true);
    bar->setBackgroundRole(QPalette::AlternateBase);
    auto *barLayout = new QVBoxLayout(bar);
    barLayout->setContentsMargins(6, 8, 6, 8);
    barLayout->setSpacing(2);
    pageButtons_ = new QButtonGroup(this);
    pageButtons_->setExclusive(true);
    pages_ = new QStackedWidget(this);
    // The order must be that of OptionsPage: the position in this array becomes the button's id,
    // the index in the stack and the index in pageWidgets_. A braced list runs its calls from left
    // to right, so the pages are also built in this order.
    const std::array<QWidget *, OptionsPageCount> built{buildGeneral(), buildTags(),    buildTransforming(),
                                                        buildLookup(),  buildUserData(), buildAbout()};
    for (int i = 0; i < OptionsPageCount; ++i) {
        pageWidgets_[size_t(i)] = built[size_t(i)];
        pages_->addWidget(built[size_t(i)]);
        auto *b = named<QToolButton>(bar, "");
        // The names count from 1 and the ids from 0: the button with id 0 is btn_set1.
        b->setObjectName(QStringLiteral("btn_set%1").arg(i + 1));
        b->setCheckable(true);
        b->setAutoRaise(true);
        b->setToolButtonStyle(Qt::ToolButtonTextOnly);
        b->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
        pageButtons_->addButton(b, i);
        barLayout->addWidget(b);
    }
    // idClicked comes from a user's click and not from setChecked, so ShowPage can check the
    // button without being called again.
    connect(pageButtons_, &QButtonGroup::idClicked, this, [this](int id) { ShowPage(OptionsPage(id)); });
    barLayout->addStretch(1);
    auto *back = named<QToolButton>(bar, "wbtn_back");
    back->setIcon(style()->standardIcon(QStyle::SP_ArrowBack));
    back->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    back->setAutoRaise(true);
    back->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    connect(back, &QToolButton::clicked, this, &TOptionsPanel::Toggle);
    barLayout->addWidget(back);
    auto *donate = named<QToolButton>(bar, "btn_donate");
    donate->setAutoRaise(true);
    donate->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    connect(donate, &QToolButton::clicked, this, [this] { openLink(ProductLink::Download); });
    // Widgets listed in productLinks_ are shown or hidden by Retranslate, depending on whether
    // their link has an address.
    productLinks_.emplace_back(donate, ProductLink::Download);
    barLayout->addWidget(donate);

    layout->addWidget(bar);
    layout->addWidget(pages_, 1);
    // Has to wait until the buttons and pages are in, because ShowPage uses the button it looks up
    // without a null check.
    ShowPage(OptionsPage::General);
    // An explicit hide keeps the panel from appearing together with its parent window.
    QWidget::hide();
}

// Returns the scroll area and not the widget inside it; the build methods reach the inner widget
// and its column through content(), column() and form(). The title is the column's first item, and
// its object name is the title key.
QWidget *TOptionsPanel::page(const char *name, const char *titleKey)
{
    auto *scroll = new QScrollArea(this);
    scroll->setObjectName(QString::fromLatin1(name));
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    auto *content = new QWidget(scroll);
    auto *layout = new QVBoxLayout(content);
    layout->setContentsMargins(16, 10, 16, 10);
    auto *title = label(content, titleKey);
    QFont f = title->font();
    f.setBold(true);
    // The title grows with the user's font: 10 points become 13.
    f.setPointSizeF(f.pointSizeF() * 1.3);
    title->setFont(f);
    layout->addWidget(title);
    scroll->setWidget(content);
    return scroll;
}

namespace {

QWidget *content(QWidget *page)
{
    // The cast is unchecked, so this must be given a widget made by page(), which returns a
    // QScrollArea.
    return static_cast<QScrollArea *>(page)->widget();
}

QVBoxLayout *column(QWidget *page)
{
    // Relies on page() having put a QVBoxLayout on the content widget.
    return static_cast<QVBoxLayout *>(content(page)->layout());
}

// Each call adds a new form at the column's present end. That is how a page puts check boxes
// between two groups of labelled rows: it calls form() again after them.
QFormLayout *form(QWidget *page)
{
    auto *f = new QFormLayout;
    f->setFieldGrowthPolicy(QFormLayout::AllNonFixedFieldsGrow);
    f->setLabelAlignment(Qt::AlignLeft);
    column(page)->addLayout(f);
    return f;
}

} // namespace

QWidget *TOptionsPanel::buildGeneral()
{
    QWidget *p = page("FlatPanel43", "dlg_set01_title");
    QWidget *c = content(p);
    QFormLayout *f = form(p);
    language_ = named<TFlatComboBox>(c, "cbb_lang");
    // Filled before the connection is made, because adding the first item selects it and would
    // otherwise count as the user's choice.
    language_->addItems(ListLanguages(langDir_));
    connect(language_, &QComboBox::currentTextChanged, this, [this](const QString &name) {
        // Comparing with the stored name means that choosing the current language again does not
        // announce it a second time.
        if (loading_ || name.isEmpty() || name == main_.LanguageName) {
            return;
        }
        main_.LanguageName = name;
        Q_EMIT languageChosen(name);
    });
    f->addRow(label(c, "dlg_set01_lbl_lang", language_), language_);
    theme_ = named<TFlatComboBox>(c, "cbb_theme");
    connect(theme_, &QComboBox::currentIndexChanged, this, [this](int index) {
        // The index is negative when nothing is selected. The comparison with the stored mode also
        // lets Retranslate set the item again without a themeChosen signal.
        if (loading_ || index < 0 || DarkThemeOfItem(index) == Settings().DarkMode) {
            return;
        }
        Settings().DarkMode = DarkThemeOfItem(index);
        Q_EMIT themeChosen(Settings().DarkMode);
    });
    f->addRow(label(c, "dlg_set01_lbl_theme", theme_), theme_);
    // The code page of text without a Unicode mark (lyrics and playlists
    // without one, ID3v1 tags, the code-page conversions' source).
    ansiCodePage_ = named<TFlatComboBox>(c, "cbb_ansicp");
    for (const int cp : kConversionCodePages) {
        // Added without text and with the code page number as data; Retranslate fills in the texts
        // by that number.
        ansiCodePage_->addItem(QString(), cp);
    }
    connect(ansiCodePage_, &QComboBox::currentIndexChanged, this, [this](int index) {
        if (!loading_ && index >= 0) {
            // Stores the item's number and not its position, so the list can be reordered without
            // changing what a saved setting means.
            Settings().AnsiCodePage = ansiCodePage_->itemData(index).toInt();
        }
    });
    f->addRow(label(c, "dlg_set01_lbl_ansicp", ansiCodePage_), ansiCodePage_);

    // A pointer to a member names the setting, so one handler serves all these boxes. The inner
    // lambda copies that pointer because it outlives this method, while the outer one may capture
    // by reference as it runs only here.
    auto check = [&](const char *name, bool TMainSettings::*setting) {
        auto *box = named<TFlatCheckBox>(c, name);
        connect(box, &QCheckBox::toggled, this, [this, setting](bool on) {
            if (!loading_) {
                main_.*setting = on;
            }
        });
        column(p)->addWidget(box);
        return box;
    };
    lastPath_ = check("cb_lastpath", &TMainSettings::LastFolderAutoopen);
    updates_ = check("cb_updates", &TMainSettings::CheckUpdates);
    natSort_ = check("cb_natsort", &TMainSettings::NatSorting);
    selectNext_ = check("cb_selnext", &TMainSettings::SelectNextFile);
    autoRename_ = check("cb_autorename", &TMainSettings::AutorenameSupport);
    renameExt_ = named<TFlatEdit>(c, "ed_renext");
    connect(renameExt_, &QLineEdit::textChanged, this, [this](const QString &text) {
        if (!loading_) {
            main_.RenameSupportExt = text;
        }
    });
    // A second form, so that this row stands below the check boxes already in the column.
    QFormLayout *f2 = form(p);
    f2->addRow(label(c, "dlg_set01_lbl_autorenext", renameExt_), renameExt_);
    nativeFrame_ = named<TFlatCheckBox>(c, "cb_nativeframe");
    connect(nativeFrame_, &QCheckBox::toggled, this, [this](bool on) {
        // The signal is sent only for a real change from the stored value.
        if (!loading_ && on != main_.NativeFrame) {
            main_.NativeFrame = on;
            Q_EMIT nativeFrameChosen(on);
        }
    });
    column(p)->addWidget(nativeFrame_);

    // The translation's facts, from its file.
    column(p)->addSpacing(12);
    column(p)->addWidget(label(c, "dlg_set01_lbl_translation"));
    outdated_ = label(c, "lbl_outdated");
    QPalette warn = outdated_->palette();
    warn.setColor(QPalette::WindowText, QColor(0xC0, 0x30, 0x30));
    outdated_->setPalette(warn);
    local_ = label(c, "lbl_local");
    author_ = label(c, "lbl_author");
    translatorMail_ = new TLinkLabel("lbl_lnk_mail", c);
    translatorWww_ = new TLinkLabel("lbl_lnk_www", c);
    translationInfo_ = label(c, "lbl_trans_info");
    translationInfo_->setWordWrap(true);
    connect(translatorMail_, &TLinkLabel::clicked, this, [this] {
        // The link is looked up at the click, so it belongs to the language in use then and needs
        // no new connection after a switch.
        const QUrl url = TranslationFacts(Language()).mailLink;
        if (!url.isEmpty()) {
            desktop_.OpenPage(url);
        }
    });
    connect(translatorWww_, &TLinkLabel::clicked, this, [this] {
        const QUrl url = TranslationFacts(Language()).webLink;
        if (!url.isEmpty()) {
            desktop_.OpenPage(url);
        }
    });
    for (QWidget *w : std::initializer_list<QWidget *>{outdated_, local_, author_, translatorMail_, translatorWww_,
                                                       translationInfo_}) {
        column(p)->addWidget(w);
    }
    column(p)->addStretch(1);
    return p;
}

QWidget *TOptionsPanel::buildTags()
{
    QWidget *p = page("FlatPanel41", "dlg_set02_title");
    QWidget *c = content(p);
    QFormLayout *f = form(p);
    readMode_ = named<TFlatComboBox>(c, "cbb_tagreadmode");
    readMode_->addItems(TagReadModeItems());
    connect(readMode_, &QComboBox::currentIndexChanged, this, [this](int index) {
        // The check for a negative index matters before the cast: -1 would turn into 255.
        if (!loading_ && index >= 0) {
            Settings().SetTagReadMode(uint8_t(index));
        }
    });
    f->addRow(label(c, "dlg_set02_lbl_tagread", readMode_), readMode_);
    // The two version buttons get a parent of their own, because radio buttons exclude each other
    // among those with the same parent.
    auto *versions = new QWidget(c);
    auto *vLayout = new QHBoxLayout(versions);
    vLayout->setContentsMargins(0, 0, 0, 0);
    id3v23_ = named<TFlatRadioButton>(versions, "rb_idv2_3");
    id3v23_->setText(QStringLiteral("2.3"));
    id3v24_ = named<TFlatRadioButton>(versions, "rb_idv2_4");
    id3v24_->setText(QStringLiteral("2.4"));
    vLayout->addWidget(id3v23_);
    vLayout->addWidget(id3v24_);
    vLayout->addStretch(1);
    // One connection is enough: choosing 2.4 switches 2.3 off, and the handler then runs with
    // false.
    connect(id3v23_, &QRadioButton::toggled, this, [this](bool on) {
        if (!loading_) {
            Settings().ID3v2Version = ID3v2VersionOf(on);
        }
    });
    f->addRow(label(c, "dlg_set02_lbl_id3ver", id3v23_), versions);

    // The counterpart of the helper in buildGeneral, for settings held in TSettings and not in
    // TMainSettings.
    auto check = [&](const char *name, bool TSettings::*setting) {
        auto *box = named<TFlatCheckBox>(c, name);
        connect(box, &QCheckBox::toggled, this, [this, setting](bool on) {
            if (!loading_) {
                Settings().*setting = on;
            }
        });
        column(p)->addWidget(box);
        return box;
    };
    unicode_ = check("cb_utf16s", &TSettings::ID3v2Unicode);
    updateId3_ = check("cb_updid3", &TSettings::UpdateID3);
    keepDate_ = check("cb_keepdate", &TSettings::KeepDate);
    flacReduce_ = check("cb_flacreduce", &TSettings::ReduceFlacPadding);

    QFormLayout *vorbis = form(p);
    vorbisBand_ = named<TFlatComboBox>(c, "cbb_vorbaa");
    vorbisBand_->addItems(VorbisBandItems());
    // The text of the item is itself the key that is stored, so these items are not translated
    // texts. An empty text, as with no selection, leaves the setting alone.
    connect(vorbisBand_, &QComboBox::currentTextChanged, this, [this](const QString &key) {
        if (!loading_ && !key.isEmpty()) {
            Settings().SetVorbisBand(key);
        }
    });
    vorbis->addRow(label(c, "lbl_vorbis_albumartist", vorbisBand_), vorbisBand_);
    vorbisRemixed_ = named<TFlatComboBox>(c, "cbb_vorbrmx");
    vorbisRemixed_->addItems(VorbisRemixedItems());
    connect(vorbisRemixed_, &QComboBox::currentTextChanged, this, [this](const QString &key) {
        if (!loading_ && !key.isEmpty()) {
            Settings().SetVorbisRemixed(key);
        }
    });
    vorbis->addRow(label(c, "lbl_vorbis_remixedby", vorbisRemixed_), vorbisRemixed_);

    QFormLayout *covers = form(p);
    coverName_ = named<TFlatEdit>(c, "ed_covern");
    QAction *placeholders = coverName_->addAction(style()->standardIcon(QStyle::SP_FileDialogListView),
                                                  QLineEdit::LeadingPosition);
    placeholders->setObjectName(QStringLiteral("ed_covern_placeholders"));
    connect(placeholders, &QAction::triggered, this, [this] { OpenPlaceholders(coverName_, false, false); });
    connect(coverName_, &QLineEdit::textChanged, this, [this](const QString &text) {
        if (!loading_) {
            main_.CoverName = text;
        }
    });
    covers->addRow(label(c, "dlg_set02_lbl_covername", coverName_), coverName_);
    auto *size = new QWidget(c);
    auto *sLayout = new QHBoxLayout(size);
    sLayout->setContentsMargins(0, 0, 0, 0);
    auto side = [&](const char *name, int TSettings::*setting) {
        auto *edit = named<TFlatEdit>(size, name);
        // The edit owns its validator. The validator still lets through unfinished input such as
        // an empty box, so the handler below has to cope with text that is no number.
        edit->setValidator(new QIntValidator(1, 65535, edit));
        edit->setMaximumWidth(70);
        connect(edit, &QLineEdit::textChanged, this, [this, setting](const QString &text) {
            if (loading_) {
                return;
            }
            // Without a valid side the last good value stays in the settings and no signal goes
            // out, so clearing the box to type a new size does no harm in between.
            if (const std::optional<int> value = CoverSideOfText(text)) {
                Settings().*setting = *value;
                Q_EMIT coverSizeChanged();
            }
        });
        sLayout->addWidget(edit);
        return edit;
    };
    coverWidth_ = side("ed_cvr_x", &TSettings::CoverWidth);
    sLayout->addWidget(new QLabel(QStringLiteral("x"), size));
    coverHeight_ = side("ed_cvr_y", &TSettings::CoverHeight);
    sLayout->addStretch(1);
    covers->addRow(label(c, "dlg_set02_lbl_coversize", coverWidth_), size);
    coverQuality_ = named<TFlatSpinEditInteger>(c, "ed_cvr_qual");
    coverQuality_->SetMinValue(10);
    coverQuality_->SetMaxValue(100);
    coverQuality_->setMaximumWidth(70);
    connect(coverQuality_, &TFlatSpinEditInteger::valueChanged, this, [this](int value) {
        if (!loading_) {
            Settings().CoverQuality = value;
        }
    });
    covers->addRow(label(c, "dlg_set02_lbl_coverqual", coverQuality_), coverQuality_);
    auto *pathRow = new QWidget(c);
    auto *pLayout = new QHBoxLayout(pathRow);
    pLayout->setContentsMargins(0, 0, 0, 0);
    // The covers folder has favourites of its own, kept for the session.
    auto *coverPathBox = new TFavouritesBox(QStringLiteral("ed_coverpath"), pathRow);
    // coverPath_ points to the line edit inside the favourites box, which owns it. Typing and
    // pickCoverFolder both change that edit and so reach the same handler.
    coverPath_ = coverPathBox->lineEdit();
    connect(coverPath_, &QLineEdit::textChanged, this, [this](const QString &text) {
        if (!loading_) {
            main_.CoverPath = text;
        }
    });
    auto *browse = named<QToolButton>(pathRow, "ibtn_brws5");
    browse->setIcon(style()->standardIcon(QStyle::SP_DirOpenIcon));
    connect(browse, &QToolButton::clicked, this, &TOptionsPanel::pickCoverFolder);
    pLayout->addWidget(coverPathBox, 1);
    pLayout->addWidget(browse);
    covers->addRow(label(c, "dlg_main_lbl_cvrpath", coverPathBox), pathRow);
    column(p)->addStretch(1);
    return p;
}

QWidget *TOptionsPanel::buildTransforming()
{
    QWidget *p = page("FlatPanel22", "dlg_set03_title");
    QWidget *c = content(p);
    auto *hint = label(c, "dlg_set03_hint_set");
    hint->setWordWrap(true);
    column(p)->addWidget(hint);
    auto *link = new TLinkLabel("lbl_lnk_trans", c);
    connect(link, &TLinkLabel::clicked, this, [this] { openLink(ProductLink::Scripts); });
    productLinks_.emplace_back(link, ProductLink::Scripts);
    column(p)->addWidget(link);
    // The link and this stretch must remain the last two items, in this order: EmbedScriptEditor
    // takes them out by position.
    column(p)->addStretch(1);
    return p;
}

QWidget *TOptionsPanel::buildLookup()
{
    QWidget *p = page("FlatPanel23", "dlg_set04_title");
    QWidget *c = content(p);
    QFormLayout *f = form(p);
    auto server = [&](const char *name, const QStringList &items, QString TMainSettings::*setting) {
        auto *combo = named<TFlatComboBox>(c, name);
        combo->setEditable(true);
        combo->addItems(items);
        // editTextChanged covers both typing and picking from the list. It is connected after the
        // items are added, so the first item's text is not stored as a choice.
        connect(combo, &QComboBox::editTextChanged, this, [this, setting](const QString &text) {
            if (!loading_) {
                main_.*setting = text;
            }
        });
        return combo;
    };
    cddbServer_ = server("cbb_fd_server",
                         {QString::fromLatin1(DefaultCddbServerPort80), QString::fromLatin1(DefaultCddbServer)},
                         &TMainSettings::CddbServer);
    f->addRow(label(c, "dlg_set04_lbl_Server", cddbServer_), cddbServer_);
    mbServer_ = server("cbb_mb_server",
                       {QString::fromLatin1(DefaultMusicBrainzServer), QString::fromLatin1(BetaMusicBrainzServer)},
                       &TMainSettings::MusicBrainzServer);
    f->addRow(label(c, "dlg_set04_lbl_MBServer", mbServer_), mbServer_);
    mail_ = named<TFlatEdit>(c, "ed_fd_mail");
    connect(mail_, &QLineEdit::textChanged, this, [this](const QString &text) {
        if (!loading_) {
            main_.CddbMail = text;
        }
    });
    f->addRow(label(c, "dlg_set04_lbl_mail", mail_), mail_);

    QFormLayout *proxy = form(p);
    proxyType_ = named<TFlatComboBox>(c, "cbb_proxy_type");
    proxyType_->addItems(ProxyTypeItems());
    connect(proxyType_, &QComboBox::currentIndexChanged, this, &TOptionsPanel::proxyTypeChanged);
    proxy->addRow(label(c, "dlg_set04_lbl_useproxy", proxyType_), proxyType_);
    // The row order fixes the indexes of proxyFields_: 0 host, 1 port, 2 user, 3 password. The
    // validator, the echo mode and Reload all use these numbers.
    const struct {
        const char *name;
        const char *label;
        QString TMainSettings::*setting;
    } fields[] = {{"ed_proxy_serv", "dlg_set04_lbl_Proxy", &TMainSettings::ProxyHost},
                  {"ed_proxy_port", "dlg_set04_lbl_Port", &TMainSettings::ProxyPort},
                  {"ed_proxy_user", "dlg_set04_lbl_User", &TMainSettings::ProxyUser},
                  {"ed_proxy_pass", "dlg_set04_lbl_Pswd", &TMainSettings::ProxyPass}};
    for (size_t i = 0; i < proxyFields_.size(); ++i) {
        QLineEdit *edit = named<TFlatEdit>(c, fields[i].name);
        auto setting = fields[i].setting;
        // Comparing the member pointers marks the password's row; editing that field also emits
        // secretChanged, while the other three are just stored.
        const bool secret = setting == &TMainSettings::ProxyPass;
        connect(edit, &QLineEdit::textChanged, this, [this, setting, secret](const QString &text) {
            if (loading_) {
                return;
            }
            main_.*setting = text;
            if (secret) {
                Q_EMIT secretChanged();
            }
        });
        proxyFields_[i] = edit;
        proxy->addRow(label(c, fields[i].label, edit), edit);
    }
    // Limits the typed port to 0 to 65535; the setting itself stays a string.
    proxyFields_[1]->setValidator(new QIntValidator(0, 65535, proxyFields_[1]));
    proxyFields_[3]->setEchoMode(QLineEdit::Password);
    secretNotice_ = label(c, "lbl_secret_notice");
    secretNotice_->setWordWrap(true);
    // Stays out of sight until ShowSecretNotice is given a text.
    secretNotice_->hide();
    column(p)->addWidget(secretNotice_);
    column(p)->addStretch(1);
    return p;
}

QWidget *TOptionsPanel::buildUserData()
{
    QWidget *p = page("FlatPanel42", "dlg_set05_title");
    column(p)->addWidget(label(content(p), "dlg_set05_lbl_genres"));
    // EmbedGenreLists removes this stretch as the last item of the column, so nothing may be added
    // after it here.
    column(p)->addStretch(1);
    return p;
}

QWidget *TOptionsPanel::buildAbout()
{
    QWidget *p = page("Panel1", "lbl_set06_title");
    QWidget *c = content(p);
    // The program's emblem (the skin puts its picture here).
    auto *emblem = new QLabel(c);
    emblem->setObjectName(QStringLiteral("img2"));
    // The label holds a picture and no text, so a screen reader needs this name.
    emblem->setAccessibleName(QStringLiteral("Melodex"));
    column(p)->addWidget(emblem);
    auto *name = new QLabel(QStringLiteral("Melodex"), c);
    QFont big = name->font();
    big.setPointSizeF(big.pointSizeF() * 2);
    big.setBold(true);
    name->setFont(big);
    column(p)->addWidget(name);
    QFormLayout *f = form(p);
    version_ = label(c, "lbl_ver");
    version_->setText(ProgramVersionText());
    version_->setTextInteractionFlags(Qt::TextSelectableByMouse);
    f->addRow(label(c, "dlg_about_lbl_version"), version_);
    const struct {
        const char *name;
        ProductLink link;
    } links[] = {{"lbl_lnk_3", ProductLink::Contact},
                 {"lbl_lnk_2", ProductLink::Home},
                 {"lbl_lnk_1", ProductLink::SoundLibrary}};
    for (const auto &l : links) {
        auto *link = new TLinkLabel(l.name, c);
        // Copied out of the loop's row, since the handler runs long after the local table is gone.
        const ProductLink which = l.link;
        connect(link, &TLinkLabel::clicked, this, [this, which] { openLink(which); });
        productLinks_.emplace_back(link, which);
        column(p)->addWidget(link);
    }
    auto *updates = new TLinkLabel("lbl_lnk_updates", c);
    // One signal is wired to the other: the panel passes the request on and does not check for
    // updates itself.
    connect(updates, &TLinkLabel::clicked, this, &TOptionsPanel::updateCheckRequested);
    column(p)->addWidget(updates);
    column(p)->addSpacing(12);
    auto *components = label(c, "lbl_components");
    components->setWordWrap(true);
    column(p)->addWidget(components);
    auto *respect = label(c, "dlg_about_lbl_respect");
    respect->setWordWrap(true);
    column(p)->addWidget(respect);
    column(p)->addStretch(1);
    return p;
}

void TOptionsPanel::SetDialogs(TOptionsDialogs *dialogs)
{
    // Null brings back the panel's own dialogs, so dialogs_ is usable after any call.
    dialogs_ = dialogs ? dialogs : &systemDialogs_;
}

// Lays the panel over Area and follows it from then on; an area covered before is let go first.
// Null ends the following and leaves the panel where it is. Area must lie somewhere inside the
// panel's parent, as mapTo needs an ancestor to map to.
void TOptionsPanel::Cover(QWidget *area)
{
    if (area_) {
        area_->removeEventFilter(this);
    }
    area_ = area;
    if (area_) {
        area_->installEventFilter(this);
        // The panel is a sibling above the area, not its child, so the area's corner is mapped to
        // the parent: an area 800 by 560 that starts 40 below the parent's top gives the rectangle
        // 0, 40, 800, 560.
        setGeometry(QRect(area_->mapTo(parentWidget(), QPoint(0, 0)), area_->size()));
    }
}

bool TOptionsPanel::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == area_ && (event->type() == QEvent::Resize || event->type() == QEvent::Move)) {
        setGeometry(QRect(area_->mapTo(parentWidget(), QPoint(0, 0)), area_->size()));
    }
    // The event is only observed: the base class does not consume it, so the area still handles
    // its own move or resize.
    return QWidget::eventFilter(watched, event);
}

// The closed signal is sent from here and not from Hide, so code that calls Hide directly gets no
// signal.
void TOptionsPanel::Toggle()
{
    if (shown_) {
        Hide();
        Q_EMIT closed();
    } else {
        Open();
    }
}

void TOptionsPanel::Open()
{
    // The settings can have changed while the panel was hidden, so the controls are filled before
    // they come into view.
    Reload();
    if (area_) {
        setGeometry(QRect(area_->mapTo(parentWidget(), QPoint(0, 0)), area_->size()));
    }
    // The covered area is drawn in the same place, so the panel has to be brought to the top of
    // its siblings.
    raise();
    show();
    shown_ = true;
    if (QAbstractButton *b = pageButtons_->checkedButton()) {
        b->setFocus();
    }
}

// Keeps a flag of its own because isVisible() is also false while the parent window is not shown,
// and Toggle would then open a panel that is already open.
void TOptionsPanel::Hide()
{
    shown_ = false;
    QWidget::hide();
}

void TOptionsPanel::ShowPage(OptionsPage page)
{
    const int i = int(page);
    pageButtons_->button(i)->setChecked(true);
    pages_->setCurrentIndex(i);
    if (page == OptionsPage::Transforming) {
        // The script tree: its first script when none is chosen.
        if (auto *tree = pageWidgets_[size_t(i)]->findChild<QAbstractItemView *>(QStringLiteral("BoxASetV"))) {
            if (tree->model() && tree->model()->rowCount() > 0 && !tree->currentIndex().isValid()) {
                tree->setCurrentIndex(tree->model()->index(0, 0));
            }
        }
    }
}

OptionsPage TOptionsPanel::CurrentPage() const
{
    return OptionsPage(pages_->currentIndex());
}

// Gives the widget inside the scroll area, where the page's controls live, and not the scroll area
// itself.
QWidget *TOptionsPanel::Page(OptionsPage page) const
{
    return content(pageWidgets_[size_t(page)]);
}

void TOptionsPanel::Reload()
{
    const TSettings &s = Settings();
    // From here to the reset below, the handlers see loading_ and store nothing. A setting that
    // has to be adjusted for display is therefore not overwritten by the adjusted value at that
    // moment.
    loading_ = true;
    selectText(language_, main_.LanguageName);
    theme_->setCurrentIndex(ThemeItem(s.DarkMode));
    // A code page missing from the list makes findData return -1, which shows an empty box and
    // leaves the setting as it is.
    ansiCodePage_->setCurrentIndex(ansiCodePage_->findData(int(s.AnsiCodePage)));
    lastPath_->setChecked(main_.LastFolderAutoopen);
    updates_->setChecked(main_.CheckUpdates);
    natSort_->setChecked(main_.NatSorting);
    selectNext_->setChecked(main_.SelectNextFile);
    autoRename_->setChecked(main_.AutorenameSupport);
    renameExt_->setText(main_.RenameSupportExt);
    nativeFrame_->setChecked(main_.NativeFrame);

    // A mode beyond the list shows as the last item: with four items, mode 6 selects index 3.
    readMode_->setCurrentIndex(std::min<int>(s.TagReadMode(), int(TagReadModeItems().size()) - 1));
    id3v23_->setChecked(s.ID3v2Version == 3);
    // Whatever is not version 3 is shown as 2.4, so one of the two buttons is checked in every
    // case.
    id3v24_->setChecked(s.ID3v2Version != 3);
    unicode_->setChecked(s.ID3v2Unicode);
    updateId3_->setChecked(s.UpdateID3);
    keepDate_->setChecked(s.KeepDate);
    flacReduce_->setChecked(s.ReduceFlacPadding);
    selectText(vorbisBand_, s.VorbisBand());
    selectText(vorbisRemixed_, s.VorbisRemixed());
    coverName_->setText(main_.CoverName);
    coverWidth_->setText(QString::number(s.CoverWidth));
    coverHeight_->setText(QString::number(s.CoverHeight));
    coverQuality_->SetValue(s.CoverQuality);
    coverPath_->setText(main_.CoverPath);

    selectText(cddbServer_, main_.CddbServer);
    selectText(mbServer_, main_.MusicBrainzServer);
    mail_->setText(main_.CddbMail);
    // Brings a stored type outside the list to its nearest end: -1 selects item 0.
    proxyType_->setCurrentIndex(std::clamp(main_.ProxyType, 0, int(ProxyTypeItems().size()) - 1));
    proxyFields_[0]->setText(main_.ProxyHost);
    proxyFields_[1]->setText(main_.ProxyPort);
    proxyFields_[2]->setText(main_.ProxyUser);
    proxyFields_[3]->setText(main_.ProxyPass);
    loading_ = false;
    // Called by hand, because setCurrentIndex sends no signal when the index stays the same and
    // the proxy fields would keep their old enabled state. loading_ is already off, so this also
    // stores the index that is shown.
    proxyTypeChanged(proxyType_->currentIndex());
}

void TOptionsPanel::Retranslate()
{
    const TLanguageStore &store = Language();
    // Replacing the texts of combo items can fire change signals, which must not be stored as
    // choices.
    loading_ = true;
    ApplyLanguage(this, MainWindowBindings(), store);
    // This set is applied from the top window down, the one before it from the panel down.
    ApplyLanguage(window(), OptionsPanelBindings(), store);
    loading_ = false;
    const TTranslationFacts facts = TranslationFacts(store);
    outdated_->setText(facts.outdated);
    outdated_->setVisible(!facts.outdated.isEmpty());
    local_->setText(facts.local);
    author_->setText(facts.authorName);
    translatorMail_->setText(facts.authorMail);
    // The label shows the address as text, but it is visible only when there is a link to open.
    translatorMail_->setVisible(!facts.mailLink.isEmpty());
    translatorWww_->setText(facts.authorWww);
    translatorWww_->setVisible(!facts.webLink.isEmpty());
    translationInfo_->setText(facts.info);
    // The Russian pages may differ from the others.
    for (const auto &[widget, link] : productLinks_) {
        // The address depends on the language, so visibility is decided anew at each language
        // change.
        widget->setVisible(HasAddress(ProductLinkUrl(link, main_.LanguageName)));
    }
    // Runs with loading_ off; the handler ignores an item that stands for the stored mode.
    theme_->setCurrentIndex(ThemeItem(Settings().DarkMode));
    for (TFavouritesBox *box : findChildren<TFavouritesBox *>()) {
        box->Retranslate();
    }
    loading_ = true;
    for (int i = 0; i < ansiCodePage_->count(); ++i) {
        // The text key is built from the item's number: 1252 looks up str_cpage_1252.
        ansiCodePage_->setItemText(i, store.Text(QStringLiteral("str_cpage_%1").arg(ansiCodePage_->itemData(i).toInt())));
    }
    ansiCodePage_->setToolTip(store.Text(QStringLiteral("dlg_set01_lbl_ansicp_h")));
    loading_ = false;
}

void TOptionsPanel::EmbedGenreLists(QWidget *lists)
{
    QVBoxLayout *layout = column(pageWidgets_[size_t(OptionsPage::UserData)]);
    // The lists fill the page, in place of the stretch below its label.
    delete layout->takeAt(layout->count() - 1);
    layout->addWidget(lists, 1);
}

void TOptionsPanel::EmbedScriptEditor(QWidget *editor)
{
    QVBoxLayout *layout = column(pageWidgets_[size_t(OptionsPage::Transforming)]);
    // In place of the stretch below the link, then the link below it.
    delete layout->takeAt(layout->count() - 1);
    // This item is put back below, so unlike the stretch it is not deleted. The column goes from
    // title, hint, link, stretch to title, hint, editor, link. As the items are taken by position,
    // a second call would remove the wrong ones.
    QLayoutItem *link = layout->takeAt(layout->count() - 1);
    layout->addWidget(editor, 1);
    layout->addItem(link);
}

void TOptionsPanel::ShowSecretNotice(const QString &text)
{
    secretNotice_->setText(text);
    // An empty text takes the notice away again.
    secretNotice_->setVisible(!text.isEmpty());
}

void TOptionsPanel::proxyTypeChanged(int index)
{
    // The box reports -1 when nothing is selected; neither the setting nor the fields change then.
    if (index < 0) {
        return;
    }
    if (!loading_) {
        main_.ProxyType = index;
    }
    // Runs while loading too, since the enabled state is display and not a setting.
    for (QLineEdit *edit : proxyFields_) {
        edit->setEnabled(ProxyFieldsEnabled(index));
    }
}

void TOptionsPanel::openLink(ProductLink link)
{
    // A link that does not open is not reported.
    desktop_.OpenPage(ProductLinkUrl(link, main_.LanguageName));
}

void TOptionsPanel::pickCoverFolder()
{
    if (!coverPath_->text().isEmpty()) {
        // The present cover folder becomes the start folder before the dialog opens, and it stays
        // so even if the user cancels.
        Settings().StartFolder = coverPath_->text();
    }
    const QString folder = dialogs_->PickFolder(this, Settings().StartFolder);
    if (folder.isEmpty()) {
        return;
    }
    Settings().StartFolder = folder;
    // Setting the text runs the edit's handler, which stores it in main_.CoverPath; nothing else
    // needs to be written here.
    coverPath_->setText(CoverFolderText(folder));
}

// Inserts the track and disc format boxes in front of Before; with null, Qt appends them at the
// end. The boxes write to Settings() directly and know nothing of the panel or its loading_ flag.
void AddNumberFormatCombos(QToolBar *toolbar, QAction *before)
{
    // The position in this list is what NumberFormatIndex and NumberFormatOfItem translate from
    // and to, so the order must agree with them.
    const QStringList items{QStringLiteral("#"), QStringLiteral("0#"), QStringLiteral("00#"), QStringLiteral("000#"),
                            QStringLiteral("0000#")};
    const struct {
        const char *name;
        QString TSettings::*format;
    } combos[] = {{"cbb_fmt_trk", &TSettings::TrackFormat}, {"cbb_fmt_dsk", &TSettings::DiscFormat}};
    for (const auto &c : combos) {
        auto *combo = named<TFlatComboBox>(toolbar, c.name);
        combo->addItems(items);
        // Set before the connection is made, so showing the stored format does not write it back.
        combo->setCurrentIndex(NumberFormatIndex(Settings().*c.format));
        combo->setSizeAdjustPolicy(QComboBox::AdjustToContents);
        auto format = c.format;
        // With the box as context object the connection ends together with it, and the handler
        // holds just a copy of the member pointer, not the loop's row.
        QObject::connect(combo, &QComboBox::currentIndexChanged, combo, [format](int index) {
            if (index >= 0) {
                Settings().*format = NumberFormatOfItem(index);
            }
        });
        toolbar->insertWidget(before, combo);
    }
}
