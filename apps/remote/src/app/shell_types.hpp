#pragma once
// The shell's vocabulary: text fields, views and the closed set of user intents.

#include <cstddef>
#include <optional>
#include <variant>

#include "profile/profile.hpp"
#include "profile/uuid.hpp"

namespace remote {

enum class FieldId { Search, Name, Host, Port, User, Group };
inline constexpr FieldId kAllFields[] = {FieldId::Search, FieldId::Name, FieldId::Host,
                                         FieldId::Port,   FieldId::User, FieldId::Group};
inline constexpr std::size_t kFieldCount = 6;

// The form's segmented controls that take the keyboard (Tab stops beside the text fields).
enum class FormChoice { Protocol, Authentication };

// New form, or editing the profile with this id.
struct FormMode {
    std::optional<Uuid> edit;
    static FormMode new_profile() { return {}; }
    static FormMode editing(const Uuid& id) { return {id}; }
    bool operator==(const FormMode&) const = default;
};

struct AppView {
    struct List {
        bool operator==(const List&) const = default;
    };
    struct Form {
        FormMode mode;
        bool operator==(const Form&) const = default;
    };
    struct Session {
        Uuid id;
        bool operator==(const Session&) const = default;
    };
    std::variant<List, Form, Session> value;

    template <class V>
    bool is() const {
        return std::holds_alternative<V>(value);
    }
    bool operator==(const AppView&) const = default;
};

// Every user intent reaches the state as one of these.
namespace msg {
struct ShowConnections {
    bool operator==(const ShowConnections&) const = default;
};
struct NewConnectionForm {
    bool operator==(const NewConnectionForm&) const = default;
};
struct EditConnection {
    Uuid id;
    bool operator==(const EditConnection&) const = default;
};
struct Connect {
    Uuid id;
    bool operator==(const Connect&) const = default;
};
struct RequestConnect {
    Uuid id;
    bool operator==(const RequestConnect&) const = default;
};
struct Select {
    Uuid id;
    bool operator==(const Select&) const = default;
};
struct ToggleFavorite {
    Uuid id;
    bool operator==(const ToggleFavorite&) const = default;
};
struct RequestDelete {
    Uuid id;
    bool operator==(const RequestDelete&) const = default;
};
struct RequestTrustSshHostKey {
    Uuid id;
    bool operator==(const RequestTrustSshHostKey&) const = default;
};
struct RequestForgetSshHostKey {
    Uuid id;
    bool operator==(const RequestForgetSshHostKey&) const = default;
};
struct Confirm {
    bool operator==(const Confirm&) const = default;
};
struct CancelConfirmation {
    bool operator==(const CancelConfirmation&) const = default;
};
struct FocusField {
    FieldId field;
    bool operator==(const FocusField&) const = default;
};
struct SetKind {
    ConnectionKind kind;
    bool operator==(const SetKind&) const = default;
};
struct SetAuth {
    AuthMethod auth;
    bool operator==(const SetAuth&) const = default;
};
struct SaveForm {
    bool operator==(const SaveForm&) const = default;
};
struct CancelForm {
    bool operator==(const CancelForm&) const = default;
};
struct ToggleScale {
    bool operator==(const ToggleScale&) const = default;
};
struct ToggleFullscreen {
    bool operator==(const ToggleFullscreen&) const = default;
};
struct Disconnect {
    bool operator==(const Disconnect&) const = default;
};
struct PickDevice {
    std::size_t index;
    bool operator==(const PickDevice&) const = default;
};
struct ToggleNavigation {
    bool operator==(const ToggleNavigation&) const = default;
};
}  // namespace msg

using ShellMessage =
    std::variant<msg::ShowConnections, msg::NewConnectionForm, msg::EditConnection, msg::Connect,
                 msg::RequestConnect, msg::Select, msg::ToggleFavorite, msg::RequestDelete,
                 msg::RequestTrustSshHostKey, msg::RequestForgetSshHostKey, msg::Confirm,
                 msg::CancelConfirmation, msg::FocusField, msg::SetKind, msg::SetAuth,
                 msg::SaveForm, msg::CancelForm, msg::ToggleScale, msg::ToggleFullscreen,
                 msg::Disconnect, msg::PickDevice, msg::ToggleNavigation>;

}  // namespace remote
