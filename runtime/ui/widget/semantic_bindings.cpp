#include "runtime/ui/widget/semantic_bindings.hpp"

#include <string_view>
#include <unordered_set>

namespace orvo_ui::widget {

using a11y::ActionKind;
using a11y::Role;

std::vector<ActionKind> actions_for_role(Role role) {
    switch (role) {
        case Role::Button:
            return {ActionKind::Activate};
        case Role::ToggleButton:
        case Role::RadioButton:
            return {ActionKind::Activate, ActionKind::Toggle};
        case Role::TextField:
            return {ActionKind::Activate, ActionKind::Focus, ActionKind::SetValue};
        case Role::ListItem:
            return {ActionKind::Activate, ActionKind::Focus, ActionKind::ScrollIntoView};
        default:
            return {};
    }
}

namespace {

void collect(const a11y::AccessNode& node, std::unordered_set<std::string_view>& seen,
             std::vector<SemanticActionBinding>& out) {
    if (node.target && !node.id.empty() && seen.insert(node.id).second) {
        out.push_back({node.id, node.role, node.label, actions_for_role(node.role), node.bounds});
    }
    for (const auto& child : node.children)
        collect(child, seen, out);
}

}  // namespace

std::vector<SemanticActionBinding> semantic_action_bindings(const a11y::AccessNode& root) {
    std::vector<SemanticActionBinding> out;
    std::unordered_set<std::string_view> seen;  // views into the tree, which outlives the call
    collect(root, seen, out);
    return out;
}

}  // namespace orvo_ui::widget
