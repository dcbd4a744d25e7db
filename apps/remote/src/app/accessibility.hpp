#pragma once
// What assistive tools and automation see of the shell and what they may ask of it. The tree is
// built anew from the state on every request (positions come from the hit regions of the last
// frame); an action on a node resolves to the very message a click on it sends, or to one of two
// direct edits (a field's value, revealing a row), so a tool can do nothing a user cannot.
//
// The id texts here are the shell's public automation vocabulary: "remote.field:{key}",
// "remote.kind:{name}", "remote.auth:{name}", "remote.device:{index}",
// "remote.connection:{uuid}:{verb}" and the fixed ids of the buttons.

#include <optional>
#include <string>
#include <string_view>
#include <variant>

#include "app/shell_types.hpp"
#include "platform/ui.hpp"

namespace remote {

class RemoteApp;

// The root node: navigation toolbar, the page of the current view, the confirmation dialog
// while one is pending, and the notice while one is set.
orvo_ui::a11y::AccessNode build_access_tree(const RemoteApp& app);

// The key of a text field in "remote.field:{key}" ("search", "name", …) and back.
std::string_view field_key(FieldId field);
std::optional<FieldId> field_from_key(std::string_view key);

// "remote.connection:{uuid}:{verb}" with the id in its lowercase hyphenated form.
std::string connection_node_id(const Uuid& id, std::string_view verb);

// Setting a field's text as a tool does: the port keeps its digits, the field takes focus, a new
// search selects its first match and scrolls the list to the top.
struct SetFieldText {
    FieldId field;
    std::string text;
    bool operator==(const SetFieldText&) const = default;
};
// Selecting a row the search shows and scrolling it into view; `position` is its place in the
// visible list of `count` rows.
struct RevealRow {
    Uuid id;
    std::size_t position = 0;
    std::size_t count = 0;
    bool operator==(const RevealRow&) const = default;
};
using AccessEffect = std::variant<ShellMessage, SetFieldText, RevealRow>;

// What an action on the node `target` does in the current state, or nothing when the shell
// refuses it. Reads the state only.
std::optional<AccessEffect> resolve_access_action(const RemoteApp& app, std::string_view target,
                                                  const orvo_ui::a11y::Action& action);

// Resolves and carries out an action; false, with nothing changed, when it is refused.
bool perform_access_action(RemoteApp& app, std::string_view target,
                           const orvo_ui::a11y::Action& action);

}  // namespace remote
