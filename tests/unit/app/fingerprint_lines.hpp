#pragma once
// Whether wrapped lines show a host-key fingerprint the way a user can compare it: the digest
// whole on one line, or on lines of its own in equal groups right after a line that ends with
// "SHA256:". Never cut, never broken anywhere else.

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace remote::testing {

inline ::testing::AssertionResult shows_fingerprint(const std::vector<std::string>& lines,
                                                    const std::string& digest) {
    for (std::size_t i = 0; i < lines.size(); ++i) {
        if (lines[i].find(digest) != std::string::npos) {
            return ::testing::AssertionSuccess();
        }
        if (!lines[i].ends_with("SHA256:")) {
            continue;
        }
        // Groups follow, each a whole line, all but the last of one length; the last may go on
        // with the words after the fingerprint.
        std::string joined;
        for (std::size_t j = i + 1; j < lines.size(); ++j) {
            const std::size_t need = digest.size() - joined.size();
            if (lines[j].size() >= need) {
                if (lines[j].substr(0, need) != digest.substr(joined.size())) {
                    return ::testing::AssertionFailure()
                           << "the digest's last group reads '" << lines[j] << "'";
                }
                return ::testing::AssertionSuccess();
            }
            if (j > i + 1 && lines[j].size() != lines[i + 1].size()) {
                return ::testing::AssertionFailure() << "unequal group '" << lines[j] << "'";
            }
            if (digest.compare(joined.size(), lines[j].size(), lines[j]) != 0) {
                return ::testing::AssertionFailure() << "not the digest: '" << lines[j] << "'";
            }
            joined += lines[j];
        }
        return ::testing::AssertionFailure() << "the digest ends early: " << joined;
    }
    std::string all;
    for (const auto& line : lines) {
        all += "[" + line + "]";
    }
    return ::testing::AssertionFailure()
           << "no whole digest and no line ending with SHA256: in " << all;
}

}  // namespace remote::testing
