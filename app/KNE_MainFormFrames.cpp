// Frames read ahead for a run of sheets: the frames the sheets show are decoded in one ascending pass
// through the movie, as far as the sheet about to be drawn needs, and its cards draw from that store.

#include "app/CardSequence.h"
#include "app/KNE_MainFormUnit.h"
#include "platform/image/ImageEnView.h"
#include "platform/media/FrameReadAhead.h"

#include <QElapsedTimer>
#include <algorithm>
#include <chrono>
#include <cmath>
#include <optional>

namespace {

// How often a pass lets the message loop run (Cancel, repaints, the status bar).
constexpr qint64 kPumpIntervalMs = 50;

} // namespace

void TKNE_MainForm::BeginSheetFrames(int firstPage, int lastPage)
{
    EndSheetFrames();
    if (frameCount <= 0 || !ImageEnViewMovie->DShowParams()->Connected())
        return; // every card waits for the movie itself, as it always did without one
    sheetFrames = std::make_shared<TSheetFrames>(
        cards, labelsPerPage, firstPage, lastPage, TruncateToInt(BMSpinEditStartFrame->Value()), frameStep,
        sheetFramesMemoryBytes, QString(), TFrameStore::MemoryFileBound(availableMemoryBytes()));
    // Pictures read ahead wait for the pass within a share of the memory the store may keep in memory.
    const qint64 memoryFileBytes = TFrameStore::MemoryFileBound(availableMemoryBytes());
    sheetReadAhead = ImageEnViewMovie->DShowParams()->ReadAhead(
        sheetFrames->Frames(), std::max<qint64>(sheetFramesMemoryBytes, memoryFileBytes / 4));
}

void TKNE_MainForm::EndSheetFrames()
{
    sheetReadAhead.reset();
    sheetFrames.reset();
}

bool TKNE_MainForm::ReadSheetFrames(int page)
{
    // Held for the pass: a movie loaded while it pumps messages drops sheetFrames.
    const std::shared_ptr<TSheetFrames> frames = sheetFrames;
    if (!frames || !frames->Covers(page))
        return true;
    TIEDirectShow* player = ImageEnViewMovie->DShowParams();
    // Playing on would move the position between a frame's decoding and its hand-over.
    const bool wasPlaying = player->State() == gsRunning;
    if (wasPlaying)
        player->Pause();
    // The pass never comes back to a frame: the player keeps just the one it decodes ahead.
    const int playerCache = player->FrameCacheSize();
    player->SetFrameCacheSize(1);
    QElapsedTimer sincePump;
    sincePump.start();
    const FrameReadOutcome outcome = frames->ReadFor(
        page, [this](int frame, int next) { return ReadMovieFrame(frame, next); },
        [this, &sincePump, &frames](int done, int total) {
            if (sincePump.elapsed() >= kPumpIntervalMs) {
                SetStatusText(QStringLiteral("Reading frame %1 of %2.").arg(done + 1).arg(total));
                Application()->ProcessMessages();
                sincePump.restart();
            }
            return !cancelRequested && sheetFrames == frames;
        });
    player->SetFrameCacheSize(playerCache);
    if (wasPlaying)
        player->Run();
    return outcome.failed.empty() && !outcome.stopped;
}

TFrameStore::State TKNE_MainForm::SheetFramePicture(int frame, bool turned, std::function<QImage()>& picture)
{
    if (!sheetFrames)
        return TFrameStore::State::Missing;
    TFrameStore& store = sheetFrames->Store();
    const TFrameStore::State state = store.Find(frame);
    if (state != TFrameStore::State::Stored)
        return state;
    picture = store.CardImage(frame, turned);
    // A picture the file would not give back is fetched again from the movie.
    return picture ? state : TFrameStore::State::Missing;
}

kinemo::media::TPicture TKNE_MainForm::ReadMovieFrame(int frame, int next)
{
    // Held for the wait: a movie loaded while it pumps messages drops it.
    if (const std::shared_ptr<kinemo::media::TFrameReadAhead> readAhead = sheetReadAhead) {
        for (;;) {
            if (std::optional<kinemo::media::TPicture> read =
                    readAhead->Take(frame, std::chrono::milliseconds(kPumpIntervalMs))) {
                if (!read->IsNull())
                    return *read;
                break; // not proved there: the player reads it the sure way
            }
            Application()->ProcessMessages();
            if (cancelRequested || sheetReadAhead != readAhead)
                return {};
        }
        // The readers have the frames after it in hand.
        next = -1;
    }
    kinemo::media::TPicture picture;
    ImageEnViewMovie->DShowParams()->GrabPicture(frame, picture, next);
    return picture;
}
