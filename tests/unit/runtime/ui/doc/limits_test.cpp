// A change costs time and memory in proportion to its bytes, and what is beyond the limits on
// one change is refused whole with one message: from a peer when decoding, locally when
// editing. Changes at the limits are accepted and give the right document.

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <string>
#include <vector>

#include "doc_dump.hpp"
#include "runtime/ui/doc/change.hpp"
#include "runtime/ui/doc/document.hpp"

namespace {

using namespace orvo_ui::doc;
using Bytes = std::vector<std::uint8_t>;

ActorId actor_with(std::uint32_t n) {
    ActorId a;
    a.bytes.fill(0x5a);
    for (int i = 0; i < 4; ++i)
        a.bytes[12 + i] = static_cast<std::uint8_t>(n >> (8 * i));
    return a;
}

// What peers build on: a text "name" at the root, written by actor 1.
struct Base {
    Bytes bytes;
    ChangeHash hash{};
    OpRef name;  // in a change whose actors are {author, actor 1}
};

const Base& base() {
    static const Base b = [] {
        Document d(actor_with(1));
        const ObjId name = d.put_object(kRoot, "name", ObjType::Text).value();
        EXPECT_TRUE(d.splice(name, 0, 0, "ab").ok());
        auto c = d.commit();
        return Base{c->bytes, c->hash, OpRef{name.counter, 1}};
    }();
    return b;
}

Op put(std::string key, Scalar value) {
    Op op;
    op.kind = OpKind::Put;
    op.key = std::move(key);
    op.value = std::move(value);
    return op;
}

// A change by actor 2 on top of the base, with one op until a case says otherwise.
Change on_base() {
    Change c;
    c.actors = {actor_with(2), actor_with(1)};
    c.seq = 1;
    c.start_op = 100;
    c.deps = {base().hash};
    c.ops = {put("k", true)};
    return c;
}

Op insert(OpRef after, std::string text, std::uint32_t width) {
    Op op;
    op.kind = OpKind::Insert;
    op.obj = base().name;
    op.ref = after;
    op.text = std::move(text);
    op.width = width;
    return op;
}

TEST(ChangeLimits, DecodingRefusesWhatIsBeyondThemAndTakesWhatIsAtThem) {
    struct Case {
        const char* name;
        std::function<void(Change&)> build;
        const char* refused;  // in the message; nullptr: decodes
    };
    const std::vector<Case> cases = {
        {"actors at the limit",
         [](Change& c) {
             for (std::uint32_t n = 3; c.actors.size() < kMaxChangeActors; ++n)
                 c.actors.push_back(actor_with(n));
         },
         nullptr},
        {"one actor more",
         [](Change& c) {
             for (std::uint32_t n = 3; c.actors.size() <= kMaxChangeActors; ++n)
                 c.actors.push_back(actor_with(n));
         },
         "too many actors"},
        {"an actor repeated far from its twin",
         [](Change& c) {
             for (std::uint32_t n = 3; c.actors.size() + 1 < kMaxChangeActors; ++n)
                 c.actors.push_back(actor_with(n));
             c.actors.push_back(actor_with(1));
         },
         "repeated actor"},
        {"operations at the limit", [](Change& c) { c.ops.assign(kMaxChangeOps, put("k", true)); },
         nullptr},
        {"one operation more", [](Change& c) { c.ops.assign(kMaxChangeOps + 1, put("k", true)); },
         "too many operations"},
        {"predecessors at the limit, over two ops",
         [](Change& c) {
             Op op = put("k", true);
             op.pred.assign(kMaxChangePreds / 2, OpRef{1, 1});
             c.ops = {op, op};
         },
         nullptr},
        {"one predecessor more",
         [](Change& c) {
             Op op = put("k", true);
             op.pred.assign(kMaxChangePreds / 2, OpRef{1, 1});
             c.ops = {op, op};
             c.ops[1].pred.push_back(OpRef{1, 1});
         },
         "too many predecessors"},
        {"op ids at the limit in one insertion",
         [](Change& c) {
             const auto n = static_cast<std::uint32_t>(kMaxChangeOpIds);
             c.ops = {insert({}, std::string(n, 'a'), n)};
         },
         nullptr},
        {"one op id more in one insertion",
         [](Change& c) {
             const auto n = static_cast<std::uint32_t>(kMaxChangeOpIds + 1);
             c.ops = {insert({}, std::string(n, 'a'), n)};
         },
         "too many op ids"},
        {"one op id more over two insertions",
         [](Change& c) {
             const auto n = static_cast<std::uint32_t>(kMaxChangeOpIds / 2);
             c.ops = {insert({}, std::string(n, 'a'), n),
                      insert({}, std::string(n + 1, 'b'), n + 1)};
         },
         "too many op ids"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Change change = on_base();
        c.build(change);
        const Bytes bytes = encode_change(change);
        ASSERT_LE(bytes.size(), kMaxChangeBytes);
        auto decoded = decode_change(bytes);
        Document d(actor_with(9));
        ASSERT_EQ(d.apply_change(base().bytes).applied, 1u);
        const ApplyReport report = d.apply_change(bytes);
        if (c.refused == nullptr) {
            EXPECT_TRUE(decoded.ok()) << decoded.error().message;
            EXPECT_EQ(report.applied, 1u);
            EXPECT_TRUE(report.rejected.empty());
            continue;
        }
        ASSERT_FALSE(decoded.ok());
        EXPECT_EQ(decoded.error().code, ErrorCode::MalformedChange);
        EXPECT_NE(decoded.error().message.find(c.refused), std::string::npos)
            << decoded.error().message;
        ASSERT_EQ(report.rejected.size(), 1u);
        EXPECT_EQ(report.rejected[0].message, decoded.error().message);
        EXPECT_EQ(d.change_count(), 1u);
    }
}

// Shapes that used to cost quadratic time: many values at one key, insertions that all land at
// the start of a text, removals found by id. At the limits they apply, with the right result.
TEST(ChangeLimits, HostileShapesAtTheLimitsApplyWithTheRightResult) {
    const std::size_t n = kMaxChangeOps;
    struct Case {
        const char* name;
        std::function<void(Change&)> build;
        std::function<void(const Document&)> check;
    };
    auto name_text = [](const Document& d) {
        const auto v = d.get(kRoot, "name").value();
        return d.text(std::get<ObjRef>(*v).id).value();
    };
    const std::vector<Case> cases = {
        {"concurrent values at one key",
         [&](Change& c) {
             c.ops.clear();
             for (std::size_t i = 0; i < n; ++i)
                 c.ops.push_back(put("k", static_cast<std::int64_t>(i)));
         },
         [&](const Document& d) {
             // None overwrites another: all are kept, the greatest op id first.
             const auto values = d.conflicts(kRoot, "k").value();
             ASSERT_EQ(values.size(), n);
             for (std::size_t i = 0; i < n; i += n / 8) {
                 EXPECT_EQ(std::get<std::int64_t>(std::get<Scalar>(values[i])),
                           static_cast<std::int64_t>(n - 1 - i));
             }
         }},
        {"concurrent values, then one write over all of them",
         [&](Change& c) {
             c.ops.clear();
             for (std::size_t i = 0; i + 1 < n; ++i)
                 c.ops.push_back(put("k", static_cast<std::int64_t>(i)));
             Op last = put("k", std::string("last"));
             for (std::size_t i = 0; i + 1 < n; ++i)
                 last.pred.push_back(OpRef{c.start_op + i, 0});
             c.ops.push_back(std::move(last));
         },
         [&](const Document& d) {
             const auto values = d.conflicts(kRoot, "k").value();
             ASSERT_EQ(values.size(), 1u);
             EXPECT_EQ(std::get<std::string>(std::get<Scalar>(values[0])), "last");
         }},
        {"every insertion at the start of the text",
         [&](Change& c) {
             c.ops.clear();
             for (std::size_t i = 0; i < n; ++i)
                 c.ops.push_back(insert({}, std::string(1, static_cast<char>('a' + i % 26)), 1));
         },
         [&](const Document& d) {
             // Each later insertion has the greater id, so it goes first.
             std::string want;
             for (std::size_t i = n; i-- > 0;)
                 want.push_back(static_cast<char>('a' + i % 26));
             EXPECT_EQ(name_text(d), want + "ab");
         }},
        {"insertions after the one before, then every other removed",
         [&](Change& c) {
             c.ops.clear();
             OpRef after{};
             for (std::size_t i = 0; i < n / 2; ++i) {
                 c.ops.push_back(insert(after, std::string(1, static_cast<char>('a' + i % 26)), 1));
                 after = OpRef{c.start_op + i, 0};
             }
             for (std::size_t i = 0; i < n / 2; i += 2) {
                 Op rm;
                 rm.kind = OpKind::Remove;
                 rm.obj = base().name;
                 rm.ref = OpRef{c.start_op + i, 0};
                 c.ops.push_back(rm);
             }
         },
         [&](const Document& d) {
             std::string want;
             for (std::size_t i = 1; i < n / 2; i += 2)
                 want.push_back(static_cast<char>('a' + i % 26));
             EXPECT_EQ(name_text(d), want + "ab");
             EXPECT_EQ(d.length(std::get<ObjRef>(*d.get(kRoot, "name").value()).id).value(),
                       want.size() + 2);
         }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Change change = on_base();
        c.build(change);
        Document d(actor_with(9));
        ASSERT_EQ(d.apply_change(base().bytes).applied, 1u);
        const ApplyReport report = d.apply_change(encode_change(change));
        ASSERT_TRUE(report.rejected.empty()) << report.rejected[0].message;
        ASSERT_EQ(report.applied, 1u);
        c.check(d);
    }
}

// A change must follow its author's previous one; the check walks the history instead of
// keeping a clock over every actor per change, and answers the same.
TEST(ChangeLimits, AnAuthorsPreviousChangeIsFoundThroughAnyPath) {
    struct Case {
        const char* name;
        int others_between;     // changes by another actor after the author's first
        bool depends_on_first;  // the second change's past holds the first
    };
    const std::vector<Case> cases = {
        {"the first is a direct dependency", 0, true},
        {"the first is 500 changes back, through another actor", 500, true},
        {"the first is concurrent with the second", 3, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Document author(actor_with(20));
        Document other(actor_with(21));
        Document reader(actor_with(22));
        ASSERT_TRUE(author.put(kRoot, "a", std::int64_t{1}).ok());
        const Bytes first = author.commit()->bytes;
        if (c.depends_on_first) {
            ASSERT_EQ(other.apply_change(first).applied, 1u);
        }
        std::vector<Bytes> between;
        for (int i = 0; i < c.others_between; ++i) {
            ASSERT_TRUE(other.put(kRoot, "b", std::int64_t{i}).ok());
            between.push_back(other.commit()->bytes);
        }
        // The author's second change, built on the other actor's history only.
        Change second = decode_change(first).value();
        second.seq = 2;
        second.start_op = 1'000;
        second.deps = other.heads();
        if (c.others_between == 0)
            second.deps = {hash_change(first)};
        const Bytes second_bytes = encode_change(second);

        ASSERT_EQ(reader.apply_change(first).applied, 1u);
        ASSERT_EQ(reader.apply_changes(between).applied, between.size());
        const ApplyReport r = reader.apply_change(second_bytes);
        if (c.depends_on_first) {
            EXPECT_EQ(r.applied, 1u);
            EXPECT_TRUE(r.rejected.empty());
        } else {
            ASSERT_EQ(r.rejected.size(), 1u);
            EXPECT_EQ(r.rejected[0].message,
                      "invalid change: it does not follow its author's previous change");
        }
        // Whatever a replica at the reader's heads lacks, it is told nothing it already has.
        EXPECT_TRUE(reader.changes_since(reader.heads()).empty());
        EXPECT_EQ(reader.changes_since({}).size(), reader.change_count());
    }
}

// Changes whose dependencies never come are kept only up to a bound on the memory they hold;
// beyond it they are refused with one message, and what was kept still applies once the
// dependency arrives.
TEST(ChangeLimits, WaitingChangesAreBounded) {
    Document missing_writer(actor_with(30));
    ASSERT_TRUE(missing_writer.put(kRoot, "m", true).ok());
    const auto missing = missing_writer.commit();

    // Each holds about 2 x 15 MiB while it waits: its bytes and its decoded value.
    const std::string big(15u << 20, 'x');
    std::vector<Bytes> waiting;
    for (std::uint32_t n = 0; n < 6; ++n) {
        Change c;
        c.actors = {actor_with(40 + n)};
        c.seq = 1;
        c.start_op = 10;
        c.deps = {missing->hash};
        c.ops = {put("w" + std::to_string(n), big)};
        waiting.push_back(encode_change(c));
    }
    Document d(actor_with(31));
    const ApplyReport held = d.apply_changes(waiting);
    const std::size_t fit = kMaxPendingCost / (2 * big.size());
    EXPECT_EQ(held.applied, 0u);
    EXPECT_EQ(held.waiting, fit);
    ASSERT_EQ(held.rejected.size(), waiting.size() - fit);
    for (const auto& e : held.rejected) {
        EXPECT_EQ(e.code, ErrorCode::TooLarge);
        EXPECT_EQ(e.message, "too many changes are waiting for missing dependencies");
    }

    const ApplyReport released = d.apply_change(missing->bytes);
    EXPECT_EQ(released.applied, fit + 1);
    EXPECT_EQ(released.waiting, 0u);
    // Refused, not lost: offered again now, they apply.
    EXPECT_EQ(d.apply_changes(waiting).applied, waiting.size() - fit);
    EXPECT_EQ(d.keys(kRoot).value().size(), waiting.size() + 1);
}

// Local editing never builds a change that peers (or this document, reopened) would refuse.
TEST(ChangeLimits, EditsBeyondTheLimitsAreRefusedWhole) {
    struct Case {
        const char* name;
        std::function<Status(Document&, ObjId text)> edit;
        bool refused_alone;  // the refused edit was the only one since the text was made
    };
    const std::vector<Case> cases = {
        {"one insertion past the op id limit",
         [](Document& d, ObjId text) {
             return d.splice(text, 0, 0, std::string(kMaxChangeOpIds + 1, 'a'));
         },
         true},
        {"a value past the byte limit",
         [](Document& d, ObjId) { return d.put(kRoot, "v", std::string(kMaxChangeBytes, 'a')); },
         true},
        {"one put past the operation limit",
         [](Document& d, ObjId) {
             for (std::size_t i = 1; i < kMaxChangeOps; ++i) {
                 if (auto s = d.put(kRoot, "k" + std::to_string(i), true); !s)
                     return s;
             }
             return d.put(kRoot, "one more", true);
         },
         false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Document d(actor_with(50));
        const ObjId text = d.put_object(kRoot, "t", ObjType::Text).value();
        const std::string before = doc_test::dump(d, kRoot);
        const Status s = c.edit(d, text);
        ASSERT_FALSE(s.ok());
        EXPECT_EQ(s.error().code, ErrorCode::TooLarge);
        EXPECT_EQ(s.error().message, "change too large: commit the edits made so far");
        // What was admitted before commits to a change that a peer accepts.
        const auto committed = d.commit();
        ASSERT_TRUE(committed.has_value());
        EXPECT_LE(committed->bytes.size(), kMaxChangeBytes);
        Document peer(actor_with(51));
        const ApplyReport r = peer.apply_change(committed->bytes);
        ASSERT_TRUE(r.rejected.empty()) << r.rejected[0].message;
        EXPECT_EQ(doc_test::dump(peer, kRoot), doc_test::dump(d, kRoot));
        if (c.refused_alone) {
            EXPECT_EQ(doc_test::dump(d, kRoot), before);
        }
    }
}

}  // namespace
