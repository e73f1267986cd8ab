// Compares two byte strings without printing them: a failure shows their
// sizes, digests and the first offset where they differ, so that a failing
// test on a large file neither floods its log nor holds the file twice over.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <string>
#include <string_view>

namespace quorvex::test {

// FNV-1a: enough to tell two contents apart in a message.
inline std::string BytesSummary(std::string_view bytes) {
    std::uint64_t hash = 0xcbf29ce484222325ULL;
    for (unsigned char c : bytes) hash = (hash ^ c) * 0x100000001b3ULL;
    char digest[17];
    std::snprintf(digest, sizeof digest, "%016llx", static_cast<unsigned long long>(hash));
    std::string text = std::to_string(bytes.size()) + " bytes, digest " + digest;
    if (bytes.size() <= 64) text += ", \"" + std::string(bytes) + "\"";
    return text;
}

inline ::testing::AssertionResult SameBytes(std::string_view actual, std::string_view expected) {
    if (actual == expected) return ::testing::AssertionSuccess();
    const auto mismatch = std::mismatch(actual.begin(), actual.end(), expected.begin(), expected.end());
    return ::testing::AssertionFailure() << "got " << BytesSummary(actual) << "; expected " << BytesSummary(expected)
                                         << "; they part at offset " << (mismatch.first - actual.begin());
}

}  // namespace quorvex::test
