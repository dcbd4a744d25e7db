#include "runtime/ui/a11y/tree_snapshot.hpp"

#include <algorithm>
#include <utility>

namespace orvo_ui::a11y {
namespace {

constexpr State kAllStates[] = {State::Focusable, State::Focused, State::Selected, State::Checked,
                                State::Expanded,  State::Modal,   State::Live};

States changed_states(const States& a, const States& b) {
    States changed;
    for (State s : kAllStates) {
        if (a.has(s) != b.has(s))
            changed.set(s);
    }
    return changed;
}

}  // namespace

TreeSnapshot::TreeSnapshot(AccessNode root) : tree_(std::move(root)) {
    auto take = [this](std::uint64_t wanted, std::uint64_t parent, std::size_t index) {
        std::uint64_t identity = wanted;
        if (by_identity_.contains(identity))
            identity = child_identity(parent, index);
        while (by_identity_.contains(identity))
            identity = child_identity(identity, 0);
        by_identity_.emplace(identity, static_cast<std::uint32_t>(nodes_.size()));
        return identity;
    };
    const std::uint64_t root_identity =
        tree_.id.empty() ? child_identity(0, 0) : node_identity(tree_.id);
    nodes_.push_back(FlatNode{take(root_identity, 0, 0), &tree_, FlatNode::kNoParent, 0, 0});
    // Breadth first, so that the children of a node sit next to each other.
    for (std::size_t at = 0; at < nodes_.size(); ++at) {
        const std::uint64_t parent_identity = nodes_[at].identity;
        const AccessNode* parent_node = nodes_[at].node;
        nodes_[at].first_child = static_cast<std::uint32_t>(nodes_.size());
        for (std::size_t i = 0; i < parent_node->children.size(); ++i) {
            const AccessNode& child = parent_node->children[i];
            const std::uint64_t wanted =
                child.id.empty() ? child_identity(parent_identity, i) : node_identity(child.id);
            nodes_.push_back(FlatNode{take(wanted, parent_identity, i), &child,
                                      static_cast<std::uint32_t>(at), static_cast<std::uint32_t>(i),
                                      0});
        }
    }
}

const FlatNode* TreeSnapshot::find(std::uint64_t identity) const {
    const auto it = by_identity_.find(identity);
    return it == by_identity_.end() ? nullptr : &nodes_[it->second];
}

const FlatNode* TreeSnapshot::child(const FlatNode& node, std::size_t index) const {
    if (index >= node.node->children.size())
        return nullptr;
    return &nodes_[node.first_child + index];
}

const FlatNode* TreeSnapshot::parent(const FlatNode& node) const {
    return node.parent == FlatNode::kNoParent ? nullptr : &nodes_[node.parent];
}

const FlatNode* TreeSnapshot::focused() const {
    for (const FlatNode& n : nodes_) {
        if (n.node->states.has(State::Focused))
            return &n;
    }
    return nullptr;
}

std::optional<Rect> covered_area(const AccessNode& node) {
    if (node.bounds)
        return node.bounds;
    std::optional<Rect> area;
    for (const AccessNode& child : node.children) {
        const std::optional<Rect> part = covered_area(child);
        if (!part)
            continue;
        if (!area) {
            area = part;
            continue;
        }
        area = Rect{std::min(area->left, part->left), std::min(area->top, part->top),
                    std::max(area->right, part->right), std::max(area->bottom, part->bottom)};
    }
    return area;
}

bool same_node(const TreeSnapshot& before, const TreeSnapshot& after, std::uint64_t identity) {
    const FlatNode* a = before.find(identity);
    const FlatNode* b = after.find(identity);
    return a != nullptr && b != nullptr && a->node->role == b->node->role;
}

namespace {

std::uint64_t parent_identity(const TreeSnapshot& tree, const FlatNode& node) {
    const FlatNode* parent = tree.parent(node);
    return parent == nullptr ? 0 : parent->identity;
}

// A node stays when the other tree has it, with the same role, under the same parent.
bool stays(const TreeSnapshot& here, const TreeSnapshot& there, const FlatNode& node) {
    const FlatNode* other = there.find(node.identity);
    return other != nullptr && other->node->role == node.node->role &&
           parent_identity(here, node) == parent_identity(there, *other);
}

// The tops of subtrees in `here` that `there` lacks under a parent both trees have.
std::vector<std::uint64_t> subtree_tops_missing(const TreeSnapshot& here,
                                                const TreeSnapshot& there) {
    std::vector<std::uint64_t> out;
    for (const FlatNode& node : here.nodes()) {
        const FlatNode* parent = here.parent(node);
        if (parent != nullptr && !stays(here, there, node) && stays(here, there, *parent))
            out.push_back(node.identity);
    }
    return out;
}

void compare_properties(const FlatNode& a, const FlatNode& b, TreeChanges& changes) {
    const AccessNode& x = *a.node;
    const AccessNode& y = *b.node;
    if (x.label != y.label)
        changes.renamed.push_back(b.identity);
    if (x.description != y.description)
        changes.redescribed.push_back(b.identity);
    if (x.value != y.value)
        changes.revalued.push_back(b.identity);
    if (x.states != y.states)
        changes.restated.push_back({b.identity, changed_states(x.states, y.states)});
}

}  // namespace

TreeChanges diff_trees(const TreeSnapshot& before, const TreeSnapshot& after) {
    TreeChanges changes;
    changes.removed = subtree_tops_missing(before, after);
    changes.added = subtree_tops_missing(after, before);
    for (const FlatNode& old_node : before.nodes()) {
        if (!same_node(before, after, old_node.identity))
            changes.vanished.push_back(old_node.identity);
    }
    for (const FlatNode& node : after.nodes()) {
        if (!same_node(before, after, node.identity))
            continue;
        compare_properties(*before.find(node.identity), node, changes);
    }
    const FlatNode* was = before.focused();
    const FlatNode* now = after.focused();
    if (now != nullptr && (was == nullptr || was->identity != now->identity))
        changes.focus = now->identity;
    return changes;
}

}  // namespace orvo_ui::a11y
