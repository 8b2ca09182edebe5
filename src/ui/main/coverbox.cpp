/*
 * Turns drops, clicks and the context menu of a picture label into signals, and leaves acting on
 * them to whoever is connected. A drag is first judged by HoldsPicture, which looks only at the
 * kinds of data offered; on the drop PicturesOf extracts the files or bytes, and picturesDropped
 * is emitted if there are some. The box does not change its own pixmap here.
 */
#include "ui/main/coverbox.h"

#include "script/picture.h"
#include "ui/main/core/language.h"

#include <QApplication>
#include <QClipboard>
#include <QContextMenuEvent>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QFileInfo>
#include <QImage>
#include <QMenu>
#include <QMimeData>
#include <QMouseEvent>
#include <QUrl>

namespace {

// Formats whose bytes are a picture file as it stands.
const char *const kPictureFormats[] = {"image/png", "image/jpeg", "image/gif", "image/webp", "image/bmp"};

// A clipboard or drop image without a file becomes a JPEG of this quality.
constexpr int kPastedJpegQuality = 80;

} // namespace

TCoverBox::TCoverBox(QWidget *parent) : QLabel(parent)
{
    setAcceptDrops(true);
    setContextMenuPolicy(Qt::DefaultContextMenu);
}

// Tries three sources and stops at the first that yields something: local files, then the bytes of
// a picture format, then a decoded image encoded anew. Files may be several; the other two sources
// give one entry.
QList<TCoverBox::Dropped> TCoverBox::PicturesOf(const QMimeData &data)
{
    QList<Dropped> out;
    if (data.hasUrls()) {
        for (const QUrl &url : data.urls()) {
            // Folders and paths that no longer exist are left out. The file's type is not
            // examined, so a text file is passed on as well.
            if (url.isLocalFile() && QFileInfo(url.toLocalFile()).isFile()) {
                out.append({url.toLocalFile(), {}});
            }
        }
        // Without a usable file the other sources still count: a web address dropped together with
        // image/png data ends up as those bytes.
        if (!out.isEmpty()) {
            return out;
        }
    }
    for (const char *format : kPictureFormats) {
        const QString f = QString::fromLatin1(format);
        if (data.hasFormat(f)) {
            const QByteArray bytes = data.data(f);
            if (!bytes.isEmpty()) {
                out.append({{}, bytes});
                return out;
            }
        }
    }
    if (data.hasImage()) {
        const QImage image = qvariant_cast<QImage>(data.imageData());
        const QByteArray jpeg = EncodeJpeg(image, kPastedJpegQuality);
        if (!jpeg.isEmpty()) {
            out.append({{}, jpeg});
        }
    }
    return out;
}

// Looser than PicturesOf, since it neither reads data nor touches the disk while a drag is under
// way. A dropped folder therefore passes here and gives an empty list later, which dropEvent
// checks for.
bool TCoverBox::HoldsPicture(const QMimeData &data)
{
    if (data.hasImage()) {
        return true;
    }
    for (const char *format : kPictureFormats) {
        if (data.hasFormat(QString::fromLatin1(format))) {
            return true;
        }
    }
    if (data.hasUrls()) {
        for (const QUrl &url : data.urls()) {
            if (url.isLocalFile()) {
                return true;
            }
        }
    }
    return false;
}

void TCoverBox::dragEnterEvent(QDragEnterEvent *event)
{
    if (event->mimeData() && HoldsPicture(*event->mimeData())) {
        event->setDropAction(Qt::CopyAction);
        event->accept();
    }
}

void TCoverBox::dragMoveEvent(QDragMoveEvent *event)
{
    // Qt sends move events only after the enter event was accepted, so the data is not tested
    // again.
    event->setDropAction(Qt::CopyAction);
    event->accept();
}

void TCoverBox::dropEvent(QDropEvent *event)
{
    if (!event->mimeData()) {
        return;
    }
    const QList<Dropped> pictures = PicturesOf(*event->mimeData());
    event->setDropAction(Qt::CopyAction);
    event->accept();
    if (!pictures.isEmpty()) {
        Q_EMIT picturesDropped(pictures);
    }
}

void TCoverBox::contextMenuEvent(QContextMenuEvent *event)
{
    QMenu menu(this);
    menu.setObjectName(QStringLiteral("m_picboard"));
    QAction *copy = menu.addAction(GetLangStr(QStringLiteral("mnu_pic_copy")));
    copy->setObjectName(QStringLiteral("mnpic1"));
    copy->setEnabled(!pixmap().isNull());
    QAction *paste = menu.addAction(GetLangStr(QStringLiteral("mnu_pic_paste")));
    paste->setObjectName(QStringLiteral("mnpic2"));
    const QMimeData *clip = QApplication::clipboard()->mimeData();
    paste->setEnabled(clip && clip->hasImage());
    // The menu runs until it is closed; dismissing it gives null, which matches neither action.
    QAction *chosen = menu.exec(event->globalPos());
    if (chosen == copy) {
        Q_EMIT copyRequested();
    } else if (chosen == paste) {
        Q_EMIT pasteRequested();
    }
}

void TCoverBox::mouseReleaseEvent(QMouseEvent *event)
{
    // Releasing the button outside the box is no click, so a press can still be taken back by
    // moving away.
    if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint())) {
        Q_EMIT clicked();
    }
    QLabel::mouseReleaseEvent(event);
}
