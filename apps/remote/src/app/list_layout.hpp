#pragma once
// The connection list's texts and geometry as plain functions: what a row says about its
// target, the summary line, the row metrics for a text scale, and the scrolling rules. The
// painter and the keyboard both use them, so both agree on where every row is.

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "app/model.hpp"
#include "profile/validation.hpp"

namespace remote {

// "user@host:port" (user for SSH only, port unless 0), or "Orvo device " and the endpoint id
// cut to 12 characters and "…".
std::string target_text(const ConnectionProfile& profile);

// "{total} saved · {online} online", with " · {connectable} connectable here" while some
// profile cannot connect here.
std::string summary_line(const std::vector<ConnectionProfile>& profiles);

// The pill a row shows instead of Connect; empty for Ready.
std::string_view availability_pill(TransportAvailability availability);

// The list pane's title and its new-connection button, by the pane's width.
std::string_view list_title(double pane_width);
std::string_view new_connection_label(double pane_width);

// The row metrics for the renderer's current text scale.
ListMetrics measure_list(const orvo_ui::text_render::TextRenderer& text);

// Compact rows when the list area (the application's width less the 64-pixel rail) is
// narrower than 620 × the text scale.
bool compact_list(double app_width, double text_scale);

struct RowGeometry {
    double height = 0.0;    // of one row in the layout in use
    double pitch = 0.0;     // row height and gap
    double viewport = 0.0;  // the height rows scroll in, at least one row
};
// `bottom_room` is kept free at the bottom (the notice banner's reach), so the last row can
// scroll clear of what covers it.
RowGeometry row_geometry(const ListMetrics& metrics, bool compact, double app_height,
                         double bottom_room = 0.0);

// The largest scroll offset for `rows` rows, never negative.
double list_scroll_max(const RowGeometry& rows, std::size_t count);
double clamp_scroll(double scroll, double max);
// The smallest change of `scroll` that shows the whole row at `index`, clamped.
double scroll_into_view(double scroll, std::size_t index, const RowGeometry& rows, double max);
// The smallest change of `scroll` that shows the span [top, bottom] of scrolled content in a
// viewport `viewport` tall (the top wins when the span is taller).
double scroll_to_show(double scroll, double top, double bottom, double viewport);
// How far a wheel event scrolls: 48 per line, or its pixels at the display's scale; none for
// a delta that is not a number.
std::optional<double> wheel_scroll_delta(const orvo_ui::WheelEvent& wheel);

}  // namespace remote
