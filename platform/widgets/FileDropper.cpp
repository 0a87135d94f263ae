/*
 * Filters the events of one drop-site widget. Drag enter and move are accepted as copies only when
 * the payload holds at least one reportable path, and a drop emits OnDrop once per accepted path.
 * AcceptedFiles decides this for both the drag and the drop, so the cursor feedback and the final
 * report agree. Changing the site moves the filter, and destruction removes it.
 */
#include "platform/widgets/FileDropper.h"

#include <QDragEnterEvent>
#include <QDragMoveEvent>
#include <QDropEvent>
#include <QFileInfo>
#include <QMimeData>
#include <QUrl>

TFileDropper::TFileDropper(QObject* owner) : QObject(owner) {}

TFileDropper::~TFileDropper()
{
    if (dropSite_)
        dropSite_->removeEventFilter(this);
}

void TFileDropper::SetDropSite(QWidget* site)
{
    // Returning early avoids removing and reinstalling the filter on the same site.
    if (dropSite_ == site)
        return;
    if (dropSite_)
        dropSite_->removeEventFilter(this);
    dropSite_ = site;
    if (dropSite_) {
        dropSite_->setAcceptDrops(true);
        dropSite_->installEventFilter(this);
    }
}

QStringList TFileDropper::AcceptedFiles(const QMimeData* data) const
{
    QStringList files;
    if (!data || !data->hasUrls())
        return files;
    for (const QUrl& url : data->urls()) {
        if (!url.isLocalFile())
            continue;
        const QString path = url.toLocalFile();
        // Empty paths are skipped, and so are folders unless allowDir_ is set; the order of the
        // URLs is kept.
        if (path.isEmpty() || (QFileInfo(path).isDir() && !allowDir_))
            continue;
        files << path;
    }
    return files;
}

bool TFileDropper::eventFilter(QObject* watched, QEvent* event)
{
    if (watched != dropSite_)
        return false;
    switch (event->type()) {
    case QEvent::DragEnter:
    case QEvent::DragMove: {
        // QDragEnterEvent derives from QDragMoveEvent, so one cast serves both cases. Returning
        // true keeps the site's own drag handling out.
        auto* drag = static_cast<QDragMoveEvent*>(event);
        if (AcceptedFiles(drag->mimeData()).isEmpty()) {
            drag->ignore();
        } else {
            drag->setDropAction(Qt::CopyAction);
            drag->accept();
        }
        return true;
    }
    case QEvent::Drop: {
        auto* drop = static_cast<QDropEvent*>(event);
        const QStringList files = AcceptedFiles(drop->mimeData());
        if (files.isEmpty()) {
            drop->ignore();
            // A drop with nothing reportable is still consumed, so the site never sees it.
            return true;
        }
        drop->setDropAction(Qt::CopyAction);
        drop->accept();
        // The handler may open a movie or a project and pump messages; the file list is our own copy.
        for (const QString& file : files)
            emit OnDrop(this, file);
        return true;
    }
    default:
        return false;
    }
}
