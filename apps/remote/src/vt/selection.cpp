#include "vt/selection.hpp"

#include <algorithm>
#include <string_view>
#include <utility>

#include "vt/utf8_encoder.hpp"

namespace remote::vt {

namespace {

std::int64_t first_line(const Terminal& t) {
    return -static_cast<std::int64_t>(t.scrollback_size());
}

std::int64_t last_line(const Terminal& t) {
    return static_cast<std::int64_t>(t.row_count()) - 1;
}

ScreenRow line_row(const Terminal& t, std::int64_t line) {
    if (line >= 0) {
        return t.row(static_cast<std::size_t>(line));
    }
    return t.scrollback_row(static_cast<std::size_t>(-line - 1));
}

// Columns a line is read over: the screen's width, or more for a history row that was written
// when the screen was wider.
std::size_t line_width(const Terminal& t, const ScreenRow& row) {
    return std::max(row.size(), t.columns());
}

CellPoint clamp(const Terminal& t, CellPoint p) {
    if (p.line < first_line(t)) {
        return {first_line(t), 0};
    }
    if (p.line > last_line(t)) {
        return {last_line(t), t.columns() - 1};
    }
    return p;
}

// The text of columns [from, to] of a row.
std::string row_text(const ScreenRow& row, std::size_t from, std::size_t to) {
    std::string out;
    for (std::size_t c = from; c <= to; ++c) {
        std::size_t base = c;
        if (row.at(c).width == 0 && c > 0) {
            if (c != from) {
                continue;  // the second half of a wide character already written
            }
            base = c - 1;  // selection starts on the second half: take the whole character
        }
        const ScreenCell cell = row.at(base);
        append_utf8(out, cell.ch == 0 ? U' ' : cell.ch);
        for (const CombiningMark& m : row.marks_at(base)) {
            append_utf8(out, m.mark);
        }
    }
    return out;
}

enum class CharClass { Blank, Word, Other };

CharClass class_of(char32_t c) {
    constexpr std::u32string_view kWordPunctuation = U"-_.,/~:@%+#?&=";
    if (c == U' ' || c == 0) {
        return CharClass::Blank;
    }
    if ((c >= U'a' && c <= U'z') || (c >= U'A' && c <= U'Z') || (c >= U'0' && c <= U'9') ||
        c > 0x7F || kWordPunctuation.find(c) != std::u32string_view::npos) {
        return CharClass::Word;
    }
    return CharClass::Other;
}

// The base character at a position (the first half's for the second half of a wide one).
char32_t char_at(const ScreenRow& row, std::size_t column) {
    if (row.at(column).width == 0 && column > 0) {
        return row.at(column - 1).ch;
    }
    return row.at(column).ch;
}

}  // namespace

std::string selection_text(const Terminal& terminal, CellPoint from, CellPoint to) {
    if (to < from) {
        std::swap(from, to);
    }
    from = clamp(terminal, from);
    to = clamp(terminal, to);
    std::string out;
    for (std::int64_t line = from.line; line <= to.line; ++line) {
        const ScreenRow row = line_row(terminal, line);
        const std::size_t width = line_width(terminal, row);
        const std::size_t first = line == from.line ? std::min(from.column, width - 1) : 0;
        const std::size_t last = line == to.line ? std::min(to.column, width - 1) : width - 1;
        std::string text = first <= last ? row_text(row, first, last) : std::string();
        const bool joins = row.wrapped && line < to.line;
        if (!joins) {
            text.erase(text.find_last_not_of(' ') + 1);
        }
        out += text;
        if (!joins && line < to.line) {
            out += '\n';
        }
    }
    return out;
}

SelectionRange word_at(const Terminal& terminal, CellPoint at) {
    at = clamp(terminal, at);
    ScreenRow row = line_row(terminal, at.line);
    at.column = std::min(at.column, line_width(terminal, row) - 1);
    const char32_t base = char_at(row, at.column);
    const CharClass kind = class_of(base);
    const auto same = [&](const ScreenRow& r, std::size_t c) {
        const char32_t ch = char_at(r, c);
        return kind == CharClass::Other ? ch == base : class_of(ch) == kind;
    };

    SelectionRange range{at, at};
    // Leftwards, into the row above while it wrapped into this one.
    CellPoint p = at;
    ScreenRow current = row;
    for (;;) {
        if (p.column > 0) {
            if (!same(current, p.column - 1)) {
                break;
            }
            --p.column;
            continue;
        }
        if (p.line <= first_line(terminal)) {
            break;
        }
        ScreenRow above = line_row(terminal, p.line - 1);
        const std::size_t end = line_width(terminal, above) - 1;
        if (!above.wrapped || !same(above, end)) {
            break;
        }
        p = {p.line - 1, end};
        current = std::move(above);
    }
    range.start = p;
    // Rightwards, into the row below while this one wrapped.
    p = at;
    current = std::move(row);
    for (;;) {
        const std::size_t end = line_width(terminal, current) - 1;
        if (p.column < end) {
            if (!same(current, p.column + 1)) {
                break;
            }
            ++p.column;
            continue;
        }
        if (!current.wrapped || p.line >= last_line(terminal)) {
            break;
        }
        ScreenRow below = line_row(terminal, p.line + 1);
        if (!same(below, 0)) {
            break;
        }
        p = {p.line + 1, 0};
        current = std::move(below);
    }
    range.end = p;
    return range;
}

SelectionRange line_at(const Terminal& terminal, CellPoint at) {
    at = clamp(terminal, at);
    std::int64_t top = at.line;
    while (top > first_line(terminal) && line_row(terminal, top - 1).wrapped) {
        --top;
    }
    std::int64_t bottom = at.line;
    ScreenRow row = line_row(terminal, bottom);
    while (row.wrapped && bottom < last_line(terminal)) {
        ++bottom;
        row = line_row(terminal, bottom);
    }
    return {{top, 0}, {bottom, line_width(terminal, row) - 1}};
}

}  // namespace remote::vt
