#include "runtime/ui/persist/log_format.hpp"

#include <algorithm>

#include "runtime/ui/doc/change.hpp"
#include "runtime/ui/persist/crc32c.hpp"

namespace orvo_ui::persist {
namespace {

void put_u32(std::uint8_t* out, std::uint32_t v) {
    for (int i = 0; i < 4; ++i)
        out[i] = static_cast<std::uint8_t>(v >> (8 * i));
}

std::uint32_t get_u32(std::span<const std::uint8_t> b) {
    return std::uint32_t{b[0]} | std::uint32_t{b[1]} << 8 | std::uint32_t{b[2]} << 16 |
           std::uint32_t{b[3]} << 24;
}

constexpr std::string_view kLogSuffix = ".log";
constexpr std::string_view kKeptTag = "kept-";

}  // namespace

std::vector<std::uint8_t> log_header(const doc::ActorId& actor) {
    std::vector<std::uint8_t> out(kLogHeaderSize);
    std::copy(kLogMagic.begin(), kLogMagic.end(), out.begin());
    std::copy(actor.bytes.begin(), actor.bytes.end(), out.begin() + kLogMagic.size());
    return out;
}

std::optional<doc::ActorId> parse_log_header(std::span<const std::uint8_t> bytes) {
    if (bytes.size() < kLogHeaderSize)
        return std::nullopt;
    if (!std::equal(kLogMagic.begin(), kLogMagic.end(), bytes.begin()))
        return std::nullopt;
    doc::ActorId actor;
    std::copy_n(bytes.begin() + kLogMagic.size(), actor.bytes.size(), actor.bytes.begin());
    return actor;
}

std::vector<std::uint8_t> log_record(std::span<const std::uint8_t> change) {
    std::vector<std::uint8_t> out(kRecordHeaderSize + change.size());
    put_u32(out.data(), static_cast<std::uint32_t>(change.size()));
    put_u32(out.data() + 4, crc32c(change));
    std::copy(change.begin(), change.end(), out.begin() + kRecordHeaderSize);
    return out;
}

std::optional<doc::ActorId> actor_of_log_name(std::string_view file_name) {
    if (!file_name.ends_with(kLogSuffix))
        return std::nullopt;
    std::string_view stem = file_name.substr(0, file_name.size() - kLogSuffix.size());
    if (const auto dot = stem.find('.'); dot != std::string_view::npos) {
        const std::string_view tag = stem.substr(dot + 1);
        const std::string_view digits = tag.substr(std::min(tag.size(), kKeptTag.size()));
        if (!tag.starts_with(kKeptTag) || digits.empty() || digits.size() > 20 ||
            !std::all_of(digits.begin(), digits.end(), [](char c) { return c >= '0' && c <= '9'; }))
            return std::nullopt;
        stem = stem.substr(0, dot);
    }
    return doc::ActorId::from_hex(stem);
}

std::string kept_log_name(const doc::ActorId& actor, std::uint64_t stamp) {
    return actor.to_hex() + "." + std::string(kKeptTag) + std::to_string(stamp) +
           std::string(kLogSuffix);
}

std::string log_name(const doc::ActorId& actor) {
    return actor.to_hex() + std::string(kLogSuffix);
}

namespace {

// Bytes hashed while looking for the next record after damage, per scan. Honest damage (a bit
// flip, a torn write) is passed within a record or two; crafted bytes that look like many long
// records cannot make one scan hash more than this.
constexpr std::size_t kResyncCheckBudget = 64u << 20;

enum class Found { Record, None, NeedMore };

bool plausible_length(std::uint32_t len) {
    return len >= 1 && len <= doc::kMaxChangeBytes;
}

// Looks for the first offset from `from` on where a whole record with a matching check value
// starts. NeedMore: deciding needs bytes beyond the view; `at` is where to look again.
Found find_next_record(std::span<const std::uint8_t> bytes, std::size_t from, bool at_eof,
                       std::size_t& budget, std::size_t& at) {
    const std::size_t n = bytes.size();
    for (std::size_t o = from;; ++o) {
        if (o >= n || n - o < kRecordHeaderSize) {
            at = at_eof ? n : std::min(o, n);
            return at_eof ? Found::None : Found::NeedMore;
        }
        const std::uint32_t len = get_u32(bytes.subspan(o, 4));
        if (len == 0) {
            // No record starts where four zero bytes do: pass a run of zeros at once.
            const auto nonzero = std::find_if(bytes.begin() + static_cast<std::ptrdiff_t>(o) + 4,
                                              bytes.end(), [](std::uint8_t b) { return b != 0; });
            o = static_cast<std::size_t>(nonzero - bytes.begin()) - 4;
            continue;
        }
        if (!plausible_length(len))
            continue;
        if (n - o - kRecordHeaderSize < len) {
            if (at_eof)
                continue;
            at = o;
            return Found::NeedMore;
        }
        if (budget < len) {
            // Crafted bytes: stop hashing. Past the view's last undecidable start nothing is
            // lost that a later slice cannot find.
            if (at_eof) {
                at = n;
                return Found::None;
            }
            const std::size_t tail = kRecordHeaderSize + doc::kMaxChangeBytes;
            at = std::max(o, n > tail ? n - tail : o);
            return Found::NeedMore;
        }
        budget -= len;
        if (crc32c(bytes.subspan(o + kRecordHeaderSize, len)) == get_u32(bytes.subspan(o + 4, 4))) {
            at = o;
            return Found::Record;
        }
    }
}

bool all_zero(std::span<const std::uint8_t> bytes) {
    return std::all_of(bytes.begin(), bytes.end(), [](std::uint8_t b) { return b == 0; });
}

}  // namespace

ScanResult scan_records(std::span<const std::uint8_t> bytes, std::size_t base, bool at_eof) {
    ScanResult out;
    std::size_t budget = kResyncCheckBudget;
    const std::size_t n = bytes.size();
    std::size_t pos = 0;
    while (pos < n) {
        if (n - pos < kRecordHeaderSize) {
            out.torn = at_eof;
            break;
        }
        const std::uint32_t len = get_u32(bytes.subspan(pos, 4));
        const std::uint32_t crc = get_u32(bytes.subspan(pos + 4, 4));
        const bool whole = plausible_length(len) && n - pos - kRecordHeaderSize >= len;
        if (whole) {
            auto change = bytes.subspan(pos + kRecordHeaderSize, len);
            if (crc32c(change) == crc) {
                out.records.push_back(Record{base + pos, change});
                pos += kRecordHeaderSize + len;
                continue;
            }
        } else if (plausible_length(len) && !at_eof) {
            break;  // the rest of this record is beyond the view
        }
        // Damage, or the start of a record cut short at the end of the file.
        std::size_t next = 0;
        const Found found = find_next_record(bytes, pos + 1, at_eof, budget, next);
        if (found == Found::Record) {
            // A damaged length in front of intact bytes: the check value tells.
            const std::size_t body = pos + kRecordHeaderSize;
            if (next > body && next - body <= doc::kMaxChangeBytes &&
                crc32c(bytes.subspan(body, next - body)) == crc) {
                out.records.push_back(Record{base + pos, bytes.subspan(body, next - body)});
                ++out.recovered;
            } else {
                out.damage.push_back(Damage{base + pos, base + next});
            }
            pos = next;
            continue;
        }
        if (found == Found::None &&
            ((plausible_length(len) && !whole) || all_zero(bytes.subspan(pos)))) {
            // Nothing readable follows: a record torn by a crash or still being written (a
            // file system may also leave zeros where an unfinished write was going).
            out.torn = true;
            break;
        }
        out.damage.push_back(Damage{base + pos, base + next});
        if (found == Found::NeedMore)
            pos = next;
        // With nothing readable after it, the damage is looked at again if the file grows.
        break;
    }
    out.end = base + pos;
    return out;
}

}  // namespace orvo_ui::persist
