#pragma once
// Review scenes: named screen states a reviewer can start in. The two narrow-layout scenes only
// force the navigation pane and work in every build; the others need the sample data set.

#include <string_view>

#include "profile/profile.hpp"
#include "transport/session_status.hpp"

namespace remote {

class RemoteApp;

// The first profile of `kind` in document order, or none.
const ConnectionProfile* first_of_kind(const RemoteApp& app, ConnectionKind kind);

// Shows the session view of the first profile of `kind` over a fixed status, with no worker
// behind it; nothing when there is no such profile. Returns that profile.
const ConnectionProfile* placeholder_session(RemoteApp& app, ConnectionKind kind,
                                             SessionStatus status);

// "narrow" closes the navigation pane, "narrow-open" opens it; other names change nothing.
void apply_layout_scene(RemoteApp& app, std::string_view scene);

// Applies one of the sample scenes through the shell's own messages, with a throw-away document
// as their context, so nothing a scene does reaches the shared document. An unknown or empty
// name, or a scene whose profile kind is missing, changes nothing.
void apply_review_scene(RemoteApp& app, std::string_view scene);

}  // namespace remote
