#pragma once

// Copies of movies that FFMS2 cannot seek in exactly (MPEG program streams, whose timestamps are sparse):
// the video stream copied without re-encoding into an MP4 with a timestamp on every frame, in which seeks
// land on the frame asked for. The copies are kept in a folder, keyed by the movie's path, size and
// modification time, and the folder is held to a size limit by removing the least recently used first.
// Only the player uses this; FFmpeg's headers stay inside the .cpp.

#include <QString>
#include <QtGlobal>
#include <functional>

namespace kinemo::media {

// Called with the percentage done; returning false cancels.
using CopyProgress = std::function<bool(int percent)>;

// Writes the first video stream of `movie` into an MP4 file at `target`, replacing it. False when the
// movie has no video stream that MP4 holds, on a read or write error and when cancelled; no file is left
// at `target` then.
bool CopyVideoToMp4(const QString& movie, const QString& target, const CopyProgress& progress);

class TSeekCopies
{
public:
    // An empty folder keeps no copies.
    TSeekCopies(const QString& folder, qint64 limitBytes);

    bool Enabled() const { return !folder_.isEmpty(); }
    // Where the copy of `movie` as it is now lives (whether made or not); empty when the movie cannot be
    // read or no folder is set. A movie rewritten in place gets a new name, so a stale copy is never used.
    QString CopyName(const QString& movie) const;
    // The FFMS2 index beside a copy: written once the copy has proved exact, so that its presence marks a
    // copy ready for use.
    static QString IndexName(const QString& copy);
    // Whether FFMS2's seeks are sure to miss in the movie, so that its copy is worth starting before a
    // probe shows it is needed: MPEG program streams, whose timestamps are sparse.
    static bool SeeksLikelyMiss(const QString& movie);
    // Makes the copy through a temporary file, so that a cancelled or failed copy leaves nothing behind
    // and another program never sees half a copy.
    bool Make(const QString& movie, const QString& copy, const CopyProgress& progress) const;
    // Marks a copy as just used (its access time).
    static void Touch(const QString& copy);
    // Removes a copy and its index.
    static void Remove(const QString& copy);
    // Removes the least recently used copies until the folder holds at most the limit; `keep` stays.
    void Trim(const QString& keep) const;

private:
    QString folder_;
    qint64 limitBytes_;
};

} // namespace kinemo::media
