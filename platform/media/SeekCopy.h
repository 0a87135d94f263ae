#pragma once

// Copies of movies that FFMS2 cannot seek in exactly (MPEG program streams, whose timestamps are sparse):
// the video stream copied without re-encoding into an MP4 with a timestamp on every frame, in which seeks
// land on the frame asked for. The copies are kept in a folder, filed under the movie's key (FileKey.h),
// beside the FFMS2 index of every movie whose seeks proved exact in place, so that a movie opened again is
// neither copied nor indexed nor probed again. The folder is held to a size limit by removing what is kept
// for the least recently used movies first.
// Only the player uses this; FFmpeg's headers stay inside the .cpp.

#include "platform/media/CacheFiles.h"
#include "platform/media/FileKey.h"

#include <QString>
#include <QtGlobal>
#include <atomic>
#include <functional>

namespace kinemo::media {

// Called with the percentage done; returning false cancels.
using CopyProgress = std::function<bool(int percent)>;

// Asked for the room of a copy before it is written (with 0) and when it would grow past it (with the size
// it needs): the size the file may grow to now, which is less than it needs when no more room can be made.
using CopyRoom = std::function<qint64(qint64 needed)>;

// Writes the first video stream of `movie` as an MP4 file into the empty file open as `targetFd` (for
// writing and reading: the MP4 muxer goes back to fill in sizes), within the room that `room` (when set)
// makes for it. False when the movie has no video stream that MP4 holds, on a read or write error, when
// no room is made and when cancelled.
bool CopyVideoToMp4(const QString& movie, int targetFd, const CopyProgress& progress,
                    const CopyRoom& room = {});

class TSeekCopies
{
public:
    // An empty folder keeps no copies.
    TSeekCopies(const QString& folder, qint64 limitBytes);

    bool Enabled() const { return !folder_.isEmpty(); }
    // Where the copy of the movie with this key lives (whether made or not); empty when no folder is set or
    // the folder is not the user's alone (see PreparePrivateFolder). A movie rewritten or replaced gets a
    // new name, so a stale copy is never used.
    QString CopyName(const TFileKey& movie) const;
    // The FFMS2 index beside a copy: written once the copy has proved exact, so that its presence marks a
    // copy ready for use.
    static QString IndexName(const QString& copy);
    // The FFMS2 index of a movie whose seeks proved exact in place, kept under the same key as its copy
    // would be: its presence is the probe's verdict.
    static QString ExactIndexName(const QString& copy);
    // The census of the movie (FrameCensus.h), kept under the same key.
    static QString CensusName(const QString& copy);
    // Whether FFMS2's seeks are sure to miss in the movie, so that its copy is worth starting before a
    // probe shows it is needed: MPEG program streams, whose timestamps are sparse.
    static bool SeeksLikelyMiss(const QString& movie);
    // Makes the copy through a file of its own (CacheFiles.h), so that a cancelled or failed copy leaves
    // nothing behind and another program never sees half a copy. Room for it is made first, so the folder
    // stays within its limit while the copy is written; no copy is made where no room can be.
    bool Make(const QString& movie, const QString& copy, const CopyProgress& progress) const;
    // Held while the files of the movie whose copy is `copy` are made or checked: another program opening
    // the same movie waits, then finds them made. Not held when cancelled or there is no folder.
    TFileLock LockMovie(const QString& copy, const std::atomic<bool>& cancel) const;
    // Held while a copy is read, so that no program removes it meanwhile; not held when it is being removed.
    static TFileLock UseCopy(const QString& copy);
    // Marks what is kept for a movie as just used, by the index or census that was read.
    static void MarkUsed(const QString& file);
    // Removes a copy and its index.
    static void Remove(const QString& copy);
    // After an opening that kept nothing (it failed, or was cancelled), removes the movie's lock file too;
    // called while the lock is held.
    static void RemoveLockOfNothing(const QString& copy);
    // Removes what is kept for the least recently used movies until the folder holds at most the limit
    // less `room` bytes; `keep`, a movie being opened and a copy being read stay. False when that room is
    // not there even so.
    bool Trim(const QString& keep, qint64 room = 0) const;

private:
    QString folder_;
    qint64 limitBytes_;
};

} // namespace kinemo::media
