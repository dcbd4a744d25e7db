#include "runtime/ui/a11y/access_node.hpp"

#include <array>
#include <utility>

namespace orvo_ui::a11y {

std::string_view role_name(Role role) {
    switch (role) {
        case Role::Window:
            return "window";
        case Role::Dialog:
            return "dialog";
        case Role::Group:
            return "group";
        case Role::Toolbar:
            return "toolbar";
        case Role::List:
            return "list";
        case Role::ListItem:
            return "list item";
        case Role::Button:
            return "button";
        case Role::ToggleButton:
            return "toggle button";
        case Role::RadioButton:
            return "radio button";
        case Role::TextField:
            return "text field";
        case Role::Text:
            return "text";
        case Role::Heading:
            return "heading";
        case Role::Terminal:
            return "terminal";
        case Role::RemoteDesktop:
            return "remote desktop";
    }
    return "group";
}

std::string_view state_name(State state) {
    switch (state) {
        case State::Focusable:
            return "focusable";
        case State::Focused:
            return "focused";
        case State::Selected:
            return "selected";
        case State::Checked:
            return "checked";
        case State::Expanded:
            return "expanded";
        case State::Modal:
            return "modal";
        case State::Live:
            return "live";
    }
    return "";
}

std::vector<State> States::list() const {
    std::vector<State> out;
    for (State s : {State::Focusable, State::Focused, State::Selected, State::Checked,
                    State::Expanded, State::Modal, State::Live}) {
        if (has(s))
            out.push_back(s);
    }
    return out;
}

const AccessNode* find_node(const AccessNode& root, std::string_view id) {
    if (!root.id.empty() && root.id == id)
        return &root;
    for (const AccessNode& child : root.children) {
        if (const AccessNode* found = find_node(child, id))
            return found;
    }
    return nullptr;
}

namespace {

constexpr std::uint64_t kFnvOffset = 0xcbf29ce484222325ull;
constexpr std::uint64_t kFnvPrime = 0x100000001b3ull;

std::uint64_t fnv_bytes(std::uint64_t hash, const unsigned char* bytes, std::size_t size) {
    for (std::size_t i = 0; i < size; ++i) {
        hash ^= bytes[i];
        hash *= kFnvPrime;
    }
    return hash;
}

std::uint64_t never_zero(std::uint64_t hash) {
    return hash == 0 ? 1 : hash;
}

}  // namespace

std::uint64_t node_identity(std::string_view id) {
    return never_zero(
        fnv_bytes(kFnvOffset, reinterpret_cast<const unsigned char*>(id.data()), id.size()));
}

std::uint64_t child_identity(std::uint64_t parent, std::size_t index) {
    std::array<unsigned char, 17> bytes{};
    bytes[0] = '#';  // keeps positional identities apart from id texts
    for (int i = 0; i < 8; ++i)
        bytes[1 + i] = static_cast<unsigned char>(parent >> (8 * i));
    const auto position = static_cast<std::uint64_t>(index);
    for (int i = 0; i < 8; ++i)
        bytes[9 + i] = static_cast<unsigned char>(position >> (8 * i));
    return never_zero(fnv_bytes(kFnvOffset, bytes.data(), bytes.size()));
}

namespace {

constexpr std::array<std::pair<ActionKind, std::string_view>, 9> kActionNames{{
    {ActionKind::Activate, "activate"},
    {ActionKind::Focus, "focus"},
    {ActionKind::Toggle, "toggle"},
    {ActionKind::SetValue, "set-value"},
    {ActionKind::ScrollIntoView, "scroll-into-view"},
    {ActionKind::Increment, "increment"},
    {ActionKind::Decrement, "decrement"},
    {ActionKind::ShowMenu, "show-menu"},
    {ActionKind::Dismiss, "dismiss"},
}};

}  // namespace

std::string_view action_name(ActionKind kind) {
    for (const auto& [k, name] : kActionNames) {
        if (k == kind)
            return name;
    }
    return "";
}

std::optional<ActionKind> action_from_name(std::string_view name) {
    for (const auto& [k, n] : kActionNames) {
        if (n == name)
            return k;
    }
    return std::nullopt;
}

}  // namespace orvo_ui::a11y
