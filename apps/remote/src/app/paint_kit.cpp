#include "app/paint_kit.hpp"

#include <algorithm>

namespace remote::paint_kit {
namespace {

using orvo_ui::widget::button::Button;

double label_size(ButtonLook look) {
    return look == ButtonLook::Compact ? kCompactTextSize : kButtonTextSize;
}

// The region the pointer is over: the last recorded one that contains it.
std::optional<std::size_t> region_under(const Chrome& chrome) {
    for (std::size_t i = chrome.hit_regions.size(); i-- > 0;) {
        if (chrome.hit_regions[i].rect.contains(chrome.pointer)) {
            return i;
        }
    }
    return std::nullopt;
}

}  // namespace

bool DrawContext::hovered(Rect rect) const {
    if (region_clip && !region_clip->contains(chrome.pointer)) {
        return false;
    }
    return rect.contains(chrome.pointer);
}

double content_left(Rect bounds, bool narrow, double open, bool fullscreen) {
    constexpr double kRailWidth = 64.0;
    if (fullscreen) {
        return bounds.left;
    }
    return narrow ? bounds.left + kRailWidth : bounds.left + kRailWidth * open;
}

Rect intersect(Rect a, Rect b) {
    const Rect r{std::max(a.left, b.left), std::max(a.top, b.top), std::min(a.right, b.right),
                 std::min(a.bottom, b.bottom)};
    if (r.right <= r.left || r.bottom <= r.top) {
        return Rect{r.left, r.top, r.left, r.top};
    }
    return r;
}

double button_width(const orvo_ui::text_render::TextRenderer& text, std::string_view label,
                    ButtonLook look) {
    return Button::width_for(text, label, label_size(look), kButtonPadding);
}

void region(DrawContext& ctx, Rect rect, ShellMessage message) {
    if (ctx.region_clip) {
        rect = intersect(rect, *ctx.region_clip);
        if (rect.width() <= 0 || rect.height() <= 0) {
            ctx.last_region_kept = false;
            return;
        }
    }
    ctx.chrome.hit_regions.push_back({rect, std::move(message)});
    ctx.last_region_kept = true;
}

Rect button(DrawContext& ctx, Rect rect, std::string_view label, ButtonLook look,
            ShellMessage message) {
    Button(std::string(label))
        .primary(look == ButtonLook::Primary)
        .hovered(ctx.hovered(rect))
        .text_size(label_size(look))
        .paint(ctx.canvas, ctx.text, ctx.colors, rect);
    region(ctx, rect, std::move(message));
    return rect;
}

void tooltip(DrawContext& ctx, std::string_view id, std::string_view text) {
    if (!ctx.last_region_kept || ctx.chrome.hit_regions.empty()) {
        return;
    }
    ctx.chrome.tooltip_regions.push_back(
        {ctx.chrome.hit_regions.size() - 1, std::string(id), std::string(text)});
}

Rect pill_rect(const orvo_ui::text_render::TextRenderer& text, Point origin,
               std::string_view label) {
    return Rect::from_xywh(origin.x, origin.y, orvo_ui::surface::pill_width(text, label),
                           orvo_ui::surface::pill_height(text));
}

Rect tone_pill(DrawContext& ctx, Point origin, std::string_view label, Color tone) {
    return orvo_ui::surface::pill(ctx.canvas, ctx.text, origin, label, tone);
}

std::string ellipsize(const orvo_ui::text_render::TextRenderer& text, std::string_view label,
                      double size, double max_width, Weight weight) {
    return text.elide(label, size, max_width, weight);
}

double draw_fitted(DrawContext& ctx, std::string_view label, Point top_left, double size,
                   Color color, double max_width, Weight weight) {
    const std::string shown = ellipsize(ctx.text, label, size, max_width, weight);
    if (shown.empty()) {
        return 0.0;
    }
    ctx.text.draw_with(ctx.canvas, shown, top_left, size, color, weight);
    return ctx.text.measure_with(shown, size, weight);
}

void draw_centered(DrawContext& ctx, std::string_view label, Rect box, double size, Color color,
                   Weight weight) {
    const double w = ctx.text.measure_with(label, size, weight);
    const double h = ctx.text.line_height(size);
    ctx.text.draw_with(ctx.canvas, label,
                       Point{box.left + (box.width() - w) / 2, box.top + (box.height() - h) / 2},
                       size, color, weight);
}

void advance_tooltip(DrawContext& ctx, Clock::time_point now) {
    Chrome& chrome = ctx.chrome;
    bool changed = false;
    const TooltipRegion* over = nullptr;
    if (const auto index = region_under(chrome)) {
        for (const auto& tip : chrome.tooltip_regions) {
            if (tip.hit_index == *index) {
                over = &tip;
            }
        }
    }
    if (over != nullptr) {
        changed = chrome.tooltip.on_pointer(over->id, over->text,
                                            chrome.hit_regions[over->hit_index].rect, now);
    } else {
        changed = chrome.tooltip.leave();
    }
    changed = chrome.tooltip.tick(now) || changed;
    if (changed) {
        chrome.needs_redraw = true;
    }
    if (const auto* shown = chrome.tooltip.visible()) {
        orvo_ui::widget::tooltip::draw_hover_tooltip(ctx.canvas, ctx.text, ctx.colors, *shown,
                                                     chrome.bounds);
    }
}

}  // namespace remote::paint_kit
