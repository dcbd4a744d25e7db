#pragma once
// Where libvterm 0.1.4 (Debian 12) draws a screen differently from xterm, the terminal we
// announce and follow. On recordings of real programs these are the only differences allowed
// between our screen and libvterm's, each named, explained and matched as narrowly as the fault
// allows: a cell or a cursor is skipped only when this fault, and nothing else, explains it.

#include <algorithm>
#include <cctype>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "screen_snapshot.hpp"

namespace remote::test {

struct FaultContext {
    const ScreenSnapshot& ours;
    const ScreenSnapshot& reference;
    std::string_view fed;  // every byte both emulators were given so far
};

struct LibvtermFault {
    const char* name;
    const char* why;
    // Any may be null: the fault then explains no cell, no cursor or no mode difference.
    bool (*explains_cell)(const CellDifference&, const FaultContext&);
    bool (*explains_cursor)(const FaultContext&);
    bool (*explains_modes)(const FaultContext&);
};

// The parameters and final byte of the last DEC private mode sequence (CSI ? ... h or l) in
// `bytes` that names `mode`.
struct PrivateModeSequence {
    std::vector<std::string> parameters;
    char final = 0;
    std::size_t at = 0;  // where it starts in the bytes
};

inline std::vector<std::string> split_parameters(std::string_view text) {
    std::vector<std::string> out;
    std::size_t start = 0;
    while (true) {
        const std::size_t semicolon = text.find(';', start);
        out.emplace_back(text.substr(start, semicolon - start));
        if (semicolon == std::string_view::npos) {
            return out;
        }
        start = semicolon + 1;
    }
}

inline std::optional<PrivateModeSequence> last_private_mode(std::string_view bytes,
                                                            std::string_view mode) {
    std::size_t at = bytes.size();
    while (at > 0 && (at = bytes.rfind("\x1b[?", at - 1)) != std::string_view::npos) {
        std::size_t end = at + 3;
        while (end < bytes.size() &&
               (std::isdigit(static_cast<unsigned char>(bytes[end])) || bytes[end] == ';')) {
            ++end;
        }
        if (end < bytes.size() && (bytes[end] == 'h' || bytes[end] == 'l')) {
            PrivateModeSequence sequence{split_parameters(bytes.substr(at + 3, end - at - 3)),
                                         bytes[end], at};
            if (std::find(sequence.parameters.begin(), sequence.parameters.end(), mode) !=
                sequence.parameters.end()) {
                return sequence;
            }
        }
        if (at == 0) {
            break;
        }
    }
    return std::nullopt;
}

// libvterm applies only the first mode of CSI ? Pm h / l: "CSI ? 12 ; 25 h" (top) starts the
// cursor blinking but leaves it hidden. xterm sets or resets every mode listed.
inline bool several_modes_set_visibility(const FaultContext& c) {
    if (c.ours.cursor_row != c.reference.cursor_row ||
        c.ours.cursor_col != c.reference.cursor_col) {
        return false;
    }
    const auto last = last_private_mode(c.fed, "25");
    return last && last->parameters.front() != "25" &&
           c.ours.cursor_visible == (last->final == 'h');
}

// The same fault for pointer reporting: curses programs (htop, dialog) send "CSI ? 1006 ; 1000 h",
// and libvterm takes the encoding but never starts reporting clicks.
inline bool several_modes_set_mouse(const FaultContext& c) {
    SnapshotModes ours = c.ours.modes;
    ours.mouse = c.reference.modes.mouse;
    if (!(ours == c.reference.modes)) {
        return false;  // something besides pointer reporting differs
    }
    struct Tracking {
        const char* mode;
        int level;
    };
    constexpr Tracking kTracking[] = {{"1000", 1}, {"1002", 2}, {"1003", 3}};
    std::optional<PrivateModeSequence> last;
    Tracking named{};
    for (const Tracking& tracking : kTracking) {
        const auto found = last_private_mode(c.fed, tracking.mode);
        if (found && (!last || found->at > last->at)) {
            last = found;
            named = tracking;
        }
    }
    return last && last->parameters.front() != named.mode &&
           c.ours.modes.mouse == (last->final == 'h' ? named.level : 0);
}

// xterm keeps a saved cursor per screen: 1049 saves the primary screen's, and a DECSC (ESC 7)
// on the alternate screen saves the alternate one's, so leaving with 1049 returns to where the
// primary screen's cursor was (nano). libvterm has one slot for both and returns to where the
// alternate screen's DECSC was, with the visibility it saved there (xterm's DECSC does not save
// visibility at all).
inline bool saved_cursor_shared_between_screens(const FaultContext& c) {
    const std::size_t left = c.fed.rfind("\x1b[?1049l");
    if (left == std::string_view::npos) {
        return false;
    }
    const std::size_t entered = c.fed.rfind("\x1b[?1049h", left);
    if (entered == std::string_view::npos) {
        return false;
    }
    const std::string_view inside = c.fed.substr(entered, left - entered);
    const bool saved_inside = inside.find(
                                  "\x1b"
                                  "7") != std::string_view::npos ||
                              inside.find("\x1b[s") != std::string_view::npos;
    // Anything printed or moved relatively after leaving would follow the wrong position.
    const std::string_view after = c.fed.substr(left);
    const bool moved_after = after.find_first_of("\n\b") != std::string_view::npos;
    return saved_inside && !moved_after;
}

// libvterm writes only the character into a wide character's right half and leaves there the
// colours and attributes of what the cell held before (tmux drawing CJK text over coloured
// text). xterm gives both halves the character's rendition; so do we.
inline bool wide_right_half_keeps_old_rendition(const CellDifference& d, const FaultContext& c) {
    if (d.col == 0 || d.ours.width != 0 || d.reference.width != 0) {
        return false;
    }
    const SnapshotCell& our_left = c.ours.at(d.row, d.col - 1);
    const SnapshotCell& their_left = c.reference.at(d.row, d.col - 1);
    return our_left.width == 2 && our_left == their_left && d.ours.fg == our_left.fg &&
           d.ours.bg == our_left.bg && d.ours.attributes == our_left.attributes;
}

// ITU T.416 writes a direct colour as 38:2:Pi:r:g:b, where Pi (a colour space) may be empty; xterm
// skips it. libvterm 0.1.4 takes the empty slot for red and shifts the rest: 38:2::10:200:30
// comes out as 255,10,200 instead of 10,200,30.
inline bool colour_space_slot_read_as_red(const CellDifference& d, const FaultContext& c) {
    const bool colon_form = c.fed.find("8:2::") != std::string_view::npos;
    const auto shifted = [](const SnapshotColour& ours, const SnapshotColour& theirs) {
        return ours.kind == SnapshotColour::Kind::Rgb && theirs.kind == SnapshotColour::Kind::Rgb &&
               (theirs.value & 0xFFFF) == (ours.value >> 8);
    };
    SnapshotCell ours = d.ours;
    SnapshotCell theirs = d.reference;
    if (shifted(ours.fg, theirs.fg)) {
        theirs.fg = ours.fg;
    }
    if (shifted(ours.bg, theirs.bg)) {
        theirs.bg = ours.bg;
    }
    return colon_form && !(d.ours == d.reference) && ours == theirs;
}

inline const std::vector<LibvtermFault>& libvterm_faults() {
    static const std::vector<LibvtermFault> faults = {
        {"several_modes_in_one_decset",
         "libvterm applies only the first mode of CSI ? Pm h/l; xterm applies each", nullptr,
         &several_modes_set_visibility, &several_modes_set_mouse},
        {"one_saved_cursor_for_both_screens",
         "libvterm shares DECSC's slot with 1049's; xterm keeps one saved cursor per screen",
         nullptr, &saved_cursor_shared_between_screens, nullptr},
        {"wide_right_half_keeps_old_rendition",
         "libvterm leaves the old colours in a wide character's right half; xterm gives both "
         "halves the character's",
         &wide_right_half_keeps_old_rendition, nullptr, nullptr},
        {"colour_space_slot_read_as_red",
         "libvterm reads the empty colour space of 38:2::r:g:b as red; xterm skips it",
         &colour_space_slot_read_as_red, nullptr, nullptr},
    };
    return faults;
}

}  // namespace remote::test
