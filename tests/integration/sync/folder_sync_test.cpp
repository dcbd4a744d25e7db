// Two machines' worth of Remote, each with its own data folders, whose document folders are
// kept in step by two real Syncthing devices on 127.0.0.1. Both sides add, rename, favour and
// delete profiles through remote-ctl at the same time; both must end up listing the same
// profiles with every edit kept, and Syncthing must never have to make a conflict copy,
// because each replica only ever writes its own log.

#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <map>
#include <optional>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "integration/automation/running_app.hpp"
#include "integration/sync/syncthing_device.hpp"
#include "support/eventually.hpp"
#include "support/temp_dir.hpp"

namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using remote::testing::Folders;
using remote::testing::read_text_file;
using remote::testing::RunningApp;
using remote::testing::SyncthingDevice;

// A liveness bound, not a speed goal: sync normally settles in a few seconds, but the sanitizer
// build on a loaded machine is many times slower.
constexpr auto kConvergenceBound = 90s;

struct Entry {
    std::string name;
    bool favorite = false;
    bool operator==(const Entry&) const = default;
};
using Listing = std::map<std::string, Entry>;  // by resource id

std::string describe(const Listing& listing) {
    std::ostringstream out;
    for (const auto& [id, e] : listing)
        out << "  " << id << "  " << e.name << (e.favorite ? "  (favourite)" : "") << "\n";
    return out.str();
}

// The profiles in `remote-ctl resources` output: each connection's id and label, and whether
// its favourite action offers to remove the mark.
std::optional<Listing> parse_listing(const std::string& text) {
    Listing listing;
    std::istringstream lines(text);
    std::string line;
    std::string current;
    while (std::getline(lines, line)) {
        const auto start = line.find_first_not_of(' ');
        if (start == std::string::npos)
            continue;
        if (line.compare(start, 18, "remote.connection:") == 0) {
            current = line.substr(start, line.find(' ', start) - start);
            const auto label = line.find("]  ");
            listing[current].name = label == std::string::npos ? "" : line.substr(label + 3);
        } else if (!current.empty() && line.compare(start, 11, "- favorite ") == 0) {
            listing[current].favorite =
                line.find("(Remove from favourites", start) != std::string::npos;
        }
    }
    if (text.find("remote.connections  [") == std::string::npos)
        return std::nullopt;
    return listing;
}

std::optional<Listing> listing_of(const RunningApp& app) {
    const auto [ok, text] = app.ctl({"resources"});
    return ok ? parse_listing(text) : std::nullopt;
}

// The document logs in a folder (name → bytes), and any conflict copies Syncthing made.
std::map<std::string, std::string> logs_in(const fs::path& folder) {
    std::map<std::string, std::string> logs;
    for (const auto& entry : fs::directory_iterator(folder)) {
        const std::string name = entry.path().filename().string();
        if (entry.is_regular_file() && name.front() != '.' && name.ends_with(".log"))
            logs[name] = read_text_file(entry.path());
    }
    return logs;
}

std::vector<std::string> conflict_copies(const fs::path& folder) {
    std::vector<std::string> found;
    for (const auto& entry : fs::recursive_directory_iterator(folder)) {
        if (entry.path().filename().string().find(".sync-conflict-") != std::string::npos)
            found.push_back(entry.path().string());
    }
    return found;
}

// Polls until `done` holds; the time it took, or nothing when the bound passed first.
std::optional<std::chrono::duration<double>> time_until(const std::function<bool()>& done) {
    const auto started = std::chrono::steady_clock::now();
    if (!test_support::eventually(done, kConvergenceBound, 100ms))
        return std::nullopt;
    return std::chrono::steady_clock::now() - started;
}

struct Edit {
    std::string id;
    std::string action;
    std::string argument;  // "value=..." for a rename
};

