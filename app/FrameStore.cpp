/*
 * Keeps decoded movie frames between one ascending read pass and the drawing of the sheets that
 * show them, and plans that pass. TSheetFrames works out from the cards which frames each page
 * shows, the last page showing each, and how far the pass must get before each page can be drawn.
 * ReadFor decodes up to that point and hands each picture to its TFrameStore, and Done releases
 * what no later page needs. The store holds a picture in memory while under its cap, otherwise in
 * a scratch file in memory and then one on disk. Spilled pictures are read back through a small
 * cache of recent buffers, and every card image goes through one shared cache of converted images.
 */
#include "app/FrameStore.h"

#include "app/CardDrawing.h"
#include "platform/os/ScratchFile.h"

#include <QStandardPaths>
#include <algorithm>

using kinemo::media::TPicture;

namespace {

// Pictures read back from the file that the store keeps for the cards that show them again.
constexpr size_t kReadBackPictures = 12;
// Card images kept for the cards painted next: the copies of a frame in a stacked book lie side by side.
constexpr size_t kCardImages = 4;

// A card shows a movie frame unless it is a cover, a back, or has no frame slot (-1).
bool ShowsFrame(const VirtualCard& card)
{
    return card.special != VirtualCard::kCover && card.special != VirtualCard::kBack && card.frameSlot != -1;
}

} // namespace

// ------------------------------------------------------------------ store

// The images of the cards being painted; the last few are kept for the next cards.
class TFrameStore::CardImages
{
public:
    // Returns the cached image when the same frame and turn are among the last four made. The key
    // is the frame number alone, not the picture. A new image is converted to RGB32, turned by
    // mirroring both axes, appended, and the oldest is dropped once more than four are kept.
    QImage Make(const TPicture& picture, int frame, bool turned)
    {
        for (const Made& made : made_)
            if (made.frame == frame && made.turned == turned)
                return made.image;
        QImage image = converter_.ToImage(picture, QImage::Format_RGB32);
        // Turned in place: the image is nobody else's yet.
        if (turned)
            image = std::move(image).mirrored(true, true);
        made_.push_back({frame, turned, image});
        if (made_.size() > kCardImages)
            made_.pop_front();
        return image;
    }

private:
    struct Made
    {
        int frame;
        bool turned;
        QImage image;
    };
    kinemo::media::TFrameConverter converter_;
    std::deque<Made> made_;
};

// A quarter of the available memory, clamped to 0..1 GiB: 8 GiB available gives 2 GiB, clamped to
// 1 GiB. An unknown -1 divides to 0, which Open then treats as no memory file.
qint64 TFrameStore::MemoryFileBound(qint64 availableBytes)
{
    return std::clamp<qint64>(availableBytes / 4, 0, kMemoryFileCeilingBytes);
}

// An empty spill folder falls back to the writable cache location; the files themselves are only
// opened by Open at the first spill.
TFrameStore::TFrameStore(qsizetype memoryBytes, const QString& spillFolder, qint64 fileCeilingBytes,
                         qint64 memoryFileBytes)
    : memoryCap_(memoryBytes),
      spillFolder_(spillFolder.isEmpty() ? QStandardPaths::writableLocation(QStandardPaths::CacheLocation)
                                         : spillFolder),
      fileCeiling_(fileCeilingBytes), memoryFileBytes_(memoryFileBytes),
      cardImages_(std::make_shared<CardImages>())
{
}

TFrameStore::~TFrameStore() = default;

