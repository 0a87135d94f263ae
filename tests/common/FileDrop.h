#pragma once

#include <QPoint>
#include <QStringList>

class QWidget;

namespace kinemo::test {

// Drags the files over `site` at `at` and drops them there, as a file manager does. False when the site
// refuses the drag (nothing is dropped then) or the drop.
bool DropFiles(QWidget* site, const QStringList& files, QPoint at = QPoint(10, 10));

} // namespace kinemo::test
