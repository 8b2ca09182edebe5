/*
 * Wires a row of controls straight to a PreviewPlayer and redraws them from it. Clicks and pointed
 * positions go out as calls on the player, and its changed signal comes back to refresh, which
 * sets Play or Pause, the title, the time and both bars from the player's current values. The
 * player is held by reference and read again on each resize, so it must outlive the bar.
 */
#include "ui/main/previewbar.h"

#include "controls/flatgauge.h"

#include "ui/main/core/longpress.h"
#include "ui/main/core/previewplayer.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QStyle>
#include <QToolButton>
#include <QVBoxLayout>

namespace {

// A bar from 0 to Maximum that the mouse points into: the volume and the
// position.
TFlatGauge *pointerBar(QWidget *parent, const char *name, int maximum)
{
    auto *g = new TFlatGauge(parent);
    g->setObjectName(QString::fromLatin1(name));
    g->SetMaxValue(maximum);
    g->SetProgress(0);
    g->SetShowText(false);
    g->setFixedHeight(10);
    g->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    g->setCursor(Qt::PointingHandCursor);
    return g;
}

// A press, or a move with the left button held, at X of the bar's width.
template <class F>
void onPointed(TFlatGauge *bar, QObject *context, F pointed)
{
    // A press names the one button that went down, so it is compared for equality. The width is
    // read when the event comes, since the position bar stretches with the window.
    QObject::connect(bar, &TFlatGauge::mousePressed, context, [bar, pointed](Qt::MouseButton button, QPoint at) {
        if (button == Qt::LeftButton) {
            pointed(at.x(), bar->width());
        }
    });
    // A move carries the set of held buttons, so the left one is tested as a bit and a drag goes
    // on with others held too. X is passed on unclamped, as the gauge reports it.
    QObject::connect(bar, &TFlatGauge::mouseMoved, context, [bar, pointed](Qt::MouseButtons buttons, QPoint at) {
        if (buttons & Qt::LeftButton) {
            pointed(at.x(), bar->width());
        }
    });
}

QToolButton *playerButton(QWidget *parent, const char *name, QStyle::StandardPixmap icon)
{
    auto *b = new QToolButton(parent);
    b->setObjectName(QString::fromLatin1(name));
    b->setIcon(parent->style()->standardIcon(icon));
    b->setAutoRaise(true);
    b->setIconSize(QSize(16, 16));
    return b;
}

} // namespace

TPreviewBar::TPreviewBar(PreviewPlayer &player, QWidget *parent) : QWidget(parent), player_(player)
{
    setObjectName(QStringLiteral("PP_player"));
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 2, 0, 2);
    layout->setSpacing(1);

    auto *top = new QHBoxLayout;
    title_ = new QLabel(this);
    title_->setObjectName(QStringLiteral("lbl8"));
    // Ignored keeps a long title from widening the bar; refresh shortens the text to the width the
    // layout leaves.
    title_->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    time_ = new QLabel(QStringLiteral("00:00"), this);
    time_->setObjectName(QStringLiteral("pn_time"));
    time_->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    top->addWidget(title_, 1);
    top->addWidget(time_);
    layout->addLayout(top);

    auto *row = new QHBoxLayout;
    row->setSpacing(1);
    rew_ = playerButton(this, "dlg_ply_but_prev_h", QStyle::SP_MediaSkipBackward);
    play_ = playerButton(this, "dlg_ply_but_play_h", QStyle::SP_MediaPlay);
    pause_ = playerButton(this, "dlg_ply_but_pause_h", QStyle::SP_MediaPause);
    stop_ = playerButton(this, "dlg_ply_but_stop_h", QStyle::SP_MediaStop);
    ffwd_ = playerButton(this, "dlg_ply_but_next_h", QStyle::SP_MediaSkipForward);
    loop_ = playerButton(this, "dlg_ply_but_loop_h", QStyle::SP_BrowserReload);
    loop_->setCheckable(true);
    // Set before toggled is connected below, so taking over the player's loop state does not call
    // SetLoop in return.
    loop_->setChecked(player_.Loop());
    for (QToolButton *b : {rew_, play_, pause_, stop_, ffwd_, loop_}) {
        row->addWidget(b);
    }
    auto *volumeLabel = new QLabel(this);
    volumeLabel->setObjectName(QStringLiteral("dlg_ply_lbl_volume"));
    volumeLabel->hide(); // its text names the bar for screen readers
    volume_ = pointerBar(this, "btnpl_vol", 100);
    // Overrides the Expanding policy from pointerBar, so the position bar, with stretch 1, takes
    // the spare width.
    volume_->setFixedWidth(60);
    volume_->SetProgress(player_.Volume());
    position_ = pointerBar(this, "TrackBar", PreviewPlayer::PositionSteps);
    row->addSpacing(6);
    row->addWidget(volume_);
    row->addSpacing(6);
    row->addWidget(position_, 1);
    layout->addLayout(row);

    connect(play_, &QToolButton::clicked, &player_, &PreviewPlayer::Play);
    connect(pause_, &QToolButton::clicked, &player_, &PreviewPlayer::Pause);
    connect(stop_, &QToolButton::clicked, &player_, &PreviewPlayer::Stop);
    connect(loop_, &QToolButton::toggled, &player_, &PreviewPlayer::SetLoop);
    // Previous and Next click when let go soon and seek while held.
    rewHold_ = new LongPress([this] { player_.Previous(); }, [this] { return player_.SeekStep(-1); }, this);
    // SeekStep's result is returned to LongPress with each step. The buttons' clicked signal stays
    // unconnected, so LongPress alone decides between a step and a seek.
    ffwdHold_ = new LongPress([this] { player_.Next(); }, [this] { return player_.SeekStep(+1); }, this);
    connect(rew_, &QToolButton::pressed, rewHold_, &LongPress::Press);
    connect(rew_, &QToolButton::released, rewHold_, &LongPress::Release);
    connect(ffwd_, &QToolButton::pressed, ffwdHold_, &LongPress::Press);
    connect(ffwd_, &QToolButton::released, ffwdHold_, &LongPress::Release);
    // A press at x = 15 on the 60 pixel bar hands VolumeAt 15 and 60, a quarter of the way along.
    onPointed(volume_, this, [this](int x, int width) { player_.SetVolume(PreviewPlayer::VolumeAt(x, width)); });
    onPointed(position_, &player_, [this](int x, int width) { player_.SeekAt(x, width); });
    connect(&player_, &PreviewPlayer::changed, this, &TPreviewBar::refresh);
    refresh();
}

TPreviewBar::~TPreviewBar() = default;

bool TPreviewBar::PlayShown() const
{
    // isHidden tells whether the button itself was hidden. isVisible would also be false while the
    // window around it is not shown.
    return !play_->isHidden();
}

void TPreviewBar::refresh()
{
    const bool playing = player_.State() == PreviewState::Playing;
    // Both buttons sit next to each other in the row and exactly one shows; every state but
    // Playing shows Play.
    play_->setVisible(!playing);
    pause_->setVisible(playing);
    const QString title = player_.Title();
    // At least 20 pixels are assumed, so a label with hardly any width yet still gets some text.
    // The tooltip keeps the whole title.
    title_->setText(title_->fontMetrics().elidedText(title, Qt::ElideRight, std::max(title_->width(), 20)));
    title_->setToolTip(title);
    time_->setText(player_.TimeText());
    position_->SetProgress(player_.Position());
    volume_->SetProgress(player_.Volume());
}

void TPreviewBar::resizeEvent(QResizeEvent *event)
{
    // The title was cut for the old width, so it is cut anew.
    QWidget::resizeEvent(event);
    refresh();
}