// Runs each side's edits in its own thread, so both apps change their documents at once.
void edit_concurrently(const RunningApp& a, const std::vector<Edit>& a_edits, const RunningApp& b,
                       const std::vector<Edit>& b_edits) {
    std::vector<std::string> failures[2];
    auto run = [](const RunningApp& app, const std::vector<Edit>& edits,
                  std::vector<std::string>& failed) {
        for (const auto& e : edits) {
            std::vector<std::string> args = {"invoke", e.id, e.action};
            if (!e.argument.empty())
                args.push_back(e.argument);
            const auto [ok, out] = app.ctl(args);
            if (!ok)
                failed.push_back(e.action + " " + e.id + ": " + out);
        }
    };
    std::thread first(run, std::cref(a), std::cref(a_edits), std::ref(failures[0]));
    std::thread second(run, std::cref(b), std::cref(b_edits), std::ref(failures[1]));
    first.join();
    second.join();
    for (const auto& list : failures)
        for (const auto& f : list)
            ADD_FAILURE() << "remote-ctl refused an edit: " << f;
}

// What a listing becomes after the edits, applied in order.
void apply_edits(Listing& listing, const std::vector<Edit>& edits) {
    for (const auto& e : edits) {
        if (e.action == "rename")
            listing[e.id].name = e.argument.substr(e.argument.find('=') + 1);
        else if (e.action == "favorite")
            listing[e.id].favorite = !listing[e.id].favorite;
        else if (e.action == "delete")
            listing.erase(e.id);
    }
}

class Machine {
  public:
    Machine(const fs::path& root, const std::string& name)
        : folders_{root / name / "data", root / name / "state", root / name / "run"},
          document_(folders_.data / "orvo" / "remote" / "document"),
          syncthing_(root / name / "syncthing", document_, name) {}

    const Folders& folders() const { return folders_; }
    const fs::path& document() const { return document_; }
    SyncthingDevice& syncthing() { return syncthing_; }

  private:
    Folders folders_;
    fs::path document_;
    SyncthingDevice syncthing_;
};

std::vector<std::string> ids_of(const Listing& listing) {
    std::vector<std::string> ids;
    for (const auto& [id, e] : listing)
        ids.push_back(id);
    return ids;
}

