#pragma once
// Where every part of the connection form lies: one centred column of labelled sections
// (protocol, the legacy RDP notice, discovered devices, name, host and port, user and group,
// authentication) and the footer with its message and buttons. Plain geometry from the form's
// state and the text renderer, shared by painting and the tests.

#include <array>
#include <optional>
#include <string>
#include <vector>

#include "app/form_state.hpp"
#include "platform.hpp"

namespace remote {

struct FormLabel {
    orvo_ui::Point at;  // top-left of the line box
    std::string text;
};

struct FormLayout {
    orvo_ui::Rect column;  // the column's horizontal extent; top and bottom span the form
    orvo_ui::Point title_at;
    std::vector<FormLabel> labels;
    orvo_ui::Rect protocol;
    // Kind RDP: the notice card and the lines of its explanation (below its title).
    std::optional<orvo_ui::Rect> rdp_notice;
    std::vector<std::string> rdp_lines;
    // Kind Orvo: one card per discovered device.
    std::vector<orvo_ui::Rect> devices;
    // The text fields the kind shows, indexed by FieldId (Search is never part of the form).
    std::array<std::optional<orvo_ui::Rect>, kFieldCount> fields;
    // The authentication selector, or for Orvo the card with its fixed text in `auth_lines`.
    orvo_ui::Rect auth;
    std::vector<std::string> auth_lines;
    // The footer's message (the visible problems or the hint), one entry per line.
    orvo_ui::Point message_at;
    std::vector<std::string> message_lines;
    orvo_ui::Rect save;
    orvo_ui::Rect cancel;
    std::optional<orvo_ui::Rect> del;  // edit mode only

    const std::optional<orvo_ui::Rect>& field(FieldId id) const {
        return fields[static_cast<std::size_t>(id)];
    }
};

inline constexpr double kFormMaxWidth = 560.0;
inline constexpr double kFormTop = 72.0;
inline constexpr double kFormTitleInset = 24.0;
inline constexpr double kFormTitleTop = 18.0;
inline constexpr double kFormTitleSize = 22.0;
inline constexpr double kFormLabelSize = 12.0;
inline constexpr double kFormMessageSize = 12.5;
inline constexpr double kFormControlHeight = 40.0;
inline constexpr double kFormPortWidth = 118.0;
inline constexpr double kFormGap = 12.0;
inline constexpr double kRdpNoticeTitleSize = 12.0;
inline constexpr double kRdpNoticeLineSize = 11.5;
inline constexpr double kDeviceCardHeight = 36.0;
inline constexpr double kDevicePitch = 44.0;

inline constexpr const char* kFormHint = "Enter a name and target to save this connection.";
inline constexpr const char* kOrvoAuthText =
    "Authenticated by Orvo device identity over the P2P fabric — no password needed.";
inline constexpr const char* kRdpNoticeTitle = "Legacy RDP profile";
inline constexpr const char* kRdpNoticeLine =
    "RDP has no client backend here. Select SSH, VNC, or Orvo to migrate this profile.";

// The footer's message: the visible problems joined with " · ", or the hint when none shows.
std::string form_message(const std::vector<std::string>& visible);

// Lays the form out in `content` (the content area right of the navigation rail); a scrolled
// form is laid out in the content area moved up by the scroll offset.
FormLayout layout_form(const orvo_ui::text_render::TextRenderer& text, orvo_ui::Rect content,
                       const FormState& form, bool editing, std::size_t device_count,
                       const std::string& message);

}  // namespace remote
