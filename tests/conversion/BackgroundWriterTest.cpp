/*
 * Checks a writer that passes filled buffers to a write function on its own thread: the caller
 * fills Free(), counts the bytes with Advance, calls Submit when Room() is zero and calls Finish
 * at the end, and a false Outcome means success.
 */
#include "conversion/BackgroundWriter.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <cstring>
#include <string>

namespace quorvex::files {
namespace {

TEST(BackgroundWriterTest, ItsThreadWritesEveryBufferInOrder) {
    std::string written;
    BackgroundWriter writer(
        [&](const char* data, std::size_t size) {
            written.append(data, size);
            return Outcome();
        },
        8, 2);
    for (char c : std::string("abcdefghijklmnopqrstuvwxyz")) {
        if (writer.Room() == 0) {
            EXPECT_FALSE(writer.Submit());
        }
        *writer.Free() = c;
        writer.Advance(1);
    }
    EXPECT_FALSE(writer.Finish());
    EXPECT_EQ(written, "abcdefghijklmnopqrstuvwxyz");
}

TEST(BackgroundWriterTest, AFailedWriteStopsTheWritingAndIsReported) {
    std::string written;
    BackgroundWriter writer(
        [&](const char* data, std::size_t size) {
            written.append(data, size);
            // With writes of 8 bytes, the second write brings the total to 16 and is the first to
            // fail; no later write may reach the function.
            return written.size() > 8 ? Outcome(SystemFailure(ENOSPC)) : Outcome();
        },
        8, 2);
    Outcome failed;
    for (int i = 0; i < 100 && !failed; ++i) {
        if (writer.Room() == 0) failed = writer.Submit();
        if (failed) break;
        *writer.Free() = 'x';
        writer.Advance(1);
    }
    if (!failed) failed = writer.Finish();
    ASSERT_TRUE(failed);
    EXPECT_EQ(failed->SystemError, ENOSPC);
    EXPECT_EQ(written, std::string(16, 'x'));  // nothing after the failed write
}

}  // namespace
}  // namespace quorvex::files