bool TFrameStore::Put(int frame, const TPicture& picture)
{
    // Null pictures are refused and leave no entry behind.
    if (picture.IsNull())
        return false;
    // operator[] creates a Missing entry for a new frame; a frame already Stored keeps its picture
    // and the new one is dropped.
    Entry& entry = entries_[frame];
    if (entry.state == State::Stored)
        return true;
    // Memory is used while the total stays within the cap: 30 MiB used plus a 3 MiB picture over a
    // 32 MiB cap goes to a file instead.
    if (memoryUsed_ + picture.ByteCount() <= memoryCap_) {
        entry.picture = picture;
        memoryUsed_ += picture.ByteCount();
    } else if (!WriteToFile(entry, picture)) {
        // When no file takes the picture the entry is erased, so Find reports Missing rather than
        // Failed.
        entries_.erase(frame);
        return false;
    }
    entry.state = State::Stored;
    return true;
}

void TFrameStore::PutFailed(int frame)
{
    // Only a Missing or new entry becomes Failed, so a Stored picture is never downgraded.
    Entry& entry = entries_[frame];
    if (entry.state == State::Missing)
        entry.state = State::Failed;
}

void TFrameStore::Release(int frame)
{
    // Unknown frames are ignored, so Done may release frames that failed or were never stored. A
    // spilled frame gives back its place in the file; one in memory returns its bytes to
    // memoryUsed_.
    const auto it = entries_.find(frame);
    if (it == entries_.end())
        return;
    if (it->second.file >= 0)
        ReleaseFromFile(it->second);
    else
        memoryUsed_ -= it->second.picture.ByteCount();
    entries_.erase(it);
    // Its picture read back is never handed out again; the buffer takes the next one read.
    for (ReadBack& kept : readBack_)
        if (kept.frame == frame)
            kept.frame = -1;
}

TFrameStore::State TFrameStore::Find(int frame) const
{
    const auto it = entries_.find(frame);
    return it == entries_.end() ? State::Missing : it->second.state;
}

TPicture TFrameStore::Picture(int frame)
{
    const auto it = entries_.find(frame);
    if (it == entries_.end() || it->second.state != State::Stored)
        return {};
    // Memory entries hand back the held picture; spilled ones are read back, possibly from the
    // read-back cache.
    return it->second.file < 0 ? it->second.picture : ReadFromFile(frame, it->second);
}

std::function<QImage()> TFrameStore::CardImage(int frame, bool turned)
{
    const TPicture picture = Picture(frame);
    if (picture.IsNull())
        return {};
    // The picture is captured now, so its buffer stays with the card. Conversion waits until the
    // function is called, and the captured CardImages pointer keeps the image cache alive.
    return [picture, frame, turned, images = cardImages_] { return images->Make(picture, frame, turned); };
}

bool TFrameStore::Open(int which)
{
    // Each spill file is opened once: later calls return the earlier outcome, and a broken file is
    // never retried.
    SpillFile& spill = files_[which];
    if (spill.file || spill.broken)
        return !spill.broken;
    spill.file = std::make_unique<os::TScratchFile>();
    if (which == kInMemory) {
        spill.bound = memoryFileBytes_;
        // A memory-file bound of 0 or less marks it broken before any open is tried.
        spill.broken = spill.bound <= 0 || !spill.file->OpenInMemory();
    } else {
        spill.broken = !spill.file->Open(spillFolder_);
        const qint64 freeBytes = os::FreeDiskBytes(spillFolder_);
        // The disk bound is the smaller of the ceiling and a quarter of free space: 10 GiB free
        // gives 2.5 GiB. Unknown free space (negative) gives 0, so nothing can be appended there.
        spill.bound = std::min(fileCeiling_, freeBytes < 0 ? 0 : freeBytes / 4);
    }
    return !spill.broken;
}

