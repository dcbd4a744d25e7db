// remote-ctl: drives a running Remote through its automation endpoint.
//   remote-ctl [--socket PATH] resources
//   remote-ctl [--socket PATH] invoke RESOURCE ACTION [NAME=VALUE ...]
// Exit status: 0 done, 1 the request failed or the answer made no sense, 2 the command line was
// not understood. Whatever the endpoint answers, the answer is checked before it is read.

#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <exception>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include <nlohmann/json.hpp>

#include "app/identity.hpp"
#include "runtime/automation/protocol.hpp"
#include "runtime/ui/utf8.hpp"

namespace {

using nlohmann::json;

constexpr const char* kUsage =
    "usage: remote-ctl [--socket PATH] resources\n"
    "       remote-ctl [--socket PATH] invoke RESOURCE ACTION [NAME=VALUE ...]\n";

// Far above any honest listing; a longer reply is not read to its end.
constexpr std::size_t kMaxReplyBytes = std::size_t{64} << 20;
// Resources nest a few levels; a deeper listing is refused instead of recursed into.
constexpr int kMaxDepth = 32;

int usage() {
    std::fputs(kUsage, stderr);
    return 2;
}

int bad_input(const std::string& message) {
    std::fprintf(stderr, "remote-ctl: %s\n", message.c_str());
    return 2;
}

int failure(const std::string& message) {
    std::fprintf(stderr, "remote-ctl: %s\n", message.c_str());
    return 1;
}

// The argument as it can be shown: printable ASCII kept, every other byte as \xNN.
std::string shown(std::string_view text) {
    std::string out;
    for (const unsigned char c : text) {
        if (c >= 0x20 && c < 0x7f) {
            out += static_cast<char>(c);
        } else {
            char escaped[5];
            std::snprintf(escaped, sizeof escaped, "\\x%02x", c);
            out += escaped;
        }
    }
    return out;
}

struct Exchange {
    std::optional<json> reply;
    std::string error;  // set when there is no reply
};

Exchange failed(std::string error) {
    return {std::nullopt, std::move(error)};
}

bool write_all(int fd, const std::string& text) {
    std::size_t sent = 0;
    while (sent < text.size()) {
        const ssize_t n = ::send(fd, text.data() + sent, text.size() - sent, MSG_NOSIGNAL);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return false;
        sent += static_cast<std::size_t>(n);
    }
    return true;
}

// Reads up to the first newline: the line, or why there is none.
Exchange read_reply_line(int fd, std::string& line) {
    char chunk[4096];
    std::size_t newline = std::string::npos;
    while (newline == std::string::npos) {
        if (line.size() > kMaxReplyBytes)
            return failed("the reply is too long");
        const ssize_t n = ::read(fd, chunk, sizeof chunk);
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0)
            return failed(std::string("could not read the reply: ") + std::strerror(errno));
        if (n == 0) {
            return failed(line.empty() ? "Remote closed the connection without replying"
                                       : "Remote closed the connection in the middle of its reply");
        }
        const std::size_t old_size = line.size();
        line.append(chunk, static_cast<std::size_t>(n));
        newline = line.find('\n', old_size);
    }
    line.resize(newline);
    return {};
}

// Sends one request line and reads one reply line, which must be a JSON object.
Exchange round_trip(const std::string& path, const json& request) {
    sockaddr_un addr{};
    if (path.empty() || path.size() >= sizeof(addr.sun_path)) {
        return failed("no automation socket (is XDG_RUNTIME_DIR set?)");
    }
    const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0)
        return failed(std::string("socket: ") + std::strerror(errno));
    addr.sun_family = AF_UNIX;
    std::strncpy(addr.sun_path, path.c_str(), sizeof(addr.sun_path) - 1);
    if (::connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0) {
        const std::string error = "cannot reach Remote at " + path + ": " + std::strerror(errno);
        ::close(fd);
        return failed(error);
    }
    if (!write_all(fd, request.dump() + "\n")) {
        const std::string error =
            std::string("could not send the request: ") + std::strerror(errno);
        ::close(fd);
        return failed(error);
    }
    std::string line;
    Exchange read = read_reply_line(fd, line);
    ::close(fd);
    if (!read.error.empty())
        return read;
    json reply;
    try {
        reply = json::parse(line);
    } catch (const json::parse_error& error) {
        return failed("the reply is not JSON (at byte " + std::to_string(error.byte) + ")");
    }
    if (!reply.is_object())
        return failed("the reply is not a JSON object");
    return {std::move(reply), ""};
}

// A member that is text, or "" when it is missing or something else.
std::string text(const json& object, const char* name) {
    const auto it = object.find(name);
    return it != object.end() && it->is_string() ? it->get<std::string>() : std::string();
}

