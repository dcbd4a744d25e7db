#pragma once
// What the session view shows, as plain values: the status card of a session that is not
// connected (title, lines, tone, buttons), the connected header's words, and where a remote
// picture lands in the surface area. Painting (session_view.cpp) draws these; tests read them
// without drawing.

#include <optional>
#include <string>
#include <vector>

#include "app/shell_types.hpp"
#include "platform.hpp"
#include "profile/profile.hpp"
#include "ssh/host_key_review.hpp"
#include "transport/session_status.hpp"

namespace remote {

enum class StatusTone { Neutral, Busy, Error };

struct CardButton {
    std::string label;
    ShellMessage message;
    bool primary = false;
};

struct StatusCard {
    std::string title;
    std::vector<std::string> lines;
    StatusTone tone = StatusTone::Neutral;
    // The short word in the tone's pill.
    std::string pill;
    // Left to right; "Back to list" is always the last.
    std::vector<CardButton> buttons;
};

// The card for a profile whose session is not connected: `status` is the slot's status (none
// for an empty slot) and `review` the live SSH session's host-key review, if any. None while
// the session is connected: the live surface is drawn instead.
std::optional<StatusCard> status_card(const ConnectionProfile& profile,
                                      const std::optional<SessionStatus>& status,
                                      const std::optional<ssh::HostKeyReview>& review);

// "Trust key" for a newly seen key, "Forget key" for a changed one; none for other kinds of
// profile and when the trust store could not be read.
std::optional<CardButton> key_action(const ConnectionProfile& profile,
                                     const std::optional<ssh::HostKeyReview>& review);

// The card's second line: the target text, " · " and the kind's name.
std::string card_target_line(const ConnectionProfile& profile);

// The connected header's line after the name: "· {target} · shell" for SSH, "· {target} ·
// framebuffer" for VNC, "· {target} · workspace stream" for devices.
std::string header_detail(const ConnectionProfile& profile);

// The window title a terminal program set, as the connected header shows it after the name:
// control characters removed, cut after 80 characters with "…".
std::string header_title(std::string_view title);

// Whether the header offers Fullscreen and Scale (a picture, not a terminal).
bool shows_picture(ConnectionKind kind);

// The label of the scale button.
std::string_view scale_label(bool scale_to_fit);

// Where a width × height picture is drawn in `area`: fit scales it by min(W / w, H / h) (it may
// grow), 1:1 keeps its size but never exceeds the area; centred either way. Sizes below 1 count
// as 1.
orvo_ui::Rect picture_rect(orvo_ui::Rect area, int width, int height, bool scale_to_fit);

inline constexpr double kSessionHeaderHeight = 48.0;
inline constexpr const char* kConnectionGoneText = "Connection no longer exists.";
inline constexpr const char* kFullscreenHint = "Esc to exit fullscreen";
inline constexpr const char* kWaitingForPictureText =
    "Connected — waiting for the first framebuffer update…";

}  // namespace remote
