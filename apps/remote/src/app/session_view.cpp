// The session view: the status card while a session is not connected, and once it is, the
// header above the live surface (the terminal, or the remote picture recorded as surface_rect
// so that pointer input can be mapped onto it).

#include "app/session_view.hpp"

#include <algorithm>
#include <cmath>

#include "app/button_rows.hpp"
#include "app/list_layout.hpp"
#include "app/paint_kit.hpp"
#include "app/remote_app.hpp"
#include "app/session_texts.hpp"
#include "app/terminal_paint.hpp"
#include "app/text_wrap.hpp"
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
constexpr double kMinTitleWidth = 24.0;  // below this a cut title says nothing
constexpr std::size_t kMaxTitleCharacters = 80;
constexpr double kNameGap = 8.0;         // between the name and the detail line
constexpr double kTextToButtons = 16.0;  // between the texts and the buttons on one line
constexpr double kStackedPad = 10.0;     // above the texts and below the buttons when stacked
constexpr double kStackedLineGap = 2.0;  // between the name and the detail when stacked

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

// Draws placed lines, each in its role's size and weight, in the colour `color_of` gives.
template <class ColorOf>
void draw_lines(DrawContext& ctx, const std::vector<PlacedLine>& lines, ColorOf color_of) {
    for (const PlacedLine& line : lines) {
        ctx.text.draw_with(ctx.canvas, line.text, line.at, line_size(line.role),
                           color_of(line.role), line_weight(line.role));
    }
}

