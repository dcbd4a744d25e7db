#include <gtest/gtest.h>

#include <set>

#include "runtime/ui/a11y/access_node.hpp"
#include "runtime/ui/widget/semantic_bindings.hpp"

namespace {

using orvo_ui::Rect;
using orvo_ui::a11y::AccessNode;
using orvo_ui::a11y::ActionKind;
using orvo_ui::a11y::Role;
using orvo_ui::a11y::State;

AccessNode node(std::string id, Role role, bool target = true) {
    AccessNode n;
    n.id = std::move(id);
    n.role = role;
    n.target = target;
    return n;
}

TEST(AccessNode, IdentityFollowsTheIdTextAndPositionalIdentitiesStayApart) {
    EXPECT_EQ(orvo_ui::a11y::node_identity("remote.form.save"),
              orvo_ui::a11y::node_identity("remote.form.save"));
    EXPECT_NE(orvo_ui::a11y::node_identity("remote.form.save"),
              orvo_ui::a11y::node_identity("remote.form.cancel"));
    std::set<std::uint64_t> seen;
    const auto root = orvo_ui::a11y::node_identity("");
    for (std::size_t i = 0; i < 1000; ++i) {
        const auto id = orvo_ui::a11y::child_identity(root, i);
        EXPECT_NE(id, 0u);
        EXPECT_TRUE(seen.insert(id).second) << i;
    }
}

TEST(AccessNode, StatesListInOrderAndActionNamesRoundTrip) {
    orvo_ui::a11y::States states{State::Live, State::Focusable};
    states.set(State::Checked).set(State::Live, false);
    EXPECT_EQ(states.list(), (std::vector<State>{State::Focusable, State::Checked}));
    for (auto kind : {ActionKind::Activate, ActionKind::Focus, ActionKind::Toggle,
                      ActionKind::SetValue, ActionKind::ScrollIntoView, ActionKind::Increment,
                      ActionKind::Decrement, ActionKind::ShowMenu, ActionKind::Dismiss}) {
        EXPECT_EQ(orvo_ui::a11y::action_from_name(orvo_ui::a11y::action_name(kind)), kind);
    }
    EXPECT_EQ(orvo_ui::a11y::action_from_name("press"), std::nullopt);
}

TEST(SemanticActionBindings, OneBindingPerTargetIdInTreeOrderWithItsRolesActions) {
    AccessNode first = node("remote.connection.new", Role::Button);
    first.bounds = Rect{0, 0, 10, 10};
    AccessNode second = node("remote.connection.new", Role::Button);  // same id, bound once
    AccessNode heading = node("remote.list.heading", Role::Heading, false);
    AccessNode field = node("remote.field:search", Role::TextField);
    AccessNode row = node("remote.connection:x:select", Role::ListItem);
    row = std::move(row).with_children({node("remote.connection:x:favorite", Role::ToggleButton)});
    const AccessNode root =
        node("", Role::Window, false)
            .with_children(
                {node("", Role::Toolbar, false).with_children({first}),
                 node("", Role::Group, false)
                     .with_children(
                         {heading, second, field,
                          node("remote.list", Role::List, false).with_children({row})})});

    const auto bindings = orvo_ui::widget::semantic_action_bindings(root);
    ASSERT_EQ(bindings.size(), 4u);
    EXPECT_EQ(bindings[0].target, "remote.connection.new");
    EXPECT_EQ(bindings[0].bounds, (Rect{0, 0, 10, 10}));
    EXPECT_EQ(bindings[1].target, "remote.field:search");
    EXPECT_EQ(bindings[1].actions, (std::vector<ActionKind>{ActionKind::Activate, ActionKind::Focus,
                                                            ActionKind::SetValue}));
    EXPECT_EQ(bindings[2].target, "remote.connection:x:select");
    EXPECT_EQ(bindings[3].target, "remote.connection:x:favorite");
    EXPECT_EQ(bindings[3].actions,
              (std::vector<ActionKind>{ActionKind::Activate, ActionKind::Toggle}));
    EXPECT_EQ(orvo_ui::a11y::find_node(root, "remote.connection:x:favorite")->role,
              Role::ToggleButton);
    EXPECT_EQ(orvo_ui::a11y::find_node(root, "nothing"), nullptr);
}

}  // namespace
