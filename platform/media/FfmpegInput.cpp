/*
 * Opens movies, finds their video track, makes decoders and reads video packets with FFmpeg for
 * the readers beside it. OpenInput must succeed before FirstVideoStream, OpenDecoder and
 * ReadVideoPacket can be used on its context, while VideoCodec opens a movie of its own for a
 * quick look. PictureOf turns each decoded frame into the converter's form without copying it.
 */
#include "platform/media/FfmpegInput.h"

#include <QFile>

extern "C" {
#include <libavcodec/avcodec.h>
}

namespace kinemo::media {

namespace {

// A container without a header (an MPEG program stream) is otherwise read for five seconds of packets, all
// held in fresh memory, although its video stream shows up in the first ones.
void LimitStreamSearch(AVFormatContext* input)
{
    if (input->ctx_flags & AVFMTCTX_NOHEADER)
        input->max_analyze_duration = kHeaderlessAnalyzeMicroseconds;
}

} // namespace

InputPointer OpenInput(const QString& movie)
{
    AVFormatContext* raw = nullptr;
    AVDictionary* options = nullptr;
    // Options FFmpeg does not use stay in the dictionary, which is freed either way right after
    // the open.
    av_dict_set(&options, "fflags", "+genpts", 0);
    const int opened = avformat_open_input(&raw, QFile::encodeName(movie).constData(), nullptr, &options);
    av_dict_free(&options);
    if (opened < 0 || !raw)
        return nullptr;
    InputPointer input(raw);
    // Must come before avformat_find_stream_info, the call that reads packets to find the streams.
    LimitStreamSearch(input.get());
    // On failure the moved-from pointer is not taken, so `input` closes the file as it goes out of
    // scope.
    return avformat_find_stream_info(input.get(), nullptr) >= 0 ? std::move(input) : nullptr;
}

AVStream* FirstVideoStream(AVFormatContext* input)
{
    for (unsigned i = 0; i < input->nb_streams; ++i) {
        AVStream* stream = input->streams[i];
        if (stream->codecpar->codec_type == AVMEDIA_TYPE_VIDEO &&
            !(stream->disposition & AV_DISPOSITION_ATTACHED_PIC))
            return stream;
    }
    return nullptr;
}

DecoderPointer OpenDecoder(const AVStream* video, int threads)
{
    return OpenDecoder(*video->codecpar, threads);
}

DecoderPointer OpenDecoder(const AVCodecParameters& parameters, int threads)
{
    const AVCodec* codec = avcodec_find_decoder(parameters.codec_id);
    DecoderPointer decoder(codec ? avcodec_alloc_context3(codec) : nullptr);
    if (!decoder || avcodec_parameters_to_context(decoder.get(), &parameters) < 0)
        return nullptr;
    // Takes effect only when set before avcodec_open2.
    decoder->thread_count = threads;
    if (avcodec_open2(decoder.get(), codec, nullptr) < 0)
        return nullptr;
    return decoder;
}

bool ReadVideoPacket(AVFormatContext* input, const AVStream* video, AVPacket* packet)
{
    for (;;) {
        // Emptied first, so a failed read leaves the packet holding nothing.
        av_packet_unref(packet);
        if (av_read_frame(input, packet) < 0)
            return false;
        if (packet->stream_index == video->index)
            return true;
    }
}

DecodedPicture PictureOf(const AVFrame& frame)
{
    DecodedPicture picture;
    // Only pointers into the frame's buffers are taken, so the picture is valid only while the
    // frame keeps them.
    picture.planes = frame.data;
    picture.strides = frame.linesize;
    picture.width = frame.width;
    picture.height = frame.height;
    picture.pixelFormat = frame.format;
    picture.colorSpace = frame.colorspace;
    picture.colorRange = frame.color_range;
    return picture;
}

AVCodecID VideoCodec(const QString& movie)
{
    AVFormatContext* raw = nullptr;
    // Without avformat_find_stream_info, only streams the header names are seen.
    if (avformat_open_input(&raw, QFile::encodeName(movie).constData(), nullptr, nullptr) < 0 || !raw)
        return AV_CODEC_ID_NONE;
    const InputPointer input(raw);
    const AVStream* video = FirstVideoStream(input.get());
    return video ? video->codecpar->codec_id : AV_CODEC_ID_NONE;
}

} // namespace kinemo::media
