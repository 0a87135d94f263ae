#pragma once

// Small helpers for the support and OS-layer tests: the shared file helpers
// and environment changes that undo themselves.

#include "tests/common/TestFiles.h"

#include <QString>
#include <QtGlobal>
#include <cstdlib>
#include <functional>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace kinemo::test {

// Sets or unsets environment variables for one scope.
class ScopedEnv
{
public:
    ScopedEnv() = default;
    ScopedEnv(const ScopedEnv&) = delete;
    ScopedEnv& operator=(const ScopedEnv&) = delete;
    ~ScopedEnv()
    {
        for (auto it = saved_.rbegin(); it != saved_.rend(); ++it) {
            if (it->second)
                setenv(it->first.c_str(), it->second->c_str(), 1);
            else
                unsetenv(it->first.c_str());
        }
    }
    ScopedEnv& Set(const std::string& name, const std::string& value)
    {
        Save(name);
        setenv(name.c_str(), value.c_str(), 1);
        return *this;
    }
    ScopedEnv& Unset(const std::string& name)
    {
        Save(name);
        unsetenv(name.c_str());
        return *this;
    }

private:
    void Save(const std::string& name)
    {
        const char* value = std::getenv(name.c_str());
        saved_.emplace_back(name, value ? std::optional<std::string>(value) : std::nullopt);
    }
    std::vector<std::pair<std::string, std::optional<std::string>>> saved_;
};

// The messages (warnings among them) that a piece of code logs through Qt.
inline std::vector<std::string> WarningsOf(const std::function<void()>& run)
{
    static std::vector<std::string>* sink = nullptr;
    std::vector<std::string> messages;
    sink = &messages;
    const QtMessageHandler previous =
        qInstallMessageHandler([](QtMsgType, const QMessageLogContext&, const QString& text) {
            sink->push_back(text.toStdString());
        });
    run();
    qInstallMessageHandler(previous);
    sink = nullptr;
    return messages;
}

} // namespace kinemo::test
