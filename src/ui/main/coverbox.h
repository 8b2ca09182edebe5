#pragma once

// The editor's cover box: shows the picture, takes pictures dropped on it
// (files, or image data a browser or mail client drops without a file) and
// offers copy and paste through its context menu. What a picture does to the
// editor is the page's business: the box only hands the pictures on.

#include <QByteArray>
#include <QLabel>

class QMimeData;

class TCoverBox : public QLabel {
    Q_OBJECT
public:
    explicit TCoverBox(QWidget *parent = nullptr);

    // The pictures of a drop or a paste, in order: local files by name,
    // image data as bytes (raw when a picture format is offered, else the
    // image encoded as JPEG). Empty when the data holds no picture.
    struct Dropped {
        QString file;
        QByteArray bytes;
    };
    static QList<Dropped> PicturesOf(const QMimeData &data);
    static bool HoldsPicture(const QMimeData &data);

Q_SIGNALS:
    void picturesDropped(const QList<TCoverBox::Dropped> &pictures);
    void copyRequested();
    void pasteRequested();
    void clicked();

protected:
    void dragEnterEvent(QDragEnterEvent *event) override;
    void dragMoveEvent(QDragMoveEvent *event) override;
    void dropEvent(QDropEvent *event) override;
    void contextMenuEvent(QContextMenuEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
};