// Wraps `words` for `role` and places its lines from `at` downwards; returns the y below them.
double place_lines(const TextRenderer& text, std::vector<PlacedLine>& out, std::string_view words,
                   LineRole role, Point at, double max_width) {
    const double pitch = text.line_height(line_size(role));
    for (std::string& line :
         wrap_text(text, words, line_size(role), max_width, line_weight(role))) {
        out.push_back({std::move(line), at, role});
        at.y += pitch;
    }
    return at.y;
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

double line_size(LineRole role) {
    switch (role) {
        case LineRole::CardName:
            return kCardNameSize;
        case LineRole::CardTarget:
            return kCardTargetSize;
        case LineRole::CardTitle:
            return kCardTitleSize;
        case LineRole::CardBody:
            return kCardLineSize;
        case LineRole::HeaderName:
            return kHeaderNameSize;
        case LineRole::HeaderDetail:
        case LineRole::HeaderTitle:
            return kHeaderDetailSize;
    }
    return kCardLineSize;
}

Weight line_weight(LineRole role) {
    const bool weighted =
        role == LineRole::CardName || role == LineRole::CardTitle || role == LineRole::HeaderName;
    return weighted ? Weight::Weighted : Weight::Regular;
}

StatusCardLayout layout_status_card(const TextRenderer& text, Rect area,
                                    const ConnectionProfile& profile, const StatusCard& card) {
    StatusCardLayout out;
    const double width = std::max(0.0, std::min(area.width() - 2 * kCardMargin, kCardMaxWidth));
    const double inner = std::max(0.0, width - 2 * kCardPad);
    const double left = area.left + (area.width() - width) / 2.0;

    // Laid out from 0 first: the card's height follows its wrapped lines and its buttons.
    const double x = left + kCardPad;
    const double pill_w = orvo_ui::surface::pill_width(text, card.pill);
    double y = kCardPad;
    // The name leaves room for the pill at its right.
    y = place_lines(text, out.lines, profile.name, LineRole::CardName, Point{x, y},
                    std::max(0.0, inner - pill_w - 12)) +
        2;
    y = place_lines(text, out.lines, card_target_line(profile), LineRole::CardTarget, Point{x, y},
                    inner) +
        kCardSectionGap;
    out.rule = Rect{x, y, x + inner, y + 1};
    y += 1 + kCardSectionGap;
    y = place_lines(text, out.lines, card.title, LineRole::CardTitle, Point{x, y}, inner) + 6;
    // Each entry of the card's lines is a paragraph.
    for (const std::string& paragraph : card.lines) {
        y = place_lines(text, out.lines, paragraph, LineRole::CardBody, Point{x, y}, inner) +
            kParagraphGap;
    }
    y += kCardSectionGap;

    // Buttons sit in one row at the right; when the row does not fit they stack, full width.
    std::vector<double> widths;
    for (const CardButton& b : card.buttons) {
        widths.push_back(std::min(
            inner, paint_kit::button_width(
                       text, b.label, b.primary ? ButtonLook::Primary : ButtonLook::Secondary)));
    }
    if (row_width(widths, kCardButtonGap) > inner) {
        for (std::size_t i = 0; i < widths.size(); ++i) {
            out.buttons.push_back(Rect::from_xywh(x, y, inner, kCardButtonHeight));
            y += kCardButtonHeight + (i + 1 < widths.size() ? kCardButtonGap : 0.0);
        }
    } else {
        out.buttons =
            fold_buttons(widths, x + inner, y, inner,
                         ButtonRowStyle{kCardButtonHeight, kCardButtonGap, kCardButtonGap});
        y += kCardButtonHeight;
    }
    const double height = y + kCardPad;

    // Then moved to its place: centred, but never above the area's top margin.
    const double top = std::max(area.top + kCardMargin, area.top + (area.height() - height) / 2.0);
    out.box = Rect{left, top, left + width, top + height};
    const double name_h = text.line_height(kCardNameSize);
    out.pill_at = Point{out.box.right - kCardPad - pill_w,
                        kCardPad + (name_h - orvo_ui::surface::pill_height(text)) / 2.0};
    const auto down = [top](Point p) { return Point{p.x, p.y + top}; };
    out.pill_at = down(out.pill_at);
    out.rule = out.rule.translated(0, top);
    for (PlacedLine& line : out.lines) {
        line.at = down(line.at);
    }
    for (Rect& r : out.buttons) {
        r = r.translated(0, top);
    }
    return out;
}

SessionHeaderLayout layout_session_header(const TextRenderer& text, Rect area,
                                          const ConnectionProfile& profile,
                                          std::string_view scale_text, std::string_view title) {
    SessionHeaderLayout out;
    const double left = area.left;
    const double right = area.right;
    std::vector<double> widths;
    if (shows_picture(profile.kind)) {
        widths.push_back(text.measure_weighted(scale_text, kCompactMeasure) +
                         paint_kit::kButtonPadding);
        widths.push_back(text.measure_weighted("Fullscreen", kCompactMeasure) +
                         paint_kit::kButtonPadding);
    }
    widths.push_back(kDisconnectWidth);
    const auto assign = [&](const std::vector<Rect>& rects) {
        if (rects.size() == 3) {
            out.scale = rects[0];
            out.fullscreen = rects[1];
        }
        out.disconnect = rects.back();
    };

    // One header line: buttons from the right edge leftwards (12 between Fullscreen and
    // Disconnect, 8 between Scale and Fullscreen), the name and the detail line before them,
    // side by side, or one above the other when only that fits.
    const double name_left = left + kNameLeft;
    const std::string detail = header_detail(profile);
    const double buttons_w =
        row_width(widths, kCompactGap) + (widths.size() > 1 ? kHeaderEdge - kCompactGap : 0.0);
    // On a line of its own the detail needs no separator before it.
    constexpr std::string_view kSeparator = "· ";
    const std::string own_line =
        detail.starts_with(kSeparator) ? detail.substr(kSeparator.size()) : detail;
    const double name_w = text.measure_weighted(profile.name, kHeaderNameSize);
    const double detail_w = text.measure(detail, kHeaderDetailSize);
    const double own_line_w = text.measure(own_line, kHeaderDetailSize);
    const double room = right - kHeaderEdge - buttons_w - kTextToButtons - name_left;
    const bool side_by_side = name_w + kNameGap + detail_w <= room;
    if (side_by_side || std::max(name_w, own_line_w) <= room) {
        out.header = Rect{left, area.top, right, area.top + kSessionHeaderHeight};
        const double mid = area.top + kSessionHeaderHeight / 2.0;
        const double button_top = mid - kHeaderButtonHeight / 2.0;
        const Rect disconnect{right - kHeaderEdge - kDisconnectWidth, button_top,
                              right - kHeaderEdge, button_top + kHeaderButtonHeight};
        std::vector<Rect> rects;
        if (widths.size() == 3) {
            const Rect fullscreen{disconnect.left - kHeaderEdge - widths[1], button_top,
                                  disconnect.left - kHeaderEdge, disconnect.bottom};
            rects.push_back(Rect{fullscreen.left - kCompactGap - widths[0], button_top,
                                 fullscreen.left - kCompactGap, disconnect.bottom});
            rects.push_back(fullscreen);
        }
        rects.push_back(disconnect);
        assign(rects);
        const double name_h = text.line_height(kHeaderNameSize);
        const double name_top = side_by_side
                                    ? mid - name_h / 2.0
                                    : mid - (name_h + text.line_height(kHeaderDetailSize)) / 2.0;
        out.dot = Point{left + kDotCenterX, name_top + name_h / 2.0};
        out.lines.push_back({profile.name, Point{name_left, name_top}, LineRole::HeaderName});
        // Beside the name the smaller detail line sits on the name's baseline.
        const Point detail_at =
            side_by_side ? Point{name_left + name_w + kNameGap,
                                 name_top + text.ascent(kHeaderNameSize, Weight::Weighted) -
                                     text.ascent(kHeaderDetailSize)}
                         : Point{name_left, name_top + name_h};
        Point at = detail_at;
        // The title the program set goes between the name and the detail line, cut to what the
        // line leaves free (at most the larger part of it), so that the target stays in view and
        // the header never grows when a program renames itself.
        const double free_w = room - name_w - kNameGap - detail_w - kNameGap;
        if (side_by_side && !title.empty() && free_w >= kMinTitleWidth) {
            const std::string shown = paint_kit::ellipsize(text, title, kHeaderDetailSize,
                                                           std::min(free_w, room * kTitleShare));
            out.lines.push_back({shown, at, LineRole::HeaderTitle});
            at.x += text.measure(shown, kHeaderDetailSize) + kNameGap;
        }
        out.lines.push_back({side_by_side ? detail : own_line, at, LineRole::HeaderDetail});
        return out;
    }

    // Stacked: the name and the detail over the whole width, the buttons folded below them.
    const double width = std::max(0.0, right - kHeaderEdge - name_left);
    double y = area.top + kStackedPad;
    out.dot = Point{left + kDotCenterX, y + text.line_height(kHeaderNameSize) / 2.0};
    y = place_lines(text, out.lines, profile.name, LineRole::HeaderName, Point{name_left, y},
                    width) +
        kStackedLineGap;
    y = place_lines(text, out.lines, own_line, LineRole::HeaderDetail, Point{name_left, y}, width) +
        kStackedPad;
    const std::vector<Rect> rects =
        fold_buttons(widths, right - kHeaderEdge, y, std::max(0.0, right - left - 2 * kHeaderEdge),
                     ButtonRowStyle{kHeaderButtonHeight, kCompactGap, kCompactGap});
    assign(rects);
    double bottom = y;
    for (const Rect& r : rects) {
        bottom = std::max(bottom, r.bottom);
    }
    out.header = Rect{left, area.top, right, bottom + kStackedPad};
    return out;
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
        // Centred in what the notice banner leaves free, so it never hides the card's buttons.
        const Rect free{area.left, area.top, area.right,
                        std::max(area.top, area.bottom - chrome.bottom_room)};
        paint_status_card(ctx, free, *profile, *card);
        return;
    }
    Rect surface = area;
    if (!slot.fullscreen) {
        surface.top = std::min(area.bottom, paint_session_header(ctx, area, *profile));
    }
    paint_session_surface(ctx, surface, profile->kind);
}

