#pragma once
// Review scenes: named screen states a reviewer can start in. The two narrow-layout scenes only
// force the navigation pane and work in every build; the others need the sample data set.

#include <string_view>

namespace remote {

class RemoteApp;

// "narrow" closes the navigation pane, "narrow-open" opens it; other names change nothing.
void apply_layout_scene(RemoteApp& app, std::string_view scene);

// Applies one of the sample scenes through the shell's own messages, with a throw-away document
// as their context, so nothing a scene does reaches the shared document. An unknown or empty
// name, or a scene whose profile kind is missing, changes nothing.
void apply_review_scene(RemoteApp& app, std::string_view scene);

}  // namespace remote
