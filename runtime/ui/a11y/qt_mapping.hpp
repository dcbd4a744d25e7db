#pragma once
// How our accessibility vocabulary reads in Qt's, which Qt's AT-SPI bridge then carries to the
// desktop's accessibility bus. Qt has no toggle-button role, no live mark and no way to say
// "expandable but collapsed" for our nodes; the choices made for them are written here.

#include <QAccessible>
#include <QString>
#include <QStringList>

#include <optional>

#include "runtime/ui/a11y/access_node.hpp"

namespace orvo_ui::a11y {

// Window, Dialog, Grouping, ToolBar, List, ListItem, Button, RadioButton, EditableText,
// StaticText, Heading, Terminal; a toggle button is a checkable Button and a remote desktop a
// Canvas (a drawn surface that takes the pointer and keys).
QAccessible::Role qt_role(Role role);

// The node's states in Qt's terms: checkable for toggle and radio buttons, selectable for list
// items, expandable while expanded, editable for text fields. Live has no Qt state: changes of
// live nodes are announced by events instead.
QAccessible::State qt_state(const AccessNode& node);

// The Qt state bits that stand for the states in `changed`.
QAccessible::State qt_changed_states(const States& changed);

// Qt's action name for a kind ("Press", "Toggle", "SetFocus", "ScrollIntoView", …); none for
// SetValue, which tools reach through the text of a field.
std::optional<QString> qt_action_name(ActionKind kind);
std::optional<ActionKind> action_from_qt_name(const QString& name);
// What a tool shows for an action name of ours that Qt does not translate.
QString readable_action_name(const QString& name);

// The actions a node offers: those of its role, when it publishes its id as a target.
QStringList qt_action_names(const AccessNode& node);
std::optional<ActionKind> offered_action(const AccessNode& node, const QString& name);

}  // namespace orvo_ui::a11y