void RemoteApp::paint_status_card(DrawContext& ctx, Rect area, const ConnectionProfile& profile,
                                  const StatusCard& card) {
    const auto& colors = ctx.colors;
    const StatusCardLayout layout = layout_status_card(ctx.text, area, profile, card);
    orvo_ui::surface::card(ctx.canvas, layout.box, colors);
    const Color tone = tone_color(card.tone, colors);
    paint_kit::tone_pill(ctx, layout.pill_at, card.pill, tone);
    ctx.canvas.fill_rect(layout.rule, colors.hairline);
    // The title in the tone's colour when something is wrong or under way.
    const Color title = card.tone == StatusTone::Neutral ? colors.text : tone;
    draw_lines(ctx, layout.lines, [&](LineRole role) {
        return role == LineRole::CardName    ? colors.text
               : role == LineRole::CardTitle ? title
                                             : colors.text_muted;
    });
    for (std::size_t i = 0; i < card.buttons.size(); ++i) {
        const CardButton& b = card.buttons[i];
        paint_kit::button(ctx, layout.buttons[i], b.label,
                          b.primary ? ButtonLook::Primary : ButtonLook::Secondary, b.message);
    }
}

double RemoteApp::paint_session_header(DrawContext& ctx, Rect area,
                                       const ConnectionProfile& profile) {
    const auto& colors = ctx.colors;
    const SessionHeaderLayout layout = layout_session_header(
        ctx.text, area, profile, scale_label(slot.scale_to_fit), header_title(session_title()));
    const Rect header = layout.header;
    ctx.canvas.fill_rect(header, colors.surface);
    ctx.canvas.fill_rect(Rect{header.left, header.bottom - 1, header.right, header.bottom},
                         colors.hairline);
    const Color dot = slot.live && session_status() == SessionStatus::connected() ? colors.online
                                                                                  : colors.neutral;
    ctx.canvas.fill_circle(layout.dot, kDotRadius, dot);
    draw_lines(ctx, layout.lines, [&](LineRole role) {
        return role == LineRole::HeaderName || role == LineRole::HeaderTitle ? colors.text
                                                                             : colors.text_muted;
    });
    if (layout.scale && layout.fullscreen) {
        paint_kit::button(ctx, *layout.scale, scale_label(slot.scale_to_fit), ButtonLook::Compact,
                          msg::ToggleScale{});
        paint_kit::button(ctx, *layout.fullscreen, "Fullscreen", ButtonLook::Compact,
                          msg::ToggleFullscreen{});
    }
    paint_kit::button(ctx, layout.disconnect, "Disconnect", ButtonLook::Secondary,
                      msg::Disconnect{});
    return header.bottom;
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
