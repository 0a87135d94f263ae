/*
 * Simulates a file-manager drop by sending a drag-enter event and then a drop event, both carrying
 * the files as local URLs, straight to the widget.
 */
#include "tests/common/FileDrop.h"

#include <QApplication>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QMimeData>
#include <QUrl>
#include <QWidget>

namespace kinemo::test {

bool DropFiles(QWidget* site, const QStringList& files, QPoint at)
{
    QList<QUrl> urls;
    for (const QString& file : files)
        urls << QUrl::fromLocalFile(file);
    QMimeData data;
    data.setUrls(urls);
    QDragEnterEvent enter(at, Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(site, &enter);
    // A refused enter ends it here, as a real drag would never drop on such a site.
    if (!enter.isAccepted())
        return false;
    QDropEvent drop(QPointF(at), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(site, &drop);
    return drop.isAccepted();
}

} // namespace kinemo::test
