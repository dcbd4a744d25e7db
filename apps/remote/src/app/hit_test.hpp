#pragma once
// What the pointer meets in the last frame: the topmost hit region under it, unless something
// opaque drawn later (a shield, such as the notice banner) lies over that region there.

#include <optional>

#include "app/model.hpp"

namespace remote {

// The index of the region a click at `at` reaches; none when no region contains it or a shield
// covers it.
std::optional<std::size_t> region_under(const Chrome& chrome, orvo_ui::Point at);

// Whether a shield takes a click at `at`: it contains the point and no region recorded after
// it does.
bool shielded(const Chrome& chrome, orvo_ui::Point at);

}  // namespace remote
