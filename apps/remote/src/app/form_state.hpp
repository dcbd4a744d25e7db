#pragma once
// The connection form's texts and choices, the rules that change them, and when they may
// become a profile.

#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "app/shell_types.hpp"
#include "profile/profile.hpp"
#include "profile/uuid.hpp"
#include "scenes/sample_data.hpp"

namespace remote {

// The kinds the form's protocol control offers, left to right (legacy RDP is never offered).
inline constexpr ConnectionKind kOfferedKinds[] = {ConnectionKind::Ssh, ConnectionKind::Vnc,
                                                   ConnectionKind::Orvo};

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
// other kinds replace an empty or zero port, or the previous kind's default, with their own
// default and keep any other; an authentication the kind does not allow falls back to the
// kind's first.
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

// A place of the form that holds the keyboard: a text field or a segmented control.
using FormStop = std::variant<FieldId, FormChoice>;

// What Tab walks through for a kind, top to bottom: Protocol, the kind's text fields, and
// Authentication where the kind offers a choice.
std::vector<FormStop> tab_stops(ConnectionKind kind);
// The stop Tab moves to: the next of the kind's stops (wrapping); Name when nothing is focused;
// Host from anything the kind does not show.
FormStop next_tab_stop(ConnectionKind kind, std::optional<FormStop> focused);

// The choice Left (-1), Right or Space (+1) moves to among `options`, wrapping; from a current
// value that is not among them (a legacy RDP kind) forward goes to the first, back to the last.
template <class T>
T step_choice(std::span<const T> options, T current, int step) {
    std::size_t at = options.size();
    for (std::size_t i = 0; i < options.size(); ++i) {
        if (options[i] == current)
            at = i;
    }
    const std::size_t n = options.size();
    if (at == n)
        return step > 0 ? options.front() : options.back();
    return options[(at + n + (step > 0 ? 1 : n - 1)) % n];
}

}  // namespace remote
