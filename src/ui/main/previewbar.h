#pragma once

// The preview player's controls under the file list: Previous, Play or
// Pause, Stop, Next (Previous and Next seek while held), the loop toggle,
// the volume and position bars, the title and the time. All it does goes
// to the PreviewPlayer; it only draws the player's state.

#include <QWidget>

class LongPress;
class TFlatGauge;
class PreviewPlayer;
class QLabel;
class QToolButton;

class TPreviewBar : public QWidget {
    Q_OBJECT
public:
    TPreviewBar(PreviewPlayer &player, QWidget *parent = nullptr);
    ~TPreviewBar() override;

    // The Play button shows (nothing plays); else the Pause button.
    bool PlayShown() const;

protected:
    void resizeEvent(QResizeEvent *event) override;

private:
    void refresh();

    PreviewPlayer &player_;
    QToolButton *play_;
    QToolButton *pause_;
    QToolButton *stop_;
    QToolButton *rew_;
    QToolButton *ffwd_;
    QToolButton *loop_;
    TFlatGauge *volume_;
    TFlatGauge *position_;
    QLabel *title_;
    QLabel *time_;
    LongPress *rewHold_;
    LongPress *ffwdHold_;
};
