// The shell's side of the shared document: mirroring the saved profiles, dispatching changes
// as actions, and the resources automation clients see.

#include <cstdio>

#include "actions/resources.hpp"
#include "app/launch_descriptor.hpp"
#include "app/remote_app.hpp"
#include "doc/profile_store.hpp"

namespace remote {
namespace {

// What the session resource needs of a live SSH session's host-key review: which key could be
// trusted, or that a changed pin could be forgotten.
std::optional<PendingHostKeyReview> pending_review(const LiveSession& live) {
    const auto* ssh = std::get_if<LiveSession::Ssh>(&live.value);
    if (ssh == nullptr) {
        return std::nullopt;
    }
    const std::optional<ssh::HostKeyReview> review = ssh->session.review();
    if (!review) {
        return std::nullopt;
    }
    if (const auto* unknown = std::get_if<ssh::HostKeyReview::Unknown>(&review->value)) {
        return PendingHostKeyReview{PendingHostKeyReview::Kind::Unknown, unknown->observed};
    }
    if (const auto* changed = std::get_if<ssh::HostKeyReview::Changed>(&review->value)) {
        return PendingHostKeyReview{PendingHostKeyReview::Kind::Changed, changed->observed};
    }
    return PendingHostKeyReview{PendingHostKeyReview::Kind::StoreUnavailable, {}};
}

}  // namespace

void RemoteApp::document_save_status(const std::optional<std::string>& problem) {
    static constexpr std::string_view kNotSaved = "Your change is not saved yet: ";
    if (problem) {
        model.notice = std::string(kNotSaved) + *problem + ".";
        chrome.needs_redraw = true;
    } else if (model.notice && model.notice->starts_with(kNotSaved)) {
        // Saved at last: the warning goes, any other notice stays.
        model.notice.reset();
        chrome.needs_redraw = true;
    }
}

void RemoteApp::document_changed(orvo_ui::doc::Document& document) {
    std::vector<ConnectionProfile> read = read_profiles(document);
    if (!model.document_synced && read.empty()) {
        // An empty document receives what the application holds: the sample set in sample
        // mode, nothing in the ordinary build.
        for (const auto& p : model.profiles) {
            write_profile(document, p);
        }
        model.document_synced = true;
        chrome.needs_redraw = true;
        return;
    }
    const bool was_synced = model.document_synced;
    if (was_synced && read == model.profiles) {
        return;
    }
    model.profiles = std::move(read);
    profiles_changed();
    model.document_synced = true;
    chrome.needs_redraw = true;
    reselect_if_gone();
    // A live session whose profile another replica deleted ends. At the first
    // synchronisation a review scene's session stays, showing that its profile is gone.
    if (was_synced && slot.target && find_profile(*slot.target) == nullptr) {
        end_session();
    }
}

void RemoteApp::dispatch_action(const RemoteAction& action) {
    if (document_context == nullptr) {
        std::fprintf(stderr, "warning: action dispatch failed: no document is open\n");
        return;
    }
    const auto context =
        orvo_actions::context::ActionContext::local_user(kApplicationId, kDisplayName);
    // The host logs a failure as "action dispatch failed"; the local change stays until the
    // next synchronisation replaces the profiles.
    (void)action_host.dispatch_with_context(*document_context, kActionTypeName,
                                            encode_action(action), context);
}

std::optional<orvo_actions::ActionError> RemoteApp::dispatch_document_action(
    orvo_ui::doc::Document& document, const orvo_actions::EncodedAction& action) {
    const auto context =
        orvo_actions::context::ActionContext::local_user(kApplicationId, kDisplayName);
    return action_host.dispatch_with_context(document, action.type_name, action, context);
}

std::vector<orvo_actions::resource::Resource> RemoteApp::resources(
    const orvo_ui::doc::Document& document) const {
    auto roots = connection_resources(document);
    if (slot.live && slot.target && !roots.empty()) {
        if (const ConnectionProfile* p = find_profile(*slot.target)) {
            const bool ssh_connected = std::holds_alternative<LiveSession::Ssh>(slot.live->value) &&
                                       session_status() == SessionStatus::connected();
            roots.front().children.push_back(
                session_resource(*p, ssh_connected, pending_review(*slot.live)));
        }
    }
    return roots;
}

std::vector<std::string> RemoteApp::operation_kinds() const {
    const auto types = operation_types();
    return {types.begin(), types.end()};
}

}  // namespace remote
