// Runs the real application offscreen and drives it with remote-ctl, as a user's script would.

#include <gtest/gtest.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "integration/automation/running_app.hpp"

namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

using remote::testing::Folders;
using remote::testing::lines_with;
using remote::testing::resource_id;
using remote::testing::RunningApp;
using test_support::eventually;

class AutomationTest : public ::testing::Test {
  protected:
    void SetUp() override {
        // Short: a Unix socket path must fit in 108 bytes.
        static int counter = 0;
        root_ = fs::temp_directory_path() /
                ("ra-" + std::to_string(::getpid()) + "-" + std::to_string(++counter));
        fs::remove_all(root_);
        fs::create_directories(root_);
    }
    void TearDown() override { fs::remove_all(root_); }
    Folders folders(const std::string& name, const std::string& shared_data = "") const {
        return {root_ / (shared_data.empty() ? name : shared_data) / "data", root_ / name / "state",
                root_ / name / "run"};
    }
    fs::path root_;
};

TEST_F(AutomationTest, RenamingThroughRemoteCtlChangesWhatTheAppLists) {
    RunningApp app(folders("one"), true);
    const auto [listed, listing] = app.ctl({"resources"});
    ASSERT_TRUE(listed) << listing;
    const std::string id = resource_id(listing, "Build Box");
    ASSERT_FALSE(id.empty()) << listing;

    const auto [renamed, out] = app.ctl({"invoke", id, "rename", "value=Build Server"});
    EXPECT_TRUE(renamed) << out;
    const auto after = app.ctl({"resources"}).second;
    EXPECT_EQ(resource_id(after, "Build Server"), id) << after;
    EXPECT_TRUE(resource_id(after, "Build Box").empty());

    // Favourite and delete go the same way.
    EXPECT_TRUE(app.ctl({"invoke", id, "favorite"}).first);
    EXPECT_NE(app.ctl({"resources"}).second.find("Remove from favourites"), std::string::npos);
    EXPECT_TRUE(app.ctl({"invoke", id, "delete"}).first);
    EXPECT_TRUE(resource_id(app.ctl({"resources"}).second, "Build Server").empty());

    // Refusals are clear and leave the app running.
    const struct {
        std::vector<std::string> args;
        std::string part;
    } refusals[] = {
        {{"invoke", "remote.connection:nope", "rename"}, "unknown_resource"},
        {{"invoke", "remote.connections", "explode"}, "unknown_action"},
        {{"bogus"}, "usage"},
    };
    for (const auto& r : refusals) {
        const auto [ok, text] = app.ctl(r.args);
        EXPECT_FALSE(ok);
        EXPECT_NE(text.find(r.part), std::string::npos) << text;
    }
    EXPECT_TRUE(app.alive());
}

std::size_t indent(const std::string& line) {
    return line.find_first_not_of(' ');
}

TEST_F(AutomationTest, RemoteCtlSeesTheWindowAsAScreenReaderDoesAndActsOnIt) {
    RunningApp app(folders("one"), true);
    ASSERT_TRUE(app.ready());
    const auto [read, tree] = app.ctl({"tree"});
    ASSERT_TRUE(read) << tree;
    EXPECT_EQ(tree.rfind("window  \"Remote\"  0,0 ", 0), 0u) << tree;
    // The eight sample machines, each a row indented under the list, the first one selected.
    const auto list = lines_with(tree, "list  remote.list  \"Saved connections\"");
    ASSERT_EQ(list.size(), 1u) << tree;
    const auto rows = lines_with(tree, "list item  remote.connection:");
    ASSERT_EQ(rows.size(), 8u) << tree;
    for (const auto& row : rows)
        EXPECT_EQ(indent(row), indent(list[0]) + 2) << row;
    EXPECT_NE(rows[0].find(":select  \"Build Box, SSH, online, "), std::string::npos) << rows[0];
    EXPECT_NE(rows[0].find("[focusable selected]"), std::string::npos) << rows[0];
    EXPECT_NE(rows[0].find("actions=activate,focus,scroll-into-view"), std::string::npos)
        << rows[0];

    // Open the form and fill in the name, as a paste would: the field shows the value and has
    // the focus, and the list is gone.
    const std::pair<bool, std::string> done{true, "ok\n"};
    EXPECT_EQ(app.ctl({"act", "remote.connection.new", "activate"}), done);
    EXPECT_EQ(app.ctl({"act", "remote.field:name", "set-value", "Lab\tRouter"}), done);
    const std::string form = app.ctl({"tree"}).second;
    const auto name = lines_with(form, "text field  remote.field:name  \"Connection name\"");
    ASSERT_EQ(name.size(), 1u) << form;
    EXPECT_NE(name[0].find("  value=\"Lab Router\"  [focusable focused]  "), std::string::npos)
        << name[0];
    EXPECT_TRUE(lines_with(form, "list item  remote.connection:").empty()) << form;

    // What the element does not take is refused with exit status 1 and changes nothing.
    const auto [acted, out] = app.ctl({"act", "remote.form.save", "toggle"});
    EXPECT_FALSE(acted);
    EXPECT_NE(out.find("refused toggle on remote.form.save (refused)"), std::string::npos) << out;
    EXPECT_EQ(app.ctl({"tree"}).second, form);
    EXPECT_TRUE(app.alive());
}

