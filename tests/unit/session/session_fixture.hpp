#pragma once
// The session-manager fields of an application, held by a test.

#include <cstdlib>
#include <deque>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <vector>

#include "session/session_manager.hpp"

namespace remote::testing {

struct SessionHarness {
    std::optional<LiveSession> session;
    std::optional<Uuid> session_target;
    std::uint64_t session_generation = 0;
    std::uint64_t next_session_serial = 1;
    std::optional<orvo_ui::Image> remote_frame;
    std::deque<DeviceEffect> device_effects;
    std::optional<orvo_ui::Rect> surface_rect;
    std::uint8_t button_mask = 0;
    bool fullscreen = false;
    std::vector<ConnectionProfile> profiles;

    SessionFields fields() {
        return SessionFields{session,      session_target, session_generation, next_session_serial,
                             remote_frame, device_effects, surface_rect,       button_mask,
                             fullscreen,   profiles};
    }

    const ConnectionProfile& add(ConnectionKind kind, std::string host, std::uint16_t port,
                                 AuthMethod auth = AuthMethod::Password) {
        ConnectionProfile p;
        p.id = Uuid::random_v4();
        p.name = "profile " + std::to_string(profiles.size());
        p.kind = kind;
        p.host = std::move(host);
        p.port = port;
        p.auth = auth;
        profiles.push_back(p);
        return profiles.back();
    }
};

// A device session in the slot with the given serial and status and no decoder thread behind it.
inline LiveSession device_slot(std::uint64_t serial, SessionStatus status) {
    DeviceSession session = device::make_device_channels(serial).session;
    session.status = std::move(status);
    return LiveSession{LiveSession::Device{std::move(session)}};
}

}  // namespace remote::testing
