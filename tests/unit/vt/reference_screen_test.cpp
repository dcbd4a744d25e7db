// Real programs' output (tests/data/vt) fed to our terminal and to libvterm: at every checkpoint
// both screens must show the same characters, widths, colours, attributes and cursor, and both
// must have kept the same rows in the scrollback. Where libvterm is the one that is wrong
// (measured against xterm), the cell is skipped by a named entry of libvterm_faults(), and each
// skip is counted and printed, never silent.

#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <memory>
#include <sstream>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "case_name.hpp"
#include "libvterm_faults.hpp"
#include "libvterm_snapshot.hpp"
#include "screen_snapshot.hpp"
#include "support/vt_recording.hpp"
#include "vt/terminal.hpp"

namespace remote::test {
namespace {

SnapshotColour snapshot_colour(vt::Color colour) {
    switch (colour.kind()) {
        case vt::Color::Kind::Default:
            return {};
        case vt::Color::Kind::Palette:
            return SnapshotColour::index(colour.index());
        case vt::Color::Kind::Rgb:
            return SnapshotColour::rgb(colour.rgb().r, colour.rgb().g, colour.rgb().b);
    }
    return {};
}

std::uint16_t snapshot_attributes(std::uint16_t attrs) {
    // Dim and invisible are left out: libvterm keeps neither.
    constexpr std::pair<std::uint16_t, std::uint16_t> kMap[] = {
        {vt::attr::kBold, kBold},
        {vt::attr::kItalic, kItalic},
        {vt::attr::kUnderline | vt::attr::kDoubleUnderline, kUnderline},
        {vt::attr::kBlink, kBlink},
        {vt::attr::kReverse, kReverse},
        {vt::attr::kStrike, kStrike},
    };
    std::uint16_t out = 0;
    for (const auto& [ours, shared] : kMap) {
        out |= (attrs & ours) ? shared : 0;
    }
    return out;
}

// One row of ours into `columns` shared cells at `out`.
void snapshot_row(const vt::ScreenRow& row, std::size_t columns, SnapshotCell* out) {
    for (std::size_t c = 0; c < columns; ++c) {
        const vt::ScreenCell cell = c < row.cells.size() ? row.cells[c] : vt::ScreenCell{};
        SnapshotCell& shared = out[c];
        shared.width = cell.width;
        shared.text = CellText();
        if (cell.width != 0) {
            shared.text.push(cell.ch == 0 ? U' ' : cell.ch);
        }
        shared.fg = snapshot_colour(cell.fg);
        shared.bg = snapshot_colour(cell.bg);
        shared.attributes = snapshot_attributes(cell.attrs);
    }
    // Marks are few: add each to its cell rather than looking every cell up.
    for (const vt::CombiningMark& mark : row.marks) {
        if (mark.column < columns) {
            out[mark.column].text.push(mark.mark);
        }
    }
}

ScreenSnapshot snapshot(const vt::Terminal& terminal) {
    ScreenSnapshot out;
    out.rows = static_cast<int>(terminal.row_count());
    out.cols = static_cast<int>(terminal.columns());
    out.cells.resize(terminal.row_count() * terminal.columns());
    for (std::size_t r = 0; r < terminal.row_count(); ++r) {
        snapshot_row(terminal.row(r), terminal.columns(),
                     out.cells.data() + r * terminal.columns());
    }
    const vt::CursorState cursor = terminal.cursor();
    out.cursor_row = static_cast<int>(cursor.row);
    out.cursor_col = static_cast<int>(cursor.column);
    out.cursor_visible = cursor.visible;
    const vt::Modes modes = terminal.modes();
    out.modes.alternate_screen = modes.alternate_screen;
    out.modes.mouse = static_cast<int>(modes.mouse);
    out.modes.cursor_shape = static_cast<int>(cursor.shape) + 1;
    out.modes.reverse_video = modes.reverse_video;
    out.modes.title = std::string(terminal.title());
    return out;
}

// The newest `count` rows of our scrollback, oldest first, as libvterm hands them out.
ScreenSnapshot history_snapshot(const vt::Terminal& terminal, std::size_t count) {
    ScreenSnapshot out;
    count = std::min(count, terminal.scrollback_size());
    out.rows = static_cast<int>(count);
    out.cols = static_cast<int>(terminal.columns());
    out.cells.resize(count * terminal.columns());
    for (std::size_t i = 0; i < count; ++i) {
        snapshot_row(terminal.scrollback_row(count - 1 - i), terminal.columns(),
                     out.cells.data() + i * terminal.columns());
    }
    return out;
}

struct CheckpointResult {
    SnapshotDifferences left;  // what no known fault of libvterm explains
    std::map<std::string, std::size_t> explained;
};

const LibvtermFault* fault_explaining(const CellDifference& d, const FaultContext& context) {
    for (const LibvtermFault& fault : libvterm_faults()) {
        if (fault.explains_cell != nullptr && fault.explains_cell(d, context)) {
            return &fault;
        }
    }
    return nullptr;
}

// The first fault whose cursor or modes predicate (`explains`) accounts for the context.
using StatePredicate = bool (*)(const FaultContext&);
const LibvtermFault* fault_explaining(StatePredicate LibvtermFault::*explains,
                                      const FaultContext& context) {
    for (const LibvtermFault& fault : libvterm_faults()) {
        if (fault.*explains != nullptr && (fault.*explains)(context)) {
            return &fault;
        }
    }
    return nullptr;
}

// Whether a known fault accounts for a cursor or mode difference; it is counted if so.
bool state_explained(StatePredicate LibvtermFault::*explains, const FaultContext& context,
                     std::map<std::string, std::size_t>& counts) {
    const LibvtermFault* fault = fault_explaining(explains, context);
    if (fault != nullptr) {
        ++counts[fault->name];
    }
    return fault != nullptr;
}

CheckpointResult judge(const FaultContext& context) {
    const SnapshotDifferences all = compare(context.ours, context.reference);
    CheckpointResult out;
    for (const CellDifference& d : all.cells) {
        if (const LibvtermFault* fault = fault_explaining(d, context)) {
            ++out.explained[fault->name];
        } else {
            out.left.cells.push_back(d);
        }
    }
    out.left.modes_differ = all.modes_differ && !state_explained(&LibvtermFault::explains_modes,
                                                                 context, out.explained);
    out.left.cursor_differs =
        all.cursor_differs &&
        !state_explained(&LibvtermFault::explains_cursor, context, out.explained);
    return out;
}

SnapshotCell make_wide(char32_t c, SnapshotColour bg) {
    SnapshotCell cell;
    cell.text = CellText(std::u32string_view(&c, 1));
    cell.width = 2;
    cell.bg = bg;
    return cell;
}

SnapshotCell make_wide_right(SnapshotColour bg) {
    SnapshotCell cell;
    cell.text = CellText();
    cell.width = 0;
    cell.bg = bg;
    return cell;
}

struct FaultCase {
    const char* name;
    std::string input;
    const char* fault;  // the one fault that must explain every difference
};

// Each known fault is real (libvterm differs from us on the smallest bytes that show it) and is
// the whole story there: nothing is left unexplained, and no other fault claims it.
TEST(LibvtermFaults, EachExplainsTheDifferenceItNames) {
    const std::vector<FaultCase> cases = {
        {"decset_with_two_modes", "\x1b[?25l\x1b[?12;25hA", "several_modes_in_one_decset"},
        {"mouse_after_encoding", "\x1b[?1006;1000h", "several_modes_in_one_decset"},
        {"decsc_on_alternate_screen",
         "ab\x1b[?1049h\x1b[8;1H\x1b"
         "7\x1b[H\x1b[?1049l",
         "one_saved_cursor_for_both_screens"},
        {"wide_over_coloured_text", "\x1b[44mabcd\r\x1b[0m\u4e2d\u6587",
         "wide_right_half_keeps_old_rendition"},
        {"colon_direct_colour", "\x1b[38:2::10:200:30mX\x1b[48:2::1:2:3mY",
         "colour_space_slot_read_as_red"},
    };
    for (const FaultCase& c : cases) {
        SCOPED_TRACE(c.name);
        std::unique_ptr<vt::Terminal> ours = vt::make_terminal(vt::TerminalKind::Xterm, 10, 12);
        LibvtermScreen reference(12, 10);
        ours->feed(c.input);
        reference.feed(c.input);
        const ScreenSnapshot ours_now = snapshot(*ours);
        const ScreenSnapshot reference_now = reference.snapshot();
        EXPECT_FALSE(compare(ours_now, reference_now).empty()) << "libvterm is right here now";
        const CheckpointResult result = judge({ours_now, reference_now, c.input});
        EXPECT_TRUE(result.left.empty()) << report(result.left, ours_now, reference_now);
        ASSERT_EQ(result.explained.size(), 1u);
        EXPECT_EQ(result.explained.begin()->first, c.fault);
    }
}

struct NarrowCase {
    const char* name;
    std::string fed;
    SnapshotCell ours_cell;
    SnapshotCell reference_cell;
    bool ours_cursor_visible;
    int reference_cursor_col;
};

// A fault explains only its own pattern: the same kind of difference without it stays a
// failure.
TEST(LibvtermFaults, LeaveOtherDifferencesUnexplained) {
    const SnapshotCell plain{};
    const auto rgb = [](std::uint32_t value) {
        SnapshotCell cell;
        cell.text = CellText(U"X");
        cell.fg = {SnapshotColour::Kind::Rgb, value};
        return cell;
    };
    const std::vector<NarrowCase> cases = {
        {"visibility_after_single_mode", "\x1b[?12;25l\x1b[?25h", plain, plain, true, 0},
        {"visibility_set_by_first_mode", "\x1b[?25;12h", plain, plain, true, 0},
        {"leaving_without_saving_inside", "\x1b[?1049h\x1b[5;5H\x1b[?1049l", plain, plain, true, 3},
        {"moved_after_leaving",
         "\x1b[?1049h\x1b"
         "7\x1b[?1049l\n",
         plain, plain, true, 3},
        {"rgb_without_colon_form", "\x1b[38;2;10;200;30mX", rgb(0x0AC81E), rgb(0xFF0AC8), true, 0},
        {"rgb_not_shifted", "\x1b[38:2::10:200:30mX", rgb(0x0AC81E), rgb(0x123456), true, 0},
    };
    for (const NarrowCase& c : cases) {
        SCOPED_TRACE(c.name);
        const ScreenSnapshot ours{1, 1, {c.ours_cell}, 0, 0, c.ours_cursor_visible, {}};
        const ScreenSnapshot reference{1,
                                       1,
                                       {c.reference_cell},
                                       0,
                                       c.reference_cursor_col,
                                       !c.ours_cursor_visible || c.reference_cursor_col != 0,
                                       {}};
        const CheckpointResult result = judge({ours, reference, c.fed});
        EXPECT_TRUE(result.explained.empty()) << result.explained.begin()->first;
        EXPECT_FALSE(result.left.empty());
    }
}

TEST(LibvtermFaults, PointerReportingExplainedOnlyWhenItsModeWasNotFirst) {
    struct Case {
        const char* name;
        std::string fed;
        int ours_mouse;
        bool explained;
    };
    const std::vector<Case> cases = {
        {"named_second", "\x1b[?1006;1000h", 1, true},
        {"named_second_then_reset", "\x1b[?1006;1000h\x1b[?1006;1000l", 0, true},
        {"named_first", "\x1b[?1000;1006h", 1, false},
        {"named_alone", "\x1b[?1002h", 2, false},
        {"ours_disagrees_with_the_bytes", "\x1b[?1006;1000h", 3, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ScreenSnapshot ours{1, 1, {SnapshotCell{}}, 0, 0, true, {}};
        ScreenSnapshot reference = ours;
        ours.modes.mouse = c.ours_mouse;
        reference.modes.mouse = c.ours_mouse == 0 ? 1 : 0;
        const CheckpointResult result = judge({ours, reference, c.fed});
        EXPECT_EQ(result.left.modes_differ, !c.explained);
    }
}

TEST(LibvtermFaults, WideRightHalfNeedsAgreeingLeftHalves) {
    ScreenSnapshot ours{1, 2, {make_wide(U'\u4e2d', {}), make_wide_right({})}, 0, 0, true, {}};
    ScreenSnapshot reference = ours;
    reference.cells[1].bg = SnapshotColour::index(4);
    EXPECT_EQ(judge({ours, reference, ""}).explained.size(), 1u);
    // The left halves differ too: that is no longer only libvterm's fault.
    reference.cells[0].bg = SnapshotColour::index(2);
    const CheckpointResult result = judge({ours, reference, ""});
    EXPECT_EQ(result.left.cells.size(), 2u);
    EXPECT_TRUE(result.explained.empty());
}

// Output arrives from the network in pieces of any size, cutting sequences and characters
// anywhere: our terminal is fed the recording so (libvterm whole), and must still agree.
void feed_in_pieces(vt::Terminal& terminal, std::string_view bytes) {
    static constexpr std::size_t kPieces[] = {1, 2, 5, 13, 64, 4096};
    std::size_t next = 0;
    while (!bytes.empty()) {
        const std::size_t size = std::min(kPieces[next++ % std::size(kPieces)], bytes.size());
        terminal.feed(bytes.substr(0, size));
        bytes.remove_prefix(size);
    }
}

// xterm's ESC [ 3 J erases the saved lines (`clear` sends it); libvterm 0.1.4 has no way to tell
// its embedder to, so the rows it handed out before the last one are left out of the
// comparison, counted under this name.
constexpr const char* kEraseSavedLinesIgnored = "erase_saved_lines_ignored";

void feed_reference(LibvtermScreen& reference, std::string_view bytes, std::size_t& history_start) {
    constexpr std::string_view kEraseSavedLines = "\x1b[3J";
    for (std::size_t at = bytes.find(kEraseSavedLines); at != std::string_view::npos;
         at = bytes.find(kEraseSavedLines)) {
        reference.feed(bytes.substr(0, at + kEraseSavedLines.size()));
        bytes.remove_prefix(at + kEraseSavedLines.size());
        history_start = reference.history_rows();
    }
    reference.feed(bytes);
}

TEST(LibvtermFaults, ScrollbackIsComparedFromTheLastEraseOfSavedLines) {
    LibvtermScreen reference(2, 4);
    std::size_t history_start = 0;
    feed_reference(reference, "1\r\n2\r\n3\r\n\x1b[3J4\r\n5", history_start);
    EXPECT_EQ(history_start, 2u);
    ASSERT_EQ(reference.history_rows(), 3u);
    EXPECT_EQ(row_text(reference.history(history_start), 0), "3");
}

struct RecordingCase {
    std::string recording;  // the file's name, e.g. vim-80x24
    std::string name;       // the same as a test name, e.g. vim_80x24
};

std::ostream& operator<<(std::ostream& out, const RecordingCase& c) {
    return out << c.recording;
}

std::vector<RecordingCase> recording_cases() {
    std::vector<RecordingCase> out;
    for (const std::string& recording : expected_recordings()) {
        std::string name = recording;
        std::replace(name.begin(), name.end(), '-', '_');
        out.push_back({recording, name});
    }
    return out;
}

class ReferenceScreen : public testing::TestWithParam<RecordingCase> {};

// Only the first differing checkpoints are shown in full: later ones usually follow from them.
constexpr std::size_t kReportedCheckpoints = 3;

TEST_P(ReferenceScreen, EqualsLibvtermAtEveryCheckpoint) {
    const std::string& name = GetParam().recording;
    const auto read = read_recording(recording_path(name).string());
    ASSERT_TRUE(std::holds_alternative<VtRecording>(read))
        << std::get<RecordingError>(read).message;
    const VtRecording& recording = std::get<VtRecording>(read);

    std::unique_ptr<vt::Terminal> ours =
        vt::make_terminal(vt::TerminalKind::Xterm, static_cast<std::uint16_t>(recording.cols),
                          static_cast<std::uint16_t>(recording.rows));
    LibvtermScreen reference(recording.rows, recording.cols);

    std::size_t fed = 0;
    std::size_t history_start = 0;
    std::size_t differing = 0;
    std::map<std::string, std::size_t> explained;
    for (std::size_t i = 0; i < recording.checkpoints.size(); ++i) {
        const RecordingCheckpoint& checkpoint = recording.checkpoints[i];
        const std::string_view chunk =
            std::string_view(recording.bytes).substr(fed, checkpoint.offset - fed);
        fed = checkpoint.offset;
        feed_in_pieces(*ours, chunk);
        ours->take_replies();
        feed_reference(reference, chunk, history_start);

        const std::string_view so_far = std::string_view(recording.bytes).substr(0, fed);
        const ScreenSnapshot ours_now = snapshot(*ours);
        const ScreenSnapshot reference_now = reference.snapshot();
        const CheckpointResult screen = judge({ours_now, reference_now, so_far});

        const std::size_t reference_history = reference.history_rows() - history_start;
        const std::size_t shared_history = std::min(ours->scrollback_size(), reference_history);
        const ScreenSnapshot our_history = history_snapshot(*ours, shared_history);
        const ScreenSnapshot their_history =
            reference.history(reference.history_rows() - shared_history);
        const CheckpointResult history = judge({our_history, their_history, so_far});
        const bool history_length_differs = ours->scrollback_size() != reference_history;

        for (const CheckpointResult* result : {&screen, &history}) {
            for (const auto& [fault, cells] : result->explained) {
                explained[fault] += cells;
            }
        }
        if (screen.left.empty() && history.left.empty() && !history_length_differs) {
            continue;
        }
        if (++differing <= kReportedCheckpoints) {
            std::ostringstream out;
            out << name << " checkpoint " << i << " \"" << checkpoint.label << "\" (after byte "
                << checkpoint.offset << "): " << screen.left.cells.size()
                << " cells differ on screen, " << history.left.cells.size()
                << " in the scrollback\n"
                << report(screen.left, ours_now, reference_now);
            if (history_length_differs) {
                out << "  scrollback rows: ours " << ours->scrollback_size() << ", libvterm "
                    << reference_history << "\n";
            }
            if (!history.left.empty()) {
                out << "  in the scrollback (row 0 is the oldest of the " << shared_history
                    << " compared):\n"
                    << report(history.left, our_history, their_history);
            }
            ADD_FAILURE() << out.str();
        }
    }
    if (differing > kReportedCheckpoints) {
        ADD_FAILURE() << name << ": " << differing - kReportedCheckpoints
                      << " more checkpoints differ";
    }
    if (history_start > 0) {
        explained[kEraseSavedLinesIgnored] += history_start;
    }
    for (const auto& [fault, cells] : explained) {
        std::cout << "[ skipped  ] " << name << ": " << cells
                  << " comparisons where libvterm is wrong: " << fault << "\n";
        RecordProperty("libvterm_fault_" + fault, static_cast<int>(cells));
    }
}

INSTANTIATE_TEST_SUITE_P(Recordings, ReferenceScreen, testing::ValuesIn(recording_cases()),
                         case_name<RecordingCase>);

}  // namespace
}  // namespace remote::test
