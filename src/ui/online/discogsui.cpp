/*
 * Connects the MusicBrainz and Discogs clients to the window. The format button keeps its state in
 * its own caption: the menu's check mark is worked out from the caption just before the menu
 * opens, and a choice writes the caption back and signals it. The remaining functions turn
 * settings into client options and bundle the callbacks through which the Discogs client reaches
 * the browser, the question box and the stored token. These callbacks hold the window by
 * reference, so the window has to outlive them.
 */
#include "ui/online/discogsui.h"

#include "script/settings.h"
#include "ui/main/core/mainsettings.h"
#include "ui/main/desktop.h"
#include "ui/main/mainwindow.h"

#include <QActionGroup>
#include <QInputDialog>
#include <QMenu>
#include <QUrl>

#include <memory>

namespace {

// The formats the menu offers after All, as the service names them.
const char *const kFormats[] = {"CD", "Vinyl", "File", "LP"};

bool isFormat(const QString &caption)
{
    // The whole caption must match, in either case: "vinyl" is a format, while "Vinyl 12" or a
    // translated word for All is not.
    for (const char *f : kFormats) {
        if (caption.compare(QLatin1String(f), Qt::CaseInsensitive) == 0) {
            return true;
        }
    }
    return false;
}

} // namespace

TDiscogsFormatButton::TDiscogsFormatButton(QWidget *parent) : QToolButton(parent)
{
    setObjectName(QStringLiteral("do_op1"));
    setPopupMode(QToolButton::InstantPopup);
    setToolButtonStyle(Qt::ToolButtonTextOnly);
    menu_ = new QMenu(this);
    menu_->setObjectName(QStringLiteral("m_web_do"));
    group_ = new QActionGroup(this);
    group_->setExclusive(true);
    all_ = menu_->addAction(QStringLiteral("All"));
    all_->setCheckable(true);
    group_->addAction(all_);
    for (const char *f : kFormats) {
        QAction *a = menu_->addAction(QLatin1String(f));
        a->setCheckable(true);
        group_->addAction(a);
    }
    setMenu(menu_);
    // The mark is set on opening rather than at each caption change, so SetCaption and
    // ApplyLanguage need not touch the check marks.
    connect(menu_, &QMenu::aboutToShow, this, &TDiscogsFormatButton::markCaption);
    connect(menu_, &QMenu::triggered, this, &TDiscogsFormatButton::choose);
    setText(all_->text());
}

void TDiscogsFormatButton::SetCaption(const QString &caption)
{
    setText(caption);
}

void TDiscogsFormatButton::ApplyLanguage(const QString &anyText, const QString &hint)
{
    all_->setText(anyText);
    // Whatever is no format stands for "any", including the text of the language loaded before;
    // "CD" survives a language change untouched.
    if (!isFormat(text())) {
        setText(anyText);
    }
    setToolTip(hint);
    setAccessibleName(hint);
    menu_->setAccessibleName(hint);
}

QAction *TDiscogsFormatButton::CheckedItem() const
{
    return group_->checkedAction();
}

void TDiscogsFormatButton::markCaption()
{
    // All is the fallback. The group is exclusive, so checking a matching format below takes the
    // mark off All again.
    all_->setChecked(true);
    for (QAction *a : group_->actions()) {
        if (a != all_ && a->text() == text()) {
            a->setChecked(true);
        }
    }
}

void TDiscogsFormatButton::choose(QAction *item)
{
    if (item == nullptr) {
        return;
    }
    // The caption changes before the signal goes out, so a slot that reads Caption() or Filter()
    // already gets the new choice.
    setText(item->text());
    Q_EMIT formatChosen(item->text());
}

void AskTextLater(QWidget *parent, const QString &caption, const QString &prompt,
                  std::function<void(bool ok, const QString &text)> answer)
{
    auto *box = new QInputDialog(parent);
    box->setObjectName(QStringLiteral("ask_text"));
    box->setAttribute(Qt::WA_DeleteOnClose);
    box->setWindowTitle(caption);
    box->setLabelText(prompt);
    box->setTextValue(QString());
    box->setInputMode(QInputDialog::TextInput);
    // Answered once, whichever way the box goes.
    auto pending = std::make_shared<std::function<void(bool, const QString &)>>(std::move(answer));
    // The callback sits behind a shared pointer so that the handler can empty it. It is moved out
    // before the call, so a second finished signal, even one raised from inside the answer, finds
    // nothing to run.
    QObject::connect(box, &QDialog::finished, box, [box, pending](int result) {
        if (*pending) {
            const auto call = std::move(*pending);
            *pending = nullptr;
            call(result == QDialog::Accepted, box->textValue());
        }
    });
    box->open();
}

TMusicBrainzOptions MusicBrainzOptionsFromSettings(const TMainSettings &settings)
{
    return MusicBrainzOptionsFor(settings.MusicBrainzServer);
}

TDiscogsOptions DiscogsOptionsFromSettings(const TMainSettings &settings, const TSettings &shared,
                                           const QString &anyText)
{
    TDiscogsOptions o;
    o.Consumer = TOAuthConsumer(settings.DiscogsConsumerKey, settings.DiscogsConsumerSecret);
    o.MoveThe = shared.DiscogsMoveThe;
    o.Vinyl = shared.DiscogsVinyl;
    // Lower case to match Filter(), which lowers the caption: with the text "All" both sides say
    // "all".
    o.AnyFormat = anyText.toLower();
    return o;
}

TDiscogsHooks DiscogsWindowHooks(TMain &window, TLookupHooks lookup)
{
    TDiscogsHooks h;
    h.lookup = std::move(lookup);
    h.openPage = [&window](const QString &url) {
        const QUrl page(url);
        // Only a web page goes to the browser.
        if (page.scheme() != QLatin1String("https") && page.scheme() != QLatin1String("http")) {
            return false;
        }
        return window.Desktop().OpenPage(page);
    };
    h.askText = [&window](const QString &caption, const QString &prompt,
                          std::function<void(bool, const QString &)> answer) {
        AskTextLater(&window, caption, prompt, std::move(answer));
    };
    h.keepToken = [&window](const TOAuthToken &token) { window.KeepDiscogsToken(token.Key, token.Secret); };
    return h;
}
