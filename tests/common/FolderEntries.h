#pragma once

// Everything a folder holds, hidden and special files too, by name.
#include <QDir>
#include <QStringList>

namespace kinemo::test {

inline QStringList EntriesOf(const QString& folder)
{
    return QDir(folder).entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot,
                                  QDir::Name);
}

} // namespace kinemo::test
