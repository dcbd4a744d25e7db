#pragma once
// A real H.264 encoder for tests and benchmarks: libx264 through libavcodec, set up the way a
// live screen stream is (no B-frames, zero latency, one access unit out per picture in), fed
// with RGBA pictures converted to 4:2:0 by libswscale with the BT.601 limited-range matrix.

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavutil/frame.h>
#include <libavutil/log.h>
#include <libavutil/opt.h>
#include <libswscale/swscale.h>
}

#include <cstdint>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

namespace test_support {

class H264Encoder {
  public:
    // crf: x264's constant quality (0 lossless .. 51); keyint: frames between IDR pictures.
    H264Encoder(int width, int height, int crf = 18, int keyint = 250,
                const char* preset = "ultrafast")
        : width_(width), height_(height) {
        // libx264 announces its settings on every open; keep test output to real problems.
        if (av_log_get_level() > AV_LOG_ERROR) {
            av_log_set_level(AV_LOG_ERROR);
        }
        const AVCodec* codec = avcodec_find_encoder_by_name("libx264");
        if (codec == nullptr) {
            throw std::runtime_error("libavcodec has no libx264 encoder");
        }
        context_ = avcodec_alloc_context3(codec);
        context_->width = width;
        context_->height = height;
        context_->pix_fmt = AV_PIX_FMT_YUV420P;
        context_->time_base = AVRational{1, 30};
        context_->framerate = AVRational{30, 1};
        context_->gop_size = keyint;
        context_->max_b_frames = 0;
        context_->thread_count = 1;
        av_opt_set(context_->priv_data, "preset", preset, 0);
        av_opt_set(context_->priv_data, "tune", "zerolatency", 0);
        av_opt_set(context_->priv_data, "crf", std::to_string(crf).c_str(), 0);
        if (avcodec_open2(context_, codec, nullptr) < 0) {
            avcodec_free_context(&context_);
            throw std::runtime_error("libx264 did not open");
        }
        frame_ = av_frame_alloc();
        frame_->format = AV_PIX_FMT_YUV420P;
        frame_->width = width;
        frame_->height = height;
        av_frame_get_buffer(frame_, 0);
        packet_ = av_packet_alloc();
        scale_ = sws_getContext(width, height, AV_PIX_FMT_RGBA, width, height, AV_PIX_FMT_YUV420P,
                                SWS_BILINEAR, nullptr, nullptr, nullptr);
    }
    ~H264Encoder() {
        sws_freeContext(scale_);
        av_packet_free(&packet_);
        av_frame_free(&frame_);
        avcodec_free_context(&context_);
    }
    H264Encoder(const H264Encoder&) = delete;
    H264Encoder& operator=(const H264Encoder&) = delete;

    // One access unit in Annex B form for the RGBA picture (width * height * 4 bytes).
    std::vector<std::uint8_t> encode(const std::vector<std::uint8_t>& rgba, bool idr = false) {
        av_frame_make_writable(frame_);
        const std::uint8_t* source[4] = {rgba.data(), nullptr, nullptr, nullptr};
        const int source_stride[4] = {width_ * 4, 0, 0, 0};
        sws_scale(scale_, source, source_stride, 0, height_, frame_->data, frame_->linesize);
        frame_->pts = next_pts_++;
        frame_->pict_type = idr ? AV_PICTURE_TYPE_I : AV_PICTURE_TYPE_NONE;
        std::vector<std::uint8_t> out;
        if (avcodec_send_frame(context_, frame_) < 0) {
            throw std::runtime_error("libx264 refused a picture");
        }
        while (avcodec_receive_packet(context_, packet_) >= 0) {
            out.insert(out.end(), packet_->data, packet_->data + packet_->size);
            av_packet_unref(packet_);
        }
        return out;
    }

  private:
    int width_;
    int height_;
    std::int64_t next_pts_ = 0;
    AVCodecContext* context_ = nullptr;
    AVFrame* frame_ = nullptr;
    AVPacket* packet_ = nullptr;
    SwsContext* scale_ = nullptr;
};

// Test pictures, 8-bit RGBA.
inline std::vector<std::uint8_t> solid_rgba(int width, int height, std::uint8_t r, std::uint8_t g,
                                            std::uint8_t b) {
    std::vector<std::uint8_t> out(static_cast<std::size_t>(width) * height * 4);
    for (std::size_t i = 0; i < out.size(); i += 4) {
        out[i] = r;
        out[i + 1] = g;
        out[i + 2] = b;
        out[i + 3] = 255;
    }
    return out;
}

// Red rises from left to right, green from top to bottom, blue stays at a middle value.
inline std::vector<std::uint8_t> gradient_rgba(int width, int height) {
    std::vector<std::uint8_t> out(static_cast<std::size_t>(width) * height * 4);
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            std::uint8_t* p = &out[(static_cast<std::size_t>(y) * width + x) * 4];
            p[0] = static_cast<std::uint8_t>(x * 255 / (width - 1));
            p[1] = static_cast<std::uint8_t>(y * 255 / (height - 1));
            p[2] = 128;
            p[3] = 255;
        }
    }
    return out;
}

}  // namespace test_support
