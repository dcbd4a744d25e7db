#include "app/hit_test.hpp"

namespace remote {
namespace {

// The topmost region containing `at`, shields aside.
std::optional<std::size_t> topmost(const Chrome& chrome, orvo_ui::Point at) {
    for (std::size_t i = chrome.hit_regions.size(); i-- > 0;) {
        if (chrome.hit_regions[i].rect.contains(at)) {
            return i;
        }
    }
    return std::nullopt;
}

// Whether a shield recorded after region `index` (or any shield, for no region) contains `at`.
bool covered(const Chrome& chrome, std::optional<std::size_t> index, orvo_ui::Point at) {
    for (const Shield& shield : chrome.shields) {
        if (shield.rect.contains(at) && (!index || *index < shield.covers)) {
            return true;
        }
    }
    return false;
}

}  // namespace

std::optional<std::size_t> region_under(const Chrome& chrome, orvo_ui::Point at) {
    const auto index = topmost(chrome, at);
    if (index && covered(chrome, index, at)) {
        return std::nullopt;
    }
    return index;
}

bool shielded(const Chrome& chrome, orvo_ui::Point at) {
    return covered(chrome, topmost(chrome, at), at);
}

}  // namespace remote
