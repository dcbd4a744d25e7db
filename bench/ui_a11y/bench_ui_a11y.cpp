// The exposed accessibility tree of a list of 1,000 rows (4,000 nodes: each row and its three
// buttons), read the way a screen reader reads it: every node's name, role, states and bounds,
// child by child through Qt's accessibility interfaces.
//  - WalkAfterChange: the application changed, so the walk starts with the one rebuild;
//  - WalkUnchanged: nothing changed, the walk reads the kept tree;
//  - AnnounceFrame: a painted frame while a tool listens, with one row's label changed: the
//    rebuild and the comparison with the last frame;
//  - BuildTreeOnly: the application building the same tree, the floor under every rebuild.

#include <benchmark/benchmark.h>
#include <QAccessible>

#include <memory>
#include <string>

#include "runtime/ui/a11y/qt_bridge.hpp"
#include "runtime/ui/app.hpp"
#include "runtime/ui/window.hpp"
#include "support/qt_app.hpp"

namespace {

using orvo_ui::Rect;
using orvo_ui::a11y::AccessNode;
using orvo_ui::a11y::Role;
using orvo_ui::a11y::State;

constexpr int kRows = 1000;

AccessNode node(std::string id, Role role, std::string label) {
    AccessNode n;
    n.id = std::move(id);
    n.role = role;
    n.label = std::move(label);
    n.target = !n.id.empty();
    return n;
}

AccessNode long_list(int rows, const std::string& first_label) {
    AccessNode list = node("b.list", Role::List, "Saved connections");
    list.children.reserve(rows);
    for (int i = 0; i < rows; ++i) {
        const std::string id = "b.connection:" + std::to_string(i);
        AccessNode row = node(id + ":select", Role::ListItem,
                              i == 0 ? first_label
                                     : "Machine " + std::to_string(i) +
                                           ", SSH, online, ready to connect, last used today");
        row.value = "user@machine-" + std::to_string(i) + ".example:22";
        row.bounds = Rect::from_xywh(16, 100 + 48.0 * i, 600, 44);
        AccessNode favorite = node(id + ":favorite", Role::ToggleButton, "Add to favourites");
        favorite.states.set(State::Checked, i % 3 == 0);
        row.children = {favorite, node(id + ":edit", Role::Button, "Edit connection"),
                        node(id + ":connect", Role::Button, "Connect")};
        list.children.push_back(std::move(row));
    }
    AccessNode root = node("", Role::Window, "Remote");
    root.bounds = Rect::from_xywh(0, 0, 1280, 800);
    return root.with_children({node("", Role::Group, "Connections").with_children({list})});
}

class ListApp : public orvo_ui::app::App {
  public:
    std::string_view type_name() const override { return "bench"; }
    AccessNode accessibility_tree() override { return long_list(kRows, first_label); }
    std::string first_label = "Machine 0";
};

int walk(QAccessibleInterface* iface) {
    int count = 1;
    benchmark::DoNotOptimize(iface->text(QAccessible::Name));
    benchmark::DoNotOptimize(iface->role());
    benchmark::DoNotOptimize(iface->state());
    benchmark::DoNotOptimize(iface->rect());
    const int children = iface->childCount();
    for (int i = 0; i < children; ++i)
        count += walk(iface->child(i));
    return count;
}

void WalkAfterChange(benchmark::State& state) {
    ListApp app;
    orvo_ui::AppWindow window(app);
    QAccessibleInterface* root = QAccessible::queryAccessibleInterface(&window);
    int nodes = 0;
    for (auto _ : state) {
        window.accessibility().invalidate();
        nodes = walk(root);
    }
    state.counters["nodes"] = nodes;
    state.SetItemsProcessed(state.iterations() * nodes);
}
BENCHMARK(WalkAfterChange)->Unit(benchmark::kMillisecond);

void WalkUnchanged(benchmark::State& state) {
    ListApp app;
    orvo_ui::AppWindow window(app);
    QAccessibleInterface* root = QAccessible::queryAccessibleInterface(&window);
    int nodes = walk(root);
    for (auto _ : state)
        nodes = walk(root);
    state.counters["nodes"] = nodes;
    state.SetItemsProcessed(state.iterations() * nodes);
}
BENCHMARK(WalkUnchanged)->Unit(benchmark::kMillisecond);

void AnnounceFrame(benchmark::State& state) {
    ListApp app;
    orvo_ui::AppWindow window(app);
    int events = 0;
    window.accessibility().set_event_sink(
        {[] { return true; }, [&events](QAccessibleEvent&) { ++events; }});
    walk(QAccessible::queryAccessibleInterface(&window));  // a tool has seen every node
    bool flip = false;
    for (auto _ : state) {
        flip = !flip;
        app.first_label = flip ? "Machine 0 (renamed)" : "Machine 0";
        window.accessibility().frame_painted();
    }
    state.counters["events_per_frame"] =
        benchmark::Counter(events, benchmark::Counter::kAvgIterations);
}
BENCHMARK(AnnounceFrame)->Unit(benchmark::kMillisecond);

void BuildTreeOnly(benchmark::State& state) {
    ListApp app;
    for (auto _ : state)
        benchmark::DoNotOptimize(app.accessibility_tree());
}
BENCHMARK(BuildTreeOnly)->Unit(benchmark::kMillisecond);

}  // namespace

QT_BENCHMARK_MAIN()
