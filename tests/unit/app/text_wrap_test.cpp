// Wrapping text to a width never loses a character: sentences break between words, a long word
// between characters, and a host-key fingerprint only after "SHA256:" or between equal groups
// of its digest, so the user can still compare it by eye.

#include "app/text_wrap.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "support/qt_app.hpp"

namespace remote {
namespace {

// A real ed25519 fingerprint: "SHA256:" and 43 characters of unpadded Base64.
const std::string kFingerprint = "SHA256:nThbg6kXUpJWGl7E1IGOCspRomTxdCARLviKw6E5SY8";
const std::string kDigest = kFingerprint.substr(7);

std::string joined(const std::vector<std::string>& lines, const char* between) {
    std::string out;
    for (std::size_t i = 0; i < lines.size(); ++i)
        out += (i == 0 ? "" : between) + lines[i];
    return out;
}

class TextWrap : public ::testing::Test {
  protected:
    void SetUp() override {
        test_support::ensure_qt_app();
        text.emplace();
    }
    double width_of(const std::string& s) const { return text->measure(s, 13); }
    std::optional<orvo_ui::text_render::TextRenderer> text;
};

TEST_F(TextWrap, SentencesBreakBetweenWordsAndKeepEveryCharacter) {
    const std::string sentence = "This removes the shared saved profile from Remote.";
    const std::string host = "build-server-with-a-very-long-name.example.internal:2222";
    const struct {
        const char* name;
        std::string words;
        double width;
        std::vector<std::string> expected;  // empty: check only the rules
    } cases[] = {
        {"fits on one line", sentence, 1000, {sentence}},
        {"blanks at breaks are dropped", "one  two", width_of("one"), {"one", "two"}},
        {"empty text has no lines", "", 100, {}},
        {"a long host breaks between characters", host, width_of("build-server-with"), {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const auto lines = wrap_text(*text, c.words, 13, c.width);
        if (!c.expected.empty() || c.words.empty()) {
            EXPECT_EQ(lines, c.expected);
        }
        for (const auto& line : lines) {
            EXPECT_LE(width_of(line), c.width + 1e-9) << line;
            EXPECT_EQ(line.find("…"), std::string::npos) << line;
        }
        if (c.words == host) {
            EXPECT_GT(lines.size(), 1u);
            EXPECT_EQ(joined(lines, ""), host);
        }
    }
}

// The fingerprint stays on one line where it fits; otherwise it breaks after "SHA256:"; a
// digest wider than the line is split into equal groups. Never "…", never a break elsewhere.
TEST_F(TextWrap, AFingerprintBreaksOnlyAtItsOwnBoundaries) {
    const std::string body = "Verify this out of band before trusting: ssh-ed25519 " +
                             kFingerprint + ". This pin is private to this device.";
    const double whole = width_of(kFingerprint + ".");
    const std::string tail = kDigest + ".";  // the part after the prefix, 44 characters
    // Just wide enough for the widest of `n` equal groups of the digest.
    const auto groups_of = [&](std::size_t n) {
        const std::size_t per = (tail.size() + n - 1) / n;
        double widest = 0;
        for (std::size_t i = 0; i < tail.size(); i += per)
            widest = std::max(widest, width_of(tail.substr(i, per)));
        return widest + 0.5;
    };
    const struct {
        const char* name;
        double width;
        std::size_t groups;  // lines the digest takes
    } cases[] = {
        {"room for all of it", whole + 1, 1},
        {"room for the digest alone", width_of(tail) + 1, 1},
        {"halves of the digest", groups_of(2), 2},
        {"thirds of the digest", groups_of(3), 3},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const auto lines = wrap_text(*text, body, 13, c.width);
        for (const auto& line : lines) {
            EXPECT_LE(width_of(line), c.width + 1e-9) << line;
            EXPECT_EQ(line.find("…"), std::string::npos) << line;
        }
        // Nothing lost: the lines joined with blanks give the body back, but for the breaks
        // inside the fingerprint.
        std::string all = joined(lines, " ");
        std::string expected = body;
        // Where the fingerprint starts a line, the prefix is the end of the line before or the
        // whole fingerprint is on its own line.
        std::size_t first = lines.size();
        for (std::size_t i = 0; i < lines.size(); ++i) {
            if (lines[i].find("SHA256:") != std::string::npos) {
                first = i;
                break;
            }
        }
        ASSERT_LT(first, lines.size());
        if (c.groups == 1 && lines[first].find(kDigest) != std::string::npos) {
            EXPECT_EQ(all, expected);
            continue;
        }
        // The prefix ends its line; the digest follows on lines of its own, in equal groups.
        EXPECT_TRUE(lines[first].ends_with("SHA256:")) << lines[first];
        std::vector<std::string> parts(lines.begin() + static_cast<long>(first) + 1,
                                       lines.begin() + static_cast<long>(first + 1 + c.groups));
        EXPECT_EQ(joined(parts, ""), kDigest + ".");
        for (std::size_t i = 0; i + 1 < parts.size(); ++i)
            EXPECT_EQ(parts[i].size(), parts[0].size()) << parts[i];
        EXPECT_EQ(parts.size(), c.groups);
    }
}

}  // namespace
}  // namespace remote
