// remote-ctl against a stand-in endpoint that answers whatever the case scripts: every odd
// answer and every bad argument ends with a message and exit status 1 or 2, never a crash.

#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "support/eventually.hpp"
#include "support/read_file.hpp"
#include "support/temp_dir.hpp"

extern char** environ;

namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

using test_support::read_file;

struct Outcome {
    int status = -1;  // the exit status; -1 when it did not exit normally
    std::string out;
    std::string err;
    std::optional<std::string> request;  // what reached the endpoint, when anything did
};

// Listens at `socket`, runs remote-ctl with `args`, and answers its request with `answer`
// (nothing: the connection is closed without a word).
Outcome run_against(const fs::path& folder, const std::vector<std::string>& args,
                    const std::optional<std::string>& answer) {
    Outcome outcome;
    const fs::path socket = folder / "ctl.sock";
    fs::remove(socket);
    const int listener = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_un addr{};
    addr.sun_family = AF_UNIX;
    std::snprintf(addr.sun_path, sizeof addr.sun_path, "%s", socket.c_str());
    if (::bind(listener, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0 ||
        ::listen(listener, 4) != 0) {
        ADD_FAILURE() << "cannot listen at " << socket;
        ::close(listener);
        return outcome;
    }

    std::vector<std::string> argv_text = {REMOTE_CTL_BINARY, "--socket", socket.string()};
    argv_text.insert(argv_text.end(), args.begin(), args.end());
    std::vector<char*> argv;
    for (auto& a : argv_text)
        argv.push_back(a.data());
    argv.push_back(nullptr);
    posix_spawn_file_actions_t files;
    posix_spawn_file_actions_init(&files);
    posix_spawn_file_actions_addopen(&files, 1, (folder / "out").c_str(),
                                     O_WRONLY | O_CREAT | O_TRUNC, 0600);
    posix_spawn_file_actions_addopen(&files, 2, (folder / "err").c_str(),
                                     O_WRONLY | O_CREAT | O_TRUNC, 0600);
    pid_t pid = -1;
    const int spawned = posix_spawn(&pid, argv[0], &files, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&files);
    if (spawned != 0) {
        ADD_FAILURE() << "cannot start " << REMOTE_CTL_BINARY;
        ::close(listener);
        return outcome;
    }

    // Serve one connection while remote-ctl runs; waiting on the listener is the pause between
    // the checks.
    int wait_status = 0;
    const bool exited = test_support::eventually(
        [&] {
            pollfd p{listener, POLLIN, 0};
            if (::poll(&p, 1, 20) == 1) {
                const int fd = ::accept(listener, nullptr, nullptr);
                std::string request;
                char chunk[4096];
                ssize_t n;
                while (request.find('\n') == std::string::npos &&
                       (n = ::read(fd, chunk, sizeof chunk)) > 0) {
                    request.append(chunk, static_cast<std::size_t>(n));
                }
                outcome.request = request;
                if (answer) {
                    EXPECT_EQ(::write(fd, answer->data(), answer->size()),
                              static_cast<ssize_t>(answer->size()));
                }
                ::close(fd);
            }
            return ::waitpid(pid, &wait_status, WNOHANG) == pid;
        },
        10s, 0ms);
    ::close(listener);
    if (!exited) {
        ADD_FAILURE() << "remote-ctl did not finish";
        ::kill(pid, SIGKILL);
        ::waitpid(pid, &wait_status, 0);
        return outcome;
    }
    outcome.status = WIFEXITED(wait_status) ? WEXITSTATUS(wait_status) : -1;
    outcome.out = read_file(folder / "out");
    outcome.err = read_file(folder / "err");
    return outcome;
}

std::string nested_children(int depth) {
    std::string listing = R"({"id":"leaf"})";
    for (int i = 0; i < depth; ++i)
        listing = R"({"id":"r)" + std::to_string(i) + R"(","children":[)" + listing + "]}";
    return R"({"ok":true,"resources":[)" + listing + "]}\n";
}

std::string nested_nodes(int depth) {
    std::string tree = R"({"role":"button","label":"leaf"})";
    for (int i = 0; i < depth; ++i)
        tree = R"({"role":"group","label":"g","children":[)" + tree + "]}";
    return R"({"ok":true,"tree":)" + tree + "}\n";
}

TEST(RemoteCtl, OddAnswersAndBadArgumentsEndWithAMessageAndTheRightStatus) {
    const std::vector<std::string> list = {"resources"};
    const std::vector<std::string> open = {"invoke", "remote.connections", "open"};
    const struct {
        const char* name;
        std::vector<std::string> args;
        std::optional<std::string> answer;
        int status;
        std::string message;    // part of the error output (empty: none expected)
        std::string printed;    // part of the standard output
        std::string sent = "";  // part of the request line, when one is expected
    } cases[] = {
        // Answers that are not what the protocol promises.
        {"garbage", open, std::string("\x01\x02 not json at all\n"), 1, "not JSON", ""},
        {"an array", open, "[1,2]\n", 1, "not a JSON object", ""},
        {"a number", open, "42\n", 1, "not a JSON object", ""},
        {"a text", open, "\"ok\"\n", 1, "not a JSON object", ""},
        {"ill-formed UTF-8", open, std::string("{\"ok\":false,\"error\":\"\xff\"}\n"), 1,
         "not JSON", ""},
        {"no success flag", open,
         R"({"result":"fine"})"
         "\n",
         1, "does not say whether", ""},
        {"a success flag that is text", open,
         R"({"ok":"yes"})"
         "\n",
         1, "does not say whether", ""},
        {"a failure whose message is not text", open,
         R"({"ok":false,"error":5,"code":[]})"
         "\n",
         1, "the request failed", ""},
        {"resources that are not a list", list,
         R"({"ok":true,"resources":5})"
         "\n",
         1, "listing is malformed", ""},
        {"a resource that is not an object", list,
         R"({"ok":true,"resources":[1]})"
         "\n",
         1, "listing is malformed", ""},
        {"actions that are not a list", list,
         R"({"ok":true,"resources":[{"id":"a","actions":{"id":"b"}}]})"
         "\n",
         1, "listing is malformed", ""},
        {"resources nested without end", list, nested_children(5000), 1, "listing is malformed",
         ""},
        {"members of the wrong type", list,
         R"({"ok":true,"resources":[{"id":7,"label":"Lab","actions":[{"id":"go","available":"no"}]}]})"
         "\n",
         0, "", "  Lab\n  - go ("},
        // The connection ends early.
        {"closed without a reply", open, std::nullopt, 1, "without replying", ""},
        {"closed in the middle of a reply", open, std::string(R"({"ok":tr)"), 1,
         "in the middle of its reply", ""},
        // Answers as they should be.
        {"a failure", open,
         R"({"ok":false,"error":"no resource x","code":"unknown_resource"})"
         "\n",
         1, "no resource x (unknown_resource)", ""},
        {"a success", open,
         R"({"ok":true})"
         "\n",
         0, "", "ok\n"},
        {"a listing", list,
         R"({"ok":true,"resources":[{"id":"remote.connections","kind":"list","label":"Machines",)"
         R"("actions":[],"children":[{"id":"c1","kind":"connection","label":"One"}]}]})"
         "\n",
         0, "", "remote.connections  [list]  Machines\n  c1  [connection]  One\n"},
        // Command lines that are refused before anything is sent.
        {"a resource id that is not UTF-8",
         {"invoke", "remote.connection:\xff\xfe", "connect"},
         R"({"ok":true})"
         "\n",
         2,
         "remote.connection:\\xff\\xfe' is not UTF-8",
         ""},
        {"a value that is not UTF-8",
         {"invoke", "remote.connections", "open", "value=caf\xe9"},
         R"({"ok":true})"
         "\n",
         2,
         "is not UTF-8",
         ""},
        {"an argument without a name",
         {"invoke", "remote.connections", "open", "=x"},
         R"({"ok":true})"
         "\n",
         2,
         "is not NAME=VALUE",
         ""},
        {"an unknown command",
         {"explode"},
         R"({"ok":true})"
         "\n",
         2,
         "usage:",
         ""},
        {"a listing that is missing", list,
         R"({"ok":true})"
         "\n",
         1, "listing is malformed", ""},
        {"an error that would drive the terminal", open,
         R"({"ok":false,"error":"\u001b[2Jgone\u202e","code":"x\ny"})"
         "\n",
         1, "\\x1b[2Jgone\\u202e (x\\x0ay)", ""},
        // The accessibility tree.
        {"a tree",
         {"tree"},
         R"({"ok":true,"tree":{"role":"window","label":"Remote","states":[],)"
         R"("bounds":{"x":0,"y":0,"width":1280,"height":800},"children":[)"
         R"({"id":"remote.field:name","role":"text field","label":"Connection name",)"
         R"("value":"","states":["focusable","focused"],"actions":["activate","set-value"],)"
         R"("bounds":{"x":1055.7630208333333,"y":-0.001,"width":100.23697916666674,"height":36.25},"children":[]},)"
         R"({"id":"remote.list","role":"list","label":"Saved connections","children":[)"
         R"({"id":"remote.connection:c1:select","role":"list item","label":"Box",)"
         R"("description":"Shortcut: Enter","children":[]}]}]}})"
         "\n",
         0,
         "",
         "window  \"Remote\"  0,0 1280x800\n"
         "  text field  remote.field:name  \"Connection name\"  value=\"\"  [focusable focused]  "
         "1055.76,0 100.24x36.25  actions=activate,set-value\n"
         "  list  remote.list  \"Saved connections\"\n"
         "    list item  remote.connection:c1:select  \"Box\"  description=\"Shortcut: Enter\"\n",
         R"("request":"tree")"},
        {"a tree whose texts would drive the terminal",
         {"tree"},
         R"({"ok":true,"tree":{"id":"odd id\u0007","role":"text","label":"say \"hi\" \\ \u001b]0;x\u0007",)"
         R"("value":"caf\u00e9 \u2067rtl\u2069\u0085"}})"
         "\n",
         0,
         "",
         "text  odd\\x20id\\x07  \"say \\\"hi\\\" \\\\ \\x1b]0;x\\x07\"  "
         "value=\"caf\u00e9 \\u2067rtl\\u2069\\u0085\"\n"},
        {"a tree that is missing",
         {"tree"},
         R"({"ok":true})"
         "\n",
         1,
         "tree is malformed",
         ""},
        {"a node without a role",
         {"tree"},
         R"({"ok":true,"tree":{"label":"x"}})"
         "\n",
         1,
         "tree is malformed",
         ""},
        {"states that are not texts",
         {"tree"},
         R"({"ok":true,"tree":{"role":"button","label":"x","states":[1]}})"
         "\n",
         1,
         "tree is malformed",
         ""},
        {"bounds without a number",
         {"tree"},
         R"({"ok":true,"tree":{"role":"button","label":"x","bounds":{"x":"1","y":0,"width":1,"height":1}}})"
         "\n",
         1,
         "tree is malformed",
         ""},
        {"a child that is not a node",
         {"tree"},
         R"({"ok":true,"tree":{"role":"group","label":"x","children":[{"role":"button","label":5}]}})"
         "\n",
         1,
         "tree is malformed",
         ""},
        {"nodes nested without end", {"tree"}, nested_nodes(5000), 1, "tree is malformed", ""},
        // Accessibility actions.
        {"an action done",
         {"act", "remote.form.save", "activate"},
         R"({"ok":true})"
         "\n",
         0,
         "",
         "ok\n",
         R"({"action":"activate","id":"remote.form.save","request":"act"})"},
        {"a value set",
         {"act", "remote.field:name", "set-value", "Büro = 2"},
         R"({"ok":true})"
         "\n",
         0,
         "",
         "ok\n",
         R"({"action":"set-value","id":"remote.field:name","request":"act","value":"Büro = 2"})"},
        {"an empty value set",
         {"act", "remote.field:search", "set-value", ""},
         R"({"ok":true})"
         "\n",
         0,
         "",
         "ok\n",
         R"("value":"")"},
        {"an action refused",
         {"act", "remote.form.save", "activate"},
         R"({"ok":false,"error":"the application refused activate on remote.form.save","code":"refused"})"
         "\n",
         1,
         "refused activate on remote.form.save (refused)",
         ""},
        {"an unknown action",
         {"act", "remote.form.save", "press"},
         R"({"ok":true})"
         "\n",
         2,
         "unknown action 'press'; the actions are: activate, focus",
         ""},
        {"set-value without a value",
         {"act", "remote.field:name", "set-value"},
         R"({"ok":true})"
         "\n",
         2,
         "set-value needs a VALUE",
         ""},
        {"a value for an action that takes none",
         {"act", "remote.form.save", "activate", "x"},
         R"({"ok":true})"
         "\n",
         2,
         "activate takes no VALUE",
         ""},
        {"an empty id",
         {"act", "", "activate"},
         R"({"ok":true})"
         "\n",
         2,
         "the ID is empty",
         ""},
        {"act without an action",
         {"act", "remote.form.save"},
         R"({"ok":true})"
         "\n",
         2,
         "usage:",
         ""},
        {"an action value that is not UTF-8",
         {"act", "remote.field:name", "set-value", "\xc3("},
         R"({"ok":true})"
         "\n",
         2,
         "'\\xc3(' is not UTF-8",
         ""},
        {"tree with an argument",
         {"tree", "all"},
         R"({"ok":true})"
         "\n",
         2,
         "usage:",
         ""},
    };
    test_support::TempDir dir("ctl");
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const Outcome outcome = run_against(dir.path(), c.args, c.answer);
        EXPECT_EQ(outcome.status, c.status) << outcome.err;
        if (c.message.empty()) {
            EXPECT_EQ(outcome.err, "");
        } else {
            EXPECT_NE(outcome.err.find(c.message), std::string::npos) << outcome.err;
        }
        EXPECT_NE(outcome.out.find(c.printed), std::string::npos) << outcome.out;
        if (c.status == 2) {
            EXPECT_FALSE(outcome.request) << "a refused command line reached the endpoint";
        } else {
            ASSERT_TRUE(outcome.request);
            EXPECT_TRUE(nlohmann::json::parse(*outcome.request, nullptr, false).is_object())
                << *outcome.request;
            EXPECT_NE(outcome.request->find(c.sent), std::string::npos) << *outcome.request;
        }
    }
}

}  // namespace
