#pragma once
// What an application tells assistive tools about its screen: a tree of nodes, each with a role,
// a name and the states a screen reader announces, and the actions tools may send back. The
// application rebuilds the tree whenever it is asked; the framework keeps a node's identity
// between rebuilds by deriving it from the node's id text.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "runtime/ui/geometry.hpp"

namespace orvo_ui::a11y {

enum class Role : std::uint8_t {
    Window,
    Dialog,
    Group,
    Toolbar,
    List,
    ListItem,
    Button,
    ToggleButton,
    RadioButton,
    TextField,
    Text,
    Heading,
    Terminal,       // an interactive character terminal
    RemoteDesktop,  // the picture of another machine's screen, taking keyboard and pointer
};

std::string_view role_name(Role role);  // "button", "toggle button", …

enum class State : std::uint8_t {
    Focusable,
    Focused,
    Selected,
    Checked,
    Expanded,
    Modal,
    Live,  // the content changes as a result of what the user does; tools announce changes
};

std::string_view state_name(State state);  // "focusable", "focused", …

// A small set of states.
class States {
  public:
    States() = default;
    States(std::initializer_list<State> states) {
        for (State s : states)
            set(s);
    }
    bool has(State state) const { return (bits_ & bit(state)) != 0; }
    States& set(State state, bool on = true) {
        bits_ = on ? (bits_ | bit(state)) : (bits_ & ~bit(state));
        return *this;
    }
    bool empty() const { return bits_ == 0; }
    // The states present, in declaration order.
    std::vector<State> list() const;
    bool operator==(const States&) const = default;

  private:
    static std::uint16_t bit(State s) { return static_cast<std::uint16_t>(1u << unsigned(s)); }
    std::uint16_t bits_ = 0;
};

struct AccessNode {
    // Stable identity text; empty for structural nodes (root, page groups, dialogs) that have
    // none. Nodes marked `target` publish the id as the address actions come back to.
    std::string id;
    bool target = false;
    Role role = Role::Group;
    std::string label;
    std::string description;
    std::optional<std::string> value;
    std::optional<Rect> bounds;
    States states;
    std::vector<AccessNode> children;

    AccessNode with_children(std::vector<AccessNode> nodes) && {
        children = std::move(nodes);
        return std::move(*this);
    }
    AccessNode with_children(std::vector<AccessNode> nodes) const& {
        AccessNode copy = *this;
        copy.children = std::move(nodes);
        return copy;
    }
    bool operator==(const AccessNode&) const = default;
};

// Depth-first, parents before children; the first node with this id, or null.
const AccessNode* find_node(const AccessNode& root, std::string_view id);

// Identity of a node that keeps between rebuilds: derived from the id text alone (a 64-bit FNV-1a
// hash, never 0), so equal ids give equal identities. Nodes without an id take their identity
// from their parent's and their position (`child_identity`).
std::uint64_t node_identity(std::string_view id);
std::uint64_t child_identity(std::uint64_t parent, std::size_t index);

// What a tool asks a node to do.
enum class ActionKind : std::uint8_t {
    Activate,
    Focus,
    Toggle,
    SetValue,  // carries a text
    ScrollIntoView,
    Increment,
    Decrement,
    ShowMenu,
    Dismiss,
};

std::string_view action_name(ActionKind kind);  // "activate", "set-value", "scroll-into-view", …
// The kind named by `name` as action_name writes it.
std::optional<ActionKind> action_from_name(std::string_view name);

struct Action {
    ActionKind kind = ActionKind::Activate;
    std::string text;  // the new value for SetValue, else empty
    bool operator==(const Action&) const = default;
};

}  // namespace orvo_ui::a11y
