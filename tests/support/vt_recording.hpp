#pragma once
// The recordings of real programs that scripts/record-terminal writes (format in
// tests/data/vt/README.md): a gzip file holding header lines, an empty line, then every byte the
// program wrote. The terminal tests compare screens on them; the terminal benchmark feeds them.

#include <zlib.h>

#include <array>
#include <cstddef>
#include <cstdio>
#include <filesystem>
#include <optional>
#include <sstream>
#include <string>
#include <variant>
#include <vector>

namespace remote::test {

struct RecordingCheckpoint {
    std::size_t offset = 0;  // bytes of output fed before the screens are compared
    std::string label;       // the key step that led here
};

struct VtRecording {
    std::string program;
    int cols = 0;
    int rows = 0;
    std::vector<RecordingCheckpoint> checkpoints;
    std::string bytes;
};

struct RecordingError {
    std::string message;
};

inline std::variant<std::string, RecordingError> gunzip_file(const std::string& path) {
    gzFile file = gzopen(path.c_str(), "rb");
    if (file == nullptr) {
        return RecordingError{"cannot open " + path};
    }
    std::string out;
    char buffer[1 << 16];
    int n = 0;
    while ((n = gzread(file, buffer, sizeof buffer)) > 0) {
        out.append(buffer, static_cast<std::size_t>(n));
    }
    int code = 0;
    const char* message = gzerror(file, &code);
    gzclose(file);
    if (n < 0 || (code != Z_OK && code != Z_STREAM_END)) {
        return RecordingError{path + ": " + message};
    }
    return out;
}

inline std::optional<RecordingCheckpoint> parse_checkpoint(const std::string& rest) {
    std::istringstream in(rest);
    RecordingCheckpoint out;
    if (!(in >> out.offset)) {
        return std::nullopt;
    }
    std::getline(in >> std::ws, out.label);
    return out;
}

// Reads a recording from its decompressed contents; every malformed part is an error.
inline std::variant<VtRecording, RecordingError> parse_recording(const std::string& contents) {
    const std::size_t end = contents.find("\n\n");
    if (contents.rfind("remote-vt-recording 1\n", 0) != 0 || end == std::string::npos) {
        return RecordingError{"not a terminal recording (version 1)"};
    }
    VtRecording out;
    out.bytes = contents.substr(end + 2);
    std::istringstream header(contents.substr(0, end));
    std::string line;
    std::getline(header, line);
    while (std::getline(header, line)) {
        const std::size_t space = line.find(' ');
        const std::string key = line.substr(0, space);
        const std::string rest = space == std::string::npos ? "" : line.substr(space + 1);
        if (key == "program") {
            out.program = rest;
        } else if (key == "size") {
            std::istringstream(rest) >> out.cols >> out.rows;
        } else if (key == "checkpoint") {
            const auto checkpoint = parse_checkpoint(rest);
            if (!checkpoint || checkpoint->offset > out.bytes.size() ||
                (!out.checkpoints.empty() && checkpoint->offset < out.checkpoints.back().offset)) {
                return RecordingError{"bad checkpoint line: " + line};
            }
            out.checkpoints.push_back(*checkpoint);
        }
    }
    if (out.cols <= 0 || out.rows <= 0 || out.cols > 1000 || out.rows > 1000) {
        return RecordingError{"missing or bad size line"};
    }
    return out;
}

inline std::variant<VtRecording, RecordingError> read_recording(const std::string& path) {
    auto contents = gunzip_file(path);
    if (auto* error = std::get_if<RecordingError>(&contents)) {
        return *error;
    }
    auto recording = parse_recording(std::get<std::string>(contents));
    if (auto* error = std::get_if<RecordingError>(&recording)) {
        return RecordingError{path + ": " + error->message};
    }
    return recording;
}

// The set of recordings kept as test data.
inline const std::filesystem::path kRecordingFolder =
    std::filesystem::path(REMOTE_SOURCE_DIR) / "tests" / "data" / "vt";

inline constexpr std::array kRecordedPrograms = {"vim",  "vimdiff", "less", "man",    "htop",
                                                 "top",  "nano",    "mc",   "dialog", "tmux",
                                                 "ncdu", "watch",   "shell"};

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

// The bytes of several recordings one after the other, for feeding one terminal of their common
// size; an error names the first recording that cannot be read.
inline std::variant<std::string, RecordingError> concatenated_recordings(
    const std::vector<std::string>& names) {
    std::string out;
    for (const std::string& name : names) {
        auto recording = read_recording(recording_path(name).string());
        if (auto* error = std::get_if<RecordingError>(&recording)) {
            return *error;
        }
        out += std::get<VtRecording>(recording).bytes;
    }
    return out;
}

}  // namespace remote::test
