// Painting: the frame order, the navigation chrome and the page titles. The list, the form,
// the dialogs and the session surface draw inside the content area laid out here.

#include <cmath>

#include "app/list_layout.hpp"
#include "app/paint_kit.hpp"
#include "app/remote_app.hpp"

namespace remote {
namespace {

using orvo_ui::Canvas;
using orvo_ui::Color;
using orvo_ui::Point;
using orvo_ui::Rect;
using orvo_ui::text_render::TextRenderer;
using orvo_ui::tokens::colors::Colors;

constexpr double kRailWidth = 64.0;

double reveal(double progress) {
    return std::clamp(progress, 0.0, 1.0);
}

void draw_centered(TextRenderer& text, Canvas& canvas, std::string_view glyph, Rect box,
                   double size, Color color) {
    const double w = text.measure_weighted(glyph, size);
    const double h = text.line_height(size);
    text.draw_text_weighted(
        canvas, glyph, Point{box.left + (box.width() - w) / 2, box.top + (box.height() - h) / 2},
        size, color);
}

}  // namespace

void RemoteApp::paint(orvo_ui::Frame& frame) {
    Canvas& canvas = frame.canvas;
    TextRenderer& text = frame.text;
    const Colors colors = Colors::dark();

    // Regions, widget texts, frame time.
    chrome.hit_regions.clear();
    chrome.tooltip_regions.clear();
    chrome.shields.clear();
    slot.terminal_rect.reset();
    paint_kit::DrawContext ctx(canvas, text, colors, chrome);
    mirror_texts_into_inputs();
    const double dt = std::chrono::duration<double>(frame.now - chrome.last_frame_at).count();
    chrome.last_frame_at = frame.now;
    if (model.view.is<AppView::Session>()) {
        poll_live_session();
    }

    // Navigation animation.
    const double target = nav_pane_open() ? 1.0 : 0.0;
    if (chrome.nav.reduce_motion) {
        chrome.nav.nav_progress = target;
    } else {
        const double t = std::min(std::max(dt, 0.0), 0.1);
        chrome.nav.nav_progress += (target - chrome.nav.nav_progress) * (1.0 - std::exp(-14.0 * t));
        if (std::abs(target - chrome.nav.nav_progress) < 0.001) {
            chrome.nav.nav_progress = target;
        } else {
            chrome.needs_redraw = true;
        }
    }
    const double open = reveal(chrome.nav.nav_progress);

    // Ground, content area, page title.
    const Rect b = chrome.bounds;
    canvas.fill_rect(b, colors.background);
    const bool full = model.view.is<AppView::Session>() && slot.fullscreen;
    const double content_left = paint_kit::content_left(b, chrome.nav.narrow, open, full);
    const Point title_at{content_left + 24, b.top + 18};
    chrome.bottom_room = notice_room(text, b, model.notice);
    if (model.view.is<AppView::List>()) {
        text.draw_text_weighted(canvas, list_title(b.right - content_left), title_at, 22,
                                colors.text);
        paint_list(ctx, Rect{content_left, b.top, b.right, b.bottom});
    } else if (model.view.is<AppView::Form>()) {
        // The form draws its own title: it scrolls with the form.
        paint_form(ctx, Rect{content_left, b.top, b.right, b.bottom});
    } else if (const auto* s = std::get_if<AppView::Session>(&model.view.value)) {
        paint_session(ctx, Rect{content_left, b.top, b.right, b.bottom}, s->id);
    }

    // Notice banner, then the dialog, which ends the frame: its buttons are the last regions.
    paint_notice(ctx);
    if (model.confirmation) {
        paint_confirmation(ctx);
        return;
    }

    // Navigation chrome (none over a fullscreen session).
    if (full) {
        return;
    }
    if (chrome.nav.narrow) {
        if (open > 0.001) {
            canvas.fill_rect(b, colors.scrim.with_alpha(0.26 * open));
        }
        const Rect menu = Rect::from_xywh(b.left + 12, b.top + 12, 40, 40);
        canvas.fill_rounded_rect(menu, 8, colors.surface);
        if (menu.contains(chrome.pointer)) {
            canvas.stroke_rounded_rect(menu, 8, colors.border, 1);
        }
        if (nav_pane_open()) {
            draw_centered(text, canvas, "‹", menu, 22, colors.text);
        } else {
            for (int i = -1; i <= 1; ++i) {
                const double y = menu.top + 20 + 6 * i;
                canvas.fill_rounded_rect(Rect::from_xywh(menu.left + 11, y - 1, 18, 2), 1,
                                         colors.text);
            }
        }
        paint_kit::region(ctx, menu, msg::ToggleNavigation{});
        paint_kit::tooltip(ctx, "remote.nav.menu",
                           nav_pane_open() ? "Close navigation" : "Open navigation");
    }
    if (open > 0.001) {
        const double rail_left = b.left - (1.0 - open) * kRailWidth;
        const Rect rail{rail_left, b.top, rail_left + kRailWidth, b.bottom};
        canvas.fill_rect(rail, colors.surface);
        canvas.fill_rect(Rect{rail.right - 1, rail.top, rail.right, rail.bottom}, colors.hairline);
        canvas.fill_rounded_rect(Rect::from_xywh(rail_left + 16, b.top + 18, 32, 26), 5,
                                 colors.accent);
        canvas.fill_rect(Rect::from_xywh(rail_left + 26, b.top + 46, 12, 5), colors.accent);
        struct Icon {
            const char* glyph;
            ShellMessage message;
            const char* id;
            const char* tip;
        };
        const Icon icons[] = {
            {"≡", msg::ShowConnections{}, "remote.nav.connections", "Connections"},
            {"+", msg::NewConnectionForm{}, "remote.nav.new", "Add connection (Ctrl+N)"},
        };
        for (int i = 0; i < 2; ++i) {
            const Rect icon = Rect::from_xywh(rail_left + 12, b.top + 72 + 56 * i, 40, 40);
            if (i == 0 && model.view.is<AppView::List>()) {
                canvas.fill_rounded_rect(icon, 8, colors.lift);
            } else if (icon.contains(chrome.pointer)) {
                canvas.stroke_rounded_rect(icon, 8, colors.border, 1);
            }
            draw_centered(text, canvas, icons[i].glyph, icon, 22, colors.text);
            paint_kit::region(ctx, icon, icons[i].message);
            paint_kit::tooltip(ctx, icons[i].id, icons[i].tip);
        }
    }

    // Tooltips: the host follows the region under the pointer and shows after its delay.
    paint_kit::advance_tooltip(ctx, frame.now);
}

}  // namespace remote