TEST(FolderSyncTest, TwoMachinesEditingAtOnceConvergeThroughSyncthingWithoutConflicts) {
    test_support::TempDir root("rs");
    Machine a(root.path(), "a");
    Machine b(root.path(), "b");
    ASSERT_FALSE(a.syncthing().device_id().empty());
    ASSERT_FALSE(b.syncthing().device_id().empty());

    // Adding: each machine starts on an empty folder in sample mode, so each app saves its own
    // eight profiles before the machines have seen each other.
    auto app_a = std::make_optional<RunningApp>(a.folders(), true);
    auto app_b = std::make_optional<RunningApp>(b.folders(), true);
    ASSERT_TRUE(app_a->ready() && app_b->ready());
    const auto seeded_a = listing_of(*app_a);
    const auto seeded_b = listing_of(*app_b);
    ASSERT_TRUE(seeded_a && seeded_b);
    ASSERT_EQ(seeded_a->size(), 8u) << describe(*seeded_a);
    ASSERT_EQ(seeded_b->size(), 8u) << describe(*seeded_b);
    const auto own_a = ids_of(*seeded_a);
    const auto own_b = ids_of(*seeded_b);

    // Now the machines meet.
    const auto met = std::chrono::steady_clock::now();
    ASSERT_TRUE(a.syncthing().start({&b.syncthing()}));
    ASSERT_TRUE(b.syncthing().start({&a.syncthing()}));

    // While Syncthing carries the first logs across, each side renames, favours and deletes
    // among its own profiles.
    const std::vector<Edit> first_a = {{own_a[0], "rename", "value=Alpha Primary"},
                                       {own_a[1], "favorite", ""},
                                       {own_a[2], "delete", ""}};
    const std::vector<Edit> first_b = {{own_b[0], "rename", "value=Beta Primary"},
                                       {own_b[1], "favorite", ""},
                                       {own_b[2], "delete", ""}};
    edit_concurrently(*app_a, first_a, *app_b, first_b);
    Listing expected = *seeded_a;
    expected.insert(seeded_b->begin(), seeded_b->end());
    apply_edits(expected, first_a);
    apply_edits(expected, first_b);
    ASSERT_EQ(expected.size(), 14u);

    std::optional<Listing> seen_a, seen_b;
    auto both_show = [&](const Listing& want) {
        return [&, want] {
            seen_a = listing_of(*app_a);
            seen_b = listing_of(*app_b);
            return seen_a == want && seen_b == want;
        };
    };
    auto stuck = [&] {
        std::ostringstream out;
        out << "no convergence within " << kConvergenceBound.count() << " s; expected\n"
            << describe(expected) << "a lists\n"
            << (seen_a ? describe(*seen_a) : "nothing\n") << "b lists\n"
            << (seen_b ? describe(*seen_b) : "nothing\n") << "syncthing a "
            << (a.syncthing().connected_to(b.syncthing()) ? "is" : "is not")
            << " connected to b\nsyncthing a:\n"
            << read_text_file(a.syncthing().log()) << "syncthing b:\n"
            << read_text_file(b.syncthing().log());
        return out.str();
    };
    const auto first_round = time_until(both_show(expected));
    ASSERT_TRUE(first_round) << stuck();
    const std::chrono::duration<double> since_start = std::chrono::steady_clock::now() - met;
    std::printf(
        "[ sync     ] adds and own edits converged %.2f s after the last edit (%.2f s after "
        "Syncthing started)\n",
        first_round->count(), since_start.count());

    // Each side edits the other's profiles, and both touch the same profile at once: a rename
    // on one side and a favourite on the other must both survive.
    std::vector<Edit> second_a = {{own_b[3], "rename", "value=Renamed on A"},
                                  {own_b[4], "favorite", ""},
                                  {own_b[5], "delete", ""},
                                  {own_a[6], "rename", "value=Shared Seven"},
                                  {own_b[7], "favorite", ""}};
    std::vector<Edit> second_b = {{own_a[3], "rename", "value=Renamed on B"},
                                  {own_a[4], "favorite", ""},
                                  {own_a[5], "delete", ""},
                                  {own_a[6], "favorite", ""},
                                  {own_b[7], "rename", "value=Shared Eight"}};
    // And a run of quick renames on each side, so each log keeps growing while Syncthing scans
    // and sends it; only the last name may remain.
    for (int i = 1; i <= 10; ++i) {
        second_a.push_back({own_a[7], "rename", "value=Alpha draft " + std::to_string(i)});
        second_b.push_back({own_b[6], "rename", "value=Beta draft " + std::to_string(i)});
    }
    edit_concurrently(*app_a, second_a, *app_b, second_b);
    apply_edits(expected, second_a);
    apply_edits(expected, second_b);
    ASSERT_EQ(expected.size(), 12u);
    const auto second_round = time_until(both_show(expected));
    ASSERT_TRUE(second_round) << stuck();
    std::printf("[ sync     ] cross edits on both sides converged %.2f s after the last edit\n",
                second_round->count());

    // The folders themselves end up the same: one log per app, byte for byte, and no
    // conflict copy anywhere.
    std::map<std::string, std::string> logs_a, logs_b;
    const auto files_settled = time_until([&] {
        logs_a = logs_in(a.document());
        logs_b = logs_in(b.document());
        return logs_a.size() == 2 && logs_a == logs_b;
    });
    EXPECT_TRUE(files_settled) << logs_a.size() << " logs in a, " << logs_b.size() << " in b";
    EXPECT_EQ(conflict_copies(a.document()), std::vector<std::string>{});
    EXPECT_EQ(conflict_copies(b.document()), std::vector<std::string>{});
    EXPECT_TRUE(app_a->alive() && app_b->alive());
    EXPECT_TRUE(a.syncthing().running() && b.syncthing().running());

    // Nothing lives only in memory: both apps, started again on what is on disk, list the same.
    app_a.reset();
    app_b.reset();
    app_a.emplace(a.folders(), false);
    app_b.emplace(b.folders(), false);
    ASSERT_TRUE(app_a->ready() && app_b->ready());
    EXPECT_EQ(listing_of(*app_a), expected);
    EXPECT_EQ(listing_of(*app_b), expected);
}

}  // namespace
