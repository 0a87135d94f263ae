#include "platform/media/FrameCensus.h"

#include "platform/media/FfmpegInput.h"
#include "platform/media/PacketArena.h"

#include <QDataStream>
#include <QIODevice>
#include <QtEndian>
#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <condition_variable>
#include <malloc.h>
#include <memory>
#include <mutex>
#include <system_error>
#include <thread>
#include <xxhash.h>
#if defined(__x86_64__) && __has_include(<xxh_x86dispatch.h>)
// The same hashes, with the widest vector unit the processor has: a third of the time on a decoded picture.
#include <xxh_x86dispatch.h>
#endif

extern "C" {
#include <libavutil/imgutils.h>
#include <libavutil/pixdesc.h>
}

namespace kinemo::media {

namespace {

struct HashFreer
{
    void operator()(XXH3_state_t* state) const { XXH3_freeState(state); }
};

constexpr quint32 kMagic = 0x4b4e4d43; // "KNMC"
constexpr quint32 kVersion = 3;
constexpr uint64_t kSeed = 0x6b696e656d6fULL;

// The calling thread's hash, started afresh; null when memory runs out.
XXH3_state_t* FreshHash()
{
    static thread_local std::unique_ptr<XXH3_state_t, HashFreer> hash(XXH3_createState());
    if (hash)
        XXH3_64bits_reset_withSeed(hash.get(), kSeed);
    return hash.get();
}

// 0 stands for "none".
uint64_t NotNone(uint64_t fingerprint)
{
    return fingerprint ? fingerprint : 1;
}

constexpr qsizetype kHeaderBytes = 6 * 4 + 8, kFrameBytes = 8, kKeyBytes = 4 * 8 + 4;

} // namespace

uint64_t FingerprintOf(const DecodedPicture& picture)
{
    const auto format = AVPixelFormat(picture.pixelFormat);
    const AVPixFmtDescriptor* descriptor = av_pix_fmt_desc_get(format);
    if (!descriptor || !picture.planes || !picture.planes[0] || picture.width <= 0 || picture.height <= 0)
        return 0;
    XXH3_state_t* hash = FreshHash();
    if (!hash)
        return 0;
    const int planes = av_pix_fmt_count_planes(format);
    for (int plane = 0; plane < planes && plane < 4; ++plane) {
        if (!picture.planes[plane])
            continue;
        const bool palette = (descriptor->flags & AV_PIX_FMT_FLAG_PAL) && plane == 1;
        const int rowBytes = palette ? 256 * 4 : av_image_get_linesize(format, picture.width, plane);
        const int rows = palette ? 1
                         : (plane == 1 || plane == 2)
                             ? AV_CEIL_RSHIFT(picture.height, int(descriptor->log2_chroma_h))
                             : picture.height;
        if (rowBytes <= 0)
            continue;
        // Rows with no padding between them are one block.
        if (picture.strides[plane] == rowBytes) {
            XXH3_64bits_update(hash, picture.planes[plane], size_t(rowBytes) * size_t(rows));
            continue;
        }
        for (int y = 0; y < rows; ++y)
            XXH3_64bits_update(hash, picture.planes[plane] + qsizetype(y) * picture.strides[plane],
                               size_t(rowBytes));
    }
    return NotNone(XXH3_64bits_digest(hash));
}

uint64_t FingerprintOf(const uint8_t* bytes, size_t size)
{
    return NotNone(XXH3_64bits_withSeed(bytes, size, kSeed));
}

// ---- The census taken side by side ----
//
// One demuxing pass reads the video packets in order on the calling thread and numbers them (the number
// travels through the decoder as the packet's time, so that every picture is known by the packet it came
// from). It cuts the packets at keyframes into parts. A chain is one decoder's run: it starts at a part's
// keyframe with a fresh decoder and decodes on in order into the parts after. A chain that reaches a part
// another chain started decodes that part's first packets as well, comparing its pictures with the other
// chain's, picture by picture and packet by packet; where they agree on a long enough run of pictures, the
// later chain's pictures are the in-order decoding's from there, and the earlier chain stops. Where they
// never agree in the whole part, the earlier chain has decoded that part in order and goes on to the next
// one, and the later chain's work is thrown away. A part no chain has started yet when the one before it
// is done is decoded on in order as well.

namespace {

// Pictures two chains must agree on, in a row, before the later one is taken for the earlier one's
// decoding: more than a decoder's reordering delay, so that the pictures of the packets around them have
// come out of both.
constexpr size_t kAgreeingPictures = 24;
// Packets a decoder may hold back before giving the picture of one of them.
constexpr int64_t kDecoderDelayPackets = 32;
// A part is at least this many packets, so that the pictures compared stay a small share of it.
constexpr int64_t kMinPartPackets = 4 * int64_t(kAgreeingPictures);
// Packets read ahead of the decoders and not yet decoded, in bytes, beyond which the demuxing waits for
// them (unless a decoder waits for a packet).
constexpr int64_t kReadAheadBytes = int64_t(256) << 20;
// How often the caller hears of the progress while the decoders work.
constexpr auto kProgressInterval = std::chrono::milliseconds(40);

using PacketPointer = std::unique_ptr<AVPacket, PacketFreer>;

struct DecodedShot
{
    uint64_t fingerprint = 0;
    int64_t serial = 0; // the packet it came from
    uint16_t width = 0, height = 0;
    // The decoder vouches for it: it knew the packet and saw no damage and no missing reference.
    bool clean = false;
};

struct Part
{
    int64_t first = 0; // the serial of its keyframe
    std::vector<PacketPointer> packets;
    bool complete = false;
    int64_t bytes = 0;
    int chain = -1;        // the chain that decodes it as its own: the one started at it, or an earlier one
    bool settled = false;  // the chain decoding into it from the part before is the in-order decoding's
    bool incoming = false; // that chain has entered it
    int64_t freedUpTo = 0; // packets before this are freed
};

struct Chain
{
    std::vector<DecodedShot> shots;
    int64_t fedUpTo = 0;  // the serial after the last packet sent
    bool resting = false; // gives no more pictures
    bool superseded = false;
    bool confirmed = false; // its pictures are the in-order decoding's (up to `cut` when it joined)
    int current = 0;        // the part it is reading
    int64_t position = 0;   // the packet of that part it reads next
    // How it ended: joined to the chain started at part `joined`, whose pictures from `joinAt` follow its own
    // up to `cut`; -1 when it decoded to the end of the movie.
    int joined = -1;
    size_t cut = 0, joinAt = 0;
    // While it decodes the first packets of a part another chain started: the run of pictures, its own
    // from `mine` and the other's from `theirs`, that the two agree on.
    struct Run
    {
        size_t mine = 0, theirs = 0, length = 0;
    } run;
};

struct ParametersFreer
{
    void operator()(AVCodecParameters* parameters) const { avcodec_parameters_free(&parameters); }
};

} // namespace

class TCensusTaking
{
public:
    TCensusTaking(const QString& movie, int decoders) : movie_(movie), decoders_(std::max(decoders, 1)) {}

