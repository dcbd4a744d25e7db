// The session view: the status card while a session is not connected, and once it is, the
// header above the live surface (the terminal, or the remote picture recorded as surface_rect
// so that pointer input can be mapped onto it).

#include "app/session_view.hpp"

#include <algorithm>
#include <cmath>

#include "app/list_layout.hpp"
#include "app/paint_kit.hpp"
#include "app/remote_app.hpp"
#include "app/session_texts.hpp"
#include "app/terminal_paint.hpp"
#include "profile/validation.hpp"

namespace remote {
namespace {

using orvo_ui::Color;
using orvo_ui::Point;
using orvo_ui::Rect;
using orvo_ui::text_render::TextRenderer;
using orvo_ui::text_render::Weight;
using paint_kit::ButtonLook;
using paint_kit::DrawContext;

// Status card.
constexpr double kCardMaxWidth = 460.0;
constexpr double kCardMargin = 20.0;  // each side: the card is the area's width less 40
constexpr double kCardPad = 24.0;
constexpr double kCardNameSize = 16.0;
constexpr double kCardTargetSize = 13.0;
constexpr double kCardTitleSize = 18.0;
constexpr double kCardLineSize = 13.0;
constexpr double kCardButtonHeight = 32.0;
constexpr double kCardButtonGap = 8.0;
constexpr double kCardSectionGap = 16.0;
constexpr double kParagraphGap = 8.0;

// Connected header.
constexpr double kDotRadius = 5.0;
constexpr double kDotCenterX = 18.0;
constexpr double kNameLeft = 32.0;
constexpr double kHeaderNameSize = 14.0;
constexpr double kHeaderDetailSize = 12.0;
constexpr double kHeaderButtonHeight = 32.0;
constexpr double kDisconnectWidth = 110.0;
constexpr double kHeaderEdge = 12.0;      // Disconnect's gap to the right edge, and to Fullscreen
constexpr double kCompactGap = 8.0;       // between Fullscreen and Scale
constexpr double kCompactMeasure = 13.0;  // a compact button is its label at 13, weighted, + 24
constexpr double kTitleShare = 0.6;
constexpr std::size_t kMaxTitleCharacters = 80;

// Surface.
constexpr double kNoticeSize = 13.0;
constexpr double kHintSize = 12.0;
constexpr double kHintInset = 12.0;
constexpr double kHintPad = 8.0;

const char* const kBackToList = "Back to list";

// Sessions are numbered from 1 up; the blank screen of a review scene is drawn as no session's.
constexpr std::uint64_t kBlankTerminalOwner = UINT64_MAX;

Color tone_color(StatusTone tone, const orvo_ui::tokens::colors::Colors& colors) {
    switch (tone) {
        case StatusTone::Busy:
            return colors.busy;
        case StatusTone::Error:
            return colors.error;
        case StatusTone::Neutral:
            break;
    }
    return colors.neutral;
}

std::string_view unavailable_hint(ConnectionKind kind) {
    switch (kind) {
        case ConnectionKind::Ssh:
        case ConnectionKind::Vnc:
            return "Use Orvo device control now, or install Remote with live network and "
                   "host-key trust access.";
        case ConnectionKind::Rdp:
            return "Edit this saved profile to use SSH, VNC, or Orvo device control.";
        case ConnectionKind::Orvo:
            return "No connection was attempted.";
    }
    return "";
}

// Words of `line` in as many lines as `max_width` needs; a word wider than a line on its own is
// cut with "…" rather than overflowing the card.
std::vector<std::string> wrap(const TextRenderer& text, std::string_view line, double size,
                              double max_width) {
    std::vector<std::string> out;
    std::string current;
    std::size_t at = 0;
    while (at < line.size()) {
        const std::size_t space = line.find(' ', at);
        const std::string_view word =
            line.substr(at, space == std::string_view::npos ? std::string_view::npos : space - at);
        at = space == std::string_view::npos ? line.size() : space + 1;
        if (word.empty()) {
            continue;
        }
        std::string candidate =
            current.empty() ? std::string(word) : current + " " + std::string(word);
        if (current.empty() || text.measure(candidate, size) <= max_width) {
            current = std::move(candidate);
            continue;
        }
        out.push_back(text.elide(current, size, max_width));
        current = std::string(word);
    }
    if (!current.empty() || out.empty()) {
        out.push_back(text.elide(current, size, max_width));
    }
    return out;
}

}  // namespace

std::optional<CardButton> key_action(const ConnectionProfile& profile,
                                     const std::optional<ssh::HostKeyReview>& review) {
    if (profile.kind != ConnectionKind::Ssh || !review) {
        return std::nullopt;
    }
    if (std::holds_alternative<ssh::HostKeyReview::Unknown>(review->value)) {
        return CardButton{"Trust key", msg::RequestTrustSshHostKey{profile.id}};
    }
    if (std::holds_alternative<ssh::HostKeyReview::Changed>(review->value)) {
        return CardButton{"Forget key", msg::RequestForgetSshHostKey{profile.id}};
    }
    return std::nullopt;
}

std::optional<StatusCard> status_card(const ConnectionProfile& profile,
                                      const std::optional<SessionStatus>& status,
                                      const std::optional<ssh::HostKeyReview>& review) {
    StatusCard card;
    const std::optional<CardButton> key = key_action(profile, review);
    if (!status) {
        card.title = "Not connected";
        card.lines = {"This transport is unavailable in this build.",
                      "Your saved connection is unchanged."};
        card.pill = "Offline";
    } else if (status->is<SessionStatus::Connected>()) {
        return std::nullopt;
    } else if (status->is<SessionStatus::Connecting>()) {
        const SessionTexts words = session_texts(profile.kind, *status);
        card.title = words.title;
        card.lines = {words.detail};
        card.tone = StatusTone::Busy;
        card.pill = profile.kind == ConnectionKind::Orvo ? "Waiting" : "Connecting";
        if (key) {
            card.buttons.push_back(*key);
        }
    } else if (status->is<SessionStatus::Ended>()) {
        card.title = "Session ended";
        card.lines = {"The remote closed the session."};
        card.pill = "Ended";
        if (key) {
            card.buttons.push_back(*key);
        }
    } else if (status->is<SessionStatus::Unavailable>()) {
        card.title = "Connection not available";
        card.lines = {status->text(), std::string(unavailable_hint(profile.kind))};
        card.pill = "Unavailable";
        card.buttons.push_back({"Edit profile", msg::EditConnection{profile.id}});
    } else {
        card.title = "Connection failed";
        card.lines = {status->text(), "This is the real error — nothing is simulated."};
        card.tone = StatusTone::Error;
        card.pill = "Failed";
        card.buttons.push_back(key ? *key : CardButton{"Retry", msg::RequestConnect{profile.id}});
    }
    card.buttons.push_back({kBackToList, msg::Disconnect{}, true});
    return card;
}

std::string card_target_line(const ConnectionProfile& profile) {
    return target_text(profile) + " · " + std::string(kind_label(profile.kind));
}

std::string header_detail(const ConnectionProfile& profile) {
    std::string_view what = "shell";
    if (profile.kind == ConnectionKind::Vnc) {
        what = "framebuffer";
    } else if (profile.kind == ConnectionKind::Orvo) {
        what = "workspace stream";
    }
    return "· " + target_text(profile) + " · " + std::string(what);
}

std::string header_title(std::string_view title) {
    std::string out;
    std::size_t count = 0;
    for (std::size_t at = 0; at < title.size();) {
        const orvo_ui::utf8::Step step = orvo_ui::utf8::step_at(title, at);
        at += step.length;
        const char32_t c = step.valid ? step.value : U'\uFFFD';
        if (c < 0x20 || (c >= 0x7F && c < 0xA0)) {
            continue;
        }
        if (count == kMaxTitleCharacters) {
            out += "…";
            break;
        }
        orvo_ui::utf8::append(out, c);
        ++count;
    }
    return out;
}

bool shows_picture(ConnectionKind kind) {
    return kind == ConnectionKind::Vnc || kind == ConnectionKind::Orvo;
}

std::string_view scale_label(bool scale_to_fit) {
    return scale_to_fit ? "Scale: Fit" : "Scale: 1:1";
}

Rect picture_rect(Rect area, int width, int height, bool scale_to_fit) {
    const double w = std::max(1, width);
    const double h = std::max(1, height);
    const double W = std::max(0.0, area.width());
    const double H = std::max(0.0, area.height());
    double dw = std::min(w, W);
    double dh = std::min(h, H);
    if (scale_to_fit) {
        const double s = std::min(W / w, H / h);
        dw = s * w;
        dh = s * h;
    }
    const double left = area.left + (W - dw) / 2.0;
    const double top = area.top + (H - dh) / 2.0;
    return Rect{left, top, left + dw, top + dh};
}

void RemoteApp::paint_session(DrawContext& ctx, Rect area, const Uuid& id) {
    const ConnectionProfile* profile = find_profile(id);
    if (profile == nullptr) {
        ctx.text.draw_text(ctx.canvas, kConnectionGoneText, Point{area.left + 24, area.top + 24},
                           14, ctx.colors.text);
        return;
    }
    const std::optional<SessionStatus> status = session_status();
    std::optional<ssh::HostKeyReview> review;
    if (const auto* ssh = ssh_session(slot.live)) {
        review = ssh->review();
    }
    if (const auto card = status_card(*profile, status, review)) {
        paint_status_card(ctx, area, *profile, *card);
        return;
    }
    Rect surface = area;
    if (!slot.fullscreen) {
        paint_session_header(ctx, area, *profile);
        surface.top = std::min(area.bottom, area.top + kSessionHeaderHeight);
    }
    paint_session_surface(ctx, surface, profile->kind);
}

void RemoteApp::paint_status_card(DrawContext& ctx, Rect area, const ConnectionProfile& profile,
                                  const StatusCard& card) {
    const TextRenderer& text = ctx.text;
    const auto& colors = ctx.colors;
    const double width = std::max(0.0, std::min(area.width() - 2 * kCardMargin, kCardMaxWidth));
    const double inner = std::max(0.0, width - 2 * kCardPad);

    // Measure first: the card's height follows its wrapped lines and its button rows.
    // Each entry of the card's lines is a paragraph, wrapped to the card.
    std::vector<std::vector<std::string>> paragraphs;
    std::size_t line_count = 0;
    for (const std::string& line : card.lines) {
        paragraphs.push_back(wrap(text, line, kCardLineSize, inner));
        line_count += paragraphs.back().size();
    }
    std::vector<double> button_widths;
    double buttons_total = 0.0;
    for (const CardButton& b : card.buttons) {
        button_widths.push_back(std::min(
            inner, paint_kit::button_width(
                       text, b.label, b.primary ? ButtonLook::Primary : ButtonLook::Secondary)));
        buttons_total += button_widths.back();
    }
    buttons_total +=
        kCardButtonGap * static_cast<double>(std::max<std::size_t>(1, card.buttons.size()) - 1);
    // Buttons sit in one row at the right; when the row does not fit they stack, full width.
    const bool stacked = buttons_total > inner;
    const double buttons_height =
        stacked ? static_cast<double>(card.buttons.size()) * (kCardButtonHeight + kCardButtonGap) -
                      kCardButtonGap
                : kCardButtonHeight;
    const double name_h = text.line_height(kCardNameSize);
    const double target_h = text.line_height(kCardTargetSize);
    const double title_h = text.line_height(kCardTitleSize);
    const double line_h = text.line_height(kCardLineSize);
    const double height = kCardPad + name_h + 2 + target_h + kCardSectionGap + 1 + kCardSectionGap +
                          title_h + 6 + static_cast<double>(line_count) * line_h +
                          static_cast<double>(paragraphs.size()) * kParagraphGap + kCardSectionGap +
                          buttons_height + kCardPad;

    const double left = area.left + (area.width() - width) / 2.0;
    const double top = std::max(area.top + kCardMargin, area.top + (area.height() - height) / 2.0);
    const Rect box{left, top, left + width, top + height};
    orvo_ui::surface::card(ctx.canvas, box, colors);

    // Name with the status pill at its right, then the target line.
    const Color tone = tone_color(card.tone, colors);
    const double pill_w = orvo_ui::surface::pill_width(text, card.pill);
    const double pill_h = orvo_ui::surface::pill_height(text);
    double y = box.top + kCardPad;
    paint_kit::tone_pill(ctx, Point{box.right - kCardPad - pill_w, y + (name_h - pill_h) / 2.0},
                         card.pill, tone);
    paint_kit::draw_fitted(ctx, profile.name, Point{box.left + kCardPad, y}, kCardNameSize,
                           colors.text, std::max(0.0, inner - pill_w - 12), Weight::Weighted);
    y += name_h + 2;
    paint_kit::draw_fitted(ctx, card_target_line(profile), Point{box.left + kCardPad, y},
                           kCardTargetSize, colors.text_muted, inner);
    y += target_h + kCardSectionGap;
    ctx.canvas.fill_rect(Rect{box.left + kCardPad, y, box.right - kCardPad, y + 1},
                         colors.hairline);
    y += 1 + kCardSectionGap;

    // Title in the tone's colour when something is wrong or under way, then the lines.
    paint_kit::draw_fitted(ctx, card.title, Point{box.left + kCardPad, y}, kCardTitleSize,
                           card.tone == StatusTone::Neutral ? colors.text : tone, inner,
                           Weight::Weighted);
    y += title_h + 6;
    for (const auto& paragraph : paragraphs) {
        for (const std::string& line : paragraph) {
            text.draw_text(ctx.canvas, line, Point{box.left + kCardPad, y}, kCardLineSize,
                           colors.text_muted);
            y += line_h;
        }
        y += kParagraphGap;
    }
    y += kCardSectionGap;

    // Buttons, left to right; the regions are recorded as they are drawn.
    double x = box.right - kCardPad - (stacked ? inner : buttons_total);
    for (std::size_t i = 0; i < card.buttons.size(); ++i) {
        const CardButton& b = card.buttons[i];
        const double w = stacked ? inner : button_widths[i];
        paint_kit::button(ctx, Rect::from_xywh(x, y, w, kCardButtonHeight), b.label,
                          b.primary ? ButtonLook::Primary : ButtonLook::Secondary, b.message);
        if (stacked) {
            y += kCardButtonHeight + kCardButtonGap;
        } else {
            x += w + kCardButtonGap;
        }
    }
}

void RemoteApp::paint_session_header(DrawContext& ctx, Rect area,
                                     const ConnectionProfile& profile) {
    const TextRenderer& text = ctx.text;
    const auto& colors = ctx.colors;
    const Rect header{area.left, area.top, area.right, area.top + kSessionHeaderHeight};
    ctx.canvas.fill_rect(header, colors.surface);
    ctx.canvas.fill_rect(Rect{header.left, header.bottom - 1, header.right, header.bottom},
                         colors.hairline);
    const double mid = header.top + kSessionHeaderHeight / 2.0;
    const double button_top = mid - kHeaderButtonHeight / 2.0;

    // Buttons from the right edge leftwards, so the texts know where to stop.
    const Rect disconnect{header.right - kHeaderEdge - kDisconnectWidth, button_top,
                          header.right - kHeaderEdge, button_top + kHeaderButtonHeight};
    double buttons_left = disconnect.left;
    std::optional<Rect> fullscreen;
    std::optional<Rect> scale;
    if (shows_picture(profile.kind)) {
        const double fw =
            text.measure_weighted("Fullscreen", kCompactMeasure) + paint_kit::kButtonPadding;
        fullscreen = Rect{disconnect.left - kHeaderEdge - fw, button_top,
                          disconnect.left - kHeaderEdge, button_top + kHeaderButtonHeight};
        const std::string_view label = scale_label(slot.scale_to_fit);
        const double sw = text.measure_weighted(label, kCompactMeasure) + paint_kit::kButtonPadding;
        scale = Rect{fullscreen->left - kCompactGap - sw, button_top,
                     fullscreen->left - kCompactGap, button_top + kHeaderButtonHeight};
        buttons_left = scale->left;
    }

    const Color dot = slot.live && session_status() == SessionStatus::connected() ? colors.online
                                                                                  : colors.neutral;
    ctx.canvas.fill_circle(Point{header.left + kDotCenterX, mid}, kDotRadius, dot);
    const double text_right = buttons_left - 16;
    const double name_left = header.left + kNameLeft;
    const double name_top = mid - text.line_height(kHeaderNameSize) / 2.0;
    const double name_w = paint_kit::draw_fitted(
        ctx, profile.name, Point{name_left, name_top}, kHeaderNameSize, colors.text,
        std::max(0.0, text_right - name_left), Weight::Weighted);
    // The smaller title and detail line sit on the name's baseline.
    double detail_left = name_left + name_w + 8;
    const double detail_top =
        name_top + text.ascent(kHeaderNameSize, Weight::Weighted) - text.ascent(kHeaderDetailSize);
    const std::string title = header_title(session_title());
    if (!title.empty() && detail_left < text_right) {
        // The title the program set takes at most the larger part of the room, so the target
        // stays in view.
        const double room = (text_right - detail_left) * kTitleShare;
        detail_left += paint_kit::draw_fitted(ctx, title, Point{detail_left, detail_top},
                                              kHeaderDetailSize, colors.text, room) +
                       8;
    }
    if (detail_left < text_right) {
        paint_kit::draw_fitted(ctx, header_detail(profile), Point{detail_left, detail_top},
                               kHeaderDetailSize, colors.text_muted, text_right - detail_left);
    }

    if (scale) {
        paint_kit::button(ctx, *scale, scale_label(slot.scale_to_fit), ButtonLook::Compact,
                          msg::ToggleScale{});
        paint_kit::button(ctx, *fullscreen, "Fullscreen", ButtonLook::Compact,
                          msg::ToggleFullscreen{});
    }
    paint_kit::button(ctx, disconnect, "Disconnect", ButtonLook::Secondary, msg::Disconnect{});
}

void RemoteApp::paint_session_surface(DrawContext& ctx, Rect area, ConnectionKind kind) {
    if (area.width() <= 0 || area.height() <= 0) {
        return;
    }
    if (LiveSession::Ssh* ssh = ssh_slot(slot.live)) {
        // The full terminal takes the grid the area has room for; the server hears of it.
        fit_terminal(slot.live, terminal_grid(area), Clock::now());
        chrome.terminal_rows.draw_for(slot.generation);
        slot.terminal_rect = area;
        paint_terminal(ctx.canvas, ctx.text, *ssh->terminal, area, ssh->view, chrome.terminal_rows);
    } else if (!shows_picture(kind)) {
        // A shell without a terminal of its own (a review scene): an empty screen.
        static const std::unique_ptr<vt::Terminal> blank =
            vt::make_terminal(vt::TerminalKind::Basic, ssh::kTerminalColumns, ssh::kTerminalRows);
        chrome.terminal_rows.draw_for(kBlankTerminalOwner);
        paint_terminal(ctx.canvas, ctx.text, *blank, area, TerminalViewState{},
                       chrome.terminal_rows);
    } else if (!slot.remote_frame) {
        ctx.text.draw_text(ctx.canvas, kWaitingForPictureText, Point{area.left + 24, area.top + 24},
                           kNoticeSize, ctx.colors.text_muted);
    } else {
        const orvo_ui::Image& picture = *slot.remote_frame;
        const Rect at = picture_rect(area, picture.width(), picture.height(), slot.scale_to_fit);
        orvo_ui::with_saved(ctx.canvas, [&] {
            ctx.canvas.clip(area);
            ctx.canvas.draw_image(picture, at);
        });
        slot.surface_rect = at;
    }
    if (slot.fullscreen) {
        const double w = ctx.text.measure(kFullscreenHint, kHintSize);
        const double h = ctx.text.line_height(kHintSize);
        const Rect pill = Rect::from_xywh(area.left + kHintInset, area.top + kHintInset,
                                          w + 2 * kHintPad, h + kHintPad);
        ctx.canvas.fill_rounded_rect(pill, 6, ctx.colors.surface_raised.with_alpha(0.85));
        ctx.text.draw_text(ctx.canvas, kFullscreenHint,
                           Point{pill.left + kHintPad, pill.top + kHintPad / 2.0}, kHintSize,
                           ctx.colors.text);
    }
}

}  // namespace remote
