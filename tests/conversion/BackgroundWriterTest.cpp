#include "conversion/BackgroundWriter.h"

#include <gtest/gtest.h>

#include <pthread.h>
#include <sched.h>

#include <cerrno>
#include <cstring>
#include <string>

namespace quorvex::files {
namespace {

// The processors the calling thread may run on.
cpu_set_t Allowed() {
    cpu_set_t set;
    CPU_ZERO(&set);
    EXPECT_EQ(::pthread_getaffinity_np(::pthread_self(), sizeof set, &set), 0);
    return set;
}

// Writes a few buffers through a writer and returns what its thread may run
// on, seen from inside the sink.
cpu_set_t WriterThreadAllowed(std::string& written) {
    cpu_set_t seen;
    CPU_ZERO(&seen);
    BackgroundWriter writer(
        [&](const char* data, std::size_t size) {
            seen = Allowed();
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
    return seen;
}

TEST(BackgroundWriterTest, ItsThreadWritesInOrderAndStaysFreeToRunOnEveryProcessorItMay) {
    // The writer may step over to another processor at its start, but must
    // not stay bound to it; with a single processor allowed it stays there.
    const cpu_set_t all = Allowed();
    cpu_set_t one;
    CPU_ZERO(&one);
    CPU_SET(::sched_getcpu(), &one);
    for (const cpu_set_t& set : {all, one}) {
        SCOPED_TRACE(CPU_COUNT(&set) == 1 ? "one processor" : "every processor");
        ASSERT_EQ(::pthread_setaffinity_np(::pthread_self(), sizeof set, &set), 0);
        std::string written;
        const cpu_set_t seen = WriterThreadAllowed(written);
        EXPECT_EQ(written, "abcdefghijklmnopqrstuvwxyz");
        EXPECT_TRUE(CPU_EQUAL(&seen, &set));
    }
    ASSERT_EQ(::pthread_setaffinity_np(::pthread_self(), sizeof all, &all), 0);
}

TEST(BackgroundWriterTest, AFailedWriteStopsTheWritingAndIsReported) {
    std::string written;
    BackgroundWriter writer(
        [&](const char* data, std::size_t size) {
            written.append(data, size);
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
