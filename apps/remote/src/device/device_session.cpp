#include "device/device_session.hpp"

#include <utility>

namespace remote::device {
namespace {

// Decodes a batch in order; only the newest payload is turned into RGBA.
std::optional<DecodedPicture> decode_batch(orvo_callstream::decoder::H264Decoder& decoder,
                                           const std::vector<Payload>& batch) {
    if (batch.empty()) {
        return std::nullopt;
    }
    for (std::size_t i = 0; i + 1 < batch.size(); ++i) {
        decoder.decode_reference_only(batch[i]);
    }
    return decoder.decode(batch.back());
}

}  // namespace

DeviceChannels make_device_channels(std::uint64_t serial) {
    auto [sender, receiver] = sync::make_bounded_queue<DecoderWake>(1);
    auto payloads = std::make_shared<PendingPayloads>();
    auto pictures = std::make_shared<PictureCell>();
    auto running = std::make_shared<std::atomic<bool>>(true);
    DeviceSession session{std::move(sender),
                          SessionStatus::connecting(),
                          payloads,
                          running,
                          pictures,
                          serial,
                          std::nullopt,
                          {},
                          {},
                          {}};
    return DeviceChannels{std::move(session), DecoderIo{std::move(receiver), std::move(payloads),
                                                        std::move(pictures), std::move(running)}};
}

void run_decoder(orvo_callstream::decoder::H264Decoder& decoder, DecoderIo io) {
    while (io.wake.take().status == sync::TakeStatus::Item) {
        if (auto picture = decode_batch(decoder, io.payloads->take_all())) {
            io.pictures->set(std::move(*picture));  // a picture not yet painted is dropped
        }
    }
    io.running->store(false);
}

std::variant<sync::WorkerThread, std::string> spawn_decoder(DecoderIo io) {
    // The codec's helper threads take the name this thread has while it opens the codec; they
    // are told apart from the decoder thread itself.
    return sync::WorkerThread::start(kDecoderHelperThreadName, [io = std::move(io)]() mutable {
        orvo_callstream::decoder::H264Decoder decoder;
        sync::name_this_thread(kDecoderThreadName);
        run_decoder(decoder, std::move(io));
    });
}

std::variant<DeviceSession, std::string> start_device_session(std::uint64_t serial) {
    DeviceChannels channels = make_device_channels(serial);
    auto decoder = spawn_decoder(std::move(channels.decoder));
    if (auto* error = std::get_if<std::string>(&decoder)) {
        return "could not start Orvo frame decoder: " + *error;
    }
    channels.session.decoder = std::move(std::get<sync::WorkerThread>(decoder));
    return std::move(channels.session);
}

std::string end_reason_text(const EndReason& reason) {
    struct Visitor {
        std::string operator()(const EndReason::Other& r) const { return r.text; }
        std::string operator()(const EndReason::TargetRevoked&) const {
            return "Target revoked workspace control";
        }
        std::string operator()(const EndReason::TargetDisconnected&) const {
            return "Target disconnected";
        }
        std::string operator()(const EndReason::RelayDisconnected&) const {
            return "Encrypted relay disconnected";
        }
        std::string operator()(const EndReason::ControlClosed&) const {
            return "Workspace control closed";
        }
    };
    return std::visit(Visitor{}, reason.value);
}

namespace {

void hand_to_decoder(DeviceSession& s, std::vector<std::uint8_t> bytes) {
    if (!s.decoder_running->load()) {
        s.status = SessionStatus::failed(kDecoderUnavailableText);
        return;
    }
    const bool idr = orvo_callstream::decoder::contains_idr(bytes);
    s.payloads->add(std::move(bytes), idr);
    // A full queue means a wake is already pending, and it covers this payload too.
    if (s.wake.offer(DecoderWake{}) == sync::SendStatus::Closed) {
        s.payloads->take_all();  // nobody will decode them
        s.decoder_running->store(false);
        s.status = SessionStatus::failed(kDecoderStoppedText);
    }
}

}  // namespace

void apply_stream_event(DeviceSession& s, DeviceStreamEvent event) {
    struct Visitor {
        DeviceSession& s;
        void operator()(const DeviceStreamEvent::Waiting&) const {
            s.status = SessionStatus::connecting();
        }
        void operator()(const DeviceStreamEvent::SurfaceReady& ready) const {
            s.surface_size = SurfaceSize{ready.width, ready.height};
            s.status = SessionStatus::connected();
        }
        void operator()(DeviceStreamEvent::Payload& payload) const {
            hand_to_decoder(s, std::move(payload.bytes));
        }
        void operator()(const DeviceStreamEvent::Ended& ended) const {
            s.status = SessionStatus::failed(end_reason_text(ended.reason));
        }
    };
    std::visit(Visitor{s}, event.kind);
}

std::optional<DecodedPicture> take_picture(DeviceSession& s) {
    auto picture = s.pictures->take();
    if (picture) {
        s.surface_size = SurfaceSize{picture->width, picture->height};
    }
    return picture;
}

}  // namespace remote::device
