#include "runtime/ui/a11y/qt_node_interface.hpp"

#include <QGuiApplication>

#include <algorithm>
#include <string>

#include "runtime/ui/a11y/qt_bridge.hpp"
#include "runtime/ui/a11y/qt_mapping.hpp"

namespace orvo_ui::a11y {
namespace {

bool editable(const FlatNode& n) {
    return n.node->role == Role::TextField && n.node->target && !n.node->id.empty();
}

// A range of a text; an end of -1 means its end, as tools send it.
std::pair<int, int> clamp_range(const QString& all, int start, int end) {
    const int size = static_cast<int>(all.size());
    if (end < 0 || end > size)
        end = size;
    start = std::clamp(start, 0, end);
    return {start, end};
}

}  // namespace

QWindow* TreeInterface::window() const {
    return bridge_ != nullptr ? &bridge_->window() : nullptr;
}

QAccessibleInterface* TreeInterface::child(int index) const {
    const FlatNode* n = node();
    if (n == nullptr || index < 0)
        return nullptr;
    const FlatNode* c = bridge_->snapshot()->child(*n, static_cast<std::size_t>(index));
    return c == nullptr ? nullptr : bridge_->interface_for(*c);
}

int TreeInterface::childCount() const {
    const FlatNode* n = node();
    return n == nullptr ? 0 : static_cast<int>(n->node->children.size());
}

int TreeInterface::indexOfChild(const QAccessibleInterface* iface) const {
    const FlatNode* n = node();
    const auto* other = dynamic_cast<const TreeInterface*>(iface);
    if (n == nullptr || other == nullptr)
        return -1;
    const FlatNode* c = other->node();
    if (c == nullptr || bridge_->snapshot()->parent(*c) != n)
        return -1;
    return static_cast<int>(c->index_in_parent);
}

QAccessibleInterface* TreeInterface::childAt(int x, int y) const {
    const FlatNode* n = node();
    if (n == nullptr)
        return nullptr;
    const TreeSnapshot& tree = *bridge_->snapshot();
    for (std::size_t i = 0; i < tree.child_count(*n); ++i) {
        const FlatNode& c = *tree.child(*n, i);
        if (bridge_->screen_rect(covered_area(*c.node)).contains(x, y))
            return bridge_->interface_for(c);
    }
    return nullptr;
}

QAccessibleInterface* TreeInterface::focusChild() const {
    const FlatNode* n = node();
    if (n == nullptr)
        return nullptr;
    const TreeSnapshot& tree = *bridge_->snapshot();
    const FlatNode* focused = tree.focused();
    for (const FlatNode* up = focused; up != nullptr; up = tree.parent(*up)) {
        if (up == n)
            return bridge_->interface_for(*focused);
    }
    return nullptr;
}

QString TreeInterface::text(QAccessible::Text t) const {
    const FlatNode* n = node();
    if (n == nullptr)
        return {};
    switch (t) {
        case QAccessible::Name:
            return QString::fromStdString(n->node->label);
        case QAccessible::Description:
            return QString::fromStdString(n->node->description);
        case QAccessible::Value:
            return QString::fromStdString(n->node->value.value_or(std::string()));
        default:
            return {};
    }
}

void TreeInterface::setText(QAccessible::Text t, const QString& text) {
    if (t == QAccessible::Value)
        set_value(text);
}

QRect TreeInterface::rect() const {
    const FlatNode* n = node();
    return n == nullptr ? QRect() : bridge_->screen_rect(covered_area(*n->node));
}

QAccessible::Role TreeInterface::role() const {
    const FlatNode* n = node();
    return n == nullptr ? QAccessible::NoRole : qt_role(n->node->role);
}

QAccessible::State TreeInterface::state() const {
    const FlatNode* n = node();
    if (n == nullptr) {
        QAccessible::State gone;
        gone.invalid = true;
        return gone;
    }
    return qt_state(*n->node);
}

void* TreeInterface::interface_cast(QAccessible::InterfaceType type) {
    const FlatNode* n = node();
    if (n == nullptr)
        return nullptr;
    switch (type) {
        case QAccessible::ActionInterface:
            return qt_action_names(*n->node).isEmpty()
                       ? nullptr
                       : static_cast<QAccessibleActionInterface*>(this);
        case QAccessible::TextInterface:
            return editable(*n) ? static_cast<QAccessibleTextInterface*>(this) : nullptr;
        case QAccessible::EditableTextInterface:
            return editable(*n) ? static_cast<QAccessibleEditableTextInterface*>(this) : nullptr;
        default:
            return nullptr;
    }
}

QStringList TreeInterface::actionNames() const {
    const FlatNode* n = node();
    return n == nullptr ? QStringList() : qt_action_names(*n->node);
}

QString TreeInterface::localizedActionName(const QString& name) const {
    const QString ours = readable_action_name(name);
    return ours.isEmpty() ? QAccessibleActionInterface::localizedActionName(name) : ours;
}

void TreeInterface::doAction(const QString& name) {
    const FlatNode* n = node();
    if (n == nullptr)
        return;
    if (const auto kind = offered_action(*n->node, name))
        bridge_->perform(n->node->id, Action{*kind, {}});
}

QString TreeInterface::text(int start, int end) const {
    const QString all = value();
    const auto [from, to] = clamp_range(all, start, end);
    return all.mid(from, to - from);
}

QString TreeInterface::attributes(int, int* start, int* end) const {
    *start = 0;
    *end = characterCount();
    return {};
}

void TreeInterface::deleteText(int start, int end) {
    QString all = value();
    const auto [from, to] = clamp_range(all, start, end);
    set_value(all.remove(from, to - from));
}

void TreeInterface::insertText(int offset, const QString& text) {
    QString all = value();
    set_value(all.insert(std::clamp(offset, 0, static_cast<int>(all.size())), text));
}

void TreeInterface::replaceText(int start, int end, const QString& text) {
    QString all = value();
    const auto [from, to] = clamp_range(all, start, end);
    set_value(all.replace(from, to - from, text));
}

QString TreeInterface::value() const {
    const FlatNode* n = node();
    return n == nullptr ? QString()
                        : QString::fromStdString(n->node->value.value_or(std::string()));
}

void TreeInterface::set_value(const QString& text) {
    const FlatNode* n = node();
    if (n == nullptr || !editable(*n))
        return;
    bridge_->perform(n->node->id, Action{ActionKind::SetValue, text.toStdString()});
}

const FlatNode* NodeInterface::node() const {
    return bridge_ == nullptr ? nullptr : bridge_->live_node(*this);
}

QAccessibleInterface* NodeInterface::parent() const {
    const FlatNode* n = node();
    if (n == nullptr)
        return nullptr;
    const FlatNode* up = bridge_->snapshot()->parent(*n);
    return up == nullptr ? nullptr : bridge_->interface_for(*up);
}

WindowInterface::~WindowInterface() {
    if (bridge_ != nullptr)
        bridge_->window_interface_gone(this);
}

const FlatNode* WindowInterface::node() const {
    const TreeSnapshot* tree = bridge_ == nullptr ? nullptr : bridge_->snapshot();
    return tree == nullptr ? nullptr : &tree->root();
}

QAccessibleInterface* WindowInterface::parent() const {
    return QAccessible::queryAccessibleInterface(qApp);
}

QString WindowInterface::text(QAccessible::Text t) const {
    QString text = TreeInterface::text(t);
    if (t == QAccessible::Name && text.isEmpty())
        text = window_->title();
    return text;
}

QRect WindowInterface::rect() const {
    const FlatNode* n = node();
    if (n != nullptr && n->node->bounds)
        return bridge_->screen_rect(n->node->bounds);
    return QRect(window_->mapToGlobal(QPoint(0, 0)), window_->size());
}

QAccessible::State WindowInterface::state() const {
    QAccessible::State state = TreeInterface::state();
    state.active = window_->isActive();
    return state;
}

}  // namespace orvo_ui::a11y
