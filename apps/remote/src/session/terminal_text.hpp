#pragma once
// The terminal's visible text as a screen reader reads it: one line per screen row.

#include <cstddef>
#include <string>

#include "vt/terminal.hpp"

namespace remote {

// Row `index` as UTF-8: each character once (a wide character's second cell adds nothing),
// combining marks after their base, trailing blanks dropped.
std::string row_text(const vt::ScreenRow& row);

// Every screen row, top to bottom, joined by "\n".
std::string visible_text(const vt::Terminal& terminal);

}  // namespace remote
