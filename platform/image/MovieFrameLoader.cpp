/*
 * Takes a movie's first frame as its picture. The DirectShow player is connected with a sample
 * grabber in frame time, moved to frame zero and sampled once. A failed connection, a zero
 * duration or a missing frame gives a failure naming the file.
 */
#include "platform/image/ImageLoader.h"
#include "platform/media/IEDirectShow.h"

namespace kinemo::image {

ImageLoadResult LoadMovieFirstFrame(const QString& fileName)
{
    TIEDirectShow player;
    player.SetFileInput(fileName);
    player.SetEnableSampleGrabber(true);
    player.SetTimeFormat(tfFrame);
    player.Connect();
    if (!player.Connected() || player.Duration() <= 0)
        return ImageLoadResult::Failure(QStringLiteral("Not a playable movie: %1").arg(fileName));
    player.Seek(0);
    QImage frame;
    const bool got = player.GetSample(frame);
    player.Disconnect();
    if (!got || frame.isNull())
        return ImageLoadResult::Failure(QStringLiteral("The movie gave no frame: %1").arg(fileName));
    return {frame, QString()};
}

} // namespace kinemo::image
