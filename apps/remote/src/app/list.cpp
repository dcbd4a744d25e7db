// The connection list's own state changes: selection and favourites.

#include "app/remote_app.hpp"

namespace remote {

void RemoteApp::select(const Uuid& id) {
    if (find_profile(id)) {
        model.selected = id;
    }
}

void RemoteApp::toggle_favorite(const Uuid& id) {
    for (auto& p : model.profiles) {
        if (p.id != id)
            continue;
        p.favorite = !p.favorite;
        dispatch_action({RemoteAction::SetFavorite{id, p.favorite}});
    }
}

bool RemoteApp::session_running_for(const Uuid& id) const {
    if (slot.target != id) {
        return false;
    }
    const auto status = session_status();
    return status && status->is_active();
}

void RemoteApp::reselect_if_gone() {
    if (model.selected && find_profile(*model.selected) != nullptr) {
        return;
    }
    const auto visible = visible_profiles();
    model.selected = visible.empty() ? std::nullopt : std::optional<Uuid>(visible.front()->id);
}

}  // namespace remote
