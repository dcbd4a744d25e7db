#pragma once
// How many cells a printed character takes, by the system's wcwidth in a UTF-8 locale: 0 for
// combining marks and other zero-width characters, 2 for East Asian wide characters and
// emoji, 1 for everything else (including characters the system does not know).

namespace remote::vt {

int char_width(char32_t c);

}  // namespace remote::vt
