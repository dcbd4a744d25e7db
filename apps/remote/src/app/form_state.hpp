#pragma once
// The connection form's texts and choices, the rules that change them, and when they may
// become a profile.

#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "app/shell_types.hpp"
#include "profile/profile.hpp"
#include "profile/uuid.hpp"
#include "scenes/sample_data.hpp"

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

// Which of the form's problems the user has earned to see: a field's once it was left, all of
// them once a save was attempted.
struct FormTouch {
    bool submit_attempted = false;
    bool name = false;
    bool host = false;
    bool port = false;

    bool operator==(const FormTouch&) const = default;
};

// Every problem of the form, in a fixed order; empty when the form may be saved.
std::vector<std::string> validate_form(const FormState& form);

ConnectionProfile profile_from_form(const FormState& form, const Uuid& id);

// The form after choosing another kind: Orvo drops the port and takes the device identity; the
// other kinds fill an empty or zero port with their default and keep any other; an
// authentication the kind does not allow falls back to the kind's first.
FormState with_kind(FormState form, ConnectionKind kind);

// The form filled from a discovered device.
FormState with_device(FormState form, const DeviceEntry& device);

// The port field keeps ASCII digits only.
std::string port_digits(std::string_view text);

// The problems shown now: all of them after a save attempt, otherwise only those of the fields
// the user has left (authentication problems wait for a save).
std::vector<std::string> visible_problems(const std::vector<std::string>& problems,
                                          const FormTouch& touch);

// Where focus goes after a refused save: the first field the user can mend, or none.
std::optional<FieldId> field_to_mend(const FormState& form);

// The fields Tab walks through for a kind, in order.
std::span<const FieldId> tab_order(ConnectionKind kind);
// The field Tab moves to: the next in the kind's order (wrapping); Name when nothing is
// focused; the order's second field from a field outside it.
FieldId next_tab_field(ConnectionKind kind, std::optional<FieldId> focused);

}  // namespace remote
