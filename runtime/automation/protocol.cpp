#include "runtime/automation/protocol.hpp"

#include <cstdlib>
#include <optional>

#include "runtime/ui/utf8.hpp"
#include "runtime/ui/widget/line_edit.hpp"

namespace orvo_automation {
namespace {

using nlohmann::json;
using orvo_actions::resource::ActionSpec;
using orvo_actions::resource::Resource;
namespace a11y = orvo_ui::a11y;
using orvo_ui::widget::SemanticActionBinding;

const char* class_name(orvo_actions::resource::OperationClass c) {
    switch (c) {
        case orvo_actions::resource::OperationClass::None:
            return "document";
        case orvo_actions::resource::OperationClass::Background:
            return "background";
        case orvo_actions::resource::OperationClass::View:
            return "view";
    }
    return "unknown";
}

json describe_action(const ActionSpec& a) {
    json inputs = json::array();
    for (const auto& input : orvo_actions::resource::derive_input(a)) {
        inputs.push_back({{"name", input.name},
                          {"prompt", input.prompt},
                          {"description", input.description},
                          {"required", input.required}});
    }
    json out = {{"id", a.id},
                {"label", a.label},
                {"description", a.description},
                {"class", class_name(a.operation_class)},
                {"destructive", a.is_destructive},
                {"inputs", std::move(inputs)},
                {"available", !a.unavailable.has_value()}};
    if (a.unavailable) {
        out["unavailable"] = {{"code", a.unavailable->code}, {"message", a.unavailable->message}};
    }
    return out;
}

json describe(const Resource& r) {
    json actions = json::array();
    for (const auto& a : r.actions)
        actions.push_back(describe_action(a));
    json children = json::array();
    for (const auto& c : r.children)
        children.push_back(describe(c));
    return {{"id", r.id},
            {"kind", r.kind},
            {"label", r.label},
            {"actions", std::move(actions)},
            {"children", std::move(children)}};
}

json describe_node(const a11y::AccessNode& node,
                   const std::vector<SemanticActionBinding>& bindings) {
    json out = json::object();
    if (!node.id.empty())
        out["id"] = node.id;
    out["role"] = a11y::role_name(node.role);
    out["label"] = node.label;
    if (!node.description.empty())
        out["description"] = node.description;
    if (node.value)
        out["value"] = *node.value;
    if (node.bounds) {
        out["bounds"] = {{"x", node.bounds->left},
                         {"y", node.bounds->top},
                         {"width", node.bounds->width()},
                         {"height", node.bounds->height()}};
    }
    json states = json::array();
    for (const a11y::State state : node.states.list())
        states.push_back(a11y::state_name(state));
    out["states"] = std::move(states);
    if (node.target && !node.id.empty()) {
        json actions = json::array();
        for (const auto& binding : bindings) {
            if (binding.target != node.id)
                continue;
            for (const a11y::ActionKind kind : binding.actions)
                actions.push_back(a11y::action_name(kind));
            break;
        }
        out["actions"] = std::move(actions);
    }
    json children = json::array();
    for (const auto& child : node.children)
        children.push_back(describe_node(child, bindings));
    out["children"] = std::move(children);
    return out;
}

RequestError bad_request(std::string message) {
    return {std::move(message), kBadRequest};
}

// A text from the request as an error message may repeat it: short and well-formed.
std::string echoed(const std::string& text) {
    constexpr std::size_t kMaxEchoed = 64;
    if (text.size() <= kMaxEchoed)
        return orvo_ui::utf8::decode_lossy(text);
    return orvo_ui::utf8::decode_lossy(text.substr(0, kMaxEchoed)) + "…";
}

// A value no longer than a paste may be; the application makes it one line as a paste would.
std::optional<std::string> value_problem(const std::string& value) {
    constexpr std::size_t kMax = orvo_ui::widget::line_edit::kMaxInsertedBytes;
    if (value.size() > kMax) {
        return "\"value\" is longer than a field takes (" + std::to_string(value.size()) +
               " bytes, at most " + std::to_string(kMax) + ")";
    }
    if (!orvo_ui::utf8::valid(value))
        return "\"value\" is not UTF-8 text";
    return std::nullopt;
}

}  // namespace

std::string known_action_names() {
    std::string out;
    for (int i = 0;; ++i) {
        const std::string_view name = a11y::action_name(static_cast<a11y::ActionKind>(i));
        if (name.empty())
            break;
        out += (out.empty() ? "" : ", ") + std::string(name);
    }
    return out;
}

json describe_tree(const a11y::AccessNode& root,
                   const std::vector<SemanticActionBinding>& bindings) {
    return describe_node(root, bindings);
}

std::variant<ActRequest, RequestError> parse_act(const json& request) {
    const auto id = request.find("id");
    if (id == request.end() || !id->is_string())
        return bad_request("malformed request: act needs an \"id\" text");
    const auto& target = id->get_ref<const std::string&>();
    if (target.empty())
        return bad_request("\"id\" is empty");
    if (target.size() > kMaxTargetBytes) {
        return bad_request("\"id\" is longer than any id (" + std::to_string(target.size()) +
                           " bytes, at most " + std::to_string(kMaxTargetBytes) + ")");
    }
    if (!orvo_ui::utf8::valid(target))
        return bad_request("\"id\" is not UTF-8 text");

    const auto name = request.find("action");
    if (name == request.end() || !name->is_string())
        return bad_request("malformed request: act needs an \"action\" text");
    const auto kind = a11y::action_from_name(name->get_ref<const std::string&>());
    if (!kind) {
        return bad_request("unknown action \"" + echoed(name->get<std::string>()) +
                           "\" (known: " + known_action_names() + ")");
    }

    ActRequest act{target, {*kind, {}}};
    const auto value = request.find("value");
    if (*kind != a11y::ActionKind::SetValue) {
        if (value != request.end())
            return bad_request("\"value\" is only for set-value");
        return act;
    }
    if (value == request.end())
        return bad_request("set-value needs a \"value\" text");
    if (!value->is_string())
        return bad_request("\"value\" is not a text");
    act.action.text = value->get<std::string>();
    if (auto problem = value_problem(act.action.text))
        return bad_request(*problem);
    return act;
}

json describe_resources(const std::vector<Resource>& roots) {
    json list = json::array();
    for (const auto& r : roots)
        list.push_back(describe(r));
    return list;
}

json error_reply(const std::string& message, const std::string& code) {
    json reply = {{"ok", false}, {"error", message}};
    if (!code.empty())
        reply["code"] = code;
    return reply;
}

json ok_reply() {
    return {{"ok", true}};
}

std::string default_socket_path(std::string_view socket_name) {
    const char* runtime = std::getenv("XDG_RUNTIME_DIR");
    if (runtime == nullptr || runtime[0] != '/' || socket_name.empty())
        return {};
    return std::string(runtime) + "/" + std::string(socket_name);
}

}  // namespace orvo_automation