TEST_F(AutomationTest, MalformedRequestsGetErrorsAndTheAppKeepsRunning) {
    RunningApp app(folders("one"), false);
    const int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
    sockaddr_un addr{};
    addr.sun_family = AF_UNIX;
    const std::string path = (root_ / "one" / "run" / "orvo" / "remote.sock").string();
    std::snprintf(addr.sun_path, sizeof addr.sun_path, "%s", path.c_str());
    ASSERT_EQ(::connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr), 0);
    const std::string lines =
        "not json\n[1,2]\n{\"request\":\"invoke\",\"resource\":3}\n{\"request\":\"nope\"}\n"
        "{\"request\":\"invoke\",\"resource\":\"remote.connections\",\"action\":\"open\","
        "\"args\":{\"x\":1}}\n";
    ASSERT_EQ(::write(fd, lines.data(), lines.size()), static_cast<ssize_t>(lines.size()));
    std::string replies;
    char chunk[4096];
    while (std::count(replies.begin(), replies.end(), '\n') < 5) {
        const ssize_t n = ::read(fd, chunk, sizeof chunk);
        if (n <= 0)
            break;
        replies.append(chunk, static_cast<std::size_t>(n));
    }
    ::close(fd);
    EXPECT_EQ(std::count(replies.begin(), replies.end(), '\n'), 5) << replies;
    std::size_t errors = 0;
    for (std::size_t at = 0; (at = replies.find("\"ok\":false", at)) != std::string::npos; ++at) {
        ++errors;
    }
    EXPECT_EQ(errors, 5u) << replies;
    EXPECT_TRUE(app.alive());
    EXPECT_TRUE(app.ctl({"resources"}).first);
}

TEST_F(AutomationTest, TwoInstancesSharingADocumentSeeEachOthersChangesWithinASecond) {
    RunningApp first(folders("first", "shared"), true);
    RunningApp second(folders("second", "shared"), false);
    const std::string listing = first.ctl({"resources"}).second;
    const std::string id = resource_id(listing, "Office NAS");
    ASSERT_FALSE(id.empty()) << listing;
    // The second instance has read the seeded profiles.
    ASSERT_EQ(resource_id(second.ctl({"resources"}).second, "Office NAS"), id);

    ASSERT_TRUE(first.ctl({"invoke", id, "rename", "value=Media Vault"}).first);
    EXPECT_TRUE(eventually(
        [&] { return resource_id(second.ctl({"resources"}).second, "Media Vault") == id; }, 1s,
        20ms))
        << "the second instance did not see the rename within a second";

    // And the other way round.
    ASSERT_TRUE(second.ctl({"invoke", id, "favorite"}).first);
    EXPECT_TRUE(eventually(
        [&] {
            return first.ctl({"resources"}).second.find("Remove from favourites") !=
                   std::string::npos;
        },
        1s, 20ms));
}

}  // namespace
