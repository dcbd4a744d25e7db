// The pieces the comparison with libvterm stands on: the recordings read back whole, libvterm's
// screen read into snapshots the way it means it, and differences reported where they are.
// If any of these were wrong, the comparison of recorded programs would prove nothing.

#include <gtest/gtest.h>

#include <string>
#include <variant>
#include <vector>

#include "libvterm_snapshot.hpp"
#include "screen_snapshot.hpp"
#include "support/vt_recording.hpp"

namespace remote::test {
namespace {

TEST(VtRecording, EveryProgramIsRecordedAtEverySizeWithEnoughCheckpoints) {
    for (const std::string& name : expected_recordings()) {
        SCOPED_TRACE(name);
        const auto recording = read_recording(recording_path(name).string());
        if (const auto* error = std::get_if<RecordingError>(&recording)) {
            ADD_FAILURE() << error->message;
            continue;
        }
        const auto& r = std::get<VtRecording>(recording);
        EXPECT_GE(r.checkpoints.size(), kMinimumCheckpoints);
        EXPECT_EQ(recording_name(r.program, {r.cols, r.rows}), name);
        ASSERT_FALSE(r.checkpoints.empty());
        // A program that drew nothing, or stopped before its keys, recorded nothing to compare.
        EXPECT_GT(r.checkpoints.front().offset, 0u);
        EXPECT_GT(r.checkpoints.back().offset, r.checkpoints.front().offset);
    }
}

TEST(VtRecording, ConcatenatesRecordingsInOrderOrNamesTheMissingOne) {
    const auto vim = read_recording(recording_path("vim-80x24").string());
    const auto less = read_recording(recording_path("less-80x24").string());
    ASSERT_TRUE(std::holds_alternative<VtRecording>(vim));
    ASSERT_TRUE(std::holds_alternative<VtRecording>(less));
    const auto both = concatenated_recordings({"vim-80x24", "less-80x24"});
    ASSERT_TRUE(std::holds_alternative<std::string>(both));
    EXPECT_EQ(std::get<std::string>(both),
              std::get<VtRecording>(vim).bytes + std::get<VtRecording>(less).bytes);

    const auto missing = concatenated_recordings({"vim-80x24", "emacs-80x24"});
    ASSERT_TRUE(std::holds_alternative<RecordingError>(missing));
    EXPECT_NE(std::get<RecordingError>(missing).message.find("emacs-80x24"), std::string::npos);
}

struct ParseCase {
    const char* name;
    std::string contents;
    bool valid;
};

TEST(VtRecording, ReadsHeaderAndBytesAndRejectsMalformedOnes) {
    const std::vector<ParseCase> cases = {
        {"whole",
         "remote-vt-recording 1\nprogram vim\nsize 80 24\ncheckpoint 0 start\n"
         "checkpoint 3 key a\n\nab\nc",
         true},
        {"wrong_version", "remote-vt-recording 2\nsize 80 24\n\nabc", false},
        {"no_blank_line", "remote-vt-recording 1\nsize 80 24\nabc", false},
        {"no_size", "remote-vt-recording 1\nprogram vim\n\nabc", false},
        {"zero_size", "remote-vt-recording 1\nsize 0 24\n\nabc", false},
        {"checkpoint_past_end", "remote-vt-recording 1\nsize 80 24\ncheckpoint 9 x\n\nabc", false},
        {"checkpoint_going_back",
         "remote-vt-recording 1\nsize 80 24\ncheckpoint 2 a\ncheckpoint 1 b\n\nabc", false},
        {"checkpoint_without_offset", "remote-vt-recording 1\nsize 80 24\ncheckpoint x\n\nabc",
         false},
    };
    for (const ParseCase& c : cases) {
        SCOPED_TRACE(c.name);
        const auto result = parse_recording(c.contents);
        EXPECT_EQ(std::holds_alternative<VtRecording>(result), c.valid);
    }
    const auto whole = std::get<VtRecording>(parse_recording(cases[0].contents));
    EXPECT_EQ(whole.program, "vim");
    EXPECT_EQ(whole.cols, 80);
    EXPECT_EQ(whole.rows, 24);
    EXPECT_EQ(whole.bytes, "ab\nc");
    ASSERT_EQ(whole.checkpoints.size(), 2u);
    EXPECT_EQ(whole.checkpoints[1].offset, 3u);
    EXPECT_EQ(whole.checkpoints[1].label, "key a");
}

TEST(VtRecording, MissingFileIsAnErrorNamingIt) {
    const auto result = read_recording("/nonexistent/x.vtrec.gz");
    ASSERT_TRUE(std::holds_alternative<RecordingError>(result));
    EXPECT_NE(std::get<RecordingError>(result).message.find("/nonexistent/x.vtrec.gz"),
              std::string::npos);
}

struct LibvtermCase {
    const char* name;
    std::string input;
    int row;
    int col;
    SnapshotCell want;
};

SnapshotCell make_cell(std::u32string_view text, int width, SnapshotColour fg = {},
                       SnapshotColour bg = {}, std::uint16_t attributes = 0) {
    return {CellText(text), width, fg, bg, attributes};
}

// What the comparison takes libvterm to say must be what libvterm says, or every difference
// found on recordings would be the reader's.
TEST(LibvtermScreen, ReadsCellsAsLibvtermMeansThem) {
    const std::vector<LibvtermCase> cases = {
        {"blank", "", 0, 0, make_cell(U" ", 1)},
        {"palette_colour", "\x1b[31mA", 0, 0, make_cell(U"A", 1, SnapshotColour::index(1))},
        {"bright_background", "\x1b[101mA", 0, 0, make_cell(U"A", 1, {}, SnapshotColour::index(9))},
        {"256_colour", "\x1b[38;5;202mA", 0, 0, make_cell(U"A", 1, SnapshotColour::index(202))},
        {"rgb_colour", "\x1b[48;2;1;2;3mA", 0, 0,
         make_cell(U"A", 1, {}, SnapshotColour::rgb(1, 2, 3))},
        {"attributes", "\x1b[1;3;4;5;7;9mA", 0, 0,
         make_cell(U"A", 1, {}, {}, kBold | kItalic | kUnderline | kBlink | kReverse | kStrike)},
        {"erase_keeps_background", "\x1b[44m\x1b[2J", 3, 5,
         make_cell(U" ", 1, {}, SnapshotColour::index(4))},
        {"wide_first_half", "\xe4\xb8\xad", 0, 0, make_cell(U"\u4e2d", 2)},
        {"wide_second_half", "\xe4\xb8\xad", 0, 1, make_cell(U"", 0)},
        {"combining_kept_with_base", "e\xcc\x81x", 0, 0, make_cell(U"e\u0301", 1)},
        {"after_combining", "e\xcc\x81x", 0, 1, make_cell(U"x", 1)},
        {"alternate_screen_shown", "P\x1b[?1049h\x1b[HA", 0, 0, make_cell(U"A", 1)},
        {"primary_back", "P\x1b[?1049h\x1b[HA\x1b[?1049l", 0, 0, make_cell(U"P", 1)},
    };
    for (const LibvtermCase& c : cases) {
        SCOPED_TRACE(c.name);
        LibvtermScreen screen(5, 10);
        screen.feed(c.input);
        const ScreenSnapshot snapshot = screen.snapshot();
        EXPECT_EQ(snapshot.at(c.row, c.col), c.want)
            << "got " << describe(snapshot.at(c.row, c.col)) << ", want " << describe(c.want);
    }
}

TEST(LibvtermScreen, ReadsCursorPositionAndVisibility) {
    LibvtermScreen screen(5, 10);
    screen.feed("\x1b[3;4H\x1b[?25l");
    ScreenSnapshot snapshot = screen.snapshot();
    EXPECT_EQ(snapshot.cursor_row, 2);
    EXPECT_EQ(snapshot.cursor_col, 3);
    EXPECT_FALSE(snapshot.cursor_visible);
    screen.feed("\x1b[?25h");
    EXPECT_TRUE(screen.snapshot().cursor_visible);
}

TEST(LibvtermScreen, KeepsRowsScrolledOffThePrimaryScreenOldestFirst) {
    LibvtermScreen screen(2, 4);
    screen.feed("a\r\nb\r\n\x1b[31mc\r\nd");
    ASSERT_EQ(screen.history_rows(), 2u);
    const ScreenSnapshot history = screen.history(0);
    EXPECT_EQ(row_text(history, 0), "a");
    EXPECT_EQ(row_text(history, 1), "b");
    EXPECT_EQ(row_text(screen.history(1), 0), "b");
    // The alternate screen keeps no history.
    screen.feed("\x1b[?1049h\r\n\r\n\r\n");
    EXPECT_EQ(screen.history_rows(), 2u);
}

TEST(ScreenSnapshotCompare, FindsEachDifferingCellAndTheCursor) {
    LibvtermScreen left(3, 6);
    LibvtermScreen right(3, 6);
    left.feed("abc\r\n\x1b[31mdef");
    right.feed("abc\r\n\x1b[32mdxf");
    const ScreenSnapshot ours = left.snapshot();
    const ScreenSnapshot reference = right.snapshot();
    const SnapshotDifferences differences = compare(ours, reference);
    ASSERT_EQ(differences.cells.size(), 3u);
    for (int i = 0; i < 3; ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(differences.cells[static_cast<std::size_t>(i)].row, 1);
        EXPECT_EQ(differences.cells[static_cast<std::size_t>(i)].col, i);
    }
    EXPECT_FALSE(differences.cursor_differs);
    const std::string text = report(differences, ours, reference);
    EXPECT_NE(text.find("row 1 ours    : \"def\""), std::string::npos) << text;
    EXPECT_NE(text.find("col 1: ours 'e' w1 fg index 1"), std::string::npos) << text;
    EXPECT_NE(text.find("libvterm 'x' w1 fg index 2"), std::string::npos) << text;

    right.feed("\x1b[H");
    EXPECT_TRUE(compare(ours, right.snapshot()).cursor_differs);
    EXPECT_TRUE(compare(reference, reference).empty());
}

struct VisibleCase {
    const char* name;
    SnapshotCell ours;
    SnapshotCell reference;
    bool differs;
};

// Blanks are compared by what shows of them; everything else by every property.
TEST(ScreenSnapshotCompare, ComparesBlanksByWhatShows) {
    const auto red = SnapshotColour::index(1);
    const auto blue = SnapshotColour::index(4);
    const std::vector<VisibleCase> cases = {
        {"blank_foreground_hidden", make_cell(U" ", 1, red), make_cell(U" ", 1), false},
        {"blank_bold_hidden", make_cell(U" ", 1, {}, {}, kBold | kItalic | kBlink),
         make_cell(U" ", 1), false},
        {"blank_background_shows", make_cell(U" ", 1, {}, blue), make_cell(U" ", 1), true},
        {"blank_underline_shows", make_cell(U" ", 1, {}, {}, kUnderline), make_cell(U" ", 1), true},
        {"blank_strike_shows", make_cell(U" ", 1, {}, {}, kStrike), make_cell(U" ", 1), true},
        {"reversed_blank_foreground_shows", make_cell(U" ", 1, red, {}, kReverse),
         make_cell(U" ", 1, {}, {}, kReverse), true},
        {"letter_foreground_shows", make_cell(U"a", 1, red), make_cell(U"a", 1), true},
        {"letter_bold_shows", make_cell(U"a", 1, {}, {}, kBold), make_cell(U"a", 1), true},
        {"right_half_background_shows", make_cell(U"", 0, {}, blue), make_cell(U"", 0), true},
        {"combining_mark_shows", make_cell(U"e\u0301", 1), make_cell(U"e", 1), true},
    };
    for (const VisibleCase& c : cases) {
        SCOPED_TRACE(c.name);
        ScreenSnapshot ours{1, 1, {c.ours}, 0, 0, true, {}};
        ScreenSnapshot reference{1, 1, {c.reference}, 0, 0, true, {}};
        EXPECT_EQ(compare(ours, reference).cells.size(), c.differs ? 1u : 0u);
    }
}

}  // namespace
}  // namespace remote::test
