#include "runtime/callstream/link/records.hpp"

#include <bit>
#include <cmath>
#include <cstring>
#include <optional>
#include <string_view>

#include "runtime/ui/utf8.hpp"

namespace orvo_callstream::link {
namespace {

// Record names: the first byte of a frame's body.
enum DeviceTag : std::uint8_t {
    kWaiting = 1,
    kSurfaceReady = 2,
    kPayload = 3,
    kEnded = 4,
    kDeviceKeepalive = 5,
};
enum ControllerTag : std::uint8_t {
    kInput = 16,
    kControllerKeepalive = 17,
};
// End reasons inside an Ended record, in the order of EndReason's alternatives.
enum ReasonTag : std::uint8_t {
    kOther = 0,
    kRevoked = 1,
    kTargetGone = 2,
    kRelayGone = 3,
    kClosed = 4,
};

class Writer {
  public:
    explicit Writer(std::uint8_t tag) { bytes_ = {0, 0, 0, 0, tag}; }
    void u8(std::uint8_t v) { bytes_.push_back(v); }
    void u32(std::uint32_t v) {
        for (int shift = 24; shift >= 0; shift -= 8)
            bytes_.push_back(static_cast<std::uint8_t>(v >> shift));
    }
    void u64(std::uint64_t v) {
        for (int shift = 56; shift >= 0; shift -= 8)
            bytes_.push_back(static_cast<std::uint8_t>(v >> shift));
    }
    void f64(double v) { u64(std::bit_cast<std::uint64_t>(v)); }
    void raw(std::span<const std::uint8_t> v) { bytes_.insert(bytes_.end(), v.begin(), v.end()); }
    std::vector<std::uint8_t> finish() && {
        const std::size_t length = bytes_.size() - kFrameHeaderBytes;
        for (int i = 0; i < 4; ++i)
            bytes_[static_cast<std::size_t>(i)] = static_cast<std::uint8_t>(length >> (24 - 8 * i));
        return std::move(bytes_);
    }

  private:
    std::vector<std::uint8_t> bytes_;
};

// Reads fields after the tag; every read fails once the body is short.
class Reader {
  public:
    explicit Reader(std::span<const std::uint8_t> body) : rest_(body.subspan(1)) {}
    std::optional<std::uint8_t> u8() {
        if (rest_.empty())
            return std::nullopt;
        const std::uint8_t v = rest_[0];
        rest_ = rest_.subspan(1);
        return v;
    }
    std::optional<std::uint32_t> u32() {
        if (rest_.size() < 4)
            return std::nullopt;
        std::uint32_t v = 0;
        for (std::size_t i = 0; i < 4; ++i)
            v = (v << 8) | rest_[i];
        rest_ = rest_.subspan(4);
        return v;
    }
    std::optional<double> f64() {
        if (rest_.size() < 8)
            return std::nullopt;
        std::uint64_t v = 0;
        for (std::size_t i = 0; i < 8; ++i)
            v = (v << 8) | rest_[i];
        rest_ = rest_.subspan(8);
        return std::bit_cast<double>(v);
    }
    std::span<const std::uint8_t> rest() {
        auto all = rest_;
        rest_ = {};
        return all;
    }
    bool done() const { return rest_.empty(); }

