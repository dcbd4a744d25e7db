#pragma once
// The actions a tool may address to an application, derived from its accessibility tree: one
// binding per node that publishes its id as an action target, with the kinds its role takes.

#include <optional>
#include <string>
#include <vector>

#include "runtime/ui/a11y/access_node.hpp"
#include "runtime/ui/geometry.hpp"

namespace orvo_ui::widget {

struct SemanticActionBinding {
    std::string target;  // the node's id
    a11y::Role role = a11y::Role::Button;
    std::string label;
    std::vector<a11y::ActionKind> actions;
    std::optional<Rect> bounds;
    bool operator==(const SemanticActionBinding&) const = default;
};

// The kinds a node of this role takes: buttons activate; toggle and radio buttons activate and
// toggle; text fields activate, focus and take a value; list items activate, focus and scroll
// into view. Other roles take nothing.
std::vector<a11y::ActionKind> actions_for_role(a11y::Role role);

// Bindings of every target node in tree order (parents first). An id that occurs more than once
// is bound once, by its first node, since actions come back by id alone.
std::vector<SemanticActionBinding> semantic_action_bindings(const a11y::AccessNode& root);

}  // namespace orvo_ui::widget
