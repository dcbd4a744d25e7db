#include "runtime/callstream/decoder.hpp"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavutil/frame.h>
#include <libavutil/log.h>
#include <libswscale/swscale.h>
}

#include <algorithm>
#include <cstring>
#include <mutex>

namespace orvo_callstream::decoder {
namespace {

struct ContextFree {
    void operator()(AVCodecContext* c) const { avcodec_free_context(&c); }
};
struct PacketFree {
    void operator()(AVPacket* p) const { av_packet_free(&p); }
};
struct FrameFree {
    void operator()(AVFrame* f) const { av_frame_free(&f); }
};
struct ScaleFree {
    void operator()(SwsContext* s) const { sws_freeContext(s); }
};

// libavcodec reports every broken payload on stderr; a hostile or damaged stream would flood
// it. Failures reach the caller as "no picture" instead.
void quiet_library_logs() {
    static std::once_flag once;
    std::call_once(once, [] { av_log_set_level(AV_LOG_QUIET); });
}

std::unique_ptr<AVCodecContext, ContextFree> open_codec() {
    const AVCodec* codec = avcodec_find_decoder(AV_CODEC_ID_H264);
    if (codec == nullptr) {
        return nullptr;
    }
    std::unique_ptr<AVCodecContext, ContextFree> context(avcodec_alloc_context3(codec));
    if (!context) {
        return nullptr;
    }
    // A live stream shows each picture as soon as it is complete: slice threads share the work
    // of one picture, where frame threads would hold pictures back by one per thread.
    context->thread_count = 0;
    context->thread_type = FF_THREAD_SLICE;
    context->flags |= AV_CODEC_FLAG_LOW_DELAY;
    context->max_pixels = kMaxPixels;
    if (avcodec_open2(context.get(), codec, nullptr) < 0) {
        return nullptr;
    }
    return context;
}

bool full_range(const AVFrame& frame) {
    switch (frame.format) {
        case AV_PIX_FMT_YUVJ420P:
        case AV_PIX_FMT_YUVJ422P:
        case AV_PIX_FMT_YUVJ444P:
            return true;
        default:
            return frame.color_range == AVCOL_RANGE_JPEG;
    }
}

}  // namespace

struct H264Decoder::State {
    std::unique_ptr<AVCodecContext, ContextFree> codec = open_codec();
    std::unique_ptr<AVPacket, PacketFree> packet{av_packet_alloc()};
    std::unique_ptr<AVFrame, FrameFree> frame{av_frame_alloc()};
    std::unique_ptr<AVFrame, FrameFree> scratch{av_frame_alloc()};
    std::unique_ptr<SwsContext, ScaleFree> scale;
    // The payload with the zeroed tail the bitstream reader may look into.
    std::vector<std::uint8_t> padded;

    bool ready() const { return codec && packet && frame && scratch; }

    // Feeds one payload; true when a picture came out of it (left in `frame`).
    bool feed(std::span<const std::uint8_t> payload) {
        // An empty packet would put the codec into draining mode for good.
        if (!ready() || payload.empty() ||
            payload.size() > INT32_MAX - AV_INPUT_BUFFER_PADDING_SIZE) {
            return false;
        }
        padded.assign(payload.begin(), payload.end());
        padded.resize(payload.size() + AV_INPUT_BUFFER_PADDING_SIZE, 0);
        packet->data = padded.data();
        packet->size = static_cast<int>(payload.size());
        const int sent = avcodec_send_packet(codec.get(), packet.get());
        packet->data = nullptr;
        packet->size = 0;
        if (sent < 0 && sent != AVERROR(EAGAIN)) {
            return false;
        }
        bool got = false;
        // Keep only the newest picture the payload completed.
        while (avcodec_receive_frame(codec.get(), scratch.get()) >= 0) {
            av_frame_unref(frame.get());
            av_frame_move_ref(frame.get(), scratch.get());
            got = true;
        }
        return got && frame->width > 0 && frame->height > 0;
    }

    std::optional<Picture> convert() {
        const int w = frame->width;
        const int h = frame->height;
        if (static_cast<std::int64_t>(w) * h > kMaxPixels) {
            return std::nullopt;
        }
        scale.reset(sws_getCachedContext(scale.release(), w, h,
                                         static_cast<AVPixelFormat>(frame->format), w, h,
                                         AV_PIX_FMT_RGBA, SWS_BILINEAR, nullptr, nullptr, nullptr));
        if (!scale) {
            return std::nullopt;
        }
        // Pictures are tagged with their matrix; untagged ones are taken as BT.601, as every
        // encoder of ours writes them.
        const int colorspace =
            frame->colorspace == AVCOL_SPC_UNSPECIFIED ? SWS_CS_DEFAULT : frame->colorspace;
        sws_setColorspaceDetails(scale.get(), sws_getCoefficients(colorspace),
                                 full_range(*frame) ? 1 : 0, sws_getCoefficients(SWS_CS_DEFAULT), 1,
                                 0, 1 << 16, 1 << 16);
        auto rgba =
            std::make_shared<std::vector<std::uint8_t>>(static_cast<std::size_t>(w) * h * 4);
        std::uint8_t* planes[4] = {rgba->data(), nullptr, nullptr, nullptr};
        const int strides[4] = {w * 4, 0, 0, 0};
        if (sws_scale(scale.get(), frame->data, frame->linesize, 0, h, planes, strides) != h) {
            return std::nullopt;
        }
        return Picture{static_cast<std::uint32_t>(w), static_cast<std::uint32_t>(h),
                       std::move(rgba)};
    }
};

H264Decoder::H264Decoder() : state_(std::make_unique<State>()) {
    quiet_library_logs();
}

H264Decoder::~H264Decoder() = default;
H264Decoder::H264Decoder(H264Decoder&&) noexcept = default;
H264Decoder& H264Decoder::operator=(H264Decoder&&) noexcept = default;

std::optional<Picture> H264Decoder::decode(std::span<const std::uint8_t> payload) {
    if (!state_ || !state_->feed(payload)) {
        return std::nullopt;
    }
    return state_->convert();
}

bool H264Decoder::decode_reference_only(std::span<const std::uint8_t> payload) {
    return state_ && state_->feed(payload);
}

bool H264Decoder::usable() const {
    return state_ && state_->ready();
}

bool contains_idr(std::span<const std::uint8_t> payload) {
    // Every NAL unit follows a 00 00 01 start code; its type is the low five bits of the next
    // byte, and 5 is a slice of an IDR picture.
    for (std::size_t i = 0; i + 3 < payload.size(); ++i) {
        if (payload[i] == 0 && payload[i + 1] == 0 && payload[i + 2] == 1) {
            if ((payload[i + 3] & 0x1F) == 5) {
                return true;
            }
            i += 2;
        }
    }
    return false;
}

}  // namespace orvo_callstream::decoder
