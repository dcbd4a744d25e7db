#pragma once
// Text the form lays out over several lines: notices and the problem line must stay whole at any
// window width, so they wrap instead of running past the column.

#include <string>
#include <string_view>
#include <vector>

#include "platform.hpp"

namespace remote {

// `text` broken at blanks into lines no wider than `max_width`; a single word wider than that
// is cut with "…". Always at least one line.
std::vector<std::string> wrap_text(
    const orvo_ui::text_render::TextRenderer& text, std::string_view label, double size,
    double max_width, orvo_ui::text_render::Weight weight = orvo_ui::text_render::Weight::Regular);

}  // namespace remote
