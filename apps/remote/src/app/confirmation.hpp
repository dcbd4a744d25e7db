#pragma once
// Confirmations the user answers before something outside the view changes.

#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "known_hosts/host_key_identity.hpp"
#include "platform.hpp"
#include "profile/profile.hpp"

namespace remote {

struct PendingConfirmation {
    struct Connect {
        std::string snapshot;
        Uuid id;
        bool operator==(const Connect&) const = default;
    };
    struct Delete {
        std::string snapshot;
        Uuid id;
        bool operator==(const Delete&) const = default;
    };
    struct TrustSshHostKey {
        std::string snapshot;
        Uuid id;
        // The key the user is shown and approves; only exactly this one is pinned.
        HostKeyIdentity key;
        bool operator==(const TrustSshHostKey&) const = default;
    };
    struct ForgetSshHostKey {
        std::string snapshot;
        Uuid id;
        bool operator==(const ForgetSshHostKey&) const = default;
    };
    std::variant<Connect, Delete, TrustSshHostKey, ForgetSshHostKey> value;
    bool operator==(const PendingConfirmation&) const = default;
};

// The profile a confirmation is about.
Uuid confirmation_target(const PendingConfirmation& confirmation);

// What the dialog says: the name is the profile's current one, or "this saved connection"
// once it is gone.
struct ConfirmationTexts {
    std::string title;
    std::string body;
    std::string confirm_label;
    bool operator==(const ConfirmationTexts&) const = default;
};
ConfirmationTexts confirmation_texts(const PendingConfirmation& confirmation,
                                     const ConnectionProfile* current);

// The dialog card: centred in `bounds`, the width minus 32 clamped to [280, 460], 224 tall
// unless its words need more room; a taller card keeps 16 from the top edge.
inline constexpr double kDialogHeight = 224.0;
orvo_ui::Rect dialog_rect(orvo_ui::Rect bounds, double height = kDialogHeight);

// The dialog laid out for its words: title and body wrap inside the card and are never cut; the
// card grows when they need more lines than 224 holds.
struct DialogLayout {
    orvo_ui::Rect card;
    orvo_ui::Point title_at;
    std::vector<std::string> title_lines;
    double title_line = 0.0;  // line pitch
    orvo_ui::Point body_at;
    std::vector<std::string> body_lines;
    double body_line = 0.0;
    orvo_ui::Rect cancel;
    orvo_ui::Rect confirm;
};
DialogLayout layout_dialog(const orvo_ui::text_render::TextRenderer& text, orvo_ui::Rect bounds,
                           const ConfirmationTexts& words);

// The notice banner in the bottom-right corner, 16 from the right and bottom edges, the width
// minus 32 but at most 520. It is 54 tall while the notice fits on one line and grows upwards
// by a line for each further line, so a long notice is shown whole.
orvo_ui::Rect notice_rect(orvo_ui::Rect bounds, std::size_t notice_lines, double line_height);
// The banner for `notice` with its wrapped lines, and how far it reaches up from the bottom
// edge of `bounds` (0 without a notice): what scrolls keeps that much room below its content.
std::vector<std::string> notice_lines(const orvo_ui::text_render::TextRenderer& text,
                                      orvo_ui::Rect bounds, std::string_view notice);
double notice_room(const orvo_ui::text_render::TextRenderer& text, orvo_ui::Rect bounds,
                   const std::optional<std::string>& notice);
inline constexpr double kNoticeHeight = 54.0;
inline constexpr double kNoticeTitleSize = 12.5;
inline constexpr double kNoticeTextSize = 12.0;
inline constexpr double kNoticePaddingX = 14.0;

// The one-line notices of the confirmation flows, whole sentences.
namespace notice_text {
inline constexpr const char* kProfileGone = "That saved connection no longer exists.";
inline constexpr const char* kNoKeyToTrust =
    "No new SSH host key is waiting for trust. Changed keys must be forgotten before they can "
    "be reviewed again.";
inline constexpr const char* kNoKeyToForget =
    "Only a currently changed SSH host key can be forgotten. Reconnect to revalidate this target "
    "first.";
inline constexpr const char* kCancelled = "Action cancelled. No connection or profile was changed.";
inline constexpr const char* kRemovedBeforeConfirmation =
    "The saved connection was removed before confirmation.";
inline constexpr const char* kChangedWhileOpen =
    "This connection changed while confirmation was open. Review the current profile, then try "
    "again.";
inline constexpr const char* kTrustStale =
    "The observed SSH host key changed before it was trusted. Review it again.";
inline constexpr const char* kForgetStale =
    "The SSH host key is no longer the changed key you approved for removal. Reconnect to review "
    "it again.";
inline constexpr const char* kTargetMoved =
    "This connection's host or port changed since the SSH host key was seen. Reconnect to review "
    "the key again.";
inline constexpr const char* kStoreUnavailable = "Could not use private SSH host-key storage: ";
inline constexpr const char* kTrustNotSaved = "Could not save SSH host-key trust: ";
inline constexpr const char* kForgetNotSaved = "Could not forget SSH host-key trust: ";
inline constexpr const char* kForgotten =
    "Forgot the local SSH host-key pin. Reconnect to review the next key before trusting it.";
inline constexpr const char* kNoPinFound = "No local SSH host-key pin was found for this target.";
}  // namespace notice_text

// "{kind}|{host}|{port}|{user}|{auth}": what a confirmation was asked about. Name, group,
// favourite, presence and last use are left out so renaming does not invalidate it.
std::string profile_snapshot(const ConnectionProfile& profile);

}  // namespace remote
