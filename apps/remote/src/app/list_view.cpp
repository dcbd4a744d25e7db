// Drawing the connection list: header (title button, summary, search field), the rows that
// intersect the list area, and the two empty states. Rows are drawn before the header so that
// the header's regions lie on top of a row scrolled under it.

#include <cmath>
#include <utility>

#include "app/list_layout.hpp"
#include "app/paint_kit.hpp"
#include "app/remote_app.hpp"

namespace remote {
namespace {

using orvo_ui::Color;
using orvo_ui::Point;
using orvo_ui::Rect;
using orvo_ui::text_render::Weight;
using paint_kit::ButtonLook;
using paint_kit::DrawContext;

constexpr double kPad = 24.0;       // between the pane's edges and its content
constexpr double kRowInset = 16.0;  // between a row's edges and its content
constexpr double kDotRadius = 5.0;
constexpr double kStarOuter = 8.0;  // a 16-pixel star
constexpr double kStarHit = 24.0;   // the star's clickable square
constexpr double kNameSize = 16.0;
constexpr double kDetailSize = 12.0;
constexpr double kLastUsedSize = 12.0;
constexpr double kSummarySize = 12.0;
constexpr double kSearchHeight = 36.0;
constexpr double kLineGap = 6.0;  // between the name line and the detail line
constexpr double kPillGap = 6.0;  // between the kind pill and the live pill
// A row whose session still runs behind the list.
constexpr std::string_view kLiveLabel = "Live";
constexpr std::string_view kReturnLabel = "Return";

Color presence_color(Presence presence, const orvo_ui::tokens::colors::Colors& colors) {
    switch (presence) {
        case Presence::Online:
            return colors.online;
        case Presence::Offline:
            return colors.offline;
        case Presence::Unknown:
            return colors.unknown;
    }
    return colors.unknown;
}

Color availability_tone(TransportAvailability availability,
                        const orvo_ui::tokens::colors::Colors& colors) {
    switch (availability) {
        case TransportAvailability::CapabilityRequired:
            return colors.busy;
        case TransportAvailability::InvalidProfile:
            return colors.error;
        case TransportAvailability::Ready:
        case TransportAvailability::BackendUnavailable:
            break;
    }
    return colors.neutral;
}

void draw_star(DrawContext& ctx, Point center, bool filled) {
    const auto points = orvo_ui::star_points(center, kStarOuter);
    if (filled) {
        ctx.canvas.fill_polygon(points, ctx.colors.busy);
    } else {
        ctx.canvas.stroke_polygon(points, ctx.colors.text_muted, 1.5);
    }
}

// The trailing controls of a row: the status column (Connect, Return to a session left running,
// or a pill saying why not) and Edit. `top` is the controls' top edge; returns the status
// column's left edge.
double paint_row_actions(DrawContext& ctx, const ConnectionProfile& p, const ListMetrics& m,
                         double right, double top, bool live) {
    const Rect edit = Rect::from_xywh(right - m.edit_width, top, m.edit_width, m.button_height);
    const Rect status =
        Rect::from_xywh(edit.left - 8 - m.status_width, top, m.status_width, m.button_height);
    const TransportAvailability availability = transport_availability(p);
    if (live) {
        paint_kit::button(ctx, status, kReturnLabel, ButtonLook::Primary,
                          msg::RequestConnect{p.id});
    } else if (availability == TransportAvailability::Ready) {
        paint_kit::button(ctx, status, "Connect", ButtonLook::Primary, msg::RequestConnect{p.id});
    } else {
        const std::string_view label = availability_pill(availability);
        const Rect size = paint_kit::pill_rect(ctx.text, {}, label);
        paint_kit::tone_pill(ctx,
                             Point{status.left + (status.width() - size.width()) / 2,
                                   status.top + (status.height() - size.height()) / 2},
                             label, availability_tone(availability, ctx.colors));
    }
    paint_kit::button(ctx, edit, "Edit", ButtonLook::Secondary, msg::EditConnection{p.id});
    return status.left;
}

}  // namespace

void RemoteApp::paint_list_row(paint_kit::DrawContext& ctx, const ConnectionProfile& p, Rect row) {
    const ListMetrics& m = chrome.list_metrics;
    const auto& colors = ctx.colors;
    const bool hovered = ctx.hovered(row);
    orvo_ui::surface::card(ctx.canvas, row, colors,
                           hovered ? std::optional<Color>(colors.lift) : std::nullopt);
    if (model.selected == p.id) {
        orvo_ui::surface::edge_on(ctx.canvas, row, colors);
    } else if (hovered) {
        orvo_ui::surface::edge_hover(ctx.canvas, row, colors);
    }
    // The whole row selects; what is registered after it (star, buttons) wins.
    paint_kit::region(ctx, row, msg::Select{p.id});

    const bool compact = chrome.compact_rows;
    // Name and detail lines centred in the text block (the whole row unless compact).
    const double name_h = ctx.text.line_height(kNameSize);
    const double lines_h = name_h + kLineGap + ctx.text.line_height(kDetailSize);
    const double text_block = compact ? m.text_block : row.height();
    const double name_top = row.top + (text_block - lines_h) / 2;
    const double detail_top = name_top + name_h + kLineGap;
    const double left = row.left + kRowInset + 2 * kDotRadius + 10;
    const double actions_top =
        compact ? row.top + m.text_block : row.top + (row.height() - m.button_height) / 2;
    const bool live = session_running_for(p.id);
    const double status_left =
        paint_row_actions(ctx, p, m, row.right - kRowInset, actions_top, live);
    const double text_right = compact ? row.right - kRowInset : status_left - kRowInset;

    ctx.canvas.fill_circle(Point{row.left + kRowInset + kDotRadius, name_top + name_h / 2},
                           kDotRadius, presence_color(p.presence, colors));

    // Name, star and kind pill share the first line; the name gives way when space is short.
    const std::string_view kind = kind_document_text(p.kind);
    const double pill_w = orvo_ui::surface::pill_width(ctx.text, kind);
    const double live_w = live ? kPillGap + orvo_ui::surface::pill_width(ctx.text, kLiveLabel) : 0;
    const double after_name = 8 + 2 * kStarOuter + 10 + pill_w + live_w;
    const double name_w =
        paint_kit::draw_fitted(ctx, p.name, Point{left, name_top}, kNameSize, colors.text,
                               std::max(0.0, text_right - left - after_name), Weight::Weighted);
    const Point star{left + name_w + 8 + kStarOuter, name_top + name_h / 2};
    draw_star(ctx, star, p.favorite);
    paint_kit::region(
        ctx, Rect::from_xywh(star.x - kStarHit / 2, star.y - kStarHit / 2, kStarHit, kStarHit),
        msg::ToggleFavorite{p.id});
    paint_kit::tooltip(ctx, "remote.connection:" + p.id.to_string() + ":favorite",
                       p.favorite ? "Remove from favourites" : "Add to favourites");
    const double pill_left = star.x + kStarOuter + 10;
    const double pill_top = name_top + (name_h - orvo_ui::surface::pill_height(ctx.text)) / 2;
    Rect pill = paint_kit::tone_pill(ctx, Point{pill_left, pill_top}, kind, colors.text_muted);
    if (live) {
        pill = paint_kit::tone_pill(ctx, Point{pill.right + kPillGap, pill_top}, kLiveLabel,
                                    colors.online);
    }

    std::string detail = target_text(p);
    if (!p.group.empty()) {
        detail += " · " + p.group;
    }
    const double detail_w =
        paint_kit::draw_fitted(ctx, detail, Point{left, detail_top}, kDetailSize, colors.text_muted,
                               std::max(0.0, text_right - left));

    // Last used, only where it fits between the text and the buttons.
    const double used_w = ctx.text.measure(p.last_used, kLastUsedSize);
    const double used_h = ctx.text.line_height(kLastUsedSize);
    Point used_at;
    double text_end;
    if (compact) {
        used_at = Point{left, actions_top + (m.button_height - used_h) / 2};
        text_end = left - kRowInset;
    } else {
        used_at = Point{status_left - kRowInset - used_w, row.top + (row.height() - used_h) / 2};
        text_end = std::max(pill.right, left + detail_w);
    }
    if (used_at.x >= text_end + kRowInset && used_at.x + used_w <= status_left - kRowInset) {
        ctx.text.draw_text(ctx.canvas, p.last_used, used_at, kLastUsedSize, colors.text_muted);
    }
}

void RemoteApp::paint_list_header(paint_kit::DrawContext& ctx, Rect pane) {
    const auto& colors = ctx.colors;
    const double width = pane.width();
    const std::string_view label = new_connection_label(width);
    const double button_w = paint_kit::button_width(ctx.text, label, ButtonLook::Primary);
    paint_kit::button(ctx,
                      Rect::from_xywh(pane.right - kPad - button_w, pane.top + 16, button_w,
                                      chrome.list_metrics.button_height),
                      label, ButtonLook::Primary, msg::NewConnectionForm{});
    paint_kit::tooltip(ctx, "remote.list.new", "Add connection (Ctrl+N)");

    const double summary_top = pane.top + 18 + ctx.text.line_height(22) + 4;
    paint_kit::draw_fitted(ctx, list_snapshot().summary, Point{pane.left + kPad, summary_top},
                           kSummarySize, colors.text_muted, std::max(0.0, width - 2 * kPad));
    const double search_top = pane.top + chrome.list_metrics.header_height - 16 - kSearchHeight;
    const Rect search = Rect::from_xywh(pane.left + kPad, search_top,
                                        std::max(0.0, width - 2 * kPad), kSearchHeight);
    auto& field = input(FieldId::Search);
    field.apply_layout_external(search);
    field.draw(ctx.canvas, ctx.text, colors);
    paint_kit::region(ctx, search, msg::FocusField{FieldId::Search});
}

void RemoteApp::paint_list_empty(paint_kit::DrawContext& ctx, Rect area) {
    const auto& colors = ctx.colors;
    const double mid = (area.left + area.right) / 2;
    if (!model.profiles.empty()) {
        const double top = area.top + std::max(0.0, (area.height() - 40) / 2);
        paint_kit::draw_centered(ctx, "No machines match your search.",
                                 Rect{area.left, top, area.right, top + 40}, 14, colors.text_muted);
        return;
    }
    const double title_h = ctx.text.line_height(18);
    const double line_h = ctx.text.line_height(13);
    const double button_h = chrome.list_metrics.button_height;
    const double block = title_h + 8 + line_h + 20 + button_h;
    double y = area.top + std::max(0.0, (area.height() - block) / 3);
    paint_kit::draw_centered(ctx, "No machines yet", Rect{area.left, y, area.right, y + title_h},
                             18, colors.text, Weight::Weighted);
    y += title_h + 8;
    paint_kit::draw_centered(ctx, "Add one to reach it over SSH, VNC, or the Orvo relay.",
                             Rect{area.left, y, area.right, y + line_h}, 13, colors.text_muted);
    y += line_h + 20;
    const double w = paint_kit::button_width(ctx.text, "+ New connection", ButtonLook::Primary);
    paint_kit::button(ctx, Rect::from_xywh(mid - w / 2, y, w, button_h), "+ New connection",
                      ButtonLook::Primary, msg::NewConnectionForm{});
    paint_kit::tooltip(ctx, "remote.list.empty.new", "Add connection (Ctrl+N)");
}

const ListCache& RemoteApp::list_snapshot() {
    ListCache& cache = chrome.list_cache;
    const bool live = live_sessions_enabled();
    if (cache.valid && cache.revision == chrome.list_revision &&
        cache.profiles_data == model.profiles.data() &&
        cache.profiles_size == model.profiles.size() && cache.search_text == model.search_text &&
        cache.live_sessions == live) {
        return cache;
    }
    cache.order.clear();
    for (const ConnectionProfile* p : visible_profiles()) {
        cache.order.push_back(static_cast<std::size_t>(p - model.profiles.data()));
    }
    cache.summary = summary_line(model.profiles);
    cache.revision = chrome.list_revision;
    cache.profiles_data = model.profiles.data();
    cache.profiles_size = model.profiles.size();
    cache.search_text = model.search_text;
    cache.live_sessions = live;
    cache.valid = true;
    return cache;
}

void RemoteApp::paint_list(paint_kit::DrawContext& ctx, Rect pane) {
    if (!chrome.list_metrics.valid || chrome.list_metrics.text_scale != ctx.text.text_scale()) {
        chrome.list_metrics = measure_list(ctx.text);
    }
    chrome.compact_rows = compact_list(chrome.bounds.width(), ctx.text.text_scale());
    const ListMetrics& m = chrome.list_metrics;
    const RowGeometry rows =
        row_geometry(m, chrome.compact_rows, chrome.bounds.height(), chrome.bottom_room);
    const Rect area{pane.left, pane.top + m.header_height, pane.right, pane.bottom};

    const std::vector<std::size_t>& visible = list_snapshot().order;
    const bool reveal = std::exchange(chrome.reveal_selection, false);
    if (visible.empty()) {
        chrome.list_scroll = 0.0;
        chrome.list_scroll_max = 0.0;
        paint_list_empty(ctx, area);
    } else {
        chrome.list_scroll_max = list_scroll_max(rows, visible.size());
        chrome.list_scroll = clamp_scroll(chrome.list_scroll, chrome.list_scroll_max);
        if (reveal) {
            for (std::size_t i = 0; i < visible.size(); ++i) {
                if (model.profiles[visible[i]].id == model.selected) {
                    chrome.list_scroll =
                        scroll_into_view(chrome.list_scroll, i, rows, chrome.list_scroll_max);
                }
            }
        }
        ctx.canvas.save();
        ctx.canvas.clip(area);
        ctx.region_clip = area;
        const auto first = static_cast<std::size_t>(std::floor(chrome.list_scroll / rows.pitch));
        for (std::size_t i = first; i < visible.size(); ++i) {
            const double top = area.top - chrome.list_scroll + rows.pitch * static_cast<double>(i);
            if (top >= area.bottom) {
                break;
            }
            if (top + rows.height <= area.top) {
                continue;
            }
            paint_list_row(ctx, model.profiles[visible[i]],
                           Rect{area.left + kPad, top, area.right - kPad, top + rows.height});
        }
        ctx.region_clip.reset();
        ctx.canvas.restore();
    }
    paint_list_header(ctx, pane);
}

}  // namespace remote
