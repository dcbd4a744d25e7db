// The confirmation dialog and the notice banner, drawn over whatever view is shown.

#include <algorithm>

#include "app/confirmation.hpp"
#include "app/paint_kit.hpp"
#include "app/remote_app.hpp"
#include "app/text_wrap.hpp"

namespace remote {
namespace {

using orvo_ui::Point;
using orvo_ui::Rect;

constexpr double kDialogPadding = 24.0;
constexpr double kDialogTitleSize = 17.0;
constexpr double kDialogBodySize = 13.0;
constexpr double kDialogButtonHeight = 36.0;
constexpr double kDialogButtonGap = 10.0;
constexpr double kDialogButtonMinWidth = 96.0;
constexpr double kScrimAlpha = 0.45;
constexpr double kNoticeGap = 2.0;  // between the banner's title and its text

double notice_text_width(Rect bounds) {
    return std::max(0.0, notice_rect(bounds, 1, 0).width() - 2 * kNoticePaddingX);
}

}  // namespace

Rect dialog_rect(Rect bounds) {
    const double width = std::clamp(bounds.width() - 32.0, 280.0, 460.0);
    const Point c{(bounds.left + bounds.right) / 2, (bounds.top + bounds.bottom) / 2};
    return Rect::from_xywh(c.x - width / 2, c.y - kDialogHeight / 2, width, kDialogHeight);
}

Rect notice_rect(Rect bounds, std::size_t notice_lines, double line_height) {
    const double width = std::min(std::max(0.0, bounds.width() - 32.0), 520.0);
    const double height =
        kNoticeHeight +
        static_cast<double>(std::max<std::size_t>(notice_lines, 1) - 1) * line_height;
    return Rect{bounds.right - 16 - width, bounds.bottom - 16 - height, bounds.right - 16,
                bounds.bottom - 16};
}

void RemoteApp::paint_notice(paint_kit::DrawContext& ctx) {
    if (!model.notice) {
        return;
    }
    const Rect b = chrome.bounds;
    const double line = ctx.text.line_height(kNoticeTextSize);
    std::vector<std::string> lines =
        wrap_text(ctx.text, *model.notice, kNoticeTextSize, notice_text_width(b));
    if (lines.empty()) {
        lines.emplace_back();
    }
    const Rect banner = notice_rect(b, lines.size(), line);
    orvo_ui::surface::card(ctx.canvas, banner, ctx.colors, ctx.colors.surface_raised);
    const double left = banner.left + kNoticePaddingX;
    const double width = banner.width() - 2 * kNoticePaddingX;
    const double title_height = ctx.text.line_height(kNoticeTitleSize);
    const double top = banner.top + (kNoticeHeight - title_height - kNoticeGap - line) / 2;
    paint_kit::draw_fitted(ctx, "Action needs review", Point{left, top}, kNoticeTitleSize,
                           ctx.colors.text, width, paint_kit::Weight::Weighted);
    for (std::size_t i = 0; i < lines.size(); ++i) {
        paint_kit::draw_fitted(
            ctx, lines[i],
            Point{left, top + title_height + kNoticeGap + static_cast<double>(i) * line},
            kNoticeTextSize, ctx.colors.text_muted, width);
    }
}

void RemoteApp::paint_confirmation(paint_kit::DrawContext& ctx) {
    if (!model.confirmation) {
        return;
    }
    const Rect b = chrome.bounds;
    ctx.canvas.fill_rect(b, ctx.colors.scrim.with_alpha(kScrimAlpha));
    const Rect card = dialog_rect(b);
    orvo_ui::surface::dialog(ctx.canvas, card, ctx.colors);

    const ConfirmationTexts words = confirmation_texts(
        *model.confirmation, find_profile(confirmation_target(*model.confirmation)));
    const double inner = card.width() - 2 * kDialogPadding;
    const double left = card.left + kDialogPadding;
    const double title_top = card.top + kDialogPadding;
    paint_kit::draw_fitted(ctx, words.title, Point{left, title_top}, kDialogTitleSize,
                           ctx.colors.text, inner, paint_kit::Weight::Weighted);

    // The body fills the room between the title and the buttons; a line that would not fit is
    // cut with "…" (only in the narrowest windows).
    const double buttons_top = card.bottom - kDialogPadding - kDialogButtonHeight;
    const double line = ctx.text.line_height(kDialogBodySize) + 2;
    double y = title_top + ctx.text.line_height(kDialogTitleSize) + 12;
    const auto lines = wrap_text(ctx.text, words.body, kDialogBodySize, inner);
    for (std::size_t i = 0; i < lines.size(); ++i) {
        const bool last_room = y + 2 * line > buttons_top - 8;
        std::string shown = lines[i];
        if (last_room && i + 1 < lines.size()) {
            for (std::size_t j = i + 1; j < lines.size(); ++j)
                shown += " " + lines[j];
        }
        paint_kit::draw_fitted(ctx, shown, Point{left, y}, kDialogBodySize, ctx.colors.text_muted,
                               inner);
        if (last_room)
            break;
        y += line;
    }

    // The two buttons close the frame's regions: Cancel, then the confirm button at the right.
    const double confirm_w = std::max(
        kDialogButtonMinWidth,
        paint_kit::button_width(ctx.text, words.confirm_label, paint_kit::ButtonLook::Primary));
    const double cancel_w =
        std::max(kDialogButtonMinWidth,
                 paint_kit::button_width(ctx.text, "Cancel", paint_kit::ButtonLook::Secondary));
    const Rect confirm_button = Rect::from_xywh(card.right - kDialogPadding - confirm_w,
                                                buttons_top, confirm_w, kDialogButtonHeight);
    const Rect cancel_button = Rect::from_xywh(confirm_button.left - kDialogButtonGap - cancel_w,
                                               buttons_top, cancel_w, kDialogButtonHeight);
    paint_kit::button(ctx, cancel_button, "Cancel", paint_kit::ButtonLook::Secondary,
                      msg::CancelConfirmation{});
    paint_kit::button(ctx, confirm_button, words.confirm_label, paint_kit::ButtonLook::Primary,
                      msg::Confirm{});
}

}  // namespace remote
