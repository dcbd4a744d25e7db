#include "runtime/ui/a11y/qt_bridge.hpp"

#include <QAccessibleActionInterface>
#include <QAccessibleEditableTextInterface>
#include <QAccessibleTextInterface>
#include <QGuiApplication>
#include <QRectF>

#include <algorithm>
#include <utility>

#include "runtime/ui/a11y/qt_mapping.hpp"

namespace orvo_ui::a11y {

// What every object of the tree answers, from the node it stands for in the current tree. An
// object whose node went answers as an empty, invalid object; one whose bridge went, too.
class TreeInterface : public QAccessibleInterface,
                      public QAccessibleActionInterface,
                      public QAccessibleTextInterface,
                      public QAccessibleEditableTextInterface {
  public:
    explicit TreeInterface(QtBridge* bridge) : bridge_(bridge) {}
    void detach() { bridge_ = nullptr; }

    // The node in the current tree; null once it went.
    virtual const FlatNode* node() const = 0;

    QWindow* window() const override { return bridge_ ? &bridge_->window() : nullptr; }

    QAccessibleInterface* child(int index) const override {
        const FlatNode* n = node();
        if (n == nullptr || index < 0)
            return nullptr;
        const FlatNode* c = bridge_->snapshot()->child(*n, static_cast<std::size_t>(index));
        return c == nullptr ? nullptr : bridge_->interface_for(*c);
    }

    int childCount() const override {
        const FlatNode* n = node();
        return n == nullptr ? 0 : static_cast<int>(n->node->children.size());
    }

    int indexOfChild(const QAccessibleInterface* iface) const override {
        const FlatNode* n = node();
        const auto* other = dynamic_cast<const TreeInterface*>(iface);
        if (n == nullptr || other == nullptr)
            return -1;
        const FlatNode* c = other->node();
        if (c == nullptr || bridge_->snapshot()->parent(*c) != n)
            return -1;
        return static_cast<int>(c->index_in_parent);
    }

    QAccessibleInterface* childAt(int x, int y) const override {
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

    QAccessibleInterface* focusChild() const override {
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

    QString text(QAccessible::Text t) const override {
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

    void setText(QAccessible::Text t, const QString& text) override {
        if (t == QAccessible::Value)
            set_value(text);
    }

    QRect rect() const override {
        const FlatNode* n = node();
        return n == nullptr ? QRect() : bridge_->screen_rect(covered_area(*n->node));
    }

    QAccessible::Role role() const override {
        const FlatNode* n = node();
        return n == nullptr ? QAccessible::NoRole : qt_role(n->node->role);
    }

    QAccessible::State state() const override {
        const FlatNode* n = node();
        if (n == nullptr) {
            QAccessible::State gone;
            gone.invalid = true;
            return gone;
        }
        return qt_state(*n->node);
    }

    void* interface_cast(QAccessible::InterfaceType type) override {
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
                return editable(*n) ? static_cast<QAccessibleEditableTextInterface*>(this)
                                    : nullptr;
            default:
                return nullptr;
        }
    }

    // --- actions ---
    QStringList actionNames() const override {
        const FlatNode* n = node();
        return n == nullptr ? QStringList() : qt_action_names(*n->node);
    }

    QString localizedActionName(const QString& name) const override {
        const QString ours = readable_action_name(name);
        return ours.isEmpty() ? QAccessibleActionInterface::localizedActionName(name) : ours;
    }

    void doAction(const QString& name) override {
        const FlatNode* n = node();
        if (n == nullptr)
            return;
        if (const auto kind = offered_action(*n->node, name))
            bridge_->perform(n->node->id, Action{*kind, {}});
    }

    QStringList keyBindingsForAction(const QString&) const override { return {}; }

    // --- the text of a field: its value, with no selection and the caret at its end ---
    void selection(int, int* start, int* end) const override { *start = *end = 0; }
    int selectionCount() const override { return 0; }
    void addSelection(int, int) override {}
    void removeSelection(int) override {}
    void setSelection(int, int, int) override {}
    int cursorPosition() const override { return static_cast<int>(value().size()); }
    void setCursorPosition(int) override {}
    QString text(int start, int end) const override {
        const QString all = value();
        const auto [from, to] = clamp_range(all, start, end);
        return all.mid(from, to - from);
    }
    int characterCount() const override { return static_cast<int>(value().size()); }
    QRect characterRect(int) const override { return {}; }
    int offsetAtPoint(const QPoint&) const override { return -1; }
    void scrollToSubstring(int, int) override {}
    QString attributes(int, int* start, int* end) const override {
        *start = 0;
        *end = characterCount();
        return {};
    }

    // --- editing a field: the whole new text becomes its value ---
    void deleteText(int start, int end) override {
        QString all = value();
        const auto [from, to] = clamp_range(all, start, end);
        set_value(all.remove(from, to - from));
    }
    void insertText(int offset, const QString& text) override {
        QString all = value();
        set_value(all.insert(std::clamp(offset, 0, static_cast<int>(all.size())), text));
    }
    void replaceText(int start, int end, const QString& text) override {
        QString all = value();
        const auto [from, to] = clamp_range(all, start, end);
        set_value(all.replace(from, to - from, text));
    }

  protected:
    QtBridge* bridge_;

  private:
    static bool editable(const FlatNode& n) {
        return n.node->role == Role::TextField && n.node->target && !n.node->id.empty();
    }

    // A range of the text; an end of -1 means its end, as tools send it.
    static std::pair<int, int> clamp_range(const QString& all, int start, int end) {
        const int size = static_cast<int>(all.size());
        if (end < 0 || end > size)
            end = size;
        start = std::clamp(start, 0, end);
        return {start, end};
    }

    QString value() const {
        const FlatNode* n = node();
        return n == nullptr ? QString()
                            : QString::fromStdString(n->node->value.value_or(std::string()));
    }

    void set_value(const QString& text) {
        const FlatNode* n = node();
        if (n == nullptr || !editable(*n))
            return;
        bridge_->perform(n->node->id, Action{ActionKind::SetValue, text.toStdString()});
    }
};

// The object of a node below the window.
class NodeInterface final : public TreeInterface {
  public:
    NodeInterface(QtBridge* bridge, std::uint64_t identity)
        : TreeInterface(bridge), identity_(identity) {}

    std::uint64_t identity() const { return identity_; }
    QAccessible::Id id = 0;

    const FlatNode* node() const override {
        return bridge_ == nullptr ? nullptr : bridge_->live_node(*this);
    }
    bool isValid() const override { return node() != nullptr; }
    QObject* object() const override { return nullptr; }
    QAccessibleInterface* parent() const override {
        const FlatNode* n = node();
        if (n == nullptr)
            return nullptr;
        const FlatNode* up = bridge_->snapshot()->parent(*n);
        return up == nullptr ? nullptr : bridge_->interface_for(*up);
    }

  private:
    std::uint64_t identity_;
};

// The window's object: the root of the tree, a child of the application's.
class WindowInterface final : public TreeInterface {
  public:
    WindowInterface(QtBridge* bridge, QWindow* window) : TreeInterface(bridge), window_(window) {}
    ~WindowInterface() override {
        if (bridge_ != nullptr)
            bridge_->window_interface_gone(this);
    }

    const FlatNode* node() const override {
        const TreeSnapshot* tree = bridge_ == nullptr ? nullptr : bridge_->snapshot();
        return tree == nullptr ? nullptr : &tree->root();
    }
    bool isValid() const override { return bridge_ != nullptr; }
    QObject* object() const override { return window_; }
    QWindow* window() const override { return window_; }
    QAccessibleInterface* parent() const override {
        return QAccessible::queryAccessibleInterface(qApp);
    }
    QString text(QAccessible::Text t) const override {
        QString text = TreeInterface::text(t);
        if (t == QAccessible::Name && text.isEmpty())
            text = window_->title();
        return text;
    }
    QRect rect() const override {
        const FlatNode* n = node();
        if (n != nullptr && n->node->bounds)
            return bridge_->screen_rect(n->node->bounds);
        return QRect(window_->mapToGlobal(QPoint(0, 0)), window_->size());
    }
    QAccessible::State state() const override {
        QAccessible::State state = TreeInterface::state();
        state.active = window_->isActive();
        return state;
    }

  private:
    QWindow* window_;
};

namespace {

std::unordered_map<const QObject*, QtBridge*>& bridges() {
    static std::unordered_map<const QObject*, QtBridge*> map;
    return map;
}

QAccessibleInterface* window_factory(const QString&, QObject* object) {
    const auto it = bridges().find(object);
    return it == bridges().end() ? nullptr : it->second->make_window_interface();
}

}  // namespace

QtBridge::EventSink QtBridge::qt_events() {
    return EventSink{[] { return QAccessible::isActive(); },
                     [](QAccessibleEvent& event) { QAccessible::updateAccessibility(&event); }};
}

QtBridge::QtBridge(QWindow& window, Hooks hooks)
    : window_(window), hooks_(std::move(hooks)), sink_(qt_events()) {
    static const bool installed = [] {
        QAccessible::installFactory(window_factory);
        return true;
    }();
    (void)installed;
    bridges()[&window_] = this;
}

QtBridge::~QtBridge() {
    bridges().erase(&window_);
    for (NodeInterface* iface : retired_)
        QAccessible::deleteAccessibleInterface(iface->id);
    for (const auto& [identity, iface] : interfaces_) {
        iface->detach();
        QAccessible::deleteAccessibleInterface(iface->id);
    }
    if (root_ != nullptr) {
        WindowInterface* root = root_;
        root_ = nullptr;
        root->detach();
        QAccessible::deleteAccessibleInterface(QAccessible::uniqueId(root));
    }
}

QAccessibleInterface* QtBridge::root_interface() {
    return QAccessible::queryAccessibleInterface(&window_);
}

QAccessibleInterface* QtBridge::make_window_interface() {
    // Qt keeps the window's object in its cache and deletes it with the window, unless this
    // bridge goes first and deletes it itself.
    if (root_ == nullptr)
        root_ = new WindowInterface(this, &window_);
    return root_;
}

void QtBridge::window_interface_gone(const WindowInterface* iface) {
    if (root_ == iface)
        root_ = nullptr;
}

void QtBridge::frame_painted() {
    invalidate();
    if (sink_.listening && sink_.listening())
        refresh();
}

const TreeSnapshot* QtBridge::snapshot() {
    refresh();
    return current_.get();
}

QAccessibleInterface* QtBridge::interface_for(const FlatNode& node) {
    if (current_ != nullptr && node.identity == current_->root().identity)
        return root_interface();
    if (const auto it = interfaces_.find(node.identity); it != interfaces_.end())
        return it->second;
    auto* iface = new NodeInterface(this, node.identity);
    iface->id = QAccessible::registerAccessibleInterface(iface);
    interfaces_.emplace(node.identity, iface);
    return iface;
}

QAccessibleInterface* QtBridge::known_interface(std::uint64_t identity) {
    if (current_ != nullptr && identity == current_->root().identity)
        return root_interface();
    const auto it = interfaces_.find(identity);
    return it == interfaces_.end() ? nullptr : it->second;
}

const FlatNode* QtBridge::live_node(const NodeInterface& iface) {
    const TreeSnapshot* tree = snapshot();
    const auto it = interfaces_.find(iface.identity());
    if (tree == nullptr || it == interfaces_.end() || it->second != &iface)
        return nullptr;
    return tree->find(iface.identity());
}

bool QtBridge::perform(const std::string& target, const Action& action) {
    if (!hooks_.act)
        return false;
    // The node's id lives in the current tree, which the action may replace.
    const std::string id = target;
    const bool handled = hooks_.act(id, action);
    invalidate();
    return handled;
}

QRect QtBridge::screen_rect(const std::optional<Rect>& bounds) const {
    if (!bounds)
        return {};
    const QPointF top_left = window_.mapToGlobal(QPointF(bounds->left, bounds->top));
    return QRectF(top_left, QSizeF(bounds->width(), bounds->height())).toAlignedRect();
}

void QtBridge::refresh() {
    if (!dirty_ || refreshing_)
        return;
    refreshing_ = true;
    dirty_ = false;
    auto next = std::make_unique<TreeSnapshot>(hooks_.tree ? hooks_.tree() : AccessNode{});
    std::unique_ptr<TreeSnapshot> before = std::move(current_);
    const bool listening = before != nullptr && sink_.listening && sink_.listening();
    TreeChanges changes;
    if (listening) {
        changes = diff_trees(*before, *next);
        // Removals are told while the old tree still answers for the removed nodes.
        current_ = std::move(before);
        announce_removed(*current_, changes);
        before = std::move(current_);
    }
    current_ = std::move(next);
    if (before != nullptr)
        retire_vanished(*before);
    if (listening)
        announce(*before, changes);
    refreshing_ = false;
}

void QtBridge::send(QAccessibleEvent& event) const {
    if (sink_.send)
        sink_.send(event);
}

void QtBridge::announce_removed(const TreeSnapshot&, const TreeChanges& changes) {
    for (std::uint64_t identity : changes.removed) {
        // A node no tool has seen needs no farewell.
        if (QAccessibleInterface* iface = known_interface(identity)) {
            QAccessibleEvent event(iface, QAccessible::ObjectDestroyed);
            send(event);
        }
    }
}

void QtBridge::announce(const TreeSnapshot& before, const TreeChanges& changes) {
    const TreeSnapshot& now = *current_;
    auto live = [&](std::uint64_t identity) {
        const FlatNode* n = now.find(identity);
        return n != nullptr && n->node->states.has(State::Live);
    };
    // Changes of nodes a tool has not seen are not news to it, except on live nodes, whose
    // changes are what the user should hear.
    auto heard = [&](std::uint64_t identity) -> QAccessibleInterface* {
        if (QAccessibleInterface* iface = known_interface(identity))
            return iface;
        return live(identity) ? interface_for(*now.find(identity)) : nullptr;
    };
    for (std::uint64_t identity : changes.added) {
        QAccessibleInterface* iface = interface_for(*now.find(identity));
        QAccessibleEvent created(iface, QAccessible::ObjectCreated);
        send(created);
        if (live(identity)) {
            QAccessibleEvent shown(iface, QAccessible::ObjectShow);
            send(shown);
        }
    }
    for (std::uint64_t identity : changes.renamed) {
        if (QAccessibleInterface* iface = heard(identity)) {
            QAccessibleEvent renamed(iface, QAccessible::NameChanged);
            send(renamed);
        }
    }
    for (std::uint64_t identity : changes.redescribed) {
        if (QAccessibleInterface* iface = heard(identity)) {
            QAccessibleEvent redescribed(iface, QAccessible::DescriptionChanged);
            send(redescribed);
        }
    }
    for (std::uint64_t identity : changes.revalued) {
        QAccessibleInterface* iface = heard(identity);
        if (iface == nullptr)
            continue;
        const AccessNode& node = *now.find(identity)->node;
        const QString value = QString::fromStdString(node.value.value_or(std::string()));
        if (iface->textInterface() != nullptr) {
            const AccessNode& old = *before.find(identity)->node;
            QAccessibleTextUpdateEvent updated(
                iface, 0, QString::fromStdString(old.value.value_or(std::string())), value);
            send(updated);
        } else {
            QAccessibleValueChangeEvent updated(iface, value);
            send(updated);
        }
    }
    for (const StateChange& change : changes.restated) {
        States changed = change.changed;
        // The focus event below says that a node took the focus.
        if (changes.focus == change.identity)
            changed.set(State::Focused, false);
        const QAccessible::State qt_changed = qt_changed_states(changed);
        if (qt_changed == QAccessible::State())
            continue;
        if (QAccessibleInterface* iface = heard(change.identity)) {
            QAccessibleStateChangeEvent restated(iface, qt_changed);
            send(restated);
        }
    }
    if (changes.focus) {
        QAccessibleEvent focus(interface_for(*now.find(*changes.focus)), QAccessible::Focus);
        send(focus);
    }
}

void QtBridge::retire_vanished(const TreeSnapshot& before) {
    for (auto it = interfaces_.begin(); it != interfaces_.end();) {
        if (same_node(before, *current_, it->first)) {
            ++it;
            continue;
        }
        retired_.push_back(it->second);
        it = interfaces_.erase(it);
    }
    if (!retired_.empty() && !purge_scheduled_) {
        purge_scheduled_ = true;
        QMetaObject::invokeMethod(
            &context_, [this] { purge(); }, Qt::QueuedConnection);
    }
}

void QtBridge::purge() {
    purge_scheduled_ = false;
    std::vector<NodeInterface*> going = std::move(retired_);
    retired_.clear();
    for (NodeInterface* iface : going) {
        iface->detach();
        QAccessible::deleteAccessibleInterface(iface->id);
    }
}

}  // namespace orvo_ui::a11y
