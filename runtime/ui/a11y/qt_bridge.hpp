#pragma once
// Exposes a window's accessibility tree through Qt's accessibility interfaces, which Qt's
// AT-SPI bridge carries to the desktop's accessibility bus. The window's own interface is the
// tree's root; every other node gets an interface object that keeps its identity, and its
// D-Bus path, for as long as the node stays on screen.
//
// The tree is asked of the application at most once per change: `invalidate` after anything
// that may have changed it, and the next question rebuilds it. Objects of nodes that went
// answer as invalid and are deleted on the next turn of the event loop, never while a call
// into them may still run. While a tool listens, each painted frame is compared with the last
// and what changed is announced (focus, states, names, values, children). Changes of nodes no
// tool has asked about are not news to it, except on live nodes: Qt has no live mark, so their
// appearing and their new texts are always announced.
//
// A node without bounds of its own (a group, a list) lies where its children were drawn, so that
// tools find what is under the pointer by descending from the window.

#include <QAccessible>
#include <QObject>
#include <QRect>
#include <QWindow>

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "runtime/ui/a11y/access_node.hpp"
#include "runtime/ui/a11y/tree_snapshot.hpp"

namespace orvo_ui::a11y {

class NodeInterface;
class WindowInterface;

class QtBridge {
  public:
    struct Hooks {
        // The application's tree as it is now.
        std::function<AccessNode()> tree;
        // Performs `action` on the node whose id is `target`; false when it was refused.
        std::function<bool(std::string_view target, const Action& action)> act;
    };
    // Where change events go: by default to Qt, and only while an assistive tool listens.
    struct EventSink {
        std::function<bool()> listening;
        std::function<void(QAccessibleEvent&)> send;
    };
    static EventSink qt_events();

    QtBridge(QWindow& window, Hooks hooks);
    ~QtBridge();
    QtBridge(const QtBridge&) = delete;
    QtBridge& operator=(const QtBridge&) = delete;

    void set_event_sink(EventSink sink) { sink_ = std::move(sink); }

    // Anything may have changed the tree: the next question rebuilds it.
    void invalidate() { dirty_ = true; }
    // A frame was painted: while a tool listens, what changed since the last one is announced.
    void frame_painted();

    // The window's interface, the root of the exposed tree.
    QAccessibleInterface* root_interface();

    // --- for the interface objects ---
    QWindow& window() const { return window_; }
    // The current tree, rebuilt first when something invalidated it; null only while the
    // very first tree is being built.
    const TreeSnapshot* snapshot();
    // The object of a node of the current tree, made on first use.
    QAccessibleInterface* interface_for(const FlatNode& node);
    // The node `iface` stands for in the current tree; null once it went.
    const FlatNode* live_node(const NodeInterface& iface);
    // Performs an action on the node with this id; false when the application refused it.
    bool perform(const std::string& target, const Action& action);
    // Logical bounds in screen coordinates; none gives an empty rectangle.
    QRect screen_rect(const std::optional<Rect>& bounds) const;
    // Called by Qt's interface factory when it first asks for the window's object.
    QAccessibleInterface* make_window_interface();
    void window_interface_gone(const WindowInterface* iface);

  private:
    void refresh();
    void announce_removed(const TreeChanges& changes);
    void announce(const TreeSnapshot& before, const TreeChanges& changes);
    void retire_vanished(const TreeSnapshot& before);
    void purge();
    // The object of a node when a tool already holds it, else null.
    QAccessibleInterface* known_interface(std::uint64_t identity);
    void send(QAccessibleEvent& event) const;

    QWindow& window_;
    Hooks hooks_;
    EventSink sink_;
    std::unique_ptr<TreeSnapshot> current_;
    bool dirty_ = true;
    bool refreshing_ = false;
    WindowInterface* root_ = nullptr;  // owned by Qt's accessibility cache
    std::unordered_map<std::uint64_t, NodeInterface*> interfaces_;  // likewise
    // Objects of nodes that went, deleted on the next turn of the event loop.
    std::vector<NodeInterface*> retired_;
    bool purge_scheduled_ = false;
    // Carries the deferred deletion; queued calls die with it.
    QObject context_;
};

}  // namespace orvo_ui::a11y
