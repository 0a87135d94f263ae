#pragma once

// Opening a movie as the program does, for the media tests.
#include "platform/media/IEDirectShow.h"

#include <QString>

namespace kinemo::test {

// Opens `movie` for frames, with no frame cache, keeping what the opening learns (copies, indexes, the
// census) in the folder `copies`.
inline void OpenKeepingIn(TIEDirectShow& player, const QString& movie, const QString& copies,
                          qint64 limitBytes = qint64(1) << 30)
{
    player.SetFrameCacheSize(0);
    player.SetCopyFolder(copies, limitBytes);
    player.SetFileInput(movie);
    player.SetEnableSampleGrabber(true);
    player.SetTimeFormat(tfFrame);
    player.Connect();
}

} // namespace kinemo::test
