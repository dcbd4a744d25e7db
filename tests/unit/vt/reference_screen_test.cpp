// Real programs' output (tests/data/vt) fed to our terminal and to libvterm: at every checkpoint
// both screens must show the same characters, widths, colours, attributes and cursor. Where
// libvterm is the one that is wrong (measured against xterm), the cell is skipped by a named
// entry of libvterm_faults(), and each skip is counted and printed, never silent.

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
#include "recorded_programs.hpp"
#include "screen_snapshot.hpp"
#include "vt/terminal.hpp"
#include "vt_recording.hpp"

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

ScreenSnapshot snapshot(const vt::Terminal& terminal) {
    ScreenSnapshot out;
    out.rows = static_cast<int>(terminal.row_count());
    out.cols = static_cast<int>(terminal.columns());
    out.cells.resize(terminal.row_count() * terminal.columns());
    SnapshotCell* next = out.cells.data();
    for (std::size_t r = 0; r < terminal.row_count(); ++r) {
        const vt::ScreenRow& row = terminal.row(r);
        for (std::size_t c = 0; c < terminal.columns(); ++c) {
            const vt::ScreenCell& cell = row.cells[c];
            SnapshotCell& shared = *next++;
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
            if (mark.column < terminal.columns()) {
                out.cells[r * terminal.columns() + mark.column].text.push(mark.mark);
            }
        }
    }
    const vt::CursorState cursor = terminal.cursor();
    out.cursor_row = static_cast<int>(cursor.row);
    out.cursor_col = static_cast<int>(cursor.column);
    out.cursor_visible = cursor.visible;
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

const LibvtermFault* fault_explaining_cursor(const FaultContext& context) {
    for (const LibvtermFault& fault : libvterm_faults()) {
        if (fault.explains_cursor != nullptr && fault.explains_cursor(context)) {
            return &fault;
        }
    }
    return nullptr;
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
    if (all.cursor_differs) {
        if (const LibvtermFault* fault = fault_explaining_cursor(context)) {
            ++out.explained[fault->name];
        } else {
            out.left.cursor_differs = true;
        }
    }
    return out;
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
    std::size_t differing = 0;
    std::map<std::string, std::size_t> explained;
    for (std::size_t i = 0; i < recording.checkpoints.size(); ++i) {
        const RecordingCheckpoint& checkpoint = recording.checkpoints[i];
        const std::string_view chunk =
            std::string_view(recording.bytes).substr(fed, checkpoint.offset - fed);
        fed = checkpoint.offset;
        ours->feed(chunk);
        ours->take_replies();
        reference.feed(chunk);

        const ScreenSnapshot ours_now = snapshot(*ours);
        const ScreenSnapshot reference_now = reference.snapshot();
        const CheckpointResult result =
            judge({ours_now, reference_now, std::string_view(recording.bytes).substr(0, fed)});
        for (const auto& [fault, cells] : result.explained) {
            explained[fault] += cells;
        }
        if (result.left.empty()) {
            continue;
        }
        if (++differing <= kReportedCheckpoints) {
            ADD_FAILURE() << name << " checkpoint " << i << " \"" << checkpoint.label
                          << "\" (after byte " << checkpoint.offset
                          << "): " << result.left.cells.size() << " cells differ\n"
                          << report(result.left, ours_now, reference_now);
        }
    }
    if (differing > kReportedCheckpoints) {
        ADD_FAILURE() << name << ": " << differing - kReportedCheckpoints
                      << " more checkpoints differ";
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
