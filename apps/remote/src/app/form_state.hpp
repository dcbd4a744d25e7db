#pragma once
// The connection form's texts and choices, and when they may become a profile.

#include <string>
#include <vector>

#include "profile/profile.hpp"
#include "profile/uuid.hpp"

namespace remote {

struct FormState {
    std::string name;
    std::string host;
    std::string port = "22";
    std::string user;
    std::string group;
    ConnectionKind kind = ConnectionKind::Ssh;
    AuthMethod auth = AuthMethod::Password;

    bool operator==(const FormState&) const = default;
};

// Every problem of the form, in a fixed order; empty when the form may be saved.
std::vector<std::string> validate_form(const FormState& form);

ConnectionProfile profile_from_form(const FormState& form, const Uuid& id);

}  // namespace remote
