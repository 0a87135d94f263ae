// The frame store's file on disk has no name in the cache folder, also where the file system cannot make a
// file without one (O_TMPFILE): a run killed with -9 while its pictures are there leaves nothing behind.

#include "app/FrameStore.h"
#include "tests/common/FolderEntries.h"
#include "tests/common/HermeticEnvironment.h"

#include <QDir>
#include <QFileInfo>
#include <algorithm>
#include <csignal>
#include <cstddef>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <linux/audit.h>
#include <linux/filter.h>
#include <linux/seccomp.h>
#include <poll.h>
#include <sys/prctl.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

using kinemo::test::EntriesOf;
using kinemo::test::MakeTempFolder;

namespace {

#if defined(__x86_64__)
constexpr unsigned kAuditArch = AUDIT_ARCH_X86_64;
#elif defined(__aarch64__)
constexpr unsigned kAuditArch = AUDIT_ARCH_AARCH64;
#else
constexpr unsigned kAuditArch = 0;
#endif

// From here on this process meets every file system as one without O_TMPFILE: openat with the flag fails
// as such a file system makes it fail. False where this cannot be arranged.
bool WithoutTmpfile()
{
    if (kAuditArch == 0)
        return false;
    sock_filter filter[] = {
        BPF_STMT(BPF_LD | BPF_W | BPF_ABS, offsetof(seccomp_data, arch)),
        BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, kAuditArch, 1, 0),
        BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_ALLOW),
        BPF_STMT(BPF_LD | BPF_W | BPF_ABS, offsetof(seccomp_data, nr)),
        BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, __NR_openat, 0, 3),
        // The flags, in the low half of the third argument.
        BPF_STMT(BPF_LD | BPF_W | BPF_ABS, offsetof(seccomp_data, args[2])),
        BPF_JUMP(BPF_JMP | BPF_JSET | BPF_K, __O_TMPFILE, 0, 1),
        BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_ERRNO | EOPNOTSUPP),
        BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_ALLOW),
    };
    const sock_fprog program = {static_cast<unsigned short>(sizeof filter / sizeof filter[0]), filter};
    return prctl(PR_SET_NO_NEW_PRIVS, 1, 0, 0, 0) == 0 &&
           syscall(SYS_seccomp, SECCOMP_SET_MODE_FILTER, 0, &program) == 0;
}

// The files in `folder` that process `pid` has open.
int FilesOpenIn(pid_t pid, const QString& folder)
{
    const QString prefix = QDir(folder).absolutePath() + QLatin1Char('/');
    const QDir descriptors(QStringLiteral("/proc/%1/fd").arg(pid));
    int count = 0;
    for (const QString& fd : descriptors.entryList(QDir::System | QDir::Files | QDir::NoDotAndDotDot))
        count += QFileInfo(descriptors.filePath(fd)).symLinkTarget().startsWith(prefix) ? 1 : 0;
    return count;
}

kinemo::media::TPicture Picture(int frame)
{
    kinemo::media::TPicture picture =
        kinemo::media::TPicture::Make(kinemo::media::TPictureLayout::Rgb24(64, 48));
    std::fill_n(picture.Bytes(), picture.ByteCount(), uint8_t(frame));
    return picture;
}

class SpillFile : public testing::TestWithParam<bool>
{
protected:
    QString folder = QString::fromStdString(MakeTempFolder("cache")) + QStringLiteral("/Kinemo");
};

// A run killed with -9 while 50 pictures are in its file on disk: while it runs, the file is open in the
// cache folder but has no name there, and afterwards the folder holds nothing.
TEST_P(SpillFile, ARunKilledWhileItsFramesAreOnDiskLeavesNothing)
{
    const bool withoutTmpfile = GetParam();
    int ready[2];
    ASSERT_EQ(pipe(ready), 0);
    const pid_t run = fork();
    ASSERT_GE(run, 0);
    if (run == 0) {
        close(ready[0]);
        char said = 'n';
        if (withoutTmpfile && !WithoutTmpfile()) {
            said = 's';
        } else {
            TFrameStore store(0, folder);
            bool spilled = true;
            for (int frame = 0; frame < 50; ++frame)
                spilled = spilled && store.Put(frame, Picture(frame));
            said = spilled && store.FramesInFile() == 50 ? 'y' : 'n';
            if (write(ready[1], &said, 1) == 1)
                pause(); // until killed
        }
        _exit(write(ready[1], &said, 1) == 1 ? 0 : 1);
    }
    close(ready[1]);
    pollfd waiting = {ready[0], POLLIN, 0};
    char said = 0;
    if (poll(&waiting, 1, 30000) != 1 || read(ready[0], &said, 1) != 1)
        said = 0;
    close(ready[0]);
    const int open = FilesOpenIn(run, folder);
    const QStringList named = EntriesOf(folder);
    kill(run, SIGKILL);
    waitpid(run, nullptr, 0);
    if (said == 's')
        GTEST_SKIP() << "a file system without O_TMPFILE cannot be imitated here";
    ASSERT_EQ(said, 'y');
    EXPECT_EQ(open, 1);
    EXPECT_TRUE(named.isEmpty()) << named.join(' ').toStdString();
    EXPECT_TRUE(EntriesOf(folder).isEmpty()) << EntriesOf(folder).join(' ').toStdString();
}

INSTANTIATE_TEST_SUITE_P(FileSystems, SpillFile, testing::Bool(),
                         [](const auto& info) { return info.param ? "WithoutTmpfile" : "WithTmpfile"; });

} // namespace
