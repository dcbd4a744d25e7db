#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "runtime/ui/a11y/tree_snapshot.hpp"

namespace {

using orvo_ui::a11y::AccessNode;
using orvo_ui::a11y::child_identity;
using orvo_ui::a11y::diff_trees;
using orvo_ui::a11y::FlatNode;
using orvo_ui::a11y::node_identity;
using orvo_ui::a11y::Role;
using orvo_ui::a11y::State;
using orvo_ui::a11y::States;
using orvo_ui::a11y::TreeChanges;
using orvo_ui::a11y::TreeSnapshot;

AccessNode node(std::string id, Role role, std::string label) {
    AccessNode n;
    n.id = std::move(id);
    n.role = role;
    n.label = std::move(label);
    return n;
}

// Window > [toolbar > [nav], page > [field, list > [one > [fav], two], note]]
AccessNode sample() {
    AccessNode one = node("t.item:1", Role::ListItem, "One")
                         .with_children({node("t.item:1:fav", Role::ToggleButton, "Favourite")});
    AccessNode two = node("t.item:2", Role::ListItem, "Two");
    AccessNode field = node("t.field", Role::TextField, "Search");
    field.value = "ab";
    field.states.set(State::Focused);
    AccessNode note = node("t.note", Role::Text, "Nothing yet");
    note.states.set(State::Live);
    return node("", Role::Window, "Fake")
        .with_children({
            node("", Role::Toolbar, "Navigation")
                .with_children({node("t.nav", Role::Button, "Nav")}),
            node("", Role::Group, "Page")
                .with_children(
                    {field, node("t.list", Role::List, "Saved").with_children({one, two}), note}),
        });
}

AccessNode& page(AccessNode& root) {
    return root.children[1];
}
AccessNode& list(AccessNode& root) {
    return page(root).children[1];
}

TEST(TreeSnapshot, IdentitiesComeFromIdsOrFromParentAndPosition) {
    const TreeSnapshot tree(sample());
    const FlatNode& root = tree.root();
    EXPECT_EQ(root.identity, child_identity(0, 0));
    const FlatNode& toolbar = *tree.child(root, 0);
    EXPECT_EQ(toolbar.identity, child_identity(root.identity, 0));
    EXPECT_EQ(tree.child(root, 1)->identity, child_identity(root.identity, 1));
    const FlatNode* nav = tree.find(node_identity("t.nav"));
    ASSERT_NE(nav, nullptr);
    EXPECT_EQ(nav->node->label, "Nav");
    EXPECT_EQ(tree.parent(*nav), &toolbar);
    EXPECT_EQ(tree.parent(root), nullptr);
    EXPECT_EQ(tree.child(root, 2), nullptr);
    EXPECT_EQ(tree.nodes().size(), 10u);
    // Every node is found again by its identity, with its place in its parent.
    for (const FlatNode& n : tree.nodes()) {
        SCOPED_TRACE(n.node->label);
        EXPECT_EQ(tree.find(n.identity), &n);
        if (const FlatNode* parent = tree.parent(n)) {
            EXPECT_EQ(tree.child(*parent, n.index_in_parent), &n);
        }
    }
    EXPECT_EQ(tree.focused(), tree.find(node_identity("t.field")));
}

TEST(TreeSnapshot, AnIdUsedTwiceNamesTwoNodes) {
    AccessNode root =
        node("", Role::Window, "Fake")
            .with_children({
                node("", Role::Toolbar, "Navigation")
                    .with_children({node("t.new", Role::Button, "Add")}),
                node("", Role::Group, "Page").with_children({node("t.new", Role::Button, "New")}),
            });
    const TreeSnapshot tree(root);
    const FlatNode* first = tree.find(node_identity("t.new"));
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(first->node->label, "Add");
    const FlatNode& page_node = *tree.child(tree.root(), 1);
    const FlatNode& second = *tree.child(page_node, 0);
    EXPECT_EQ(second.node->label, "New");
    EXPECT_EQ(second.identity, child_identity(page_node.identity, 0));
    EXPECT_EQ(tree.find(second.identity), &second);
    // The same tree again gives the same identities.
    const TreeSnapshot again(root);
    EXPECT_EQ(again.child(*again.child(again.root(), 1), 0)->identity, second.identity);
}

std::vector<std::string> labels(const TreeSnapshot& a, const TreeSnapshot& b,
                                const std::vector<std::uint64_t>& identities) {
    std::vector<std::string> out;
    for (std::uint64_t identity : identities) {
        const FlatNode* n = b.find(identity);
        if (n == nullptr)
            n = a.find(identity);
        out.push_back(n == nullptr ? "?" : n->node->label);
    }
    return out;
}

using Labels = std::vector<std::string>;

struct DiffCase {
    std::string name;
    std::function<void(AccessNode&)> change;
    Labels removed = {};
    Labels added = {};
    Labels renamed = {};
    Labels revalued = {};
    Labels vanished = {};
    std::vector<std::pair<std::string, States>> restated = {};
    std::string focus = {};
};

TEST(TreeSnapshot, DiffSaysWhatChangedByIdentity) {
    const std::vector<DiffCase> cases = {
        {.name = "nothing", .change = [](AccessNode&) {}},
        {.name = "a label",
         .change = [](AccessNode& r) { list(r).children[1].label = "Second"; },
         .renamed = {"Second"}},
        {.name = "a structural node's label",
         .change = [](AccessNode& r) { page(r).label = "Form"; },
         .renamed = {"Form"}},
        {.name = "a value",
         .change = [](AccessNode& r) { page(r).children[0].value = "abc"; },
         .revalued = {"Search"}},
        {.name = "checked",
         .change =
             [](AccessNode& r) { list(r).children[0].children[0].states.set(State::Checked); },
         .restated = {{"Favourite", States{State::Checked}}}},
        {.name = "focus moves",
         .change =
             [](AccessNode& r) {
                 page(r).children[0].states.set(State::Focused, false);
                 list(r).children[1].states.set(State::Focused);
             },
         .restated = {{"Search", States{State::Focused}}, {"Two", States{State::Focused}}},
         .focus = "Two"},
        {.name = "a subtree added",
         .change =
             [](AccessNode& r) {
                 list(r).children.push_back(
                     node("t.item:3", Role::ListItem, "Three")
                         .with_children({node("t.item:3:fav", Role::ToggleButton, "Fav 3")}));
             },
         .added = {"Three"}},
        {.name = "a subtree removed",
         .change = [](AccessNode& r) { list(r).children.erase(list(r).children.begin()); },
         .removed = {"One"},
         .vanished = {"One", "Favourite"}},
        {.name = "children swap",
         .change = [](AccessNode& r) { std::swap(list(r).children[0], list(r).children[1]); }},
        {.name = "a role changes",
         .change = [](AccessNode& r) { page(r).children[2].role = Role::Heading; },
         .removed = {"Nothing yet"},
         .added = {"Nothing yet"},
         .vanished = {"Nothing yet"}},
        {.name = "a node moves to another parent",
         .change =
             [](AccessNode& r) {
                 AccessNode nav = r.children[0].children[0];
                 r.children[0].children.clear();
                 page(r).children.push_back(nav);
             },
         .removed = {"Nav"},
         .added = {"Nav"}},
    };
    for (const DiffCase& c : cases) {
        SCOPED_TRACE(c.name);
        AccessNode changed = sample();
        c.change(changed);
        const TreeSnapshot before(sample());
        const TreeSnapshot after(changed);
        const TreeChanges d = diff_trees(before, after);
        EXPECT_EQ(labels(before, after, d.removed), c.removed);
        EXPECT_EQ(labels(before, after, d.added), c.added);
        EXPECT_EQ(labels(before, after, d.renamed), c.renamed);
        EXPECT_EQ(labels(before, after, d.revalued), c.revalued);
        EXPECT_EQ(labels(before, after, d.vanished), c.vanished);
        std::vector<std::pair<std::string, States>> restated;
        for (const auto& s : d.restated)
            restated.emplace_back(labels(before, after, {s.identity}).front(), s.changed);
        EXPECT_EQ(restated, c.restated);
        EXPECT_EQ(d.focus ? labels(before, after, {*d.focus}).front() : "", c.focus);
        EXPECT_EQ(d.empty(), c.name == "nothing" || c.name == "children swap");
    }
}

}  // namespace
