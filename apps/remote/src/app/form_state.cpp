#include "app/form_state.hpp"

#include <algorithm>

#include "profile/text.hpp"
#include "profile/validation.hpp"

namespace remote {

std::vector<std::string> validate_form(const FormState& form) {
    std::vector<std::string> problems;
    if (trim_unicode(form.name).empty()) {
        problems.emplace_back("Name is required");
    }
    if (trim_unicode(form.host).empty()) {
        problems.emplace_back("Host is required");
    }
    if (form.kind != ConnectionKind::Orvo && !parse_port_text(form.port)) {
        problems.emplace_back(kPortProblem);
    }
    if (auto problem = target_problem(form.kind, form.host, form.auth)) {
        problems.push_back(std::move(*problem));
    }
    return problems;
}

ConnectionProfile profile_from_form(const FormState& form, const Uuid& id) {
    ConnectionProfile profile;
    profile.id = id;
    profile.name = std::string(trim_unicode(form.name));
    profile.kind = form.kind;
    profile.host = std::string(trim_unicode(form.host));
    if (form.kind == ConnectionKind::Orvo) {
        profile.port = 0;
    } else {
        profile.port = parse_port_text(form.port).value_or(default_port(form.kind));
    }
    profile.user = kind_keeps_user(form.kind) ? std::string(trim_unicode(form.user)) : "";
    profile.auth = form.auth;
    profile.group = std::string(trim_unicode(form.group));
    profile.favorite = false;
    profile.last_used = "Never";
    profile.presence = Presence::Unknown;
    return profile;
}

}  // namespace remote

namespace remote {
namespace {

bool starts_with(std::string_view text, std::string_view prefix) {
    return text.substr(0, prefix.size()) == prefix;
}

// Whether a problem belongs to a field whose touch makes it visible, and to which.
enum class ProblemField { Name, Host, Port, None };

ProblemField problem_field(std::string_view problem) {
    if (starts_with(problem, "Name is required"))
        return ProblemField::Name;
    if (starts_with(problem, "Host is required") ||
        starts_with(problem, "Orvo device node must be an exact certified endpoint id"))
        return ProblemField::Host;
    if (starts_with(problem, "Port"))
        return ProblemField::Port;
    return ProblemField::None;
}

constexpr FieldId kSshOrder[] = {FieldId::Name, FieldId::Host, FieldId::Port, FieldId::User,
                                 FieldId::Group};
constexpr FieldId kVncOrder[] = {FieldId::Name, FieldId::Host, FieldId::Port, FieldId::Group};
constexpr FieldId kOrvoOrder[] = {FieldId::Name, FieldId::Host};

// The text fields a kind shows, top to bottom.
std::span<const FieldId> text_tab_order(ConnectionKind kind) {
    switch (kind) {
        case ConnectionKind::Ssh:
        case ConnectionKind::Rdp:
            return kSshOrder;
        case ConnectionKind::Vnc:
            return kVncOrder;
        case ConnectionKind::Orvo:
            return kOrvoOrder;
    }
    return kSshOrder;
}

}  // namespace

FormState with_kind(FormState form, ConnectionKind kind) {
    const ConnectionKind previous = form.kind;
    form.kind = kind;
    if (kind == ConnectionKind::Orvo) {
        form.port.clear();
        form.auth = AuthMethod::DeviceIdentity;
    } else {
        // A port the user never chose (none, zero, or the old kind's default) follows the kind;
        // otherwise a new VNC connection would point at the SSH port.
        const std::string_view port = trim_unicode(form.port);
        if (port.empty() || port == "0" || port == std::to_string(default_port(previous))) {
            form.port = std::to_string(default_port(kind));
        }
    }
    const auto allowed = allowed_auth_methods(kind);
    if (std::find(allowed.begin(), allowed.end(), form.auth) == allowed.end()) {
        form.auth = allowed.front();
    }
    return form;
}

FormState with_device(FormState form, const DeviceEntry& device) {
    form.name = device.name;
    form.host = device.endpoint_id;
    form.kind = ConnectionKind::Orvo;
    form.auth = AuthMethod::DeviceIdentity;
    form.port.clear();
    return form;
}

std::string port_digits(std::string_view text) {
    std::string digits;
    for (char c : text) {
        if (c >= '0' && c <= '9')
            digits.push_back(c);
    }
    return digits;
}

std::vector<std::string> visible_problems(const std::vector<std::string>& problems,
                                          const FormTouch& touch) {
    if (touch.submit_attempted) {
        return problems;
    }
    std::vector<std::string> shown;
    for (const auto& problem : problems) {
        const ProblemField field = problem_field(problem);
        if ((field == ProblemField::Name && touch.name) ||
            (field == ProblemField::Host && touch.host) ||
            (field == ProblemField::Port && touch.port)) {
            shown.push_back(problem);
        }
    }
    return shown;
}

std::optional<FieldId> field_to_mend(const FormState& form) {
    if (trim_unicode(form.name).empty())
        return FieldId::Name;
    if (trim_unicode(form.host).empty())
        return FieldId::Host;
    if (form.kind == ConnectionKind::Orvo)
        return FieldId::Host;  // a host that is no endpoint id
    if (trim_unicode(form.port).empty())
        return FieldId::Port;
    return std::nullopt;
}

std::vector<FormStop> tab_stops(ConnectionKind kind) {
    std::vector<FormStop> stops{FormChoice::Protocol};
    for (FieldId field : text_tab_order(kind)) {
        stops.emplace_back(field);
    }
    if (kind != ConnectionKind::Orvo) {
        stops.emplace_back(FormChoice::Authentication);
    }
    return stops;
}

FormStop next_tab_stop(ConnectionKind kind, std::optional<FormStop> focused) {
    if (!focused) {
        return FieldId::Name;
    }
    const auto stops = tab_stops(kind);
    const auto at = std::find(stops.begin(), stops.end(), *focused);
    if (at == stops.end()) {
        return FieldId::Host;
    }
    return std::next(at) == stops.end() ? stops.front() : *std::next(at);
}

}  // namespace remote
