#pragma once
// One accessibility tree as the framework holds it between rebuilds: every node with the
// identity it keeps while it stays on screen, findable by that identity, and what changed
// from one tree to the next. Assistive tools address nodes by identity, so a node that keeps
// its identity keeps its object on the accessibility bus.
//
// Identities: a node with an id takes `node_identity(id)`; a node without one takes
// `child_identity(parent, index)`. An id that occurs twice (two buttons doing the same thing)
// would give two nodes one identity; later occurrences, in breadth-first order, take their
// positional identity instead, so every identity names one node.

#include <cstdint>
#include <limits>
#include <optional>
#include <unordered_map>
#include <vector>

#include "runtime/ui/a11y/access_node.hpp"

namespace orvo_ui::a11y {

struct FlatNode {
    static constexpr std::uint32_t kNoParent = std::numeric_limits<std::uint32_t>::max();

    std::uint64_t identity = 0;
    const AccessNode* node = nullptr;  // into the snapshot's tree
    std::uint32_t parent = kNoParent;  // position of the parent in the snapshot
    std::uint32_t index_in_parent = 0;
    std::uint32_t first_child = 0;  // position of the first child; the others follow it
};

class TreeSnapshot {
  public:
    explicit TreeSnapshot(AccessNode root);
    // Entries point into the tree the snapshot owns.
    TreeSnapshot(const TreeSnapshot&) = delete;
    TreeSnapshot& operator=(const TreeSnapshot&) = delete;

    // Every node in breadth-first order; the root is first.
    const std::vector<FlatNode>& nodes() const { return nodes_; }
    const FlatNode& root() const { return nodes_.front(); }
    const FlatNode* find(std::uint64_t identity) const;

    std::size_t child_count(const FlatNode& node) const { return node.node->children.size(); }
    // Null when `index` is out of range.
    const FlatNode* child(const FlatNode& node, std::size_t index) const;
    const FlatNode* parent(const FlatNode& node) const;
    // The first focused node in breadth-first order, or null.
    const FlatNode* focused() const;

  private:
    AccessNode tree_;
    std::vector<FlatNode> nodes_;
    std::unordered_map<std::uint64_t, std::uint32_t> by_identity_;
};

// Where a node lies: its bounds, or for a node without them (a group, a list) the smallest
// rectangle around what its children cover; none when nothing of it was drawn.
std::optional<Rect> covered_area(const AccessNode& node);

// Which states of a node differ between two trees.
struct StateChange {
    std::uint64_t identity = 0;
    States changed;
    bool operator==(const StateChange&) const = default;
};

// What changed between two trees, by identity. A node whose role changed counts as a new node
// in the place of a vanished one: tools keep roles, so it needs a new object. Children that
// only change places are no change: tools read a node's children when they need them (and Qt
// garbles the reorder notice on the bus).
struct TreeChanges {
    // Nodes that left a parent which stayed (only the top of a subtree that went), in the old
    // tree's order.
    std::vector<std::uint64_t> removed;
    // Nodes that joined a parent which stayed (only the top of a new subtree), in the new
    // tree's order.
    std::vector<std::uint64_t> added;
    std::vector<std::uint64_t> renamed;
    std::vector<std::uint64_t> redescribed;
    std::vector<std::uint64_t> revalued;
    std::vector<StateChange> restated;
    // The focused node when focus moved to another node.
    std::optional<std::uint64_t> focus;
    // Identities of the old tree that no longer name the same node: gone, or now with another
    // role. Their objects must stop answering.
    std::vector<std::uint64_t> vanished;

    bool empty() const {
        return removed.empty() && added.empty() && renamed.empty() && redescribed.empty() &&
               revalued.empty() && restated.empty() && !focus && vanished.empty();
    }
};

TreeChanges diff_trees(const TreeSnapshot& before, const TreeSnapshot& after);

// True when `identity` names a node in both trees with the same role.
bool same_node(const TreeSnapshot& before, const TreeSnapshot& after, std::uint64_t identity);

}  // namespace orvo_ui::a11y
