/*
 * Builds and inspects numbered test movies for the media tests. MakeTestMovie runs the
 * repository's shell script to write a movie. SharedTestMovie caches one path for each set of
 * parameters, so a test run makes each movie at most once. ReadFrameNumber recovers the number a
 * decoded frame shows from a 4×4 grid of bright and dark blocks. KeyframesSharingTheirTime asks
 * ffprobe which keyframe packets repeat the time of the packet after them.
 */
#include "tests/platform/media/TestMovie.h"

#include "tests/common/HermeticEnvironment.h"

#include <QDir>
#include <QFileInfo>
#include <QMap>
#include <QProcess>

namespace kinemo::test {

bool MakeTestMovie(const QString& path, int frames, const QString& size, int gop, const QString& pixelFormat,
                   MovieColours colours)
{
    QStringList arguments = {"--frames", QString::number(frames), "--size", size};
    if (colours == MovieColours::Coloured)
        arguments += QStringList{"--style", "colour-code"};
    if (gop > 0)
        arguments << "--gop" << QString::number(gop);
    if (!pixelFormat.isEmpty())
        arguments << "--pix-fmt" << pixelFormat;
    QProcess tool;
    // Only standard error is forwarded to the test's own; standard output stays in the process
    // object and is never read.
    tool.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    // The output path is appended last, after every option.
    tool.start(QStringLiteral(KINEMO_SOURCE_DIR "/scripts/make-test-movie.sh"), arguments << path);
    // Waits up to ten minutes; on timeout the tool is killed and reaped before failure is
    // reported.
    if (!tool.waitForFinished(600000)) {
        tool.kill();
        tool.waitForFinished();
        return false;
    }
    // Success needs a normal exit, exit code zero and a non-empty file at the path.
    return tool.exitStatus() == QProcess::NormalExit && tool.exitCode() == 0 && QFileInfo(path).size() > 0;
}

QString SharedTestMovie(const QString& extension, int frames, const QString& size, int gop)
{
    // Keyed by every parameter, e.g. 30 frames at 320x240 with gop 0 give
    // "count30-320x240-gop0.avi". The key is also the file name, so the extension picks the
    // container. A failed make is stored as an empty string and is not retried.
    static QMap<QString, QString> made;
    const QString key = QString("count%1-%2-gop%3.%4").arg(frames).arg(size).arg(gop).arg(extension);
    if (!made.contains(key)) {
        // The folder is made once, on the first movie asked for.
        static const QString folder = QString::fromStdString(MakeTempFolder("movies"));
        const QString path = QDir(folder).filePath(key);
        made[key] = MakeTestMovie(path, frames, size, gop) ? path : QString();
    }
    return made[key];
}

int ReadFrameNumber(const QImage& frame)
{
    // With at least 8 pixels a side, each sampled range below spans at least one pixel, so count
    // is never zero.
    if (frame.isNull() || frame.width() < 8 || frame.height() < 8)
        return -1;
    const QImage rgb = frame.convertToFormat(QImage::Format_RGB888);
    int number = 0;
    // Block (row, col) gives bit row*4+col: a bright block at row 1, column 2 sets bit 6, adding
    // 64.
    for (int row = 0; row < 4; ++row) {
        for (int col = 0; col < 4; ++col) {
            // The middle half of each block: its edges may bleed after compression.
            const int x0 = (4 * col + 1) * rgb.width() / 16, x1 = (4 * col + 3) * rgb.width() / 16;
            // For a 240-high frame, row 0 samples y 15 to 44; for a 320-wide one, column 0 samples
            // x 20 to 59.
            const int y0 = (4 * row + 1) * rgb.height() / 16, y1 = (4 * row + 3) * rgb.height() / 16;
            long long sum = 0, count = 0;
            for (int y = y0; y < y1; ++y) {
                const uchar* line = rgb.constScanLine(y);
                for (int x = x0; x < x1; ++x, ++count)
                    sum += line[3 * x] + line[3 * x + 1] + line[3 * x + 2];
            }
            const double mean = double(sum) / (3.0 * count);
            // A mean above 160 reads as a one bit and below 96 as a zero; a mean between them
            // makes the whole frame unreadable.
            if (mean > 160)
                number |= 1 << (row * 4 + col);
            else if (mean >= 96)
                return -1;
        }
    }
    return number;
}

std::vector<int> KeyframesSharingTheirTime(const QString& movie)
{
    QProcess probe;
    probe.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    probe.start("ffprobe", {"-v", "error", "-select_streams", "v:0", "-show_entries", "packet=pts,flags",
                            "-of", "csv=print_section=0", movie});
    // A timeout or a nonzero exit code gives an empty list.
    if (!probe.waitForFinished(60000) || probe.exitCode() != 0)
        return {};
    // One line a packet: "PTS,FLAGS", the time "N/A" where the packet carries none.
    const QList<QByteArray> packets = probe.readAllStandardOutput().split('\n');
    std::vector<int> sharing;
    // The trailing newline leaves an empty last element, and the last real packet has no
    // successor, so neither is tested. A keyframe line with time 0 followed by another line with
    // time 0 puts index 0 in the result.
    for (int i = 0; i + 1 < packets.size(); ++i) {
        const QList<QByteArray> packet = packets[i].split(','), next = packets[i + 1].split(',');
        if (packet.size() >= 2 && next.size() >= 2 && packet[1].startsWith('K') && packet[0] != "N/A" &&
            packet[0] == next[0])
            sharing.push_back(i);
    }
    return sharing;
}

} // namespace kinemo::test
