#include "runtime/ui/a11y/qt_bridge.hpp"

#include <QRectF>

#include <utility>

#include "runtime/ui/a11y/qt_mapping.hpp"
#include "runtime/ui/a11y/qt_node_interface.hpp"

namespace orvo_ui::a11y {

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
        announce_removed(changes);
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

void QtBridge::announce_removed(const TreeChanges& changes) {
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
