// Confirmations: opening one with a snapshot of what is asked about, and carrying it out only
// when that has not changed meanwhile.

#include "app/confirmation.hpp"

#include "app/host_key_actions.hpp"
#include "app/overloaded.hpp"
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

Uuid confirmation_target(const PendingConfirmation& confirmation) {
    return std::visit([](const auto& c) { return c.id; }, confirmation.value);
}

ConfirmationTexts confirmation_texts(const PendingConfirmation& confirmation,
                                     const ConnectionProfile* current) {
    const std::string name = current ? current->name : std::string("this saved connection");
    return std::visit(
        Overloaded{
            [&](const PendingConfirmation::Connect&) {
                return ConfirmationTexts{"Connect to " + name + "?",
                                         "This opens a live remote session. Remote will recheck "
                                         "the saved target and access before anything is sent.",
                                         "Connect"};
            },
            [&](const PendingConfirmation::TrustSshHostKey& c) {
                return ConfirmationTexts{
                    "Trust SSH key for " + name + "?",
                    "Verify this out of band before trusting: " + c.key.algorithm + " " +
                        c.key.fingerprint + ". This pin is private to this device.",
                    "Trust key"};
            },
            [&](const PendingConfirmation::ForgetSshHostKey&) {
                return ConfirmationTexts{"Forget SSH key for " + name + "?",
                                         "This removes only this device's saved host-key pin. "
                                         "Reconnect to inspect and explicitly trust a "
                                         "replacement key.",
                                         "Forget key"};
            },
            [&](const PendingConfirmation::Delete&) {
                return ConfirmationTexts{"Delete " + name + "?",
                                         "This removes the shared saved profile from Remote. It "
                                         "does not modify the remote machine.",
                                         "Delete"};
            },
        },
        confirmation.value);
}

void RemoteApp::open_confirmation(PendingConfirmation confirmation) {
    // The dialog takes the keyboard and the pointer: nothing typed or held stays with what lies
    // under it.
    release_focus();
    release_session_input();
    chrome.press.reset();
    model.confirmation = std::move(confirmation);
}

void RemoteApp::request_connect(const Uuid& id) {
    const ConnectionProfile* profile = find_profile(id);
    if (profile == nullptr) {
        model.notice = notice_text::kProfileGone;
        return;
    }
    if (session_running_for(id)) {
        // The session left running behind the list: show it again rather than replace it.
        release_focus();
        model.view = AppView{AppView::Session{id}};
        return;
    }
    if (transport_availability(*profile) != TransportAvailability::Ready) {
        start_session(id);
        return;
    }
    model.notice.reset();
    open_confirmation(
        PendingConfirmation{PendingConfirmation::Connect{profile_snapshot(*profile), id}});
}

void RemoteApp::request_delete(const Uuid& id) {
    const ConnectionProfile* profile = find_profile(id);
    if (profile == nullptr) {
        model.notice = notice_text::kProfileGone;
        return;
    }
    model.notice.reset();
    open_confirmation(
        PendingConfirmation{PendingConfirmation::Delete{profile_snapshot(*profile), id}});
}

void RemoteApp::request_trust_host_key(const Uuid& id) {
    const ConnectionProfile* profile = find_profile(id);
    if (profile == nullptr) {
        return;
    }
    const auto live = live_review(slot, id);
    const auto* unknown =
        live ? std::get_if<ssh::HostKeyReview::Unknown>(&live->review.value) : nullptr;
    if (unknown == nullptr) {
        model.notice = notice_text::kNoKeyToTrust;
        return;
    }
    // The dialog would name this profile's target; the key was seen at another one.
    if (!profile_targets(*profile, live->target)) {
        model.notice = notice_text::kTargetMoved;
        return;
    }
    open_confirmation(PendingConfirmation{
        PendingConfirmation::TrustSshHostKey{profile_snapshot(*profile), id, unknown->observed}});
}

