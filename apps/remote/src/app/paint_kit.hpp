#pragma once
// Drawing helpers every view of the shell shares: buttons that register their hit region as
// they are drawn, tooltips bound to a region, tone pills and text cut to a width. They draw
// with the runtime's surfaces and widgets, so every view has the same look, and they record
// into the chrome only what a frame may record (regions and their tooltips).

#include <string>
#include <string_view>

#include "app/model.hpp"

namespace remote::paint_kit {

using orvo_ui::Color;
using orvo_ui::Point;
using orvo_ui::Rect;
using orvo_ui::text_render::Weight;

// What a view draws with: the frame's canvas and text renderer, the theme, and the chrome that
// holds the pointer and receives the frame's hit regions.
struct DrawContext {
    DrawContext(orvo_ui::Canvas& canvas_, orvo_ui::text_render::TextRenderer& text_,
                const orvo_ui::tokens::colors::Colors& colors_, Chrome& chrome_)
        : canvas(canvas_), text(text_), colors(colors_), chrome(chrome_) {}

    orvo_ui::Canvas& canvas;
    orvo_ui::text_render::TextRenderer& text;
    const orvo_ui::tokens::colors::Colors& colors;
    Chrome& chrome;
    // While set, regions are cut to this rectangle (a scrolled area: what is scrolled out of
    // sight cannot be clicked) and hover needs the pointer inside it.
    std::optional<Rect> region_clip;
    // Whether the last region asked for was recorded (not clipped away): tooltips bind to it.
    bool last_region_kept = false;

    bool hovered(Rect rect) const;
};

// The left edge of the content area: the window's left in a fullscreen session, beside the
// rail in narrow windows, and moved aside as the rail opens (openness 0 to 1) in wide ones.
double content_left(Rect bounds, bool narrow, double open, bool fullscreen);

// The part of `a` inside `b`; empty (zero width or height) when they do not meet.
Rect intersect(Rect a, Rect b);

// Primary: filled accent (the one main action of a place). Secondary: raised surface with a
// border. Compact: a secondary button with a smaller label, for dense headers.
enum class ButtonLook { Primary, Secondary, Compact };

inline constexpr double kButtonTextSize = 13.0;
inline constexpr double kCompactTextSize = 12.0;
inline constexpr double kButtonPadding = 24.0;

// The width of a button that shows its whole label: the weighted label plus 24.
double button_width(const orvo_ui::text_render::TextRenderer& text, std::string_view label,
                    ButtonLook look);

// Records a clickable area, cut to the context's clip; regions recorded later lie on top.
void region(DrawContext& ctx, Rect rect, ShellMessage message);

// Draws a button (hover look while the pointer is inside) and registers its hit region right
// after drawing. A label too long for the rectangle is cut with "…".
Rect button(DrawContext& ctx, Rect rect, std::string_view label, ButtonLook look,
            ShellMessage message);

// Gives the hit region recorded last a tooltip: `text` shows after the host's delay while the
// pointer rests on that region and nothing recorded later covers it. `id` names the element,
// so moving between two elements with the same text restarts the delay.
void tooltip(DrawContext& ctx, std::string_view id, std::string_view text);

// A fully rounded label in a status colour, its top-left corner at `origin`.
Rect tone_pill(DrawContext& ctx, Point origin, std::string_view label, Color tone);
Rect pill_rect(const orvo_ui::text_render::TextRenderer& text, Point origin,
               std::string_view label);

// `text` cut at a character boundary and ended with "…" to fit `max_width`.
std::string ellipsize(const orvo_ui::text_render::TextRenderer& text, std::string_view label,
                      double size, double max_width, Weight weight = Weight::Regular);

// Draws one line cut to `max_width`; returns the width drawn.
double draw_fitted(DrawContext& ctx, std::string_view label, Point top_left, double size,
                   Color color, double max_width, Weight weight = Weight::Regular);

// Draws one line centred in `box`, both ways.
void draw_centered(DrawContext& ctx, std::string_view label, Rect box, double size, Color color,
                   Weight weight = Weight::Regular);

// The tooltip step of a frame: points the tooltip host at the region under the pointer (or at
// nothing), lets its delay run and draws a tooltip that is due. Sets `needs_redraw` when what
// is shown changed.
void advance_tooltip(DrawContext& ctx, Clock::time_point now);

}  // namespace remote::paint_kit
