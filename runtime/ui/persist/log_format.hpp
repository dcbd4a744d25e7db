#pragma once
// The per-actor log file: a header naming the format and the actor, then records of
//   u32 little-endian length, u32 little-endian CRC-32C of the change bytes, change bytes.
// Writers only ever append, and fsync after each commit; a crash can leave at most one torn
// record at the end.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "runtime/ui/doc/types.hpp"

namespace orvo_ui::persist {

inline constexpr std::string_view kLogMagic = "ORVODOC1";
inline constexpr std::size_t kLogHeaderSize = 8 + 16;
inline constexpr std::size_t kRecordHeaderSize = 8;

std::vector<std::uint8_t> log_header(const doc::ActorId& actor);
// The actor a header names, or nothing when the bytes are not one of our headers.
std::optional<doc::ActorId> parse_log_header(std::span<const std::uint8_t> bytes);

std::vector<std::uint8_t> log_record(std::span<const std::uint8_t> change);

// "<32 hex digits>.log" -> the actor; anything else is not one of our logs. A kept copy,
// "<32 hex digits>.kept-<digits>.log", is a log of that actor too: what a replica had written
// when a file that was not its log took the place of its log. Nobody appends to a kept copy.
std::optional<doc::ActorId> actor_of_log_name(std::string_view file_name);
std::string log_name(const doc::ActorId& actor);
std::string kept_log_name(const doc::ActorId& actor, std::uint64_t stamp);

struct Record {
    std::size_t offset = 0;  // of the record header, in the file
    std::span<const std::uint8_t> change;
};

// Bytes that hold no readable record: a bad length, a failed check, or garbage. Records that
// follow are still found, so one damaged byte never hides the rest of a log.
struct Damage {
    std::size_t offset = 0;  // in the file
    std::size_t end = 0;     // exclusive
};

struct ScanResult {
    std::vector<Record> records;
    std::vector<Damage> damage;
    // Where the next scan starts: after the last whole record, or inside damage that may yet
    // be followed by records the bytes given did not reach.
    std::size_t end = 0;
    // The bytes from `end` on are the start of a record cut short, and no readable record
    // follows them: one still being written, or one torn by a crash.
    bool torn = false;
    // Records whose length field was damaged but whose bytes were found intact (their check
    // value matches the bytes up to the next record).
    std::size_t recovered = 0;
};

// Scans `bytes`, which hold the file from offset `base` on, for whole records. `at_eof` tells
// that the file ends with `bytes`; otherwise scanning stops where a longer view is needed to
// decide, so that a log can be read in slices. Zero-length records are damage: no change is
// empty.
ScanResult scan_records(std::span<const std::uint8_t> bytes, std::size_t base, bool at_eof = true);

}  // namespace orvo_ui::persist
