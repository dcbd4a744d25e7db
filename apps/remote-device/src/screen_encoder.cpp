#include "screen_encoder.hpp"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavutil/frame.h>
#include <libavutil/log.h>
#include <libavutil/opt.h>
#include <libswscale/swscale.h>
}

#include <algorithm>
#include <cstdint>

namespace remote::device_agent {
namespace {

std::string av_text(int error) {
    char text[AV_ERROR_MAX_STRING_SIZE] = {};
    av_strerror(error, text, sizeof text);
    return text;
}

}  // namespace

Size encoded_size(Size screen) {
    return Size{screen.width & ~1u, screen.height & ~1u};
}

struct ScreenEncoder::State {
    Size size;
    AVCodecContext* context = nullptr;
    AVFrame* frame = nullptr;
    AVPacket* packet = nullptr;
    SwsContext* scale = nullptr;
    PixelLayout scale_layout = PixelLayout::Bgrx;
    std::int64_t next_pts = 0;

    ~State() {
        sws_freeContext(scale);
        av_packet_free(&packet);
        av_frame_free(&frame);
        avcodec_free_context(&context);
    }

    // The converter for the capture's layout (made on first use, again if the layout changes).
    bool ensure_scale(PixelLayout layout) {
        if (scale != nullptr && scale_layout == layout) {
            return true;
        }
        sws_freeContext(scale);
        const AVPixelFormat source =
            layout == PixelLayout::Bgrx ? AV_PIX_FMT_BGR0 : AV_PIX_FMT_0RGB;
        const int w = static_cast<int>(size.width);
        const int h = static_cast<int>(size.height);
        scale = sws_getContext(w, h, source, w, h, AV_PIX_FMT_YUV420P, SWS_POINT, nullptr, nullptr,
                               nullptr);
        if (scale == nullptr) {
            return false;
        }
        const int* bt601 = sws_getCoefficients(SWS_CS_ITU601);
        sws_setColorspaceDetails(scale, bt601, 1, bt601, 0, 0, 1 << 16, 1 << 16);
        scale_layout = layout;
        return true;
    }
};

std::variant<ScreenEncoder, std::string> ScreenEncoder::open(const EncoderSettings& settings) {
    if (settings.size.width < 2 || settings.size.height < 2 || settings.size.width % 2 != 0 ||
        settings.size.height % 2 != 0 || settings.size.width > 8192 ||
        settings.size.height > 8192) {
        return "cannot encode a screen of " + std::to_string(settings.size.width) + "x" +
               std::to_string(settings.size.height);
    }
    if (settings.frames_per_second < 1 || settings.kilobits_per_second < 1) {
        return std::string("frame rate and bit rate must be positive");
    }
    // libx264 prints its settings on every open; only real problems belong on the terminal.
    if (av_log_get_level() > AV_LOG_ERROR) {
        av_log_set_level(AV_LOG_ERROR);
    }
    const AVCodec* codec = avcodec_find_encoder_by_name("libx264");
    if (codec == nullptr) {
        return std::string("libavcodec was built without the libx264 encoder");
    }
    auto state = std::make_unique<State>();
    state->size = settings.size;
    state->context = avcodec_alloc_context3(codec);
    state->frame = av_frame_alloc();
    state->packet = av_packet_alloc();
    if (state->context == nullptr || state->frame == nullptr || state->packet == nullptr) {
        return std::string("out of memory for the H.264 encoder");
    }
    AVCodecContext* c = state->context;
    c->width = static_cast<int>(settings.size.width);
    c->height = static_cast<int>(settings.size.height);
    c->pix_fmt = AV_PIX_FMT_YUV420P;
    c->time_base = AVRational{1, settings.frames_per_second};
    c->framerate = AVRational{settings.frames_per_second, 1};
    c->gop_size = settings.frames_per_second * kKeyFrameSeconds;
    c->max_b_frames = 0;
    c->bit_rate = std::int64_t{settings.kilobits_per_second} * 1000;
    c->rc_max_rate = c->bit_rate;
    c->rc_buffer_size = static_cast<int>(std::min<std::int64_t>(c->bit_rate, INT32_MAX));
    c->colorspace = AVCOL_SPC_SMPTE170M;
    c->color_primaries = AVCOL_PRI_SMPTE170M;
    c->color_trc = AVCOL_TRC_SMPTE170M;
    c->color_range = AVCOL_RANGE_MPEG;
    av_opt_set(c->priv_data, "preset", "ultrafast", 0);
    av_opt_set(c->priv_data, "tune", "zerolatency", 0);
    av_opt_set(c->priv_data, "forced-idr", "1", 0);
    if (const int rc = avcodec_open2(c, codec, nullptr); rc < 0) {
        return "libx264 did not open: " + av_text(rc);
    }
    state->frame->format = AV_PIX_FMT_YUV420P;
    state->frame->width = c->width;
    state->frame->height = c->height;
    if (const int rc = av_frame_get_buffer(state->frame, 0); rc < 0) {
        return "no picture buffer for the H.264 encoder: " + av_text(rc);
    }
    return ScreenEncoder(std::move(state));
}

ScreenEncoder::ScreenEncoder(std::unique_ptr<State> state) : state_(std::move(state)) {}
ScreenEncoder::ScreenEncoder(ScreenEncoder&&) noexcept = default;
ScreenEncoder& ScreenEncoder::operator=(ScreenEncoder&&) noexcept = default;
ScreenEncoder::~ScreenEncoder() = default;

Size ScreenEncoder::size() const {
    return state_->size;
}

std::variant<std::vector<std::uint8_t>, std::string> ScreenEncoder::encode(
    const CapturedFrame& frame, bool key_frame) {
    State& s = *state_;
    if (frame.size.width < s.size.width || frame.size.height < s.size.height ||
        frame.stride < std::size_t{s.size.width} * 4 ||
        frame.bytes.size() < frame.stride * (s.size.height - 1) + std::size_t{s.size.width} * 4) {
        return std::string("the captured picture is smaller than the encoded surface");
    }
    if (!s.ensure_scale(frame.layout)) {
        return std::string("cannot convert the screen's pixels for H.264");
    }
    if (const int rc = av_frame_make_writable(s.frame); rc < 0) {
        return "no picture buffer for the H.264 encoder: " + av_text(rc);
    }
    const std::uint8_t* source[4] = {frame.bytes.data(), nullptr, nullptr, nullptr};
    const int source_stride[4] = {static_cast<int>(frame.stride), 0, 0, 0};
    sws_scale(s.scale, source, source_stride, 0, static_cast<int>(s.size.height), s.frame->data,
              s.frame->linesize);
    s.frame->pts = s.next_pts++;
    s.frame->pict_type = key_frame ? AV_PICTURE_TYPE_I : AV_PICTURE_TYPE_NONE;
    if (const int rc = avcodec_send_frame(s.context, s.frame); rc < 0) {
        return "libx264 refused a picture: " + av_text(rc);
    }
    std::vector<std::uint8_t> out;
    while (avcodec_receive_packet(s.context, s.packet) >= 0) {
        out.insert(out.end(), s.packet->data, s.packet->data + s.packet->size);
        av_packet_unref(s.packet);
    }
    return out;
}

}  // namespace remote::device_agent
