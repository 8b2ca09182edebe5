#include "ui/main/previewbar.h"

#include "ui/main/core/longpress.h"
#include "ui/main/core/previewplayer.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QStyle>
#include <QToolButton>
#include <QVBoxLayout>

TFlatGauge::TFlatGauge(int maximum, QWidget *parent) : QWidget(parent), maximum_(maximum)
{
    setMinimumHeight(8);
    setCursor(Qt::PointingHandCursor);
}

void TFlatGauge::SetValue(int value)
{
    value = std::clamp(value, 0, maximum_);
    if (value != value_) {
        value_ = value;
        update();
    }
}

void TFlatGauge::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    const QRect bar = rect().adjusted(0, height() / 2 - 3, 0, -(height() - height() / 2 - 3));
    p.fillRect(bar, palette().color(QPalette::Mid));
    const int filled = maximum_ > 0 ? (bar.width() - 2) * value_ / maximum_ : 0;
    p.fillRect(QRect(bar.left() + 1, bar.top() + 1, filled, bar.height() - 2), palette().color(QPalette::Highlight));
}

void TFlatGauge::mousePressEvent(QMouseEvent *event)
{
    if (event->button() == Qt::LeftButton) {
        Q_EMIT pointed(int(event->position().x()), width());
    }
}

void TFlatGauge::mouseMoveEvent(QMouseEvent *event)
{
    if (event->buttons() & Qt::LeftButton) {
        Q_EMIT pointed(int(event->position().x()), width());
    }
}

namespace {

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
    loop_->setChecked(player_.Loop());
    for (QToolButton *b : {rew_, play_, pause_, stop_, ffwd_, loop_}) {
        row->addWidget(b);
    }
    auto *volumeLabel = new QLabel(this);
    volumeLabel->setObjectName(QStringLiteral("dlg_ply_lbl_volume"));
    volumeLabel->hide(); // its text names the bar for screen readers
    volume_ = new TFlatGauge(100, this);
    volume_->setObjectName(QStringLiteral("btnpl_vol"));
    volume_->setFixedWidth(60);
    volume_->SetValue(player_.Volume());
    position_ = new TFlatGauge(PreviewPlayer::PositionSteps, this);
    position_->setObjectName(QStringLiteral("TrackBar"));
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
    ffwdHold_ = new LongPress([this] { player_.Next(); }, [this] { return player_.SeekStep(+1); }, this);
    connect(rew_, &QToolButton::pressed, rewHold_, &LongPress::Press);
    connect(rew_, &QToolButton::released, rewHold_, &LongPress::Release);
    connect(ffwd_, &QToolButton::pressed, ffwdHold_, &LongPress::Press);
    connect(ffwd_, &QToolButton::released, ffwdHold_, &LongPress::Release);
    connect(volume_, &TFlatGauge::pointed, this,
            [this](int x, int width) { player_.SetVolume(PreviewPlayer::VolumeAt(x, width)); });
    connect(position_, &TFlatGauge::pointed, &player_, &PreviewPlayer::SeekAt);
    connect(&player_, &PreviewPlayer::changed, this, &TPreviewBar::refresh);
    refresh();
}

TPreviewBar::~TPreviewBar() = default;

bool TPreviewBar::PlayShown() const
{
    return !play_->isHidden();
}

void TPreviewBar::refresh()
{
    const bool playing = player_.State() == PreviewState::Playing;
    play_->setVisible(!playing);
    pause_->setVisible(playing);
    const QString title = player_.Title();
    title_->setText(title_->fontMetrics().elidedText(title, Qt::ElideRight, std::max(title_->width(), 20)));
    title_->setToolTip(title);
    time_->setText(player_.TimeText());
    position_->SetValue(player_.Position());
    volume_->SetValue(player_.Volume());
}

void TPreviewBar::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    refresh();
}
