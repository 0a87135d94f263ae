// A program of its own that opens a movie with the player, as Kinemo does, so that a test can run several
// at once on one movie. It starts once START-FILE exists (so that they all start together), seeks to
// random frames, checking each, and prints the file the frames came from, then on a line of its own "made"
// when this program made the copy it read from (it reported copying) and "found" otherwise.
//   kinemo_open_movie_tool MOVIE COPY-FOLDER START-FILE
// Exit status: 0 all seeks exact, 1 usage or no start, 2 the movie did not open, 3 a seek missed.

#include "platform/media/IEDirectShow.h"
#include "tests/common/OpenPlayer.h"
#include "tests/platform/media/TestMovie.h"

#include <QCoreApplication>
#include <QFileInfo>
#include <QThread>
#include <cstdio>
#include <random>

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    if (argc != 4)
        return 1;
    const QString startFile = QString::fromLocal8Bit(argv[3]);
    for (int wait = 0; !QFileInfo::exists(startFile); ++wait) {
        if (wait > 6000)
            return 1;
        QThread::msleep(10);
    }
    TIEDirectShow player;
    bool copied = false;
    QObject::connect(&player, &TIEDirectShow::CopyProgress, [&copied] { copied = true; });
    kinemo::test::OpenKeepingIn(player, QString::fromLocal8Bit(argv[1]), QString::fromLocal8Bit(argv[2]));
    if (!player.Connected())
        return 2;
    std::mt19937 random(static_cast<unsigned>(QCoreApplication::applicationPid()));
    std::uniform_int_distribution<int> pick(0, static_cast<int>(player.Duration()) - 1);
    for (int i = 0; i < 40; ++i) {
        const int n = pick(random);
        QImage frame;
        const bool sought = player.Seek(n);
        if (!sought || !player.GetSample(frame) || kinemo::test::ReadFrameNumber(frame) != n) {
            std::fprintf(stderr, "seek to %d in %s: %s\n", n,
                         QFile::encodeName(player.DecodedFile()).constData(),
                         sought ? "another frame" : "failed");
            return 3;
        }
    }
    std::printf("%s\n%s\n", QFile::encodeName(player.DecodedFile()).constData(), copied ? "made" : "found");
    return 0;
}
