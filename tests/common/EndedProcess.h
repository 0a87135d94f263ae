#pragma once

// A process id that no process has now: that of a child that has ended and been waited for.
#include <sys/types.h>
#include <sys/wait.h>
#include <unistd.h>

namespace kinemo::test {

inline pid_t PidOfAnEndedProcess()
{
    const pid_t child = fork();
    if (child == 0)
        _exit(0);
    waitpid(child, nullptr, 0);
    return child;
}

} // namespace kinemo::test
