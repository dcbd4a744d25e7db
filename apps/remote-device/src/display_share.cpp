#include "display_share.hpp"

#include <algorithm>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

#include "runtime/callstream/decoder.hpp"
#include "screen_encoder.hpp"

namespace remote::device_agent {
namespace {

using namespace std::chrono_literals;
using orvo_callstream::DeviceInput;
using orvo_callstream::DeviceStreamEvent;
using orvo_callstream::EndReason;
using orvo_callstream::link::ChannelClosed;
using orvo_callstream::link::DeviceChannel;
using orvo_callstream::link::DeviceRecord;
using orvo_callstream::link::SendResult;
using Clock = std::chrono::steady_clock;

constexpr auto kIdleAccept = 200ms;
constexpr auto kInputWait = 100ms;
constexpr auto kKeyFrameRequestGap = 500ms;

// The sizes the input threads map positions with; changed by the capture loop.
class SharedGeometry {
  public:
    void set(Size surface, Size display) {
        std::lock_guard lock(mutex_);
        surface_ = surface;
        display_ = display;
    }
    std::pair<Size, Size> get() const {
        std::lock_guard lock(mutex_);
        return {surface_, display_};
    }

  private:
    mutable std::mutex mutex_;
    Size surface_;
    Size display_;
};

// One viewer's stream and the thread that applies its input.
class Viewer {
  public:
    Viewer(std::unique_ptr<DeviceChannel> channel, ConsentDesk::Ticket ticket,
           InputInjection& input, std::mutex& input_mutex, const SharedGeometry& geometry)
        : channel_(std::move(channel)), ticket_(ticket) {
        thread_ = std::thread(
            [this, &input, &input_mutex, &geometry] { apply_input(input, input_mutex, geometry); });
    }
    ~Viewer() {
        leaving_ = true;
        thread_.join();
    }
    Viewer(const Viewer&) = delete;
    Viewer& operator=(const Viewer&) = delete;

    DeviceChannel& channel() { return *channel_; }
    ConsentDesk::Ticket ticket() const { return ticket_; }
    bool gone() const { return input_ended_ || channel_->closed(); }

    // Pictures are skipped until a key frame, which needs nothing before it.
    bool awaiting_key_frame = true;

  private:
    void apply_input(InputInjection& input, std::mutex& input_mutex,
                     const SharedGeometry& geometry) {
        const auto [surface, display] = geometry.get();
        InputTranslator translator(surface, display, input.key_codes());
        while (!leaving_) {
            auto next = channel_->next_input(kInputWait);
            if (std::holds_alternative<ChannelClosed>(next)) {
                break;
            }
            if (auto* record = std::get_if<DeviceInput>(&next)) {
                const auto [now_surface, now_display] = geometry.get();
                translator.resize(now_surface, now_display);
                if (auto event = translator.translate(*record)) {
                    std::lock_guard lock(input_mutex);
                    input.inject(*event);
                }
            }
        }
        std::lock_guard lock(input_mutex);
        for (const auto& release : translator.release_all()) {
            input.inject(release);
        }
        input_ended_ = true;
    }

    std::unique_ptr<DeviceChannel> channel_;
    ConsentDesk::Ticket ticket_;
    std::atomic<bool> leaving_ = false;
    std::atomic<bool> input_ended_ = false;
    std::thread thread_;
};

std::string controller_text(DeviceChannel& channel) {
    return orvo_callstream::link::endpoint_text(channel.controller());
}

class Share {
  public:
    Share(ScreenCapture& capture, InputInjection& input, ConsentDesk& desk,
          const ShareSettings& settings, const ShareLog& log)
        : capture_(capture), input_(input), desk_(desk), settings_(settings), log_(log) {}

    bool watched() const { return !viewers_.empty(); }

    void admit(std::unique_ptr<DeviceChannel> channel) {
        const auto ticket = desk_.claim(channel->controller());
        if (!ticket) {
            say("Consent for controller " + controller_text(*channel) + " was withdrawn");
            channel->end({EndReason::TargetRevoked{}});
            return;
        }
        if (encoder_) {
            channel->send(
                {DeviceStreamEvent::SurfaceReady{encoder_->size().width, encoder_->size().height}});
        }
        say("Sharing with controller " + controller_text(*channel));
        viewers_.push_back(
            std::make_unique<Viewer>(std::move(channel), *ticket, input_, input_mutex_, geometry_));
        last_key_request_.reset();
    }

    // Lets go of viewers that left and ends the streams whose consent was withdrawn.
    void tidy() {
        std::erase_if(viewers_, [&](const std::unique_ptr<Viewer>& viewer) {
            const bool gone = viewer->gone();
            const bool revoked = !gone && desk_.state(viewer->ticket()) == ConsentState::Revoked;
            if (revoked) {
                viewer->channel().end({EndReason::TargetRevoked{}});
                say("Stopped sharing with controller " + controller_text(viewer->channel()));
            } else if (gone) {
                say("Controller " + controller_text(viewer->channel()) + " left");
            }
            if (revoked || gone) {
                desk_.close(viewer->ticket());
            }
            return revoked || gone;
        });
        if (viewers_.empty()) {
            // Nobody watches: the encoder's pictures are let go; the next viewer gets a new one.
            encoder_.reset();
            screen_ = {};
        }
    }

