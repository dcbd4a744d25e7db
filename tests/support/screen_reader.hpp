#pragma once
// A screen reader for tests: reads one running application's accessibility tree and performs
// actions on it over AT-SPI, through the pyatspi client script next to this file, on a private
// AccessibilityBus. Every call is a fresh client, so it sees the application as it is now.
// Nodes are JSON objects: name, role, description, id (or null), states, actions, text (or
// null), editable, children; the application itself also carries its pid.

#include <sys/types.h>

#include <chrono>
#include <functional>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "support/accessibility_bus.hpp"
#include "support/eventually.hpp"
#include "support/process.hpp"

namespace test_support {

// What one call of the client answered: its JSON, or why it failed.
struct ReaderReply {
    bool ok = false;
    nlohmann::json value;
    std::string error;
};

class ScreenReader {
  public:
    ScreenReader(const AccessibilityBus& bus, pid_t app_pid) : bus_(bus), pid_(app_pid) {}

    // The application's whole tree, once it has appeared on the desktop (within `wait`).
    ReaderReply tree(std::chrono::seconds wait = std::chrono::seconds(20)) const {
        return run({"tree"}, wait);
    }
    // Performs `action` (such as "Press"; any case) on the first node called `name`.
    ReaderReply act(const std::string& name, const std::string& action,
                    const std::string& role = "") const {
        return run(with_role({"act", name, action}, role), std::chrono::seconds(10));
    }
    // Replaces the text of the first node called `name` through its EditableText interface.
    ReaderReply set_text(const std::string& name, const std::string& text,
                         const std::string& role = "") const {
        return run(with_role({"set-text", name, text}, role), std::chrono::seconds(10));
    }

    // Reads the tree until `holds` accepts it or `timeout` passes; the last reply either way.
    ReaderReply tree_until(const std::function<bool(const nlohmann::json&)>& holds,
                           std::chrono::seconds timeout = std::chrono::seconds(10)) const {
        ReaderReply reply;
        eventually(
            [&] {
                reply = tree();
                return reply.ok && holds(reply.value);
            },
            timeout, std::chrono::milliseconds(50));
        return reply;
    }

  private:
    static std::vector<std::string> with_role(std::vector<std::string> args,
                                              const std::string& role) {
        if (!role.empty()) {
            args.insert(args.end(), {"--role", role});
        }
        return args;
    }

    ReaderReply run(const std::vector<std::string>& command, std::chrono::seconds wait) const {
        std::vector<std::string> args{
            "/usr/bin/python3",
            std::string(REMOTE_SOURCE_DIR) + "/tests/support/atspi_client.py",
            "--pid",
            std::to_string(pid_),
            "--wait",
            std::to_string(wait.count())};
        args.insert(args.end(), command.begin(), command.end());
        // The client's own time plus room for Python to start and the bus to answer.
        const CommandResult result =
            run_command(args, bus_.environment(), wait + std::chrono::seconds(15));
        ReaderReply reply;
        if (result.exit_code != 0) {
            reply.error = result.timed_out ? "the AT-SPI client did not finish in time"
                                           : "the AT-SPI client failed: " + result.err;
            return reply;
        }
        reply.value = nlohmann::json::parse(result.out, nullptr, false);
        reply.ok = !reply.value.is_discarded();
        if (!reply.ok) {
            reply.error = "the AT-SPI client printed no JSON: " + result.out + result.err;
        }
        return reply;
    }

    const AccessibilityBus& bus_;
    pid_t pid_;
};

// The first node of `tree` (itself included, depth first) that `is` accepts, or null.
inline const nlohmann::json* find_node(const nlohmann::json& tree,
                                       const std::function<bool(const nlohmann::json&)>& is) {
    if (is(tree)) {
        return &tree;
    }
    if (tree.contains("children")) {
        for (const auto& child : tree["children"]) {
            if (const nlohmann::json* found = find_node(child, is)) {
                return found;
            }
        }
    }
    return nullptr;
}

// The first node called `name`, of role `role` when one is given.
inline const nlohmann::json* find_named(const nlohmann::json& tree, const std::string& name,
                                        const std::string& role = "") {
    return find_node(tree, [&](const nlohmann::json& node) {
        return node.value("name", "") == name && (role.empty() || node.value("role", "") == role);
    });
}

inline bool has_state(const nlohmann::json& node, const std::string& state) {
    if (!node.contains("states")) {
        return false;
    }
    for (const auto& s : node["states"]) {
        if (s == state) {
            return true;
        }
    }
    return false;
}

}  // namespace test_support
