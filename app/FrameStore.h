#pragma once

// Movie frames read ahead of drawing a run of sheets. Stacked books jump back and forth through the movie
// from card to card; reading every frame the run shows once, in ascending order, lets the decoder carry
// on from one frame to the next instead of starting again from a keyframe (or from the movie's start)
// for each card. The pictures wait in a store (in memory up to a cap, beyond it in a file in memory and then
// in a temporary file of the cache folder, each within a bound) until their sheets are drawn. Free of
// widgets and of the player, so it is tested without a display.

#include "app/CardSequence.h"
#include "platform/media/FrameConverter.h"

#include <QImage>
#include <QString>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <vector>

namespace os {
class TScratchFile;
}

class TFrameStore
{
public:
    static constexpr qsizetype kDefaultMemoryBytes = 32 * 1024 * 1024;
    // The temporary file never grows past this, nor past a quarter of the space free where it is made:
    // pictures beyond stay Missing and are fetched again when drawn.
    static constexpr qint64 kFileCeilingBytes = qint64(4) << 30;
    // The file in memory never grows past this, nor past a quarter of the memory the system has available.
    static constexpr qint64 kMemoryFileCeilingBytes = qint64(1) << 30;
    // That bound for a system with `availableBytes` of memory available (-1: unknown, none).
    static qint64 MemoryFileBound(qint64 availableBytes);

    enum class State
    {
        Missing, // never read, let go of, or it could not be kept: whoever draws it fetches it itself
        Failed,  // the decoder could not deliver it
        Stored,
    };

    // Pictures beyond `memoryBytes` go to a file in memory, up to `memoryFileBytes`, and beyond that to a
    // temporary file in `spillFolder`, by default the program's cache folder; the files go with the store.
    // The file in memory is written and read like the one on disk, so its pages are made by the system as
    // it writes them, where fresh memory of the program's own costs a page fault every 4 KiB (some 13 us
    // each on a virtual machine; more than the file's copies); nor does it wait for a busy disk.
    explicit TFrameStore(qsizetype memoryBytes = kDefaultMemoryBytes, const QString& spillFolder = QString(),
                         qint64 fileCeilingBytes = kFileCeilingBytes, qint64 memoryFileBytes = 0);
    ~TFrameStore();
    TFrameStore(const TFrameStore&) = delete;
    TFrameStore& operator=(const TFrameStore&) = delete;

    // Keeps the picture of `frame` (as the decoder left it: 4:2:0 takes half the bytes of RGB). False when
    // it fits neither in memory nor in the file (the folder cannot be written, the file is at its bound, the
    // disk is full): the frame stays Missing.
    bool Put(int frame, const kinemo::media::TPicture& picture);
    void PutFailed(int frame);
    // Lets go of a frame: its memory, or its place in the file, takes later frames, and the disk space
    // under that place goes back to the system meanwhile.
    void Release(int frame);
    State Find(int frame) const;
    // The picture of a Stored frame, read back from the file when it went there; null otherwise, and when
    // reading it back fails.
    kinemo::media::TPicture Picture(int frame);
    // How a card draws a Stored frame: a function that makes its image each time the card is painted, as
    // 32-bit RGB (which the PDF engine embeds whole; 24-bit it converts line by line), turned by 180
    // degrees when `turned`, in memory that the next images take again. The copies of a frame on
    // neighbouring cards paint one image, which a PDF holds once. Null when the frame is not Stored or its
    // picture cannot be read back.
    std::function<QImage()> CardImage(int frame, bool turned);

