#include "session/terminal_text.hpp"

#include "platform/text.hpp"

namespace remote {

std::string row_text(const vt::ScreenRow& row) {
    std::string out;
    std::size_t kept = 0;  // bytes up to the last character that is not a blank
    for (std::size_t column = 0; column < row.size(); ++column) {
        const vt::ScreenCell& cell = row.cells[column];
        if (cell.width == 0) {
            continue;
        }
        const char32_t c = cell.ch == U'\0' ? U' ' : cell.ch;
        orvo_ui::utf8::append(out, c);
        for (const vt::CombiningMark& mark : row.marks_at(column)) {
            orvo_ui::utf8::append(out, mark.mark);
        }
        if (c != U' ' || !row.marks_at(column).empty()) {
            kept = out.size();
        }
    }
    out.resize(kept);
    return out;
}

std::string visible_text(const vt::Terminal& terminal) {
    std::string out;
    for (std::size_t r = 0; r < terminal.row_count(); ++r) {
        if (r > 0) {
            out.push_back('\n');
        }
        out += row_text(terminal.row(r));
    }
    return out;
}

}  // namespace remote