void RemoteApp::request_forget_host_key(const Uuid& id) {
    const ConnectionProfile* profile = find_profile(id);
    if (profile == nullptr) {
        return;
    }
    const auto live = live_review(slot, id);
    if (!live || !std::holds_alternative<ssh::HostKeyReview::Changed>(live->review.value)) {
        model.notice = notice_text::kNoKeyToForget;
        return;
    }
    if (!profile_targets(*profile, live->target)) {
        model.notice = notice_text::kTargetMoved;
        return;
    }
    open_confirmation(
        PendingConfirmation{PendingConfirmation::ForgetSshHostKey{profile_snapshot(*profile), id}});
}

void RemoteApp::cancel_confirmation() {
    model.confirmation.reset();
    model.notice = notice_text::kCancelled;
}

void RemoteApp::confirm() {
    if (!model.confirmation) {
        return;
    }
    // The dialog closes whatever the outcome.
    const PendingConfirmation taken = std::move(*model.confirmation);
    model.confirmation.reset();
    const Uuid id = confirmation_target(taken);
    const std::string recorded = std::visit([](const auto& c) { return c.snapshot; }, taken.value);
    const ConnectionProfile* profile = find_profile(id);
    if (profile == nullptr) {
        model.notice = notice_text::kRemovedBeforeConfirmation;
        return;
    }
    if (profile_snapshot(*profile) != recorded) {
        model.notice = notice_text::kChangedWhileOpen;
        return;
    }
    std::visit(
        Overloaded{
            [&](const PendingConfirmation::Connect&) { start_session(id); },
            [&](const PendingConfirmation::Delete&) { confirm_delete(id); },
            [&](const PendingConfirmation::TrustSshHostKey& c) { confirm_trust(*profile, c.key); },
            [&](const PendingConfirmation::ForgetSshHostKey&) { confirm_forget(*profile); },
        },
        taken.value);
}

void RemoteApp::confirm_delete(const Uuid& id) {
    const bool was_selected = model.selected == id;
    std::erase_if(model.profiles, [&](const ConnectionProfile& p) { return p.id == id; });
    dispatch_action({RemoteAction::DeleteConnection{id}});
    if (was_selected) {
        reselect_if_gone();
    }
    // A form left open on the deleted profile would save it back at the next Enter.
    const auto* form = std::get_if<AppView::Form>(&model.view.value);
    if (form && form->mode.edit == id) {
        show_list();
    }
}

void RemoteApp::confirm_trust(const ConnectionProfile& profile, const HostKeyIdentity& key) {
    const Uuid id = profile.id;
    std::visit(
        Overloaded{
            [&](const host_key::Trusted&) { start_session(id); },
            [&](const host_key::NotUnderReview&) { model.notice = notice_text::kTrustStale; },
            [&](const host_key::TargetMoved&) { model.notice = notice_text::kTargetMoved; },
            [&](const host_key::StoreUnavailable& e) {
                model.notice = notice_text::kStoreUnavailable + e.error;
            },
            [&](const host_key::NotSaved& e) {
                model.notice = notice_text::kTrustNotSaved + e.error;
            },
        },
        trust_reviewed_key(slot, profile, key));
}

void RemoteApp::confirm_forget(const ConnectionProfile& profile) {
    std::visit(
        Overloaded{
            [&](const host_key::Forgotten& f) {
                if (f.removed) {
                    model.notice = notice_text::kForgotten;
                    end_session();
                } else {
                    model.notice = notice_text::kNoPinFound;
                }
            },
            [&](const host_key::NotUnderReview&) { model.notice = notice_text::kForgetStale; },
            [&](const host_key::TargetMoved&) { model.notice = notice_text::kTargetMoved; },
            [&](const host_key::StoreUnavailable& e) {
                model.notice = notice_text::kStoreUnavailable + e.error;
            },
            [&](const host_key::NotSaved& e) {
                model.notice = notice_text::kForgetNotSaved + e.error;
            },
        },
        forget_reviewed_key(slot, profile));
}

}  // namespace remote