    // Captures, encodes and sends one picture; the reason when sharing cannot go on.
    std::optional<std::string> picture() {
        auto grabbed = capture_.grab();
        if (auto* problem = std::get_if<std::string>(&grabbed)) {
            return *problem;
        }
        const CapturedFrame& frame = std::get<CapturedFrame>(grabbed);
        if (auto problem = fit_encoder(frame.size)) {
            return problem;
        }
        const auto now = Clock::now();
        const bool wanted = std::any_of(viewers_.begin(), viewers_.end(),
                                        [](const auto& v) { return v->awaiting_key_frame; });
        const bool key_frame =
            wanted && (!last_key_request_ || now - *last_key_request_ >= kKeyFrameRequestGap);
        if (key_frame) {
            last_key_request_ = now;
        }
        auto encoded = encoder_->encode(frame, key_frame);
        if (auto* problem = std::get_if<std::string>(&encoded)) {
            return *problem;
        }
        send(std::get<std::vector<std::uint8_t>>(encoded));
        return std::nullopt;
    }

    void end_all(const EndReason& reason) {
        for (auto& viewer : viewers_) {
            viewer->channel().end(reason);
            desk_.close(viewer->ticket());
        }
        viewers_.clear();
    }

  private:
    void say(const std::string& line) {
        if (log_) {
            log_(line);
        }
    }

    // A new encoder when the screen's size changed (or on the first picture); every viewer is
    // told the new surface size and waits for its first key frame.
    std::optional<std::string> fit_encoder(Size screen) {
        const Size size = encoded_size(screen);
        if (!encoder_ || encoder_->size() != size) {
            auto opened = ScreenEncoder::open(
                {size, settings_.frames_per_second, settings_.kilobits_per_second});
            if (auto* problem = std::get_if<std::string>(&opened)) {
                return *problem;
            }
            encoder_.emplace(std::move(std::get<ScreenEncoder>(opened)));
            for (auto& viewer : viewers_) {
                viewer->channel().send({DeviceStreamEvent::SurfaceReady{size.width, size.height}});
                viewer->awaiting_key_frame = true;
            }
            last_key_request_.reset();
        }
        if (screen != screen_) {
            screen_ = screen;
            geometry_.set(size, screen);
        }
        return std::nullopt;
    }

    void send(const std::vector<std::uint8_t>& payload) {
        if (payload.empty()) {
            return;
        }
        const bool idr = orvo_callstream::decoder::contains_idr(payload);
        for (auto& viewer : viewers_) {
            if (viewer->awaiting_key_frame && !idr) {
                continue;
            }
            const SendResult sent = viewer->channel().send({DeviceStreamEvent::Payload{payload}});
            viewer->awaiting_key_frame = sent != SendResult::Queued;
        }
    }

    ScreenCapture& capture_;
    InputInjection& input_;
    ConsentDesk& desk_;
    ShareSettings settings_;
    const ShareLog& log_;
    std::mutex input_mutex_;
    SharedGeometry geometry_;
    std::optional<ScreenEncoder> encoder_;
    Size screen_;
    // When a key frame was last asked for; none since a viewer came or the size changed.
    std::optional<Clock::time_point> last_key_request_;
    // Declared last: their input threads use the members above until they are joined.
    std::vector<std::unique_ptr<Viewer>> viewers_;
};

}  // namespace

std::optional<std::string> share_display(orvo_callstream::link::DeviceLink& link,
                                         ScreenCapture& capture, InputInjection& input,
                                         ConsentDesk& desk, const ShareSettings& settings,
                                         const std::atomic<bool>& stop, const ShareLog& log) {
    Share share(capture, input, desk, settings, log);
    const auto interval = std::chrono::duration_cast<Clock::duration>(
        std::chrono::seconds(1) / std::max(1, settings.frames_per_second));
    auto next_picture = Clock::now();
    while (!stop) {
        const auto wait = share.watched()
                              ? std::max(Clock::duration::zero(), next_picture - Clock::now())
                              : Clock::duration(kIdleAccept);
        if (auto channel = link.accept(std::chrono::ceil<std::chrono::milliseconds>(wait))) {
            share.admit(std::move(channel));
        }
        share.tidy();
        const auto now = Clock::now();
        if (!share.watched() || now < next_picture) {
            continue;
        }
        next_picture = std::max(next_picture + interval, now);
        if (auto problem = share.picture()) {
            share.end_all({EndReason::Other{kStoppedSharingText + *problem}});
            return problem;
        }
    }
    share.end_all({EndReason::TargetDisconnected{}});
    return std::nullopt;
}

orvo_callstream::link::ConsentCheck consent_check(ConsentDesk& desk,
                                                  std::chrono::milliseconds limit) {
    return [&desk, limit](const EndpointKey& controller) {
        const auto ticket = desk.open(controller);
        if (desk.wait_decided(ticket, limit) == ConsentState::Granted) {
            return orvo_callstream::link::Consent::Allow;
        }
        desk.close(ticket);
        return orvo_callstream::link::Consent::Refuse;
    };
}

}  // namespace remote::device_agent
