// Every user intent, one handler each: a message without a handler does not compile.

#include "app/overloaded.hpp"
#include "app/remote_app.hpp"

namespace remote {

void RemoteApp::handle(const ShellMessage& message) {
    chrome.needs_redraw = true;
    profiles_changed();
    std::visit(Overloaded{
                   [&](const msg::ShowConnections&) { show_list(); },
                   [&](const msg::CancelForm&) { show_list(); },
                   [&](const msg::NewConnectionForm&) { open_new_form(); },
                   [&](const msg::EditConnection& m) { open_edit_form(m.id); },
                   [&](const msg::Connect& m) { start_session(m.id); },
                   [&](const msg::RequestConnect& m) { request_connect(m.id); },
                   [&](const msg::Select& m) { select(m.id); },
                   [&](const msg::ToggleFavorite& m) { toggle_favorite(m.id); },
                   [&](const msg::RequestDelete& m) { request_delete(m.id); },
                   [&](const msg::RequestTrustSshHostKey& m) { request_trust_host_key(m.id); },
                   [&](const msg::RequestForgetSshHostKey& m) { request_forget_host_key(m.id); },
                   [&](const msg::Confirm&) { confirm(); },
                   [&](const msg::CancelConfirmation&) { cancel_confirmation(); },
                   [&](const msg::FocusField& m) { focus(m.field); },
                   [&](const msg::SetKind& m) { set_kind(m.kind); },
                   [&](const msg::SetAuth& m) { model.form.auth = m.auth; },
                   [&](const msg::SaveForm&) { save_form(); },
                   [&](const msg::ToggleScale&) { slot.scale_to_fit = !slot.scale_to_fit; },
                   [&](const msg::ToggleFullscreen&) { slot.fullscreen = !slot.fullscreen; },
                   [&](const msg::Disconnect&) { end_session(); },
                   [&](const msg::PickDevice& m) { pick_device(m.index); },
                   [&](const msg::ToggleNavigation&) { chrome.nav.nav_open = !nav_pane_open(); },
               },
               message);
    mirror_texts_into_inputs();
}

}  // namespace remote
