#pragma once
// The automation protocol: one JSON object per line each way.
//   {"request":"resources"}
//   {"request":"invoke","resource":ID,"action":ID,"args":{NAME:TEXT,...}}
//   {"request":"tree"}                      → {"ok":true,"tree":NODE}
//   {"request":"act","id":ID,"action":NAME[,"value":TEXT]}
// Every reply has "ok"; a failed one carries "error" (and "code" where there is one).
//
// NODE is one accessibility node: "role", "label", "states" (names) and "children" always;
// "id", "description" when not empty; "value" and "bounds" ({x,y,width,height}) when present;
// "actions" (names) on the nodes that take actions.

#include <nlohmann/json.hpp>

#include <cstddef>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "runtime/actions/resource.hpp"
#include "runtime/ui/a11y/access_node.hpp"
#include "runtime/ui/widget/semantic_bindings.hpp"

namespace orvo_automation {

nlohmann::json describe_resources(const std::vector<orvo_actions::resource::Resource>& roots);

// Error codes of the accessibility requests: the request itself cannot be carried out as
// written, or the application declined the action (which then changed nothing).
inline constexpr const char* kBadRequest = "bad_request";
inline constexpr const char* kRefused = "refused";

// Far above any real id; a longer one is refused unread.
inline constexpr std::size_t kMaxTargetBytes = 1024;

// The tree as NODE; each target node lists the actions of its binding (bindings are by id).
nlohmann::json describe_tree(const orvo_ui::a11y::AccessNode& root,
                             const std::vector<orvo_ui::widget::SemanticActionBinding>& bindings);

struct ActRequest {
    std::string target;
    orvo_ui::a11y::Action action;
};
struct RequestError {
    std::string message;
    std::string code;
};
// An "act" request checked before the application sees it: a known action name, an id of
// sensible size, a value exactly when the action carries one and no longer than a paste may be,
// texts that are well-formed UTF-8.
std::variant<ActRequest, RequestError> parse_act(const nlohmann::json& request);

// "activate, focus, …": the action names a request may use.
std::string known_action_names();

nlohmann::json error_reply(const std::string& message, const std::string& code = "");
nlohmann::json ok_reply();

// Where an application's endpoint listens: $XDG_RUNTIME_DIR/<socket_name> (the name from its
// launch descriptor), or none without a runtime dir.
std::string default_socket_path(std::string_view socket_name);

}  // namespace orvo_automation