  private:
    std::span<const std::uint8_t> rest_;
};

RecordError short_record(const char* name) {
    return RecordError{std::string(name) + " record is too short"};
}
RecordError long_record(const char* name) {
    return RecordError{std::string(name) + " record has bytes after its fields"};
}

bool printable_text(std::string_view text) {
    if (!orvo_ui::utf8::valid(text))
        return false;
    for (const char c : text) {
        const auto byte = static_cast<unsigned char>(c);
        if (byte < 0x20 || byte == 0x7f)
            return false;
    }
    return true;
}

void write_reason(Writer& out, const EndReason& reason) {
    std::visit(
        [&out](const auto& r) {
            using R = std::decay_t<decltype(r)>;
            if constexpr (std::is_same_v<R, EndReason::Other>) {
                out.u8(kOther);
                out.raw({reinterpret_cast<const std::uint8_t*>(r.text.data()), r.text.size()});
            } else if constexpr (std::is_same_v<R, EndReason::TargetRevoked>) {
                out.u8(kRevoked);
            } else if constexpr (std::is_same_v<R, EndReason::TargetDisconnected>) {
                out.u8(kTargetGone);
            } else if constexpr (std::is_same_v<R, EndReason::RelayDisconnected>) {
                out.u8(kRelayGone);
            } else {
                out.u8(kClosed);
            }
        },
        reason.value);
}

std::variant<DeviceRecord, RecordError> read_ended(Reader& in) {
    const auto tag = in.u8();
    if (!tag)
        return short_record("Ended");
    EndReason reason;
    switch (*tag) {
        case kOther: {
            const auto bytes = in.rest();
            const std::string_view text(reinterpret_cast<const char*>(bytes.data()), bytes.size());
            if (text.empty())
                return RecordError{"Ended record has an empty reason text"};
            if (text.size() > kMaxEndTextBytes)
                return RecordError{"Ended record has a reason text over " +
                                   std::to_string(kMaxEndTextBytes) + " bytes"};
            if (!printable_text(text))
                return RecordError{"Ended record has a reason text that is not printable UTF-8"};
            reason.value = EndReason::Other{std::string(text)};
            break;
        }
        case kRevoked:
            reason.value = EndReason::TargetRevoked{};
            break;
        case kTargetGone:
            reason.value = EndReason::TargetDisconnected{};
            break;
        case kRelayGone:
            reason.value = EndReason::RelayDisconnected{};
            break;
        case kClosed:
            reason.value = EndReason::ControlClosed{};
            break;
        default:
            return RecordError{"Ended record has an unknown reason " + std::to_string(*tag)};
    }
    if (!in.done())
        return long_record("Ended");
    return DeviceRecord{DeviceStreamEvent::Ended{std::move(reason)}};
}

std::variant<ControllerRecord, RecordError> read_input(Reader& in) {
    const auto kind = in.u8();
    if (!kind)
        return short_record("Input");
    std::optional<DeviceInput> input;
    switch (*kind) {
        case 0: {
            const auto x = in.f64();
            const auto y = in.f64();
            if (!x || !y)
                return short_record("PointerMotion");
            if (!std::isfinite(*x) || !std::isfinite(*y))
                return RecordError{
                    "PointerMotion record has a position that is not a finite number"};
            input = DeviceInput{DeviceInput::PointerMotion{*x, *y}};
            break;
        }
        case 1:
        case 2: {
            const char* name = *kind == 1 ? "PointerButton" : "Key";
            const auto pressed = in.u8();
            const auto code = in.u32();
            const auto reserved = *kind == 2 ? in.u32() : std::optional<std::uint32_t>(0);
            if (!pressed || !code || !reserved)
                return short_record(name);
            if (*pressed > 1)
                return RecordError{std::string(name) +
                                   " record has a pressed flag other than 0 or 1"};
            if (*kind == 1)
                input = DeviceInput{DeviceInput::PointerButton{*pressed == 1, *code}};
            else
                input = DeviceInput{DeviceInput::Key{*pressed == 1, *code, *reserved}};
            break;
        }
        case 3: {
            const auto flag = in.u8();
            if (!flag)
                return short_record("PressPrelude");
            input = DeviceInput{DeviceInput::PressPrelude{*flag}};
            break;
        }
        default:
            return RecordError{"Input record has an unknown kind " + std::to_string(*kind)};
    }
    if (!in.done())
        return long_record("Input");
    return ControllerRecord{std::move(*input)};
}

}  // namespace

std::vector<std::uint8_t> encode_device_record(const DeviceRecord& record) {
    return std::visit(
        [](const auto& r) {
            using R = std::decay_t<decltype(r)>;
            if constexpr (std::is_same_v<R, DeviceStreamEvent::Waiting>) {
                return Writer(kWaiting).finish();
            } else if constexpr (std::is_same_v<R, DeviceStreamEvent::SurfaceReady>) {
                Writer out(kSurfaceReady);
                out.u32(r.width);
                out.u32(r.height);
                return std::move(out).finish();
            } else if constexpr (std::is_same_v<R, DeviceStreamEvent::Payload>) {
                Writer out(kPayload);
                out.raw(r.bytes);
                return std::move(out).finish();
            } else if constexpr (std::is_same_v<R, DeviceStreamEvent::Ended>) {
                Writer out(kEnded);
                write_reason(out, r.reason);
                return std::move(out).finish();
            } else {
                return Writer(kDeviceKeepalive).finish();
            }
        },
        record.value);
}

std::vector<std::uint8_t> encode_controller_record(const ControllerRecord& record) {
    if (std::holds_alternative<Keepalive>(record.value))
        return Writer(kControllerKeepalive).finish();
    const DeviceInput& input = std::get<DeviceInput>(record.value);
    Writer out(kInput);
    out.u8(static_cast<std::uint8_t>(input.value.index()));
    std::visit(
        [&out](const auto& i) {
            using I = std::decay_t<decltype(i)>;
            if constexpr (std::is_same_v<I, DeviceInput::PointerMotion>) {
                out.f64(i.x);
                out.f64(i.y);
            } else if constexpr (std::is_same_v<I, DeviceInput::PointerButton>) {
                out.u8(i.pressed ? 1 : 0);
                out.u32(i.code);
            } else if constexpr (std::is_same_v<I, DeviceInput::Key>) {
                out.u8(i.pressed ? 1 : 0);
                out.u32(i.code);
                out.u32(i.reserved);
            } else {
                out.u8(i.flag);
            }
        },
        input.value);
    return std::move(out).finish();
}

std::variant<DeviceRecord, RecordError> decode_device_record(std::span<const std::uint8_t> body) {
    if (body.empty())
        return RecordError{"empty record"};
    if (body.size() > kMaxDeviceFrameBytes)
        return RecordError{"device record over " + std::to_string(kMaxDeviceFrameBytes) + " bytes"};
    Reader in(body);
    switch (body[0]) {
        case kWaiting:
            if (!in.done())
                return long_record("Waiting");
            return DeviceRecord{DeviceStreamEvent::Waiting{}};
        case kSurfaceReady: {
            const auto width = in.u32();
            const auto height = in.u32();
            if (!width || !height)
                return short_record("SurfaceReady");
            if (!in.done())
                return long_record("SurfaceReady");
            if (*width == 0 || *height == 0 || *width > kMaxSurfaceSide ||
                *height > kMaxSurfaceSide)
                return RecordError{"SurfaceReady record has a size of " + std::to_string(*width) +
                                   "x" + std::to_string(*height) + ", outside 1-" +
                                   std::to_string(kMaxSurfaceSide)};
            return DeviceRecord{DeviceStreamEvent::SurfaceReady{*width, *height}};
        }
        case kPayload: {
            const auto bytes = in.rest();
            if (bytes.empty())
                return RecordError{"Payload record is empty"};
            return DeviceRecord{DeviceStreamEvent::Payload{{bytes.begin(), bytes.end()}}};
        }
        case kEnded:
            return read_ended(in);
        case kDeviceKeepalive:
            if (!in.done())
                return long_record("Keepalive");
            return DeviceRecord{Keepalive{}};
        default:
            return RecordError{"unknown device record " + std::to_string(body[0])};
    }
}

std::variant<ControllerRecord, RecordError> decode_controller_record(
    std::span<const std::uint8_t> body) {
    if (body.empty())
        return RecordError{"empty record"};
    if (body.size() > kMaxControllerFrameBytes)
        return RecordError{"controller record over " + std::to_string(kMaxControllerFrameBytes) +
                           " bytes"};
    Reader in(body);
    switch (body[0]) {
        case kInput:
            return read_input(in);
        case kControllerKeepalive:
            if (!in.done())
                return long_record("Keepalive");
            return ControllerRecord{Keepalive{}};
        default:
            return RecordError{"unknown controller record " + std::to_string(body[0])};
    }
}

void FrameReader::append(std::span<const std::uint8_t> bytes) {
    if (broken_)
        return;
    // Drop what was already handed out before growing, so the buffer holds at most one frame
    // plus what arrived with it.
    if (start_ > 0 && start_ == buffer_.size()) {
        buffer_.clear();
        start_ = 0;
    } else if (start_ > (64u << 10) && start_ * 2 > buffer_.size()) {
        buffer_.erase(buffer_.begin(), buffer_.begin() + static_cast<std::ptrdiff_t>(start_));
        start_ = 0;
    }
    buffer_.insert(buffer_.end(), bytes.begin(), bytes.end());
}

std::variant<NeedMoreBytes, Frame, RecordError> FrameReader::next() {
    if (broken_)
        return RecordError{error_};
    const std::size_t available = buffer_.size() - start_;
    if (available < kFrameHeaderBytes)
        return NeedMoreBytes{};
    std::size_t length = 0;
    for (std::size_t i = 0; i < kFrameHeaderBytes; ++i)
        length = (length << 8) | buffer_[start_ + i];
    if (length == 0 || length > max_) {
        broken_ = true;
        error_ = length == 0 ? "empty frame"
                             : "frame of " + std::to_string(length) +
                                   " bytes is over the limit of " + std::to_string(max_);
        buffer_.clear();
        start_ = 0;
        return RecordError{error_};
    }
    if (available < kFrameHeaderBytes + length)
        return NeedMoreBytes{};
    const auto begin = buffer_.begin() + static_cast<std::ptrdiff_t>(start_ + kFrameHeaderBytes);
    Frame frame{{begin, begin + static_cast<std::ptrdiff_t>(length)}};
    start_ += kFrameHeaderBytes + length;
    return frame;
}

}  // namespace orvo_callstream::link
