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
using orvo_ui::text_render::TextRenderer;
using orvo_ui::text_render::Weight;

constexpr double kDialogPadding = 24.0;
constexpr double kDialogTitleSize = 17.0;
constexpr double kDialogBodySize = 13.0;
constexpr double kDialogTitleGap = 12.0;  // title to body
constexpr double kDialogBodyGap = 16.0;   // body to the buttons
constexpr double kDialogButtonHeight = 36.0;
constexpr double kDialogButtonGap = 10.0;
constexpr double kDialogButtonMinWidth = 96.0;
constexpr double kDialogEdge = 16.0;  // a grown dialog keeps this far from the top
constexpr double kScrimAlpha = 0.45;
constexpr double kNoticeGap = 2.0;  // between the banner's title and its text

double notice_text_width(Rect bounds) {
    return std::max(0.0, notice_rect(bounds, 1, 0).width() - 2 * kNoticePaddingX);
}

}  // namespace

Rect dialog_rect(Rect bounds, double height) {
    const double width = std::clamp(bounds.width() - 32.0, 280.0, 460.0);
    const Point c{(bounds.left + bounds.right) / 2, (bounds.top + bounds.bottom) / 2};
    // A grown card stays centred while the window is tall enough, else starts near the top.
    const double top = height <= kDialogHeight
                           ? c.y - kDialogHeight / 2
                           : std::max(c.y - height / 2, bounds.top + kDialogEdge);
    return Rect::from_xywh(c.x - width / 2, top, width, height);
}

DialogLayout layout_dialog(const TextRenderer& text, Rect bounds, const ConfirmationTexts& words) {
    DialogLayout out;
    const double inner = dialog_rect(bounds).width() - 2 * kDialogPadding;
    out.title_lines = wrap_text(text, words.title, kDialogTitleSize, inner, Weight::Weighted);
    out.body_lines = wrap_text(text, words.body, kDialogBodySize, inner);
    out.title_line = text.line_height(kDialogTitleSize);
    out.body_line = text.line_height(kDialogBodySize) + 2;
    const double needed =
        kDialogPadding + out.title_line * static_cast<double>(out.title_lines.size()) +
        kDialogTitleGap + out.body_line * static_cast<double>(out.body_lines.size()) +
        kDialogBodyGap + kDialogButtonHeight + kDialogPadding;
    out.card = dialog_rect(bounds, std::max(kDialogHeight, needed));
    const double left = out.card.left + kDialogPadding;
    out.title_at = Point{left, out.card.top + kDialogPadding};
    out.body_at =
        Point{left, out.title_at.y + out.title_line * static_cast<double>(out.title_lines.size()) +
                        kDialogTitleGap};

    // Cancel, then the confirm button at the right.
    const double buttons_top = out.card.bottom - kDialogPadding - kDialogButtonHeight;
    const double confirm_w = std::max(
        kDialogButtonMinWidth,
        paint_kit::button_width(text, words.confirm_label, paint_kit::ButtonLook::Primary));
    const double cancel_w =
        std::max(kDialogButtonMinWidth,
                 paint_kit::button_width(text, "Cancel", paint_kit::ButtonLook::Secondary));
    out.confirm = Rect::from_xywh(out.card.right - kDialogPadding - confirm_w, buttons_top,
                                  confirm_w, kDialogButtonHeight);
    out.cancel = Rect::from_xywh(out.confirm.left - kDialogButtonGap - cancel_w, buttons_top,
                                 cancel_w, kDialogButtonHeight);
    return out;
}

Rect notice_rect(Rect bounds, std::size_t notice_lines, double line_height) {
    const double width = std::min(std::max(0.0, bounds.width() - 32.0), 520.0);
    const double height =
        kNoticeHeight +
        static_cast<double>(std::max<std::size_t>(notice_lines, 1) - 1) * line_height;
    return Rect{bounds.right - 16 - width, bounds.bottom - 16 - height, bounds.right - 16,
                bounds.bottom - 16};
}

std::vector<std::string> notice_lines(const TextRenderer& text, Rect bounds,
                                      std::string_view notice) {
    std::vector<std::string> lines =
        wrap_text(text, notice, kNoticeTextSize, notice_text_width(bounds));
    if (lines.empty()) {
        lines.emplace_back();
    }
    return lines;
}

double notice_room(const TextRenderer& text, Rect bounds,
                   const std::optional<std::string>& notice) {
    if (!notice) {
        return 0.0;
    }
    const Rect banner = notice_rect(bounds, notice_lines(text, bounds, *notice).size(),
                                    text.line_height(kNoticeTextSize));
    return std::max(0.0, bounds.bottom - banner.top);
}

void RemoteApp::paint_notice(paint_kit::DrawContext& ctx) {
    if (!model.notice) {
        return;
    }
    const Rect b = chrome.bounds;
    const double line = ctx.text.line_height(kNoticeTextSize);
    const std::vector<std::string> lines = notice_lines(ctx.text, b, *model.notice);
    const Rect banner = notice_rect(b, lines.size(), line);
    orvo_ui::surface::card(ctx.canvas, banner, ctx.colors, ctx.colors.surface_raised);
    // What the banner hides cannot be clicked through it.
    chrome.shields.push_back({banner, chrome.hit_regions.size()});
    const double left = banner.left + kNoticePaddingX;
    const double width = banner.width() - 2 * kNoticePaddingX;
    const double title_height = ctx.text.line_height(kNoticeTitleSize);
    const double top = banner.top + (kNoticeHeight - title_height - kNoticeGap - line) / 2;
    paint_kit::draw_fitted(ctx, "Action needs review", Point{left, top}, kNoticeTitleSize,
                           ctx.colors.text, width, paint_kit::Weight::Weighted);
    for (std::size_t i = 0; i < lines.size(); ++i) {
        ctx.text.draw_text(
            ctx.canvas, lines[i],
            Point{left, top + title_height + kNoticeGap + static_cast<double>(i) * line},
            kNoticeTextSize, ctx.colors.text_muted);
    }
}

void RemoteApp::paint_confirmation(paint_kit::DrawContext& ctx) {
    if (!model.confirmation) {
        return;
    }
    const Rect b = chrome.bounds;
    ctx.canvas.fill_rect(b, ctx.colors.scrim.with_alpha(kScrimAlpha));
    const ConfirmationTexts words = confirmation_texts(
        *model.confirmation, find_profile(confirmation_target(*model.confirmation)));
    const DialogLayout layout = layout_dialog(ctx.text, b, words);
    orvo_ui::surface::dialog(ctx.canvas, layout.card, ctx.colors);

    Point at = layout.title_at;
    for (const std::string& line : layout.title_lines) {
        ctx.text.draw_text_weighted(ctx.canvas, line, at, kDialogTitleSize, ctx.colors.text);
        at.y += layout.title_line;
    }
    at = layout.body_at;
    for (const std::string& line : layout.body_lines) {
        ctx.text.draw_text(ctx.canvas, line, at, kDialogBodySize, ctx.colors.text_muted);
        at.y += layout.body_line;
    }
    // The two buttons close the frame's regions: Cancel, then the confirm button.
    paint_kit::button(ctx, layout.cancel, "Cancel", paint_kit::ButtonLook::Secondary,
                      msg::CancelConfirmation{});
    paint_kit::button(ctx, layout.confirm, words.confirm_label, paint_kit::ButtonLook::Primary,
                      msg::Confirm{});
}

}  // namespace remote
