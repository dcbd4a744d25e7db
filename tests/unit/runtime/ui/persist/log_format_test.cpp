#include <gtest/gtest.h>

#include "runtime/ui/persist/crc32c.hpp"
#include "runtime/ui/persist/log_format.hpp"

namespace {

using namespace orvo_ui::persist;
using Bytes = std::vector<std::uint8_t>;

Bytes bytes_of(std::string_view s) {
    return Bytes(s.begin(), s.end());
}

TEST(Crc32c, MatchesTheStandardCheckValues) {
    const std::vector<std::pair<std::string, std::uint32_t>> cases = {
        {"", 0x00000000u},
        {"a", 0xc1d04330u},
        {"123456789", 0xe3069283u},
        {std::string(32, '\0'), 0x8a9136aau},
        {std::string(32, '\xff'), 0x62a8ab43u},
    };
    for (const auto& [text, crc] : cases)
        EXPECT_EQ(crc32c(bytes_of(text)), crc) << text.size();
}

Bytes cat(std::initializer_list<Bytes> parts) {
    Bytes out;
    for (const auto& p : parts)
        out.insert(out.end(), p.begin(), p.end());
    return out;
}

void put_u32(Bytes& b, std::size_t at, std::uint32_t v) {
    for (int i = 0; i < 4; ++i)
        b[at + static_cast<std::size_t>(i)] = static_cast<std::uint8_t>(v >> (8 * i));
}

// Every readable record is found, whatever damage sits between them; a tail is torn only when
// nothing readable follows it.
TEST(LogRecords, ScanFindsEveryReadableRecordAroundDamage) {
    const Bytes a = log_record(bytes_of("first change"));
    const Bytes b = log_record(bytes_of("second"));
    const Bytes c = log_record(bytes_of("a third change"));
    Bytes bad_crc = log_record(bytes_of("third"));
    bad_crc.back() ^= 0x20;
    const Bytes huge = {0xff, 0xff, 0xff, 0x7f, 0, 0, 0, 0};
    Bytes long_b = b;  // its length claims more than the file holds; its bytes are intact
    put_u32(long_b, 0, 0x00ffffff);
    Bytes short_b = b;  // its length claims less; the check fails, the bytes are intact
    put_u32(short_b, 0, 2);
    const Bytes zeros(64, 0);
    struct Case {
        const char* what;
        Bytes bytes;
        std::vector<std::string> changes;
        std::vector<std::pair<std::size_t, std::size_t>> damage;
        std::size_t end;
        bool torn;
        std::size_t recovered = 0;
    };
    const std::size_t ab = a.size() + b.size();
    const std::vector<Case> cases = {
        {"empty", {}, {}, {}, 0, false},
        {"two whole records", cat({a, b}), {"first change", "second"}, {}, ab, false},
        {"torn record header",
         cat({a, b, Bytes(a.begin(), a.begin() + 5)}),
         {"first change", "second"},
         {},
         ab,
         true},
        {"torn record body",
         cat({a, b, Bytes(a.begin(), a.end() - 1)}),
         {"first change", "second"},
         {},
         ab,
         true},
        {"zeros at the end are an unfinished write",
         cat({a, b, zeros}),
         {"first change", "second"},
         {},
         ab,
         true},
        {"bad check skipped",
         cat({a, bad_crc, b}),
         {"first change", "second"},
         {{a.size(), a.size() + bad_crc.size()}},
         ab + bad_crc.size(),
         false},
        {"impossible length, records after it",
         cat({a, huge, b}),
         {"first change", "second"},
         {{a.size(), a.size() + huge.size()}},
         ab + huge.size(),
         false},
        {"length beyond the end, records after it",
         cat({a, long_b, c}),
         {"first change", "second", "a third change"},
         {},
         ab + c.size(),
         false,
         1},
        {"length too short, records after it",
         cat({a, short_b, c}),
         {"first change", "second", "a third change"},
         {},
         ab + c.size(),
         false,
         1},
        {"a run of zero-length records",
         cat({a, zeros, b}),
         {"first change", "second"},
         {{a.size(), a.size() + zeros.size()}},
         ab + zeros.size(),
         false},
        {"garbage at the end is damage, not a torn tail",
         cat({a, huge, Bytes(20, 0x41)}),
         {"first change"},
         {{a.size(), a.size() + huge.size() + 20}},
         a.size(),
         false},
    };
    for (const auto& k : cases) {
        SCOPED_TRACE(k.what);
        const ScanResult r = scan_records(k.bytes, 100);
        std::vector<std::string> changes;
        for (const auto& rec : r.records)
            changes.emplace_back(rec.change.begin(), rec.change.end());
        EXPECT_EQ(changes, k.changes);
        std::vector<std::pair<std::size_t, std::size_t>> damage;
        for (const auto& d : r.damage)
            damage.emplace_back(d.offset - 100, d.end - 100);
        EXPECT_EQ(damage, k.damage);
        EXPECT_EQ(r.end, k.end + 100);
        EXPECT_EQ(r.torn, k.torn);
        EXPECT_EQ(r.recovered, k.recovered);
    }
    const Bytes both = cat({a, b});
    const ScanResult whole = scan_records(both, 0);
    ASSERT_EQ(whole.records.size(), 2u);
    EXPECT_EQ(Bytes(whole.records[1].change.begin(), whole.records[1].change.end()),
              bytes_of("second"));
    EXPECT_EQ(whole.records[1].offset, a.size());
}

// Read in slices, a log yields the same records as read whole, wherever the slices end.
TEST(LogRecords, SlicedScanYieldsWhatAWholeScanDoes) {
    Bytes log;
    std::vector<std::string> expected;
    for (int i = 0; i < 40; ++i) {
        expected.push_back("change number " + std::to_string(i) + std::string(i % 7, '*'));
        log = cat({log, log_record(bytes_of(expected.back()))});
        if (i == 9)
            log = cat({log, Bytes(30, 0)});  // zero-length records
        if (i == 21)
            log = cat({log, Bytes{0xff, 0xff, 0xff, 0xff, 1, 2, 3, 4}});
    }
    for (std::size_t slice : {9u, 17u, 64u, 301u}) {
        SCOPED_TRACE(slice);
        std::vector<std::string> got;
        std::size_t at = 0;
        for (int guard = 0; guard < 10000; ++guard) {
            const std::size_t stop = std::min(log.size(), at + slice);
            const bool eof = stop == log.size();
            const ScanResult r =
                scan_records(std::span<const std::uint8_t>(log).subspan(at, stop - at), at, eof);
            for (const auto& rec : r.records)
                got.emplace_back(rec.change.begin(), rec.change.end());
            if (eof)
                break;
            // A slice too short to decide is retried longer, as the reader does.
            if (r.end == at)
                slice *= 2;
            at = r.end;
        }
        EXPECT_EQ(got, expected);
    }
}

TEST(LogNames, OnlyActorHexWithTheLogSuffixIsOurs) {
    orvo_ui::doc::ActorId actor;
    actor.bytes.fill(0xab);
    EXPECT_EQ(actor_of_log_name(log_name(actor)), actor);
    for (const char* name :
         {"notes.txt", "abababababababababababababababab", ".log",
          "ABABABABABABABABABABABABABABABAB.log", "abababababababababababababababab.log.tmp",
          "ababababababababababababababab.log", "abababababababababababababababab.kept-.log",
          "abababababababababababababababab.kept-12x.log",
          "abababababababababababababababab.other-1.log"}) {
        EXPECT_FALSE(actor_of_log_name(name).has_value()) << name;
    }
    EXPECT_EQ(actor_of_log_name(kept_log_name(actor, 1234567)), actor);
    EXPECT_EQ(kept_log_name(actor, 7), "abababababababababababababababab.kept-7.log");
    const Bytes header = log_header(actor);
    EXPECT_EQ(parse_log_header(header), actor);
    EXPECT_FALSE(parse_log_header(Bytes(header.begin(), header.end() - 1)).has_value());
    Bytes wrong = header;
    wrong[0] = 'X';
    EXPECT_FALSE(parse_log_header(wrong).has_value());
}

}  // namespace
