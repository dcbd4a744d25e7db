#include "runtime/ui/a11y/qt_mapping.hpp"

#include <QAccessibleActionInterface>

#include <algorithm>
#include <utility>

#include "runtime/ui/widget/semantic_bindings.hpp"

namespace orvo_ui::a11y {

QAccessible::Role qt_role(Role role) {
    switch (role) {
        case Role::Window:
            return QAccessible::Window;
        case Role::Dialog:
            return QAccessible::Dialog;
        case Role::Group:
            return QAccessible::Grouping;
        case Role::Toolbar:
            return QAccessible::ToolBar;
        case Role::List:
            return QAccessible::List;
        case Role::ListItem:
            return QAccessible::ListItem;
        case Role::Button:
        case Role::ToggleButton:
            return QAccessible::Button;
        case Role::RadioButton:
            return QAccessible::RadioButton;
        case Role::TextField:
            return QAccessible::EditableText;
        case Role::Text:
            return QAccessible::StaticText;
        case Role::Heading:
            return QAccessible::Heading;
        case Role::Terminal:
            return QAccessible::Terminal;
        case Role::RemoteDesktop:
            return QAccessible::Canvas;
    }
    return QAccessible::Grouping;
}

QAccessible::State qt_state(const AccessNode& node) {
    QAccessible::State state;
    const States& s = node.states;
    state.focusable = s.has(State::Focusable) || s.has(State::Focused);
    state.focused = s.has(State::Focused);
    state.selected = s.has(State::Selected);
    state.selectable = s.has(State::Selected) || node.role == Role::ListItem;
    state.checked = s.has(State::Checked);
    state.checkable =
        s.has(State::Checked) || node.role == Role::ToggleButton || node.role == Role::RadioButton;
    // Our nodes say only whether they are expanded; one that is collapsed cannot be told from
    // one that never expands, so only an expanded node is marked expandable.
    state.expanded = s.has(State::Expanded);
    state.expandable = s.has(State::Expanded);
    state.modal = s.has(State::Modal);
    state.editable = node.role == Role::TextField;
    return state;
}

QAccessible::State qt_changed_states(const States& changed) {
    QAccessible::State state;
    state.focusable = changed.has(State::Focusable);
    state.focused = changed.has(State::Focused);
    state.selected = changed.has(State::Selected);
    state.checked = changed.has(State::Checked);
    state.expanded = changed.has(State::Expanded);
    state.expandable = changed.has(State::Expanded);
    state.modal = changed.has(State::Modal);
    return state;
}

namespace {

const QString& scroll_into_view_name() {
    static const QString name = QStringLiteral("ScrollIntoView");
    return name;
}

const QString& dismiss_name() {
    static const QString name = QStringLiteral("Dismiss");
    return name;
}

}  // namespace

std::optional<QString> qt_action_name(ActionKind kind) {
    switch (kind) {
        case ActionKind::Activate:
            return QAccessibleActionInterface::pressAction();
        case ActionKind::Focus:
            return QAccessibleActionInterface::setFocusAction();
        case ActionKind::Toggle:
            return QAccessibleActionInterface::toggleAction();
        case ActionKind::ScrollIntoView:
            return scroll_into_view_name();
        case ActionKind::Increment:
            return QAccessibleActionInterface::increaseAction();
        case ActionKind::Decrement:
            return QAccessibleActionInterface::decreaseAction();
        case ActionKind::ShowMenu:
            return QAccessibleActionInterface::showMenuAction();
        case ActionKind::Dismiss:
            return dismiss_name();
        case ActionKind::SetValue:
            return std::nullopt;
    }
    return std::nullopt;
}

std::optional<ActionKind> action_from_qt_name(const QString& name) {
    for (ActionKind kind : {ActionKind::Activate, ActionKind::Focus, ActionKind::Toggle,
                            ActionKind::ScrollIntoView, ActionKind::Increment,
                            ActionKind::Decrement, ActionKind::ShowMenu, ActionKind::Dismiss}) {
        if (qt_action_name(kind) == name)
            return kind;
    }
    return std::nullopt;
}

QString readable_action_name(const QString& name) {
    if (name == scroll_into_view_name())
        return QStringLiteral("Scroll into view");
    if (name == dismiss_name())
        return QStringLiteral("Dismiss");
    return {};
}

QStringList qt_action_names(const AccessNode& node) {
    QStringList names;
    if (!node.target || node.id.empty())
        return names;
    for (ActionKind kind : widget::actions_for_role(node.role)) {
        if (auto name = qt_action_name(kind))
            names.push_back(std::move(*name));
    }
    return names;
}

std::optional<ActionKind> offered_action(const AccessNode& node, const QString& name) {
    const auto kind = action_from_qt_name(name);
    if (!kind || !node.target || node.id.empty())
        return std::nullopt;
    const auto offered = widget::actions_for_role(node.role);
    if (std::find(offered.begin(), offered.end(), *kind) == offered.end())
        return std::nullopt;
    return kind;
}

}  // namespace orvo_ui::a11y
