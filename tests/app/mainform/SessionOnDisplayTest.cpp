// Log-off through the desktop's session manager, in a real window: this test process is a client
// of a test session manager (started before the application connects to it), which asks it to
// save for a shutdown and then ends the session.
#include "tests/app/mainform/RecordingForm.h"
#include "tests/common/RealBoxes.h"

#include <QTest>
#include <cstdio>
#include <poll.h>
#include <cstdlib>
#include <spawn.h>
#include <string>
#include <unistd.h>

extern char** environ;

namespace {

// The session manager's pipes: commands in, what the client did out.
struct SessionManager
{
    int commands = -1;
    FILE* events = nullptr;       // read by lines only for the address, before anything else comes
    mutable std::string pending; // what was read after it, up to the next line end

    SessionManager()
    {
        int in[2];
        int out[2];
        if (pipe(in) != 0 || pipe(out) != 0)
            return;
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_adddup2(&actions, in[0], STDIN_FILENO);
        posix_spawn_file_actions_adddup2(&actions, out[1], STDOUT_FILENO);
        posix_spawn_file_actions_addclose(&actions, in[1]);
        posix_spawn_file_actions_addclose(&actions, out[0]);
        char program[] = KINEMO_TEST_SESSION_MANAGER;
        char* argv[] = {program, nullptr};
        pid_t pid = 0;
        const bool started = posix_spawn(&pid, program, &actions, nullptr, argv, environ) == 0;
        posix_spawn_file_actions_destroy(&actions);
        close(in[0]);
        close(out[1]);
        commands = in[1];
        events = fdopen(out[0], "r");
        char address[1024] = "";
        // The application connects at its start, to the address the manager prints first.
        if (started && std::fgets(address, sizeof address, events)) {
            std::string line(address);
            while (!line.empty() && line.back() == '\n')
                line.pop_back();
            setenv("SESSION_MANAGER", line.c_str(), 1);
        }
    }

    void Send(const char* command) const
    {
        const std::string line = std::string(command) + "\n";
        ASSERT_EQ(write(commands, line.data(), line.size()), static_cast<ssize_t>(line.size()));
    }

    // Waits, keeping the application running, until the manager reports `event`; all reported
    // lines are collected in `seen`.
    bool WaitFor(const QString& event, QStringList& seen, int ms = 10000) const
    {
        return QTest::qWaitFor(
            [&] {
                pollfd fd{fileno(events), POLLIN, 0};
                char chunk[256];
                ssize_t n = 0;
                while (poll(&fd, 1, 0) > 0 && (fd.revents & POLLIN) && (n = read(fd.fd, chunk, sizeof chunk)) > 0)
                    pending.append(chunk, static_cast<size_t>(n));
                for (size_t end; (end = pending.find('\n')) != std::string::npos; pending.erase(0, end + 1))
                    seen << QString::fromStdString(pending.substr(0, end));
                return seen.contains(event);
            },
            ms);
    }
};

const SessionManager& Manager()
{
    static const SessionManager manager;
    return manager;
}
// Started before main creates the application, which then registers with it.
const SessionManager& startedEarly = Manager();

} // namespace

TEST(SessionOnDisplay, SaveRequestsAskOnlyWhenAllowedAndTheSessionsEndAsksNothing)
{
    ASSERT_NE(std::getenv("SESSION_MANAGER"), nullptr);
    RecordingForm form({QStringLiteral("-noop")});
    form.show();
    form.projectDirty = true;
    kinemo::test::TRealBoxAnswerer user(QMessageBox::No);

    // Interaction allowed: the program asks for it, and the prompt appears and is answered.
    QStringList seen;
    Manager().Send("save any");
    ASSERT_TRUE(Manager().WaitFor(QStringLiteral("save-done success=1"), seen)) << seen.join(", ").toStdString();
    EXPECT_TRUE(seen.contains(QStringLiteral("interact-request")));
    EXPECT_TRUE(seen.contains(QStringLiteral("interact-done cancel=0")));
    EXPECT_EQ(user.Answered(),
              QStringList({QStringLiteral("Kinemo Confirmation..: Save current project settings first?")}));
    EXPECT_EQ(form.calls.count(QStringLiteral("SaveSettings")), 1);
    EXPECT_TRUE(form.isVisible()); // another program may still cancel the log-off
    Manager().Send("cancel");

    // Not allowed: the settings are saved, nothing is asked, the window stays.
    seen.clear();
    Manager().Send("save none");
    ASSERT_TRUE(Manager().WaitFor(QStringLiteral("save-done success=1"), seen)) << seen.join(", ").toStdString();
    EXPECT_FALSE(seen.contains(QStringLiteral("interact-request")));
    EXPECT_EQ(user.Answered().size(), 1);
    EXPECT_EQ(form.calls.count(QStringLiteral("SaveSettings")), 2);
    EXPECT_TRUE(form.isVisible());

    // The session ends: the window closes without asking, the settings saved once more.
    Manager().Send("die");
    EXPECT_TRUE(QTest::qWaitFor([&] { return !form.isVisible(); }, 10000));
    EXPECT_EQ(user.Answered().size(), 1);
    EXPECT_EQ(form.calls.count(QStringLiteral("SaveSettings")), 3);
}