bool TFrameStore::WriteToFile(Entry& entry, const TPicture& picture)
{
    const qint64 bytes = picture.ByteCount();
    // The memory file is tried first, then the disk file. A free place of exactly the picture's
    // length is reused; otherwise the picture is appended if end plus its length stays within the
    // bound, else the next file is tried.
    for (const int which : {kInMemory, kOnDisk}) {
        if (!Open(which))
            continue;
        SpillFile& spill = files_[which];
        qint64 offset = spill.end;
        const auto place = spill.freePlaces.find(bytes);
        if (place != spill.freePlaces.end())
            offset = place->second;
        else if (spill.end + bytes > spill.bound)
            continue;
        if (!spill.file->Write(offset, picture.Bytes(), bytes)) {
            // Full: what is in the file stays readable, nothing more goes there.
            spill.broken = true;
            // The partly written bytes are cut off at end for an append, or given back for a
            // reused place, and the next file is tried.
            if (offset == spill.end)
                spill.file->Truncate(spill.end);
            else
                spill.file->GiveBack(offset, bytes);
            continue;
        }
        // The free place is consumed, or end advanced, only after a successful write, so a failed
        // write leaves the bookkeeping as it was.
        if (place != spill.freePlaces.end())
            spill.freePlaces.erase(place);
        else
            spill.end += bytes;
        entry.file = which;
        entry.offset = offset;
        // The layout is kept so the bytes can be rebuilt into a picture of the same shape when
        // read back.
        entry.layout = picture.Layout();
        ++spill.frames;
        return true;
    }
    return false;
}

void TFrameStore::ReleaseFromFile(const Entry& entry)
{
    SpillFile& spill = files_[entry.file];
    const qint64 bytes = entry.layout.bytes;
    --spill.frames;
    // A place at the tail shrinks the file when truncation works: 3 MiB pictures at 0, 3 and 6 MiB
    // give end 9 MiB, and releasing the one at 6 MiB sets end to 6 MiB. Any other place, or a
    // failed truncation, is given back and recorded in freePlaces by its length.
    if (entry.offset + bytes == spill.end && spill.file->Truncate(entry.offset)) {
        spill.end = entry.offset;
        return;
    }
    spill.file->GiveBack(entry.offset, bytes);
    spill.freePlaces.emplace(bytes, entry.offset);
}

TPicture TFrameStore::ReadFromFile(int frame, const Entry& entry)
{
    // A frame already in readBack_ is returned without reading the file.
    for (const ReadBack& kept : readBack_)
        if (kept.frame == frame)
            return kept.picture;
    // A buffer only this store still holds is overwritten in place; otherwise a new one.
    TPicture picture;
    for (auto it = readBack_.begin(); it != readBack_.end(); ++it) {
        if (it->picture.IsDetached() && it->picture.Layout() == entry.layout) {
            picture = std::move(it->picture);
            readBack_.erase(it);
            break;
        }
    }
    // With no reusable buffer a fresh one of the entry's layout is made. A failed allocation or
    // read returns null, and a buffer taken from readBack_ is then dropped.
    if (picture.IsNull())
        picture = TPicture::Make(entry.layout);
    if (picture.IsNull() ||
        !files_[entry.file].file->Read(entry.offset, picture.Bytes(), picture.ByteCount()))
        return {};
    // The picture is both cached and returned, so the caller's copy shares the buffer; it can only
    // be reused once every such copy is gone. Only the newest twelve are kept.
    readBack_.push_back({frame, picture});
    if (readBack_.size() > kReadBackPictures)
        readBack_.pop_front();
    return picture;
}

// ------------------------------------------------------------------ the run's pass

