#include "app/scenes.hpp"

#include "app/remote_app.hpp"
#include "doc/profile_store.hpp"

namespace remote {
const ConnectionProfile* first_of_kind(const RemoteApp& app, ConnectionKind kind) {
    for (const auto& p : app.model.profiles) {
        if (p.kind == kind) {
            return &p;
        }
    }
    return nullptr;
}

const ConnectionProfile* placeholder_session(RemoteApp& app, ConnectionKind kind,
                                             SessionStatus status) {
    const ConnectionProfile* p = first_of_kind(app, kind);
    if (p == nullptr) {
        return nullptr;
    }
    app.slot.target = p->id;
    app.slot.live = LiveSession{LiveSession::Placeholder{std::move(status)}};
    app.show_view(AppView{AppView::Session{p->id}});
    return p;
}

namespace {

void send_for_first(RemoteApp& app, ConnectionKind kind, auto make_message) {
    if (const ConnectionProfile* p = first_of_kind(app, kind)) {
        app.handle(make_message(p->id));
    }
}

void run_scene(RemoteApp& app, std::string_view scene) {
    if (scene == "form") {
        app.handle(msg::NewConnectionForm{});
    } else if (scene == "form-orvo") {
        app.handle(msg::NewConnectionForm{});
        app.handle(msg::SetKind{ConnectionKind::Orvo});
    } else if (scene == "session-ssh") {
        send_for_first(app, ConnectionKind::Ssh, [](Uuid id) { return msg::Connect{id}; });
    } else if (scene == "session-vnc") {
        send_for_first(app, ConnectionKind::Vnc, [](Uuid id) { return msg::Connect{id}; });
    } else if (scene == "session-rdp") {
        placeholder_session(app, ConnectionKind::Rdp,
                            SessionStatus::unavailable("RDP profiles are preserved, but this Orvo "
                                                       "build has no RDP client backend."));
    } else if (scene == "session-orvo") {
        placeholder_session(app, ConnectionKind::Orvo, SessionStatus::connecting());
    } else if (scene == "session-connecting") {
        placeholder_session(app, ConnectionKind::Ssh, SessionStatus::connecting());
    } else if (scene == "session-failed") {
        placeholder_session(app, ConnectionKind::Vnc, SessionStatus::failed("Connection refused"));
    } else if (scene == "confirm-connect") {
        send_for_first(app, ConnectionKind::Orvo, [](Uuid id) { return msg::RequestConnect{id}; });
    } else if (scene == "confirm-delete") {
        if (!app.model.profiles.empty()) {
            app.handle(msg::RequestDelete{app.model.profiles.front().id});
        }
    } else if (scene == "confirm-ssh-trust") {
        // A key to look at, not one any server presented: confirming it finds no live review.
        if (const ConnectionProfile* p = first_of_kind(app, ConnectionKind::Ssh)) {
            app.model.confirmation = PendingConfirmation{PendingConfirmation::TrustSshHostKey{
                profile_snapshot(*p), p->id,
                HostKeyIdentity{kDemoHostKeyAlgorithm, kDemoHostKeyFingerprint}}};
            app.chrome.needs_redraw = true;
        }
    }
}

}  // namespace

void apply_layout_scene(RemoteApp& app, std::string_view scene) {
    if (scene == "narrow") {
        app.chrome.nav.scene_nav = false;
    } else if (scene == "narrow-open") {
        app.chrome.nav.scene_nav = true;
    }
}

void apply_review_scene(RemoteApp& app, std::string_view scene) {
    ProfileDocument scratch;
    app.set_document_context(&scratch);
    run_scene(app, scene);
    app.set_document_context(nullptr);
}

}  // namespace remote
