#pragma once
// The recordings of real programs kept as test data, and the set they must cover.

#include <array>
#include <filesystem>
#include <string>
#include <vector>

namespace remote::test {

inline const std::filesystem::path kRecordingFolder =
    std::filesystem::path(REMOTE_SOURCE_DIR) / "tests" / "data" / "vt";

inline constexpr std::array kRecordedPrograms = {"vim", "less",   "man",  "htop", "top",  "nano",
                                                 "mc",  "dialog", "tmux", "ncdu", "shell"};

struct RecordedSize {
    int cols;
    int rows;
};
inline constexpr std::array kRecordedSizes = {RecordedSize{80, 24}, RecordedSize{132, 43},
                                              RecordedSize{200, 60}};

inline constexpr std::size_t kMinimumCheckpoints = 20;

inline std::string recording_name(const std::string& program, RecordedSize size) {
    return program + "-" + std::to_string(size.cols) + "x" + std::to_string(size.rows);
}

inline std::filesystem::path recording_path(const std::string& name) {
    return kRecordingFolder / (name + ".vtrec.gz");
}

// Every program at every size, whether or not its file exists: a missing one fails its test.
inline std::vector<std::string> expected_recordings() {
    std::vector<std::string> out;
    for (const char* program : kRecordedPrograms) {
        for (RecordedSize size : kRecordedSizes) {
            out.push_back(recording_name(program, size));
        }
    }
    return out;
}

}  // namespace remote::test
