#include "session/session_manager.hpp"

#include <algorithm>
#include <cstdlib>

#include "known_hosts/store_location.hpp"
#include "platform/ui.hpp"
#include "profile/endpoint_id.hpp"
#include "profile/validation.hpp"
#include "ssh/ssh_auth.hpp"
#include "ssh/ssh_launch.hpp"
#include "transport/credentials.hpp"

namespace remote {
namespace {

ConnectionProfile* find(std::vector<ConnectionProfile>& profiles, const Uuid& id) {
    for (auto& p : profiles) {
        if (p.id == id) {
            return &p;
        }
    }
    return nullptr;
}

LiveSession start_ssh(const ConnectionProfile& profile, ssh::TerminalSize size) {
    const auto trust_file = known_hosts_path();
    if (!trust_file.ok()) {
        return {
            LiveSession::StartFailed{"SSH host-key trust is unavailable: " + trust_file.error()}};
    }
    auto auth = ssh::resolve_ssh_auth(profile.auth);
    if (auto* error = std::get_if<std::string>(&auth)) {
        return {LiveSession::StartFailed{std::move(*error)}};
    }
    const vt::TerminalKind kind = vt::terminal_kind(std::getenv("REMOTE_TERMINAL"));
    if (kind == vt::TerminalKind::Basic) {
        size = {ssh::kTerminalColumns, ssh::kTerminalRows};
    }
    size.columns = std::max<std::uint16_t>(size.columns, 1);
    size.rows = std::max<std::uint16_t>(size.rows, 1);
    ssh::SshLaunch launch{profile.host,       ssh::launch_user(profile.user),
                          trust_file.value(), std::move(std::get<ssh::SshAuth>(auth)),
                          profile.port,       size.columns,
                          size.rows};
    auto terminal = vt::make_terminal(kind, launch.columns, launch.rows);
    // Colour queries are answered with what the view paints the default colours in.
    const auto palette = orvo_ui::tokens::terminal_palette::TerminalPalette::dark();
    terminal->set_default_colors(
        {palette.foreground.r, palette.foreground.g, palette.foreground.b},
        {palette.background.r, palette.background.g, palette.background.b});
    auto started = ssh::start_ssh_session(std::move(launch));
    if (auto* error = std::get_if<std::string>(&started)) {
        return {LiveSession::StartFailed{std::move(*error)}};
    }
    LiveSession::Ssh ssh{std::move(std::get<ssh::SshSession>(started)),
                         std::move(terminal),
                         kind,
                         std::nullopt,
                         {},
                         {}};
    if (kind == vt::TerminalKind::Xterm) {
        ssh.window.emplace(size);
    }
    return {std::move(ssh)};
}

LiveSession start_vnc(const ConnectionProfile& profile) {
    rfb::VncLaunch launch{profile.host, profile.port, env_secret("REMOTE_VNC_PASSWORD")};
    auto started = rfb::start_vnc_worker(std::move(launch));
    if (!started.ok()) {
        return {LiveSession::StartFailed{started.error().text}};
    }
    return {LiveSession::Vnc{VncSession{std::nullopt, std::move(started.value()), std::nullopt}}};
}

LiveSession start_device(SessionFields& f, const ConnectionProfile& profile) {
    const auto endpoint = EndpointId::parse(profile.host);  // exactly as stored, untrimmed
    if (!endpoint) {
        return {
            LiveSession::StartFailed{"Orvo host must be an exact certified device endpoint id"}};
    }
    const std::uint64_t serial = f.next_session_serial;
    if (f.next_session_serial != kMaxSessionCounter) {
        ++f.next_session_serial;
    }
    f.device_effects.push_back(DeviceEffect{DeviceEffect::OpenStream{endpoint->key, serial}});
    auto started = device::start_device_session(serial);
    if (auto* error = std::get_if<std::string>(&started)) {
        return {LiveSession::StartFailed{std::move(*error)}};  // the OpenStream stays queued
    }
    return {LiveSession::Device{std::move(std::get<DeviceSession>(started))}};
}

LiveSession start_transport(SessionFields& f, const ConnectionProfile& profile,
                            ssh::TerminalSize terminal_size) {
    switch (profile.kind) {
        case ConnectionKind::Ssh:
            return start_ssh(profile, terminal_size);
        case ConnectionKind::Vnc:
            return start_vnc(profile);
        case ConnectionKind::Orvo:
            return start_device(f, profile);
        case ConnectionKind::Rdp:
            break;
    }
    return {
        LiveSession::NotAvailable{TransportAvailability::BackendUnavailable, ConnectionKind::Rdp}};
}

// Feeds waiting output chunks, in arrival order, to the session's terminal until none is left
// or the deadline has passed (one chunk at least); true when there was one. What is left stays
// queued, so a flood holds the caller for about as long as it allows and no longer.
bool drain_ssh_output(LiveSession::Ssh& ssh, std::chrono::steady_clock::time_point deadline) {
    bool any = false;
    do {
        auto chunk = ssh.session.take_output();
        if (!chunk) {
            return any;
        }
        ssh.terminal->feed(std::span<const std::uint8_t>(*chunk));
        any = true;
    } while (std::chrono::steady_clock::now() < deadline);
    return any;
}

// A server that floods the terminal with queries while the input queue is full would grow the
// waiting replies without end; past this much, newer replies are dropped.
constexpr std::size_t kMaxUnsentReplies = 1 << 20;

// Offers the terminal's replies (device attributes, cursor reports, colour and mode answers) to
// the input queue without waiting; what finds no room waits for the next poll, in order.
void send_replies(LiveSession::Ssh& ssh) {
    std::string replies = ssh.terminal->take_replies();
    if (ssh.unsent_replies.size() + replies.size() <= kMaxUnsentReplies) {
        ssh.unsent_replies += replies;
    }
    std::size_t sent = 0;
    while (sent < ssh.unsent_replies.size()) {
        const std::size_t n = std::min(ssh::kMaxInputBytes, ssh.unsent_replies.size() - sent);
        const auto* bytes = reinterpret_cast<const std::uint8_t*>(ssh.unsent_replies.data() + sent);
        if (ssh.session.send_input(std::span<const std::uint8_t>(bytes, n))) {
            break;  // full (try again next time) or closed (nobody to answer any more)
        }
        sent += n;
    }
    ssh.unsent_replies.erase(0, sent);
}

void send_due_window_change(LiveSession::Ssh& ssh, std::chrono::steady_clock::time_point now) {
    if (!ssh.window) {
        return;
    }
    if (const auto due = ssh.window->due(now)) {
        if (!ssh.session.request_window_change(*due)) {
            ssh.window->sent(*due, now);
        }
    }
}

bool take_device_picture(DeviceSession& device, std::optional<orvo_ui::Image>& remote_frame) {
    auto picture = device::take_picture(device);
    if (!picture) {
        return false;
    }
    // The picture's bytes become the image's; nothing is copied.
    auto image = orvo_ui::Image::from_rgba(std::move(picture->rgba), int(picture->width),
                                           int(picture->height));
    if (auto* ready = std::get_if<orvo_ui::Image>(&image)) {
        remote_frame = std::move(*ready);
    } else {
        remote_frame.reset();
    }
    return true;
}

bool take_vnc_picture(VncSession& vnc, std::optional<orvo_ui::Image>& remote_frame) {
    const auto snapshot = vnc.worker.framebuffer->get();  // shares the pixels, copies nothing
    if (!snapshot || snapshot->generation() == vnc.last_seen_generation) {
        return false;
    }
    vnc.last_seen_generation = snapshot->generation();
    auto image =
        orvo_ui::Image::from_rgba(snapshot->shared_bytes(), snapshot->width(), snapshot->height());
    if (auto* ready = std::get_if<orvo_ui::Image>(&image)) {
        remote_frame = std::move(*ready);
    } else {
        remote_frame.reset();  // a framebuffer without pixels has nothing to draw
    }
    return true;
}

}  // namespace

bool start_session(SessionFields f, const Uuid& id, ssh::TerminalSize terminal_size) {
    ConnectionProfile* profile = find(f.profiles, id);
    if (profile == nullptr) {
        return false;
    }
    if (f.session_generation == kMaxSessionCounter) {
        f.session.reset();
        f.session_target = id;
        f.session = LiveSession{LiveSession::StartFailed{kIdentityExhaustedText}};
        return true;
    }
    ++f.session_generation;
    f.session_target = id;
    f.fullscreen = false;
    f.remote_frame.reset();
    f.surface_rect.reset();
    f.button_mask = 0;
    f.session.reset();  // replacing a session queues no CloseStream

    const TransportAvailability availability = transport_availability(*profile);
    if (availability != TransportAvailability::Ready) {
        f.session = LiveSession{LiveSession::NotAvailable{availability, profile->kind}};
        return true;
    }
    f.session = start_transport(f, *profile, terminal_size);
    profile->last_used = "just now";
    return true;
}

void end_session(SessionFields f) {
    if (f.session) {
        if (const auto* device = std::get_if<LiveSession::Device>(&f.session->value)) {
            f.device_effects.push_back(
                DeviceEffect{DeviceEffect::CloseStream{device->session.serial}});
        }
    }
    f.session.reset();
    f.remote_frame.reset();
    f.surface_rect.reset();
    f.session_target.reset();
    if (f.session_generation != kMaxSessionCounter) {
        ++f.session_generation;
    }
    f.fullscreen = false;
}

bool poll_session(SessionFields f, std::chrono::steady_clock::time_point deadline) {
    if (!f.session) {
        return false;
    }
    // Signals are acknowledged before the state is read, so a change that lands meanwhile
    // raises them again and is collected next time.
    bool changed = false;
    if (auto* ssh_slot = std::get_if<LiveSession::Ssh>(&f.session->value)) {
        // A status or review change shows even when no output came with it.
        const bool signalled = ssh_slot->session.acknowledge_events();
        changed = drain_ssh_output(*ssh_slot, deadline) || signalled;
        send_replies(*ssh_slot);
        send_due_window_change(*ssh_slot, std::chrono::steady_clock::now());
    } else if (auto* vnc_slot = std::get_if<LiveSession::Vnc>(&f.session->value)) {
        const bool signalled = vnc_slot->session.worker.status->acknowledge();
        vnc_slot->session.worker.framebuffer->acknowledge();
        changed = take_vnc_picture(vnc_slot->session, f.remote_frame) || signalled;
    } else if (auto* device_slot = std::get_if<LiveSession::Device>(&f.session->value)) {
        device_slot->session.pictures->acknowledge();
        changed = take_device_picture(device_slot->session, f.remote_frame);
    }
    if (f.session_target && slot_status(*f.session).is<SessionStatus::Connected>()) {
        ConnectionProfile* profile = find(f.profiles, *f.session_target);
        if (profile != nullptr && profile->presence != Presence::Online) {
            profile->presence = Presence::Online;
            changed = true;
        }
    }
    return changed;
}

std::vector<int> session_event_fds(const std::optional<LiveSession>& session) {
    if (!session) {
        return {};
    }
    if (const auto* ssh_slot = std::get_if<LiveSession::Ssh>(&session->value)) {
        return ssh_slot->session.event_fds();
    }
    if (const auto* vnc_slot = std::get_if<LiveSession::Vnc>(&session->value)) {
        return {vnc_slot->session.worker.status->event_fd(),
                vnc_slot->session.worker.framebuffer->event_fd()};
    }
    if (const auto* device_slot = std::get_if<LiveSession::Device>(&session->value)) {
        return {device_slot->session.pictures->event_fd()};
    }
    return {};
}

bool session_wants_frames(const std::optional<LiveSession>& session) {
    const auto status = slot_status(session);
    return status && status->is_active();
}

ssh::SshSession* ssh_session(std::optional<LiveSession>& session) {
    if (!session) {
        return nullptr;
    }
    auto* slot = std::get_if<LiveSession::Ssh>(&session->value);
    return slot != nullptr ? &slot->session : nullptr;
}

LiveSession::Ssh* ssh_slot(std::optional<LiveSession>& session) {
    return session ? std::get_if<LiveSession::Ssh>(&session->value) : nullptr;
}

const LiveSession::Ssh* ssh_slot(const std::optional<LiveSession>& session) {
    return session ? std::get_if<LiveSession::Ssh>(&session->value) : nullptr;
}

vt::Terminal* ssh_terminal(std::optional<LiveSession>& session) {
    auto* slot = ssh_slot(session);
    return slot != nullptr ? slot->terminal.get() : nullptr;
}

const vt::Terminal* ssh_terminal(const std::optional<LiveSession>& session) {
    const auto* slot = ssh_slot(session);
    return slot != nullptr ? slot->terminal.get() : nullptr;
}

bool fit_terminal(std::optional<LiveSession>& session, ssh::TerminalSize size,
                  std::chrono::steady_clock::time_point now) {
    LiveSession::Ssh* slot = ssh_slot(session);
    if (slot == nullptr || !slot->window) {
        return false;
    }
    size.columns = std::max<std::uint16_t>(size.columns, 1);
    size.rows = std::max<std::uint16_t>(size.rows, 1);
    const bool resized =
        slot->terminal->columns() != size.columns || slot->terminal->row_count() != size.rows;
    if (resized) {
        slot->terminal->resize(size.columns, size.rows);
        // The cells a selection named have moved.
        slot->view.selection.reset();
        slot->view.drag.reset();
    }
    slot->window->want(size);
    send_due_window_change(*slot, now);
    return resized;
}

bool window_change_waiting(const std::optional<LiveSession>& session) {
    const LiveSession::Ssh* slot = ssh_slot(session);
    // An ended session's queue is closed for good: nothing is waiting any more.
    return slot != nullptr && slot->window && slot->window->waiting() &&
           slot->session.status().is_active();
}

VncSession* vnc_session(std::optional<LiveSession>& session) {
    if (!session) {
        return nullptr;
    }
    auto* slot = std::get_if<LiveSession::Vnc>(&session->value);
    return slot != nullptr ? &slot->session : nullptr;
}

DeviceSession* device_session(std::optional<LiveSession>& session) {
    if (!session) {
        return nullptr;
    }
    auto* slot = std::get_if<LiveSession::Device>(&session->value);
    return slot != nullptr ? &slot->session : nullptr;
}

DeviceSession* live_device(std::optional<LiveSession>& session) {
    DeviceSession* device = device_session(session);
    if (device == nullptr || !device->status.is<SessionStatus::Connected>()) {
        return nullptr;
    }
    return device;
}

bool handle_device_event(std::optional<LiveSession>& session, DeviceStreamEvent event) {
    DeviceSession* device = device_session(session);
    if (device == nullptr || device->serial != event.serial) {
        return false;  // a replaced or ended stream: nothing changes, nothing is redrawn
    }
    device::apply_stream_event(*device, std::move(event));
    return true;
}

VncSession* live_vnc(std::optional<LiveSession>& session) {
    VncSession* vnc = vnc_session(session);
    if (vnc == nullptr || !slot_status(session)->is<SessionStatus::Connected>()) {
        return nullptr;
    }
    return vnc;
}

}  // namespace remote