    qsizetype MemoryBytes() const { return memoryUsed_; }
    // In the file on disk, and in the one in memory.
    int FramesInFile() const { return files_[kOnDisk].frames; }
    int FramesInMemoryFile() const { return files_[kInMemory].frames; }
    // How long the file on disk may grow: set when the first picture goes there, 0 before.
    qint64 FileBound() const { return files_[kOnDisk].bound; }

private:
    struct Entry
    {
        State state = State::Missing;
        kinemo::media::TPicture picture; // in memory
        // In a file: which, where, and what to make of the bytes.
        int file = -1;
        qint64 offset = -1;
        kinemo::media::TPictureLayout layout;
    };
    struct ReadBack
    {
        int frame;
        kinemo::media::TPicture picture;
    };

    bool WriteToFile(Entry& entry, const kinemo::media::TPicture& picture);
    kinemo::media::TPicture ReadFromFile(int frame, const Entry& entry);
    void ReleaseFromFile(const Entry& entry);

    qsizetype memoryCap_;
    QString spillFolder_;
    qint64 fileCeiling_;
    std::map<int, Entry> entries_;
    qsizetype memoryUsed_ = 0;
    struct SpillFile
    {
        std::unique_ptr<os::TScratchFile> file;
        qint64 bound = 0;
        qint64 end = 0;
        // Places let go of, by their length: every picture of a run has the same, so a later one takes the
        // place of an earlier one and the file stops growing.
        std::multimap<qint64, qint64> freePlaces;
        bool broken = false;
        int frames = 0;
    };
    bool Open(int which);
    static constexpr int kInMemory = 0, kOnDisk = 1;
    qint64 memoryFileBytes_;
    SpillFile files_[2];
    // Pictures read back lately, newest last: the copies of a stacked book show a frame on neighbouring
    // cards, and the buffers of pictures nobody holds any more take the next ones (fresh memory for every
    // picture cost more than reading it).
    std::deque<ReadBack> readBack_;
    // Shared with the cards, which may be painted after the store is gone.
    class CardImages;
    std::shared_ptr<CardImages> cardImages_;
};

struct FrameReadOutcome
{
    int decoded = 0;
    std::vector<int> failed; // frames the decoder could not deliver, ascending
    int notKept = 0;         // decoded, but neither memory nor the file could take them
    bool stopped = false;    // told to stop before the last frame
};

// Reads a run's frames for its sheets, drawn one after another in ascending order: one pass through the
// movie in ascending frame order that goes on only as far as the next sheet needs, and lets go of the
// frames no later sheet shows. A sequential book so holds little more than a sheet's frames; a stacked
// one, whose first sheets already show frames from all over the run, reads most of them up front.
class TSheetFrames
{
public:
    TSheetFrames(const std::vector<VirtualCard>& cards, int labelsPerPage, int firstPage, int lastPage,
                 int startFrame, const FrameStep& frameStep,
                 qsizetype memoryBytes = TFrameStore::kDefaultMemoryBytes,
                 const QString& spillFolder = QString(), qint64 memoryFileBytes = 0);

    bool Covers(int page) const { return page >= firstPage_ && page <= lastPage_; }
    // Every frame the run's frame cards show, ascending and each once.
    const std::vector<int>& Frames() const { return frames_; }

    // Reads on until every frame of `page` is in. `decode` returns a null picture for a frame it cannot
    // deliver: that frame is marked failed, never replaced by another. It is told the frame the pass reads
    // after this one (-1 for none), which it may decode ahead. `keepGoing(done, total)` is asked
    // before each frame; false stops the pass (the next call goes on from there).
    FrameReadOutcome ReadFor(int page,
                             const std::function<kinemo::media::TPicture(int frame, int next)>& decode,
                             const std::function<bool(int done, int total)>& keepGoing);
    // Lets go of the frames that no sheet after `page` shows.
    void Done(int page);

    TFrameStore& Store() { return store_; }

private:
    int firstPage_, lastPage_;
    std::vector<int> frames_;
    std::vector<int> lastPageOf_; // per frame of frames_
    std::vector<int> neededUpTo_; // per page from firstPage_: how many of frames_ it needs read
    size_t next_ = 0;             // frames_[next_] is the next one to read
    TFrameStore store_;
};
