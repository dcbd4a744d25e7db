#include "app/list_layout.hpp"

#include <algorithm>
#include <cmath>

namespace remote {
namespace {

constexpr std::size_t kEndpointShown = 12;
constexpr double kRailWidth = 64.0;
constexpr double kWidePane = 520.0;
constexpr double kCompactBelow = 620.0;
constexpr double kRowGap = 8.0;

// The byte length of the first `count` characters of UTF-8 `text` (all of it when shorter).
std::size_t prefix_bytes(std::string_view text, std::size_t count) {
    std::size_t chars = 0;
    for (std::size_t i = 0; i < text.size(); ++i) {
        const auto byte = static_cast<unsigned char>(text[i]);
        if ((byte & 0xC0) != 0x80) {
            if (chars == count) {
                return i;
            }
            ++chars;
        }
    }
    return text.size();
}

}  // namespace

std::string target_text(const ConnectionProfile& profile) {
    if (profile.kind == ConnectionKind::Orvo) {
        const std::size_t cut = prefix_bytes(profile.host, kEndpointShown);
        std::string text = "Orvo device " + profile.host.substr(0, cut);
        if (cut < profile.host.size()) {
            text += "…";
        }
        return text;
    }
    std::string text;
    if (profile.kind == ConnectionKind::Ssh && !profile.user.empty()) {
        text = profile.user + "@";
    }
    text += profile.host;
    if (profile.port != 0) {
        text += ":" + std::to_string(profile.port);
    }
    return text;
}

std::string summary_line(const std::vector<ConnectionProfile>& profiles) {
    std::size_t online = 0;
    std::size_t connectable = 0;
    for (const auto& p : profiles) {
        online += p.presence == Presence::Online ? 1 : 0;
        connectable += transport_availability(p) == TransportAvailability::Ready ? 1 : 0;
    }
    std::string line =
        std::to_string(profiles.size()) + " saved · " + std::to_string(online) + " online";
    if (connectable < profiles.size()) {
        line += " · " + std::to_string(connectable) + " connectable here";
    }
    return line;
}

std::string_view availability_pill(TransportAvailability availability) {
    switch (availability) {
        case TransportAvailability::Ready:
            return "";
        case TransportAvailability::CapabilityRequired:
            return "Needs access";
        case TransportAvailability::BackendUnavailable:
            return "Not supported";
        case TransportAvailability::InvalidProfile:
            return "Fix profile";
    }
    return "";
}

std::string_view list_title(double pane_width) {
    return pane_width >= kWidePane ? "Remote Machines" : "Remote";
}

std::string_view new_connection_label(double pane_width) {
    return pane_width >= kWidePane ? "+ New connection" : "+ New";
}

ListMetrics measure_list(const orvo_ui::text_render::TextRenderer& text) {
    ListMetrics m;
    m.text_scale = text.text_scale();
    // Title, summary line, then the search field on a whole pixel, and 16 below it.
    m.header_height =
        std::floor(18 + text.line_height(22) + 4 + text.line_height(12) + 8) + 36 + 16;
    m.name_block = text.line_height(16) + 18;
    m.detail_line = text.line_height(11) + 4;
    m.button_height = std::max(text.line_height(13) + 12, 32.0);
    double widest = text.measure_weighted("Connect", 13);
    for (std::string_view pill : {"Needs access", "Not supported", "Fix profile"}) {
        widest = std::max(widest, text.measure(pill, 11.5));
    }
    m.status_width = std::max(widest + 18, 100.0);
    m.edit_width = std::max(text.measure_weighted("Edit", 13) + 24, 76.0);
    m.text_block = m.name_block + m.detail_line + 16;
    m.row_regular = std::max(m.text_block, 72.0);
    m.row_compact = std::max(m.text_block + m.button_height + 12, 116.0);
    m.row_gap = kRowGap;
    m.valid = true;
    return m;
}

bool compact_list(double app_width, double text_scale) {
    return app_width - kRailWidth < kCompactBelow * text_scale;
}

RowGeometry row_geometry(const ListMetrics& metrics, bool compact, double app_height,
                         double bottom_room) {
    RowGeometry rows;
    rows.height = compact ? metrics.row_compact : metrics.row_regular;
    rows.pitch = rows.height + metrics.row_gap;
    rows.viewport = std::max(app_height - metrics.header_height - bottom_room, rows.height);
    return rows;
}

double list_scroll_max(const RowGeometry& rows, std::size_t count) {
    const double content = rows.pitch * static_cast<double>(count) - kRowGap;
    return std::max(0.0, content - rows.viewport);
}

double clamp_scroll(double scroll, double max) {
    return std::clamp(scroll, 0.0, std::max(0.0, max));
}

double scroll_into_view(double scroll, std::size_t index, const RowGeometry& rows, double max) {
    const double top = rows.pitch * static_cast<double>(index);
    return clamp_scroll(scroll_to_show(scroll, top, top + rows.height, rows.viewport), max);
}

double scroll_to_show(double scroll, double top, double bottom, double viewport) {
    if (scroll > top) {
        return top;
    }
    if (bottom > scroll + viewport) {
        return std::min(top, bottom - viewport);
    }
    return scroll;
}

std::optional<double> wheel_scroll_delta(const orvo_ui::WheelEvent& wheel) {
    const double delta = wheel.unit == orvo_ui::WheelEvent::Unit::Lines
                             ? wheel.dy * -48.0
                             : -wheel.dy / (wheel.scale > 0 ? wheel.scale : 1.0);
    if (!std::isfinite(delta)) {
        return std::nullopt;
    }
    return delta;
}

}  // namespace remote
