// Confirmations: opening one with a snapshot of what is asked about, and carrying it out only
// when that has not changed meanwhile.

#include "app/confirmation.hpp"

#include "app/remote_app.hpp"

namespace remote {

std::string profile_snapshot(const ConnectionProfile& profile) {
    std::string text(kind_document_text(profile.kind));
    text += '|';
    text += profile.host;
    text += '|';
    text += std::to_string(profile.port);
    text += '|';
    text += profile.user;
    text += '|';
    text += auth_label(profile.auth);
    return text;
}

void RemoteApp::request_connect(const Uuid& id) {
    const ConnectionProfile* profile = find_profile(id);
    if (profile == nullptr) {
        model.notice = "That saved connection no longer exists.";
        return;
    }
    if (transport_availability(*profile) != TransportAvailability::Ready) {
        start_session(id);
        return;
    }
    model.notice.reset();
    release_focus();
    model.confirmation =
        PendingConfirmation{PendingConfirmation::Connect{profile_snapshot(*profile), id}};
}

void RemoteApp::request_delete(const Uuid& id) {
    const ConnectionProfile* profile = find_profile(id);
    if (profile == nullptr) {
        model.notice = "That saved connection no longer exists.";
        return;
    }
    model.notice.reset();
    release_focus();
    model.confirmation =
        PendingConfirmation{PendingConfirmation::Delete{profile_snapshot(*profile), id}};
}

void RemoteApp::request_trust_host_key(const Uuid& id) {
    if (!find_profile(id))
        return;
    // Only a live SSH session's review of an unknown key can be trusted; no such review exists
    // without a live SSH session.
    model.notice =
        "No new SSH host key is waiting for trust. Changed keys must be forgotten before they "
        "can be reviewed again.";
}

void RemoteApp::request_forget_host_key(const Uuid& id) {
    if (!find_profile(id))
        return;
    model.notice =
        "Only a currently changed SSH host key can be forgotten. Reconnect to revalidate this "
        "target first.";
}

void RemoteApp::cancel_confirmation() {
    model.confirmation.reset();
    model.notice = "Action cancelled. No connection or profile was changed.";
}

void RemoteApp::confirm() {
    if (!model.confirmation) {
        return;
    }
    const PendingConfirmation taken = std::move(*model.confirmation);
    model.confirmation.reset();
    const Uuid id = std::visit([](const auto& c) { return c.id; }, taken.value);
    const std::string recorded = std::visit([](const auto& c) { return c.snapshot; }, taken.value);
    const ConnectionProfile* profile = find_profile(id);
    if (profile == nullptr) {
        model.notice = "The saved connection was removed before confirmation.";
        return;
    }
    if (profile_snapshot(*profile) != recorded) {
        model.notice =
            "This connection changed while confirmation was open. Review the current profile, "
            "then try again.";
        return;
    }
    if (std::holds_alternative<PendingConfirmation::Connect>(taken.value)) {
        start_session(id);
    } else if (std::holds_alternative<PendingConfirmation::Delete>(taken.value)) {
        const bool was_selected = model.selected == id;
        std::erase_if(model.profiles, [&](const ConnectionProfile& p) { return p.id == id; });
        dispatch_action({RemoteAction::DeleteConnection{id}});
        if (was_selected) {
            reselect_if_gone();
        }
    } else if (std::holds_alternative<PendingConfirmation::TrustSshHostKey>(taken.value)) {
        // The key is trusted only while the live session still reviews exactly this unknown
        // key; host-key reviews come from live SSH sessions.
        model.notice = "The observed SSH host key changed before it was trusted. Review it again.";
    } else {
        model.notice =
            "The SSH host key is no longer the changed key you approved for removal. Reconnect "
            "to review it again.";
    }
}

}  // namespace remote
