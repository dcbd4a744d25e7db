#pragma once
// Starting, ending and polling the live session. The fields live in the application object;
// these functions work on references to them, all on the UI thread, and never wait on a worker.

#include <chrono>
#include <cstdint>
#include <deque>
#include <optional>
#include <vector>

#include "platform/input.hpp"
#include "platform/ui.hpp"
#include "profile/profile.hpp"
#include "profile/uuid.hpp"
#include "session/live_session.hpp"

namespace remote {

inline constexpr std::uint64_t kMaxSessionCounter = UINT64_MAX;
inline constexpr const char* kIdentityExhaustedText =
    "remote session identity exhausted; restart the application";

// The session-related fields of the application, by reference.
struct SessionFields {
    std::optional<LiveSession>& session;
    std::optional<Uuid>& session_target;
    std::uint64_t& session_generation;
    std::uint64_t& next_session_serial;
    std::optional<orvo_ui::Image>& remote_frame;
    std::deque<DeviceEffect>& device_effects;
    std::optional<orvo_ui::Rect>& surface_rect;
    std::uint8_t& button_mask;
    bool& fullscreen;
    // The application's profile list (the "just now" and online marks go here, never into the
    // shared document).
    std::vector<ConnectionProfile>& profiles;
};

// Starts a session for the profile. False when there is no such profile (nothing changed);
// true when the slot has new content and the view should show the session. An SSH session's
// pseudo-terminal starts at `terminal_size`, the grid the view has room for, unless
// REMOTE_TERMINAL=basic asks for the small fixed 80×24 screen.
bool start_session(SessionFields fields, const Uuid& id,
                   ssh::TerminalSize terminal_size = {ssh::kTerminalColumns, ssh::kTerminalRows});

// Ends the live session; the view should go back to the list.
void end_session(SessionFields fields);

// Collects what the workers produced: SSH output into the terminal (until the deadline; the rest
// waits in its queue), the newest VNC or device picture into remote_frame, and the online mark
// once connected. True when anything changed.
bool poll_session(SessionFields fields, std::chrono::steady_clock::time_point deadline =
                                            std::chrono::steady_clock::time_point::max());

// Gives the SSH session's terminal the grid the view has room for and tells the server, at most
// once per kWindowChangeInterval (the last size always goes). The basic screen keeps its size.
// True when the screen changed size.
bool fit_terminal(std::optional<LiveSession>& session, ssh::TerminalSize size,
                  std::chrono::steady_clock::time_point now);

// True while the server has not yet been told the terminal's size: frames must keep coming
// until the interval has passed and it has.
bool window_change_waiting(const std::optional<LiveSession>& session);

// Descriptors that turn readable when the slot's workers have something for poll_session:
// output, a status or review change, a new picture. Empty when no worker runs.
std::vector<int> session_event_fds(const std::optional<LiveSession>& session);

// True while the slot's session is starting or connected.
bool session_wants_frames(const std::optional<LiveSession>& session);

// The slot's session when it is of that kind, else null.
ssh::SshSession* ssh_session(std::optional<LiveSession>& session);
// The terminal of the slot's SSH session, else null.
vt::Terminal* ssh_terminal(std::optional<LiveSession>& session);
const vt::Terminal* ssh_terminal(const std::optional<LiveSession>& session);
// The slot's SSH session with its terminal, else null.
LiveSession::Ssh* ssh_slot(std::optional<LiveSession>& session);
const LiveSession::Ssh* ssh_slot(const std::optional<LiveSession>& session);
VncSession* vnc_session(std::optional<LiveSession>& session);

DeviceSession* device_session(std::optional<LiveSession>& session);

// The VNC handle when the slot holds a connected VNC session, else null.
VncSession* live_vnc(std::optional<LiveSession>& session);
// The device session when the slot holds one that is connected, else null.
DeviceSession* live_device(std::optional<LiveSession>& session);

// Applies a stream event to the slot's device session when the event carries its serial. True
// when it did, and the view should be redrawn; events of other streams change nothing.
bool handle_device_event(std::optional<LiveSession>& session, DeviceStreamEvent event);

}  // namespace remote
