// remote-ctl: drives a running Remote through its automation endpoint.
//   remote-ctl [--socket PATH] resources
//   remote-ctl [--socket PATH] invoke RESOURCE ACTION [NAME=VALUE ...]
//   remote-ctl [--socket PATH] tree
//   remote-ctl [--socket PATH] act ID ACTION [VALUE]
// Exit status: 0 done, 1 the request failed or the answer made no sense, 2 the command line was
// not understood. Whatever the endpoint answers, the answer is checked before it is read.

#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <charconv>
#include <cmath>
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
#include "runtime/ui/a11y/access_node.hpp"
#include "runtime/ui/utf8.hpp"

namespace {

using nlohmann::json;

constexpr const char* kUsage =
    "usage: remote-ctl [--socket PATH] resources\n"
    "       remote-ctl [--socket PATH] invoke RESOURCE ACTION [NAME=VALUE ...]\n"
    "       remote-ctl [--socket PATH] tree\n"
    "       remote-ctl [--socket PATH] act ID ACTION [VALUE]\n"
    "\n"
    "The tree is printed one node a line, indented two spaces per level:\n"
    "  ROLE  ID  \"LABEL\"  value=\"VALUE\"  [STATE ...]  X,Y WxH  actions=ACTION,...  "
    "description=\"TEXT\"\n"
    "where only ROLE and LABEL are always there. ACTION of act is one of the actions the tree\n"
    "lists; VALUE goes with set-value and only with it.\n";

// Far above any honest listing; a longer reply is not read to its end.
constexpr std::size_t kMaxReplyBytes = std::size_t{64} << 20;
// Resources and accessibility nodes nest a few levels; a deeper answer is refused instead of
// recursed into.
constexpr int kMaxDepth = 32;

enum class Command { Resources, Invoke, Tree, Act };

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

// Characters that would change how the terminal shows what follows them: controls and the
// marks that reorder text.
bool hides_text(char32_t c) {
    return c < 0x20 || (c >= 0x7f && c < 0xa0) || c == 0x061c || c == 0x200e || c == 0x200f ||
           (c >= 0x2028 && c <= 0x202e) || (c >= 0x2066 && c <= 0x2069);
}

// Where shown text goes: a field of a line that is separated by spaces, the inside of double
// quotes, or free text at the end of a line.
enum class Shown { Field, Quoted, Free };

// Text as it can be shown on a terminal: printable characters kept, the others escaped (\xNN
// for bytes and ASCII controls, \uNNNN for other characters). A field escapes its spaces too,
// so that it stays one field; quoted text escapes quotes and backslashes.
std::string shown(std::string_view text, Shown where = Shown::Free) {
    std::string out;
    char escaped[16];
    for (std::size_t at = 0; at < text.size();) {
        const auto step = orvo_ui::utf8::step_at(text, at);
        const char32_t c = step.value;
        if (!step.valid) {
            for (std::size_t i = 0; i < step.length; ++i) {
                std::snprintf(escaped, sizeof escaped, "\\x%02x",
                              static_cast<unsigned char>(text[at + i]));
                out += escaped;
            }
        } else if (c < 0x80 && (hides_text(c) || (where == Shown::Field && c == ' '))) {
            std::snprintf(escaped, sizeof escaped, "\\x%02x", static_cast<unsigned>(c));
            out += escaped;
        } else if (hides_text(c)) {
            std::snprintf(escaped, sizeof escaped, "\\u%04x", static_cast<unsigned>(c));
            out += escaped;
        } else if (where == Shown::Quoted && (c == '"' || c == '\\')) {
            out += '\\';
            out += static_cast<char>(c);
        } else {
            out.append(text.substr(at, step.length));
        }
        at += step.length;
    }
    return out;
}

std::string in_quotes(std::string_view text) {
    return "\"" + shown(text, Shown::Quoted) + "\"";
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
    // Labels are profile names, which come from every replica of the shared document: nothing
    // in them reaches the terminal as a control.
    const auto field = [](const json& o, const char* name) {
        return shown(text(o, name), Shown::Field);
    };
    const auto plain = [](const json& o, const char* name) { return shown(text(o, name)); };
    out += indent + field(r, "id") + "  [" + plain(r, "kind") + "]  " + plain(r, "label") + "\n";
    for (const json* a : *actions) {
        std::string state = flag(*a, "available", true) ? "available" : "unavailable";
        if (const auto it = a->find("unavailable"); it != a->end() && it->is_object()) {
            state += ": " + field(*it, "code") + " — " + plain(*it, "message");
        }
        out += indent + "  - " + field(*a, "id") + " (" + plain(*a, "label") + ", " +
               plain(*a, "class") + ")" + (flag(*a, "destructive", false) ? " destructive" : "") +
               "  " + state + "\n";
    }
    for (const json* c : *children) {
        if (!describe_resource(*c, depth + 1, out))
            return false;
    }
    return true;
}

// The members that are lists of texts; nothing when a member is something else.
std::optional<std::vector<std::string>> texts(const json& object, const char* name) {
    std::vector<std::string> out;
    const auto it = object.find(name);
    if (it == object.end())
        return out;
    if (!it->is_array())
        return std::nullopt;
    for (const auto& entry : *it) {
        if (!entry.is_string())
            return std::nullopt;
        out.push_back(entry.get<std::string>());
    }
    return out;
}

// A member that is text when present: nothing when it is absent, false when it is not text.
bool optional_text(const json& object, const char* name, std::optional<std::string>& out) {
    const auto it = object.find(name);
    if (it == object.end())
        return true;
    if (!it->is_string())
        return false;
    out = it->get<std::string>();
    return true;
}

// A coordinate to the hundredth of a logical pixel, without trailing zeros: 12, 12.5, -3.25.
std::string number(double value) {
    std::array<char, 64> buffer{};
    if (!(std::abs(value) < 1e15)) {  // and not a number: beyond what a window has
        const auto [end, error] =
            std::to_chars(buffer.data(), buffer.data() + buffer.size(), value);
        return error == std::errc() ? std::string(buffer.data(), end) : "?";
    }
    const double rounded = std::round(value * 100) / 100 + 0.0;  // + 0.0: no "-0"
    std::snprintf(buffer.data(), buffer.size(), "%.2f", rounded);
    std::string text = buffer.data();
    text.erase(text.find_last_not_of('0') + 1);
    if (text.back() == '.')
        text.pop_back();
    return text;
}

// "X,Y WxH" from {x,y,width,height}; nothing when a member is missing or not a number.
std::optional<std::string> rectangle(const json& bounds) {
    std::array<double, 4> v{};
    const char* names[] = {"x", "y", "width", "height"};
    for (std::size_t i = 0; i < v.size(); ++i) {
        const auto it = bounds.find(names[i]);
        if (it == bounds.end() || !it->is_number())
            return std::nullopt;
        v[i] = it->get<double>();
    }
    return number(v[0]) + "," + number(v[1]) + " " + number(v[2]) + "x" + number(v[3]);
}

std::string joined(const std::vector<std::string>& items, const char* separator) {
    std::string out;
    for (const auto& item : items)
        out += (out.empty() ? "" : separator) + shown(item, Shown::Field);
    return out;
}

// Appends one accessibility node and its children to `out`, one line each:
//   ROLE  ID  "LABEL"  value="VALUE"  [STATE ...]  X,Y WxH  actions=A,B  description="TEXT"
// with the parts a node lacks left out. False when the node is malformed.
bool describe_node(const json& node, int depth, std::string& out) {
    if (depth > kMaxDepth || !node.is_object())
        return false;
    const auto role = node.find("role");
    const auto label = node.find("label");
    if (role == node.end() || !role->is_string() || label == node.end() || !label->is_string())
        return false;
    std::optional<std::string> id, value, description;
    if (!optional_text(node, "id", id) || !optional_text(node, "value", value) ||
        !optional_text(node, "description", description)) {
        return false;
    }
    std::optional<std::string> bounds;
    if (const auto it = node.find("bounds"); it != node.end()) {
        bounds = it->is_object() ? rectangle(*it) : std::nullopt;
        if (!bounds)
            return false;
    }
    const auto states = texts(node, "states");
    const auto actions = texts(node, "actions");
    const auto children = objects(node, "children");
    if (!states || !actions || !children)
        return false;

    std::string line(static_cast<std::size_t>(depth) * 2, ' ');
    line += shown(role->get<std::string>());
    if (id)
        line += "  " + shown(*id, Shown::Field);
    line += "  " + in_quotes(label->get<std::string>());
    if (value)
        line += "  value=" + in_quotes(*value);
    if (!states->empty())
        line += "  [" + joined(*states, " ") + "]";
    if (bounds)
        line += "  " + *bounds;
    if (!actions->empty())
        line += "  actions=" + joined(*actions, ",");
    if (description)
        line += "  description=" + in_quotes(*description);
    out += line + "\n";
    for (const json* child : *children) {
        if (!describe_node(*child, depth + 1, out))
            return false;
    }
    return true;
}

// What a successful reply carries for the command, printed; the exit status.
int print_result(Command command, const json& answer) {
    std::string printed;
    switch (command) {
        case Command::Invoke:
        case Command::Act:
            std::puts("ok");
            return 0;
        case Command::Resources: {
            const auto it = answer.find("resources");
            bool readable = it != answer.end() && it->is_array();
            for (std::size_t i = 0; readable && i < it->size(); ++i)
                readable = (*it)[i].is_object() && describe_resource((*it)[i], 0, printed);
            if (!readable)
                return failure("the reply's resource listing is malformed");
            break;
        }
        case Command::Tree: {
            const auto it = answer.find("tree");
            if (it == answer.end() || !describe_node(*it, 0, printed))
                return failure("the reply's accessibility tree is malformed");
            break;
        }
    }
    std::fputs(printed.c_str(), stdout);
    return 0;
}

// What the reply says, printed; the exit status.
int report(Command command, const json& answer) {
    const auto ok = answer.find("ok");
    if (ok == answer.end() || !ok->is_boolean())
        return failure("the reply does not say whether the request succeeded");
    if (!ok->get<bool>()) {
        std::string message = shown(text(answer, "error"));
        if (message.empty())
            message = "the request failed";
        const std::string code = shown(text(answer, "code"));
        return failure(code.empty() ? message : message + " (" + code + ")");
    }
    return print_result(command, answer);
}

struct Request {
    Command command;
    json body;
};

std::variant<Request, int> invoke_request(const std::vector<std::string>& args) {
    if (args.size() < 3)
        return usage();
    json arguments = json::object();
    for (std::size_t i = 3; i < args.size(); ++i) {
        const auto eq = args[i].find('=');
        if (eq == std::string::npos || eq == 0) {
            return bad_input("argument '" + shown(args[i]) + "' is not NAME=VALUE");
        }
        arguments[args[i].substr(0, eq)] = args[i].substr(eq + 1);
    }
    return Request{
        Command::Invoke,
        {{"request", "invoke"}, {"resource", args[1]}, {"action", args[2]}, {"args", arguments}}};
}

// act ID ACTION [VALUE]: the action is known and has its value exactly when it takes one.
std::variant<Request, int> act_request(const std::vector<std::string>& args) {
    if (args.size() != 3 && args.size() != 4)
        return usage();
    if (args[1].empty())
        return bad_input("the ID is empty");
    const auto kind = orvo_ui::a11y::action_from_name(args[2]);
    if (!kind) {
        return bad_input("unknown action '" + shown(args[2]) +
                         "'; the actions are: " + orvo_automation::known_action_names());
    }
    const bool takes_value = *kind == orvo_ui::a11y::ActionKind::SetValue;
    if (takes_value && args.size() != 4)
        return bad_input("set-value needs a VALUE");
    if (!takes_value && args.size() == 4)
        return bad_input(args[2] + " takes no VALUE");
    json body = {{"request", "act"}, {"id", args[1]}, {"action", args[2]}};
    if (takes_value)
        body["value"] = args[3];
    return Request{Command::Act, std::move(body)};
}

// The request the command line asks for, or the exit status when it cannot be made.
std::variant<Request, int> build_request(const std::vector<std::string>& args) {
    for (const auto& arg : args) {
        if (!orvo_ui::utf8::valid(arg))
            return bad_input("argument '" + shown(arg) + "' is not UTF-8 text");
    }
    const std::string& command = args[0];
    if (command == "resources" && args.size() == 1)
        return Request{Command::Resources, {{"request", "resources"}}};
    if (command == "tree" && args.size() == 1)
        return Request{Command::Tree, {{"request", "tree"}}};
    if (command == "invoke")
        return invoke_request(args);
    if (command == "act")
        return act_request(args);
    return usage();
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
    const auto& [command, body] = std::get<Request>(request);
    const Exchange result = round_trip(socket_path, body);
    if (!result.reply)
        return failure(result.error);
    return report(command, *result.reply);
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
