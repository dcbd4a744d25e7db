#include "rfb/vnc_worker.hpp"

#include <variant>

#include "rfb/client_messages.hpp"
#include "rfb/handshake.hpp"
#include "rfb/tcp_stream.hpp"
#include "rfb/update_decoder.hpp"

namespace remote::rfb {
namespace {

using Clock = std::chrono::steady_clock;

RfbStatus request_update(TcpStream& stream, const RfbFramebuffer& fb, bool incremental,
                         Clock::time_point& last_request) {
    const auto request = encode_update_request(incremental, fb.width(), fb.height());
    if (auto r = stream.write_all(request); !r) {
        return r;
    }
    last_request = Clock::now();
    return ok_status();
}

// Writes every order waiting in the queue. Closed once the owner has dropped the session.
RfbResult<bool> send_waiting_input(TcpStream& stream, sync::Receiver<VncInput>& input) {
    for (;;) {
        auto order = input.take_if_present();
        if (order.status == sync::TakeStatus::Closed) {
            return false;
        }
        if (order.status == sync::TakeStatus::Empty) {
            return true;
        }
        if (auto r = stream.write_all(encode_vnc_input(*order.item)); !r) {
            return r.error();
        }
    }
}

RfbStatus session_loop(TcpStream& stream, VncWorkerIo& io, RfbFramebuffer& fb,
                       const RfbPixelFormat& format, const VncTuning& tuning,
                       Clock::time_point last_request) {
    DecodeScratch scratch;
    for (;;) {
        auto open = send_waiting_input(stream, io.input);
        if (!open) {
            return open.error();
        }
        if (!open.value()) {
            return ok_status();
        }
        auto wake =
            stream.wait_server_or(io.input.event_fd(), last_request + tuning.update_interval);
        if (!wake) {
            return wake.error();
        }
        if (wake.value() == TcpStream::Wake::Other) {
            continue;
        }
        if (wake.value() == TcpStream::Wake::Deadline) {
            if (auto r = request_update(stream, fb, true, last_request); !r) {
                return r;
            }
            continue;
        }
        std::uint8_t type = 0;
        if (auto r = stream.read_exact(std::span(&type, 1)); !r) {
            return r;
        }
        auto message = read_server_message(type, stream, fb, format, scratch);
        if (!message) {
            return message.error();
        }
        if (message.value() == ServerMessage::FramebufferUpdate) {
            io.framebuffer->set(fb.snapshot());
            if (auto r = request_update(stream, fb, true, last_request); !r) {
                return r;
            }
        }
    }
}

RfbStatus run_session(const VncLaunch& launch, VncWorkerIo& io, const VncTuning& tuning) {
    sync::Receiver<VncInput>& input = io.input;
    auto stream = TcpStream::connect(launch.host, launch.port, [&input] { return input.closed(); });
    if (!stream) {
        return stream.error();
    }
    TcpStream& s = stream.value();
    auto init =
        run_handshake(s, launch.password ? std::optional<std::string_view>(launch.password->view())
                                         : std::nullopt);
    if (!init) {
        return init.error();
    }
    const RfbPixelFormat format = client_pixel_format();
    if (auto r = s.write_all(encode_set_pixel_format(format)); !r) {
        return r;
    }
    if (auto r = s.write_all(encode_set_encodings()); !r) {
        return r;
    }
    RfbFramebuffer fb(init.value().width, init.value().height);
    Clock::time_point last_request{};
    if (auto r = request_update(s, fb, false, last_request); !r) {
        return r;
    }
    io.status->set(SessionStatus::connected());
    io.framebuffer->set(fb.snapshot());
    return session_loop(s, io, fb, format, tuning, Clock::now());
}

}  // namespace

void report_session_end(StatusCell& status, const RfbError& error) {
    status.update([&](std::optional<SessionStatus>& current) {
        if (current && current->is<SessionStatus::Failed>()) {
            return;
        }
        if (error.kind == RfbErrorKind::EndOfStream && current &&
            current->is<SessionStatus::Connected>()) {
            current = SessionStatus::ended();
            return;
        }
        current = SessionStatus::failed(error.text);
    });
}

void run_vnc_worker(const VncLaunch& launch, VncWorkerIo io, const VncTuning& tuning) {
    const RfbStatus result = run_session(launch, io, tuning);
    // The socket is closed by now; a dropped session ends silently.
    if (!result && result.error().kind != RfbErrorKind::Cancelled) {
        report_session_end(*io.status, result.error());
    }
}

RfbResult<VncWorkerHandle> start_vnc_worker(VncLaunch launch, VncTuning tuning) {
    auto [sender, receiver] = sync::make_bounded_queue<VncInput>(kVncInputCapacity);
    auto status = std::make_shared<StatusCell>(SessionStatus::connecting());
    auto framebuffer = std::make_shared<FramebufferCell>();
    VncWorkerIo io{std::move(receiver), status, framebuffer};
    auto worker = sync::WorkerThread::start(
        "remote-vnc", [launch = std::move(launch), io = std::move(io), tuning]() mutable {
            run_vnc_worker(launch, std::move(io), tuning);
        });
    if (auto* error = std::get_if<std::string>(&worker)) {
        return RfbError{RfbErrorKind::System, std::move(*error)};
    }
    return VncWorkerHandle{std::move(sender), std::move(status), std::move(framebuffer),
                           std::move(std::get<sync::WorkerThread>(worker))};
}

std::optional<std::string> send_vnc_input(sync::Sender<VncInput>& input, const VncInput& order) {
    switch (input.offer(order)) {
        case sync::SendStatus::Ok:
            return std::nullopt;
        case sync::SendStatus::Full:
            return "VNC input is busy; wait for the remote desktop to catch up";
        case sync::SendStatus::Closed:
            break;
    }
    return "VNC session input channel is closed";
}

}  // namespace remote::rfb
