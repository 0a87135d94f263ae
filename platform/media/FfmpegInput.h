#pragma once

// Movies read with FFmpeg directly, beside FFMS2: the exact-seek copy's source, the census of a movie's
// frames (FrameCensus), the frames of MPEG-1/2 copies (MpegFrameReader) and the frames proved against the
// census (ExactFrameReader). Brings FFmpeg's headers, so only this folder's .cpp files include it.

#include "platform/media/FrameConverter.h"

#include <QString>
#include <memory>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
}

namespace kinemo::media {

struct InputCloser
{
    void operator()(AVFormatContext* context) const { avformat_close_input(&context); }
};
using InputPointer = std::unique_ptr<AVFormatContext, InputCloser>;

struct PacketFreer
{
    void operator()(AVPacket* packet) const { av_packet_free(&packet); }
};

struct DecoderFreer
{
    void operator()(AVCodecContext* context) const { avcodec_free_context(&context); }
};
using DecoderPointer = std::unique_ptr<AVCodecContext, DecoderFreer>;

struct FrameFreer
{
    void operator()(AVFrame* frame) const { av_frame_free(&frame); }
};

// How long a container without a header is read to find its streams (FFmpeg's default is five seconds).
constexpr int64_t kHeaderlessAnalyzeMicroseconds = 1000000;

// The movie opened with generated presentation times (files such as AVI with B-frames store none for some
// frames) and its streams found; null when FFmpeg cannot read it.
InputPointer OpenInput(const QString& movie);

// The first video stream that is no attached picture: the track FFMS2 opens.
AVStream* FirstVideoStream(AVFormatContext* input);

// A decoder for the stream on `threads` threads; null when FFmpeg has none.
DecoderPointer OpenDecoder(const AVStream* video, int threads);
DecoderPointer OpenDecoder(const AVCodecParameters& parameters, int threads);

// Reads the next packet of the stream `video` into `packet` (unreferencing what it held), passing over other
// streams' packets; false at the end of the file or on a read error.
bool ReadVideoPacket(AVFormatContext* input, const AVStream* video, AVPacket* packet);

// The picture FFmpeg decoded, as the frame converter reads it.
DecodedPicture PictureOf(const AVFrame& frame);

// The codec of the first video stream as the container's header names it, without probing the streams:
// AV_CODEC_ID_NONE when there is none, or when the container tells its streams only once they are read.
AVCodecID VideoCodec(const QString& movie);

} // namespace kinemo::media