TSheetFrames::TSheetFrames(const std::vector<VirtualCard>& cards, int labelsPerPage, int firstPage,
                           int lastPage, int startFrame, const FrameStep& frameStep, qsizetype memoryBytes,
                           const QString& spillFolder, qint64 memoryFileBytes)
    : firstPage_(firstPage), lastPage_(lastPage),
      store_(memoryBytes, spillFolder, TFrameStore::kFileCeilingBytes, memoryFileBytes)
{
    // Bad arguments leave all tables empty: ReadFor then returns an empty outcome and Done does
    // nothing.
    if (labelsPerPage <= 0 || firstPage < 1 || lastPage < firstPage)
        return;
    const int positions = static_cast<int>(cards.size());
    std::map<int, int> lastPageOf;
    std::vector<int> highestOf; // per page: its highest frame, or none
    for (int page = firstPage; page <= lastPage; ++page) {
        int highest = -1;
        bool any = false;
        // Page n covers card positions (n-1)*labelsPerPage up to n*labelsPerPage, cut at the card
        // count: with 10 per page, page 2 covers positions 10 to 19.
        for (int p = (page - 1) * labelsPerPage; p < std::min(page * labelsPerPage, positions); ++p) {
            const VirtualCard& card = cards[static_cast<size_t>(p)];
            if (!ShowsFrame(card))
                continue;
            const int frame = CardFrameNumber(startFrame, card.frameSlot, frameStep);
            // Pages are walked upward, so the last write for a frame records the last page that
            // shows it.
            lastPageOf[frame] = page;
            highest = any ? std::max(highest, frame) : frame;
            any = true;
        }
        highestOf.push_back(any ? highest : -1);
    }
    // std::map iterates in key order, which makes frames_ ascending with each frame once, and
    // lastPageOf_ in step with it.
    for (const auto& [frame, page] : lastPageOf) {
        frames_.push_back(frame);
        lastPageOf_.push_back(page);
    }
    // A sheet is ready once the pass has gone past its highest frame (and every sheet before it).
    size_t needed = 0;
    // needed is a running maximum, so no page needs fewer frames than the page before it. With
    // frames_ {10, 20, 40}, page 1 highest 40 and page 2 highest 10, upper_bound gives 3 and 1,
    // and both pages need 3. A page with no frames copies the previous count.
    for (size_t i = 0; i < highestOf.size(); ++i) {
        if (highestOf[i] >= 0) {
            const auto upTo = std::upper_bound(frames_.begin(), frames_.end(), highestOf[i]);
            needed = std::max(needed, static_cast<size_t>(upTo - frames_.begin()));
        }
        neededUpTo_.push_back(static_cast<int>(needed));
    }
}

// next_ persists between calls, so each frame is decoded at most once across all pages, and each
// call continues from where the last one stopped.
FrameReadOutcome TSheetFrames::ReadFor(int page, const std::function<TPicture(int frame, int next)>& decode,
                                       const std::function<bool(int done, int total)>& keepGoing)
{
    FrameReadOutcome outcome;
    if (!Covers(page) || neededUpTo_.empty())
        return outcome;
    const size_t needed = static_cast<size_t>(neededUpTo_[static_cast<size_t>(page - firstPage_)]);
    const int total = static_cast<int>(frames_.size());
    for (; next_ < needed; ++next_) {
        // keepGoing sees the count before this frame. Stopping leaves next_ on it, so the next
        // call asks for it again.
        if (keepGoing && !keepGoing(static_cast<int>(next_), total)) {
            outcome.stopped = true;
            break;
        }
        const int frame = frames_[next_];
        if (lastPageOf_[next_] < page)
            continue; // only earlier sheets, which are drawn already, show it
        // The look-ahead skips frames that only earlier pages show, so decode is told the frame
        // the loop will actually decode next.
        size_t after = next_ + 1;
        while (after < frames_.size() && lastPageOf_[after] < page)
            ++after;
        const TPicture picture = decode(frame, after < frames_.size() ? frames_[after] : -1);
        // A null picture marks the frame Failed and the pass moves on; it is not counted as
        // decoded.
        if (picture.IsNull()) {
            store_.PutFailed(frame);
            outcome.failed.push_back(frame);
            continue;
        }
        ++outcome.decoded;
        if (!store_.Put(frame, picture))
            ++outcome.notKept;
    }
    return outcome;
}

void TSheetFrames::Done(int page)
{
    // Only frames already read are released, and only those whose last page is this one or
    // earlier; frames still ahead in the pass are untouched.
    for (size_t i = 0; i < next_; ++i)
        if (lastPageOf_[i] <= page)
            store_.Release(frames_[i]);
}
