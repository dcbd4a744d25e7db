#pragma once
// The single live-session slot and what it can hold: a worker-backed session (SSH, VNC or an Orvo
// device), or a start that did not run a worker.

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <variant>

#include "device/device_session.hpp"
#include "profile/profile.hpp"
#include "profile/validation.hpp"
#include "rfb/input_mapping.hpp"
#include "rfb/vnc_worker.hpp"
#include "session/terminal_view_state.hpp"
#include "session/window_change.hpp"
#include "ssh/ssh_session.hpp"
#include "transport/session_status.hpp"
#include "vt/terminal.hpp"

namespace remote {

// The UI-side handle of a VNC session. Dropping it closes the input queue, which stops the
// worker.
struct VncSession {
    std::optional<std::uint64_t> last_seen_generation;
    rfb::VncWorkerHandle worker;
    // Where the pointer was last sent, so that buttons still held can be let go there.
    std::optional<rfb::FramebufferPoint> last_point;
};

struct LiveSession {
    // An SSH session and the terminal its output feeds, sized as its pseudo-terminal.
    struct Ssh {
        ssh::SshSession session;
        std::unique_ptr<vt::Terminal> terminal;
        vt::TerminalKind kind = vt::TerminalKind::Xterm;
        // The full terminal follows the view's size and tells the server; the basic screen
        // keeps its 80×24 and has none.
        std::optional<WindowChangePacer> window;
        // Replies of the terminal the input queue had no room for yet; they go before newer ones.
        std::string unsent_replies;
        // Where the view looks back into the history, and the cells the user selected.
        TerminalViewState view;
    };
    struct Vnc {
        VncSession session;
    };
    struct Device {
        DeviceSession session;
    };
    // A start was refused before any worker ran.
    struct StartFailed {
        std::string text;
    };
    // The profile's transport cannot connect.
    struct NotAvailable {
        TransportAvailability availability;
        ConnectionKind kind;
    };
    // A fixed status shown by review scenes; no worker runs.
    struct Placeholder {
        SessionStatus status;
    };
    std::variant<Ssh, Vnc, Device, StartFailed, NotAvailable, Placeholder> value;
};

// The status each slot content reports.
SessionStatus slot_status(const LiveSession& session);
std::optional<SessionStatus> slot_status(const std::optional<LiveSession>& session);

}  // namespace remote
