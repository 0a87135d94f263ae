#pragma once
// The environment of the built program started by a test: a home folder of its own, with the
// XDG folders below it, and the given Qt platform ("offscreen", or "xcb" on the tests' display).
#include <QProcessEnvironment>
#include <QString>

namespace kinemo::test {

inline QProcessEnvironment ProgramEnvironment(const QString& home, const QString& platform)
{
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert("HOME", home);
    env.insert("XDG_CONFIG_HOME", home + "/.config");
    env.insert("XDG_DATA_HOME", home + "/.local/share");
    env.insert("XDG_CACHE_HOME", home + "/.cache");
    env.insert("XDG_DOCUMENTS_DIR", home + "/Documents");
    env.insert("QT_QPA_PLATFORM", platform);
    return env;
}

} // namespace kinemo::test