bool flag(const json& object, const char* name, bool fallback) {
    const auto it = object.find(name);
    return it != object.end() && it->is_boolean() ? it->get<bool>() : fallback;
}

// The members that are lists of objects; nothing when a member is something else.
std::optional<std::vector<const json*>> objects(const json& object, const char* name) {
    std::vector<const json*> out;
    const auto it = object.find(name);
    if (it == object.end())
        return out;
    if (!it->is_array())
        return std::nullopt;
    for (const auto& entry : *it) {
        if (!entry.is_object())
            return std::nullopt;
        out.push_back(&entry);
    }
    return out;
}

// Appends one resource and its children to `out`; false when the listing is malformed.
bool describe_resource(const json& r, int depth, std::string& out) {
    if (depth > kMaxDepth)
        return false;
    const auto actions = objects(r, "actions");
    const auto children = objects(r, "children");
    if (!actions || !children)
        return false;
    const std::string indent(static_cast<std::size_t>(depth) * 2, ' ');
    out += indent + text(r, "id") + "  [" + text(r, "kind") + "]  " + text(r, "label") + "\n";
    for (const json* a : *actions) {
        std::string state = flag(*a, "available", true) ? "available" : "unavailable";
        if (const auto it = a->find("unavailable"); it != a->end() && it->is_object()) {
            state += ": " + text(*it, "code") + " — " + text(*it, "message");
        }
        out += indent + "  - " + text(*a, "id") + " (" + text(*a, "label") + ", " +
               text(*a, "class") + ")" + (flag(*a, "destructive", false) ? " destructive" : "") +
               "  " + state + "\n";
    }
    for (const json* c : *children) {
        if (!describe_resource(*c, depth + 1, out))
            return false;
    }
    return true;
}

// What the reply says, printed; the exit status.
int report(const json& answer) {
    const auto ok = answer.find("ok");
    if (ok == answer.end() || !ok->is_boolean())
        return failure("the reply does not say whether the request succeeded");
    if (!ok->get<bool>()) {
        std::string message = text(answer, "error");
        if (message.empty())
            message = "the request failed";
        const std::string code = text(answer, "code");
        return failure(code.empty() ? message : message + " (" + code + ")");
    }
    if (!answer.contains("resources")) {
        std::puts("ok");
        return 0;
    }
    std::string listing;
    const json& resources = answer["resources"];
    bool readable = resources.is_array();
    for (std::size_t i = 0; readable && i < resources.size(); ++i)
        readable = resources[i].is_object() && describe_resource(resources[i], 0, listing);
    if (!readable)
        return failure("the reply's resource listing is malformed");
    std::fputs(listing.c_str(), stdout);
    return 0;
}

// The request the command line asks for, or the exit status when it cannot be made.
std::variant<json, int> build_request(const std::vector<std::string>& args) {
    for (const auto& arg : args) {
        if (!orvo_ui::utf8::valid(arg))
            return bad_input("argument '" + shown(arg) + "' is not UTF-8 text");
    }
    if (args[0] == "resources" && args.size() == 1)
        return json{{"request", "resources"}};
    if (args[0] != "invoke" || args.size() < 3)
        return usage();
    json arguments = json::object();
    for (std::size_t i = 3; i < args.size(); ++i) {
        const auto eq = args[i].find('=');
        if (eq == std::string::npos || eq == 0) {
            return bad_input("argument '" + args[i] + "' is not NAME=VALUE");
        }
        arguments[args[i].substr(0, eq)] = args[i].substr(eq + 1);
    }
    return json{
        {"request", "invoke"}, {"resource", args[1]}, {"action", args[2]}, {"args", arguments}};
}

int run(std::vector<std::string> args) {
    std::string socket_path = orvo_automation::default_socket_path(remote::kSocketName);
    if (args.size() >= 2 && args[0] == "--socket") {
        socket_path = args[1];
        args.erase(args.begin(), args.begin() + 2);
    }
    if (args.empty() || args[0] == "--help" || args[0] == "-h") {
        return args.empty() ? usage() : (std::fputs(kUsage, stdout), 0);
    }
    const auto request = build_request(args);
    if (const int* status = std::get_if<int>(&request))
        return *status;
    const Exchange result = round_trip(socket_path, std::get<json>(request));
    if (!result.reply)
        return failure(result.error);
    return report(*result.reply);
}

}  // namespace

int main(int argc, char** argv) {
    try {
        return run(std::vector<std::string>(argv + 1, argv + argc));
    } catch (const std::exception& error) {
        // Every input is checked before use; this is the last guard against a crash.
        return failure(std::string("unexpected failure: ") + error.what());
    }
}
