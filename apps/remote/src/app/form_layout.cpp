#include "app/form_layout.hpp"

#include <algorithm>

#include "app/button_rows.hpp"
#include "app/text_wrap.hpp"

namespace remote {
namespace {

using orvo_ui::Point;
using orvo_ui::Rect;
using orvo_ui::text_render::TextRenderer;

constexpr double kLabelGap = 4.0;      // label text to its control
constexpr double kSectionGap = 16.0;   // control to the next section's label
constexpr double kNoticeGap = 12.0;    // RDP notice to the next section
constexpr double kDevicesGap = 8.0;    // last device card to the Name section
constexpr double kCardPadding = 12.0;  // text inside the notice and the Orvo card
constexpr double kRdpNoticeHeight = 54.0;
constexpr double kRdpLineTop = 29.0;
constexpr double kButtonsBelowMessage = 28.0;
constexpr double kSaveWidth = 120.0;
constexpr double kCancelWidth = 98.0;
constexpr double kDeleteWidth = 120.0;

// Walks down the column, one section at a time.
struct Cursor {
    const TextRenderer& text;
    FormLayout& out;
    double left;
    double width;
    double y;

    double label_height() const { return text.line_height(kFormLabelSize); }
    // A label at `x`; returns the top of the control beneath it.
    double label(std::string text_, double x) {
        out.labels.push_back({Point{x, y}, std::move(text_)});
        return y + label_height() + kLabelGap;
    }
    // A labelled full-width control of `height`.
    Rect section(std::string text_, double height) {
        const Rect control = Rect::from_xywh(left, label(std::move(text_), left), width, height);
        y = control.bottom + kSectionGap;
        return control;
    }
};

void set_field(FormLayout& out, FieldId id, Rect rect) {
    out.fields[static_cast<std::size_t>(id)] = rect;
}

}  // namespace

std::string form_message(const std::vector<std::string>& visible) {
    if (visible.empty()) {
        return kFormHint;
    }
    std::string joined;
    for (const auto& problem : visible) {
        joined += joined.empty() ? problem : " · " + problem;
    }
    return joined;
}

FormLayout layout_form(const TextRenderer& text, Rect content, const FormState& form, bool editing,
                       std::size_t device_count, const std::string& message) {
    FormLayout out;
    const double width = std::max(0.0, std::min(content.width() - 48.0, kFormMaxWidth));
    const double left = content.left + (content.width() - width) / 2.0;
    Cursor at{text, out, left, width, content.top + kFormTop};
    out.title_at = Point{content.left + kFormTitleInset, content.top + kFormTitleTop};
    const double inner = std::max(0.0, width - 2 * kCardPadding);

    out.protocol = at.section("Protocol", kFormControlHeight);

    if (form.kind == ConnectionKind::Rdp) {
        // Sits in the protocol section's gap; the card grows when its line must wrap.
        out.rdp_lines = wrap_text(text, kRdpNoticeLine, kRdpNoticeLineSize, inner);
        const double extra =
            text.line_height(kRdpNoticeLineSize) *
            static_cast<double>(std::max<std::size_t>(out.rdp_lines.size(), 1) - 1);
        out.rdp_notice = Rect::from_xywh(left, at.y, width, kRdpNoticeHeight + extra);
        at.y = out.rdp_notice->bottom + kNoticeGap;
    }

    if (form.kind == ConnectionKind::Orvo && device_count > 0) {
        double top = at.label("Discovered Orvo devices", left);
        for (std::size_t i = 0; i < device_count; ++i) {
            out.devices.push_back(Rect::from_xywh(left, top, width, kDeviceCardHeight));
            top += kDevicePitch;
        }
        at.y = out.devices.back().bottom + kDevicesGap;
    }

    set_field(out, FieldId::Name, at.section("Name", kFormControlHeight));

    const bool orvo = form.kind == ConnectionKind::Orvo;
    const Rect host_row = at.section(orvo ? "Device node" : "Host", kFormControlHeight);
    if (orvo) {
        set_field(out, FieldId::Host, host_row);
    } else {
        const double host_width = std::max(0.0, width - kFormPortWidth - kFormGap);
        set_field(out, FieldId::Host, Rect{left, host_row.top, left + host_width, host_row.bottom});
        set_field(
            out, FieldId::Port,
            Rect{left + host_width + kFormGap, host_row.top, host_row.right, host_row.bottom});
    }

    if (form.kind == ConnectionKind::Ssh || form.kind == ConnectionKind::Rdp) {
        const double half = std::max(0.0, (width - kFormGap) / 2.0);
        const double group_left = left + half + kFormGap;
        at.label("Group", group_left);
        const double top = at.label("User", left);
        set_field(out, FieldId::User, Rect::from_xywh(left, top, half, kFormControlHeight));
        set_field(out, FieldId::Group, Rect::from_xywh(group_left, top, half, kFormControlHeight));
        at.y = top + kFormControlHeight + kSectionGap;
    } else if (form.kind == ConnectionKind::Vnc) {
        set_field(out, FieldId::Group, at.section("Group", kFormControlHeight));
    }

    if (orvo) {
        out.auth_lines = wrap_text(text, kOrvoAuthText, kFormMessageSize, inner);
        const double lines_height =
            text.line_height(kFormMessageSize) * static_cast<double>(out.auth_lines.size());
        out.auth = at.section("Authentication",
                              std::max(kFormControlHeight, lines_height + 2 * kCardPadding));
    } else {
        out.auth = at.section("Authentication", kFormControlHeight);
    }

    out.message_at = Point{left, at.y};
    out.message_lines = wrap_text(text, message, kFormMessageSize, width);
    const double message_extra =
        text.line_height(kFormMessageSize) *
        static_cast<double>(std::max<std::size_t>(out.message_lines.size(), 1) - 1);
    const double buttons_top = at.y + message_extra + kButtonsBelowMessage;
    const double right = left + width;
    // Cancel and Save at the right, Delete at the left while all three fit one row; in a
    // narrower column Delete moves below them, and Cancel above Save when even two do not fit.
    const ButtonRowStyle style{kFormControlHeight, kFormGap, kFormGap};
    const std::vector<Rect> main =
        fold_buttons({kCancelWidth, kSaveWidth}, right, buttons_top, width, style);
    out.cancel = main[0];
    out.save = main[1];
    double bottom = out.save.bottom;
    if (editing) {
        const bool one_row = row_width({kDeleteWidth, kCancelWidth, kSaveWidth}, kFormGap) <= width;
        const double top = one_row ? buttons_top : bottom + kFormGap;
        out.del = Rect::from_xywh(left, top, std::min(kDeleteWidth, width), kFormControlHeight);
        bottom = out.del->bottom;
    }
    out.column = Rect{left, content.top + kFormTop, right, bottom};
    return out;
}

}  // namespace remote
