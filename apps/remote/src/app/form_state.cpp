#include "app/form_state.hpp"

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