    std::optional<TFrameCensus> Run(const TFrameCensus::Progress& keepGoing, int* readError);

private:
    bool Demux(AVFormatContext* input, AVStream* video, const TFrameCensus::Progress& keepGoing);
    void Work();
    // The worker's decoder is kept from one chain to the next (flushed, with its picture buffers).
    struct WorkerDecoder
    {
        DecoderPointer decoder;
        int threads = 0;
    };
    void RunChain(int start, WorkerDecoder& kept);
    // Sends the packet (null: the end of the stream) and takes the pictures it gives.
    static void Decode(AVCodecContext* decoder, const AVPacket* packet, std::vector<DecodedShot>& shots);
    // The picture just decoded by the chain, at index `shot`, checked against the chain started at part q;
    // true when the run of agreeing pictures is long enough to join.
    bool Agrees(std::unique_lock<std::mutex>& lock, Chain& chain, size_t shot, int q);
    void Confirm(int chain);
    void FreePackets(int part);
    bool Stopping() const { return failed_ || cancelled_; }
    void WakeAll()
    {
        changed_.notify_all();
        partsChanged_.notify_all();
    }
    int Percent(int64_t read, int64_t size) const;
    std::optional<TFrameCensus> Assemble() const;

    const QString movie_;
    const int decoders_;
    std::mutex mutex_;
    std::condition_variable changed_;
    // Idle workers' own: a new part, the end of the demuxing, or a stop.
    std::condition_variable partsChanged_;
    // The caller's own, told when a worker ends: it would otherwise wake at every packet.
    std::condition_variable workerEnded_;
    std::vector<std::unique_ptr<Part>> parts_;
    std::vector<std::unique_ptr<Chain>> chains_; // by the part they start at
    TPacketArena arena_;                         // the demuxing's own
    std::vector<TFrameCensus::KeyPoint> keys_;
    std::vector<int64_t> keySerials_;
    int64_t demuxed_ = 0; // packets read
    int64_t videoBytes_ = 0, heldBytes_ = 0;
    bool demuxDone_ = false, failed_ = false, cancelled_ = false;
    int starving_ = 0; // chains waiting for a packet not yet read
    int64_t size_ = 0; // of the file
    int64_t partTarget_ = 0;
    std::atomic<int64_t> decodedBytes_{0};
    std::atomic<int> picturesDecoded_{0}; // by every decoder: a little more than the frames found
    int readError_ = 0;
    double fps_ = 0;
    std::unique_ptr<AVCodecParameters, ParametersFreer> parameters_{avcodec_parameters_alloc()};
    size_t workersDone_ = 0;
};

std::optional<TFrameCensus> TFrameCensus::Take(const QString& movie, int decoders, const Progress& keepGoing,
                                               int* readError)
{
    TCensusTaking taking(movie, decoders);
    std::optional<TFrameCensus> census = taking.Run(keepGoing, readError);
    // The decoders' threads leave their heaps behind otherwise, for as long as the program runs.
    malloc_trim(0);
    return census;
}

std::optional<TFrameCensus> TCensusTaking::Run(const TFrameCensus::Progress& keepGoing, int* readError)
{
    InputPointer input = OpenInput(movie_);
    AVStream* video = input ? FirstVideoStream(input.get()) : nullptr;
    if (!video || !avcodec_find_decoder(video->codecpar->codec_id) || !parameters_ ||
        avcodec_parameters_copy(parameters_.get(), video->codecpar) < 0)
        return std::nullopt;
    const AVRational rate = video->avg_frame_rate.num > 0 ? video->avg_frame_rate : video->r_frame_rate;
    fps_ = rate.num > 0 && rate.den > 0 ? av_q2d(rate) : 0;
    size_ = input->pb ? std::max<int64_t>(avio_size(input->pb), 0) : 0;
    // A few parts for each decoder, so that they end near one another.
    partTarget_ = decoders_ > 1 && size_ > 0 ? size_ / (int64_t(decoders_) * 4) : INT64_MAX;

    std::vector<std::thread> workers;
    try {
        for (int i = 0; i < decoders_; ++i)
            workers.emplace_back([this] { Work(); });
    } catch (const std::system_error&) {
    }
    bool going = !workers.empty() && Demux(input.get(), video, keepGoing);
    input.reset();
    {
        std::unique_lock lock(mutex_);
        demuxDone_ = true;
        if (!parts_.empty())
            parts_.back()->complete = true;
        if (!going)
            cancelled_ = true;
        WakeAll();
        while (going && !failed_ && workersDone_ < workers.size()) {
            workerEnded_.wait_for(lock, kProgressInterval);
            lock.unlock();
            going = keepGoing(Percent(1, 1), int(picturesDecoded_));
            lock.lock();
            if (!going) {
                cancelled_ = true;
                WakeAll();
            }
        }
    }
    for (std::thread& worker : workers)
        worker.join();
    if (readError)
        *readError = readError_;
    if (!going || failed_)
        return std::nullopt;
    return Assemble();
}

int TCensusTaking::Percent(int64_t read, int64_t size) const
{
    // The decoders' share of the video bytes, those not read yet counted as the file's part still unread.
    const int64_t expected = read > 0 && size > 0 ? videoBytes_ * size / read : videoBytes_;
    return int(std::clamp<int64_t>(expected > 0 ? decodedBytes_ * 100 / expected : 0, 0, 100));
}

bool TCensusTaking::Demux(AVFormatContext* input, AVStream* video, const TFrameCensus::Progress& keepGoing)
{
    const int64_t size = input->pb ? avio_size(input->pb) : -1;
    auto lastReport = std::chrono::steady_clock::now();
    int64_t lastPos = -1;
    for (;;) {
        PacketPointer packet(av_packet_alloc());
        if (!packet) {
            std::lock_guard lock(mutex_);
            failed_ = true;
            return true;
        }
        const int result = av_read_frame(input, packet.get());
        if (result < 0) {
            // Only the end of the file ends the movie: what cannot be read is no census. Demuxers often
            // report a failed read as the end, so the input's own error comes first; data they cannot
            // parse at the end of a damaged file is its end, as for any player.
            const int ioError =
                input->pb && input->pb->error < 0 && input->pb->error != AVERROR_EOF ? input->pb->error : 0;
            const int failure = ioError                                                  ? ioError
                                : result != AVERROR_EOF && result != AVERROR_INVALIDDATA ? result
                                                                                         : 0;
            if (failure == 0)
                return true;
            std::lock_guard lock(mutex_);
            readError_ = failure;
            failed_ = true;
            WakeAll();
            return true;
        }
        const int64_t read = input->pb ? avio_tell(input->pb) : 0;
        if (packet->stream_index == video->index) {
            // A parser that joins a picture from several packets may tell no position: the last one told
            // comes before it.
            lastPos = packet->pos >= 0 ? packet->pos : lastPos;
            arena_.Adopt(packet.get());
            std::unique_lock lock(mutex_);
            const int64_t serial = demuxed_;
            const bool key = packet->flags & AV_PKT_FLAG_KEY;
            if (key) {
                keys_.push_back({FingerprintOf(packet->data, size_t(packet->size)),
                                 packet->dts == AV_NOPTS_VALUE ? INT64_MIN : packet->dts,
                                 packet->pts == AV_NOPTS_VALUE ? INT64_MIN : packet->pts, lastPos, 0});
                keySerials_.push_back(serial);
            }
            // The packet's number comes out with each picture decoded from it.
            packet->pts = packet->dts = serial;
            Part* last = parts_.empty() ? nullptr : parts_.back().get();
            const bool newPart = !last || (key && last->bytes >= partTarget_ &&
                                           int64_t(last->packets.size()) >= kMinPartPackets);
            if (newPart) {
                if (last)
                    last->complete = true;
                parts_.push_back(std::make_unique<Part>());
                chains_.emplace_back();
                last = parts_.back().get();
                last->first = serial;
                last->settled = parts_.size() == 1;
            }
            last->bytes += packet->size;
            videoBytes_ += packet->size;
            heldBytes_ += packet->size;
            last->packets.push_back(std::move(packet));
            ++demuxed_;
            if (newPart)
                WakeAll();
            else if (starving_ > 0)
                changed_.notify_all();
            // Read ahead no further than memory allows, unless a decoder waits for a packet.
            while (heldBytes_ > kReadAheadBytes && starving_ == 0 && !Stopping())
                changed_.wait_for(lock, kProgressInterval);
            if (Stopping())
                return !cancelled_;
        }
        const auto now = std::chrono::steady_clock::now();
        if (now - lastReport >= kProgressInterval) {
            lastReport = now;
            if (!keepGoing(Percent(read, size), int(picturesDecoded_)))
                return false;
        }
    }
}

void TCensusTaking::Work()
{
    WorkerDecoder kept;
    for (;;) {
        int start = -1;
        {
            std::unique_lock lock(mutex_);
            // The first part no chain decodes yet.
            for (;;) {
                if (Stopping())
                    break;
                for (size_t p = 0; p < parts_.size() && start < 0; ++p) {
                    if (parts_[p]->chain < 0)
                        start = int(p);
                }
                if (start >= 0 || demuxDone_)
                    break;
                partsChanged_.wait(lock);
            }
            if (start < 0) {
                ++workersDone_;
                changed_.notify_all();
                workerEnded_.notify_all();
                return;
            }
            parts_[size_t(start)]->chain = start;
            chains_[size_t(start)] = std::make_unique<Chain>();
            chains_[size_t(start)]->current = start;
            chains_[size_t(start)]->fedUpTo = parts_[size_t(start)]->first;
            if (start == 0)
                chains_[0]->confirmed = true;
        }
        RunChain(start, kept);
        std::lock_guard lock(mutex_);
        Chain& chain = *chains_[size_t(start)];
        chain.resting = true;
        FreePackets(chain.current);
        changed_.notify_all();
    }
}

void TCensusTaking::RunChain(int start, WorkerDecoder& kept)
{
    std::unique_lock lock(mutex_);
    Chain& me = *chains_[size_t(start)];
    // A part that is a large share of the movie (few keyframes, or one) would leave the other cores idle: it
    // gets frame threads in proportion to its share, known once it is read whole. One that passes three
    // quarters of the movie, or half of what may be read ahead, is taken for as long as the movie.
    const Part& first = *parts_[size_t(start)];
    const int64_t longPart = std::min(size_ / 4 * 3, kReadAheadBytes / 2);
    while (!Stopping() && decoders_ > 1 && !first.complete && first.bytes <= longPart) {
        ++starving_;
        changed_.wait(lock);
        --starving_;
    }
    // Other codecs are not known to decode damage alike on frame threads.
    const AVCodecID codec = parameters_->codec_id;
    const bool threadsAlike = codec == AV_CODEC_ID_H264 || codec == AV_CODEC_ID_MPEG4;
    const int64_t share = !first.complete ? size_ : first.bytes;
    const int threads = threadsAlike && size_ > 0
                            ? int(std::clamp<int64_t>((share * decoders_ + size_ / 2) / size_, 1, decoders_))
                            : 1;
    // A flushed decoder may remember parameter sets a fresh one lacks, which only makes it agree sooner or
    // later with the in-order decoding, and nothing is joined before it does; the first part's chain is that
    // decoding itself, from a fresh decoder. Keeping the buffers spares faulting in fresh pictures' memory.
    lock.unlock();
    if (start == 0 || !kept.decoder || kept.threads != threads) {
        kept.decoder = OpenDecoder(*parameters_, threads);
        kept.threads = threads;
    } else {
        avcodec_flush_buffers(kept.decoder.get());
    }
    AVCodecContext* const decoder = kept.decoder.get();
    lock.lock();
    if (!decoder) {
        failed_ = true;
        WakeAll();
        return;
    }
    int part = start, joining = -1;
    size_t compareFrom = 0;
    std::vector<DecodedShot> shots;
    for (;;) {
        Part* p = parts_[size_t(part)].get();
        const int64_t index = me.position;
        while (!Stopping() && !me.superseded && index >= int64_t(p->packets.size()) && !p->complete) {
            ++starving_;
            changed_.notify_all();
            changed_.wait(lock);
            --starving_;
        }
        if (Stopping() || me.superseded)
            return;
        if (index < int64_t(p->packets.size())) {
            const AVPacket* packet = p->packets[size_t(index)].get();
            const int64_t bytes = packet->size;
            lock.unlock();
            Decode(decoder, packet, shots);
            lock.lock();
            if (joining < 0) {
                decodedBytes_ += bytes;
                picturesDecoded_ += int(shots.size());
            }
            const size_t before = me.shots.size();
            me.shots.insert(me.shots.end(), shots.begin(), shots.end());
            me.fedUpTo = p->first + index + 1;
            ++me.position;
            FreePackets(part);
            changed_.notify_all();
            for (size_t x = std::max(before, compareFrom); joining >= 0 && x < me.shots.size(); ++x) {
                if (!Agrees(lock, me, x, joining))
                    continue;
                me.joined = joining;
                me.cut = me.run.mine;
                me.joinAt = me.run.theirs;
                if (me.confirmed)
                    Confirm(joining);
                return;
            }
            if (Stopping())
                return;
            continue;
        }
        // The part is read: on to the next one, if there is one.
        const size_t next = size_t(part) + 1;
        while (!Stopping() && next >= parts_.size() && !demuxDone_) {
            ++starving_;
            changed_.notify_all();
            changed_.wait(lock);
            --starving_;
        }
        if (Stopping())
            return;
        if (next >= parts_.size()) {
            lock.unlock();
            Decode(decoder, nullptr, shots);
            lock.lock();
            me.shots.insert(me.shots.end(), shots.begin(), shots.end());
            return;
        }
        // A part decoded whole without agreeing is this chain's own: the chain started at it is thrown away.
        if (joining == part)
            chains_[size_t(part)]->superseded = true;
        Part& entered = *parts_[next];
        const int owner = entered.chain;
        if (owner < 0 || chains_[size_t(owner)]->superseded) {
            entered.chain = start;
            joining = -1;
        } else {
            joining = owner;
            compareFrom = me.shots.size();
            me.run = {};
        }
        me.current = part = int(next);
        me.position = 0;
        if (me.confirmed)
            entered.settled = true;
        changed_.notify_all();
    }
}

void TCensusTaking::Decode(AVCodecContext* decoder, const AVPacket* packet, std::vector<DecodedShot>& shots)
{
    shots.clear();
    // A packet the decoder refuses (damaged data) yields no picture, as in any in-order decoding; the
    // pictures ready are taken all the same.
    avcodec_send_packet(decoder, packet);
    std::unique_ptr<AVFrame, FrameFreer> frame(av_frame_alloc());
    while (frame && avcodec_receive_frame(decoder, frame.get()) >= 0) {
        const DecodedPicture picture = PictureOf(*frame);
        DecodedShot shot;
        shot.fingerprint = FingerprintOf(picture);
        const bool known = frame->pts != AV_NOPTS_VALUE;
        // Not knowing its packet, the picture is taken for the last one's: no earlier keyframe's place moves
        // past it.
        shot.serial = known ? frame->pts : (packet ? packet->pts : INT64_MAX);
        shot.width = uint16_t(std::clamp(frame->width, 0, 65535));
        shot.height = uint16_t(std::clamp(frame->height, 0, 65535));
        shot.clean = known && !(frame->flags & AV_FRAME_FLAG_CORRUPT) && frame->decode_error_flags == 0;
        shots.push_back(shot);
        av_frame_unref(frame.get());
    }
}

bool TCensusTaking::Agrees(std::unique_lock<std::mutex>& lock, Chain& chain, size_t shot, int q)
{
    const auto same = [](const DecodedShot& a, const DecodedShot& b) {
        return a.clean && b.clean && a.serial == b.serial && a.fingerprint == b.fingerprint &&
               a.width == b.width && a.height == b.height;
    };
    Chain& other = *chains_[size_t(q)];
    const DecodedShot mine = chain.shots[shot];
    Chain::Run& run = chain.run;
    if (run.length > 0) {
        const size_t theirs = run.theirs + run.length;
        while (!Stopping() && other.shots.size() <= theirs && !other.resting)
            changed_.wait(lock);
        if (other.shots.size() > theirs && same(other.shots[theirs], mine))
            return ++run.length >= kAgreeingPictures;
        run.length = 0;
    }
    if (!mine.clean)
        return false;
    // The other chain has had the packets that could give this picture, and some more.
    while (!Stopping() && other.fedUpTo <= mine.serial + kDecoderDelayPackets && !other.resting)
        changed_.wait(lock);
    for (size_t theirs = 0; theirs < other.shots.size(); ++theirs) {
        if (other.shots[theirs].serial != mine.serial)
            continue;
        if (!same(other.shots[theirs], mine))
            return false;
        run = {shot, theirs, 1};
        return run.length >= kAgreeingPictures;
    }
    return false;
}

// The chain's pictures are the in-order decoding's: so are those of the chain it joined, and the parts it
// entered are read by no other chain coming from before them.
void TCensusTaking::Confirm(int start)
{
    for (int c = start; c >= 0;) {
        Chain& chain = *chains_[size_t(c)];
        chain.confirmed = true;
        for (int part = c + 1; part <= chain.current; ++part) {
            parts_[size_t(part)]->settled = true;
            FreePackets(part);
        }
        c = chain.joined >= 0 && !chains_[size_t(chain.joined)]->confirmed ? chain.joined : -1;
    }
}

// Frees the part's packets that no chain will read again.
void TCensusTaking::FreePackets(int index)
{
    Part& part = *parts_[size_t(index)];
    if (!part.settled || part.chain < 0)
        return;
    int64_t upTo = int64_t(part.packets.size());
    // A chain thrown away may still be decoding the packet it took, until it rests.
    for (const auto& chain : chains_) {
        if (chain && chain->current == index && !chain->resting)
            upTo = std::min(upTo, chain->position);
    }
    for (; part.freedUpTo < upTo; ++part.freedUpTo) {
        PacketPointer& packet = part.packets[size_t(part.freedUpTo)];
        heldBytes_ -= packet->size;
        packet.reset();
    }
}

std::optional<TFrameCensus> TCensusTaking::Assemble() const
{
    TFrameCensus census;
    census.fps_ = fps_;
    std::vector<int64_t> serials;
    size_t from = 0;
    for (int c = 0;;) {
        if (size_t(c) >= chains_.size() || !chains_[size_t(c)])
            return std::nullopt;
        const Chain& chain = *chains_[size_t(c)];
        const size_t to = chain.joined >= 0 ? chain.cut : chain.shots.size();
        for (size_t i = from; i < to && i < chain.shots.size(); ++i) {
            const DecodedShot& shot = chain.shots[i];
            if (census.fingerprints_.empty()) {
                census.width_ = shot.width;
                census.height_ = shot.height;
            }
            census.fingerprints_.push_back(shot.fingerprint);
            serials.push_back(shot.serial);
        }
        if (chain.joined < 0)
            break;
        ++census.runs_;
        from = chain.joinAt;
        c = chain.joined;
    }
    if (census.fingerprints_.empty() || census.width_ <= 0 || census.height_ <= 0)
        return std::nullopt;
    // A keyframe's place: the first picture that comes from it or from a packet after it.
    census.keys_ = keys_;
    size_t key = 0;
    int64_t latest = -1;
    for (size_t n = 0; n < serials.size(); ++n) {
        latest = std::max(latest, serials[n]);
        for (; key < keySerials_.size() && keySerials_[key] <= latest; ++key)
            census.keys_[key].framesBefore = int(n);
    }
    for (; key < keySerials_.size(); ++key)
        census.keys_[key].framesBefore = census.Frames();
    census.fingerprints_.shrink_to_fit();
    census.Catalogue();
    return census;
}

QByteArray TFrameCensus::Serialize() const
{
    QByteArray bytes;
    QDataStream out(&bytes, QIODevice::WriteOnly);
    out << kMagic << kVersion << qint32(width_) << qint32(height_) << double(fps_)
        << quint32(fingerprints_.size()) << quint32(keys_.size());
    for (const uint64_t fingerprint : fingerprints_)
        out << quint64(fingerprint);
    for (const KeyPoint& key : keys_)
        out << quint64(key.bytes) << qint64(key.dts) << qint64(key.pts) << qint64(key.pos)
            << qint32(key.framesBefore);
    // A damaged census would make frames it misdescribes unreadable for good: it is checked whole.
    out << quint64(FingerprintOf(reinterpret_cast<const uint8_t*>(bytes.constData()), size_t(bytes.size())));
    return bytes;
}

std::optional<TFrameCensus> TFrameCensus::Parse(const QByteArray& bytes)
{
    QDataStream in(bytes);
    quint32 magic = 0, version = 0, frames = 0, keys = 0;
    qint32 width = 0, height = 0;
    double fps = 0;
    in >> magic >> version >> width >> height >> fps >> frames >> keys;
    if (in.status() != QDataStream::Ok || magic != kMagic || version != kVersion || width <= 0 ||
        height <= 0 || frames == 0 || frames > quint32(INT32_MAX) ||
        bytes.size() != kHeaderBytes + qsizetype(frames) * kFrameBytes + qsizetype(keys) * kKeyBytes + 8)
        return std::nullopt;
    const auto* data = reinterpret_cast<const uint8_t*>(bytes.constData());
    const qsizetype body = bytes.size() - 8;
    if (qFromBigEndian<quint64>(data + body) != FingerprintOf(data, size_t(body)))
        return std::nullopt;
    TFrameCensus census;
    census.fps_ = std::isfinite(fps) && fps > 0 ? fps : 0;
    census.width_ = width;
    census.height_ = height;
    // Read straight from the bytes: a long movie's census is parsed at every opening.
    const uint8_t* at = data + kHeaderBytes;
    census.fingerprints_.resize(frames);
    for (uint64_t& fingerprint : census.fingerprints_) {
        fingerprint = qFromBigEndian<quint64>(at);
        at += kFrameBytes;
    }
    census.keys_.resize(keys);
    int previous = 0;
    for (KeyPoint& key : census.keys_) {
        const auto before = qFromBigEndian<qint32>(at + 32);
        if (before < previous || before > qint32(frames))
            return std::nullopt;
        key = {qFromBigEndian<quint64>(at), qFromBigEndian<qint64>(at + 8), qFromBigEndian<qint64>(at + 16),
               qFromBigEndian<qint64>(at + 24), previous = before};
        at += kKeyBytes;
    }
    census.Catalogue();
    return census;
}

namespace {

// Keyframes closer together than this many frames are not all kept.
constexpr int kKeySpacing = 4;

// The numbers 0..count-1 ordered by value(number), then by number: sorted as (value, number) pairs, which
// sort faster than numbers compared through their values.
template <class Value> std::vector<int32_t> OrderedBy(size_t count, Value value)
{
    std::vector<std::pair<uint64_t, int32_t>> pairs(count);
    for (size_t n = 0; n < count; ++n)
        pairs[n] = {value(n), int32_t(n)};
    std::sort(pairs.begin(), pairs.end());
    std::vector<int32_t> ordered(count);
    for (size_t i = 0; i < count; ++i)
        ordered[i] = pairs[i].second;
    return ordered;
}

// The numbers of `ordered` (as OrderedBy leaves them) whose value is `sought`.
template <class Value>
TFrameCensus::Numbers NumbersWith(const std::vector<int32_t>& ordered, Value value, uint64_t sought)
{
    const auto first = std::partition_point(ordered.begin(), ordered.end(),
                                            [&](int32_t n) { return value(size_t(n)) < sought; });
    const auto last =
        std::partition_point(first, ordered.end(), [&](int32_t n) { return value(size_t(n)) == sought; });
    return {ordered.data() + (first - ordered.begin()), ordered.data() + (last - ordered.begin())};
}

} // namespace

void TFrameCensus::Catalogue()
{
    std::vector<KeyPoint> kept;
    kept.reserve(keys_.size());
    for (const KeyPoint& key : keys_) {
        if (kept.empty() || key.framesBefore >= kept.back().framesBefore + kKeySpacing)
            kept.push_back(key);
        else if (key.framesBefore == kept.back().framesBefore)
            kept.back() = key; // the later of two that start at one frame, as the nearer to it
    }
    kept.shrink_to_fit();
    keys_ = std::move(kept);
    byFingerprint_ = OrderedBy(fingerprints_.size(), [this](size_t n) { return fingerprints_[n]; });
    keysByBytes_ = OrderedBy(keys_.size(), [this](size_t k) { return keys_[k].bytes; });
}

TFrameCensus::Numbers TFrameCensus::FramesWith(uint64_t fingerprint) const
{
    return NumbersWith(
        byFingerprint_, [this](size_t n) { return fingerprints_[n]; }, fingerprint);
}

size_t TFrameCensus::MemoryBytes() const
{
    return sizeof(*this) + fingerprints_.capacity() * sizeof(uint64_t) + keys_.capacity() * sizeof(KeyPoint) +
           (byFingerprint_.capacity() + keysByBytes_.capacity()) * sizeof(int32_t);
}

TFrameCensus::Numbers TFrameCensus::KeysWithBytes(uint64_t bytes) const
{
    return NumbersWith(
        keysByBytes_, [this](size_t k) { return keys_[k].bytes; }, bytes);
}

} // namespace kinemo::media
