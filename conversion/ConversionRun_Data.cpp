#include "conversion/ConversionRun_Data.h"

#include "conversion/PascalUnitFormat.h"

#include <algorithm>
#include <cerrno>
#include <limits>
#include <memory>

#include <fcntl.h>
#include <unistd.h>

namespace quorvex::files {
namespace {

// The calling thread reads the source into a few large buffers and calls the
// host for every line; a second thread formats each buffer's text and writes
// it while the next one is read. Formatted where it is written, the text is
// still in that core's cache when the kernel copies it into the page cache,
// and only the source's bytes pass from one core to the other.
constexpr std::size_t kReadSize = 256 << 10;  // each read of the page cache costs a fixed part besides its copy
constexpr std::size_t kWriteBufferSize = 512 << 10;
constexpr std::size_t kWriteBuffers = 3;
static_assert(kWriteBufferSize % kReadSize == 0 && kReadSize % kBytesPerLine == 0);
// The text of this many source bytes (557 KB) is formatted and written at
// once: each write costs the kernel a part of its own besides the copy, and
// the text is still in the cache when it is copied. Writes twice as large
// were faster on 64 MiB sources but up to three times slower on 512 MiB ones,
// where the kernel's time per write jumped from run to run.
constexpr std::size_t kFormatSize = 128 << 10;

// Reads until the buffer is full or the file ends, so that every block but
// the last yields whole 16-byte lines. Returns the count or -1 with errno set.
ssize_t ReadBlock(int fd, unsigned char* buffer, std::size_t size) {
    std::size_t got = 0;
    while (got < size) {
        ssize_t n = ::read(fd, buffer + got, size - got);
        if (n < 0) {
            if (errno == EINTR) continue;
            return -1;
        }
        if (n == 0) break;
        got += static_cast<std::size_t>(n);
    }
    return static_cast<ssize_t>(got);
}

int Percentage(std::int64_t done, std::int64_t total) {
    if (total <= 0 || done <= 0) return 0;
    if (done >= total) return 100;
    return static_cast<int>(static_cast<__int128>(done) * 100 / total);
}

// The percentage of every line, divided out only when it changes: a run of
// 64 MiB has four million lines and a hundred different percentages.
class ProgressFigure {
public:
    explicit ProgressFigure(std::int64_t total) : total_(total) { advance(0); }
    int at(std::int64_t done) {
        if (done >= next_) advance(done);
        return percent_;
    }

private:
    void advance(std::int64_t done) {
        percent_ = Percentage(done, total_);
        // The first count that gives a higher percentage: ceil((p + 1) * total / 100).
        next_ = percent_ >= 100 || total_ <= 0
                    ? std::numeric_limits<std::int64_t>::max()
                    : static_cast<std::int64_t>((static_cast<__int128>(percent_ + 1) * total_ + 99) / 100);
    }
    std::int64_t total_;
    std::int64_t next_ = 0;
    int percent_ = 0;
};

}  // namespace

int WriteAll(int fd, const char* data, std::size_t size) {
    while (size > 0) {
        ssize_t n = ::write(fd, data, size);
        if (n < 0) {
            if (errno == EINTR) continue;
            return errno;
        }
        data += n;
        size -= static_cast<std::size_t>(n);
    }
    return 0;
}

std::string CopyData(int source, std::int64_t declaredSize, const std::string& sourcePath, bool raw, int reserveIn,
                     std::int64_t reserveSize, const BackgroundWriter::Sink& emit, ConversionHost& host,
                     int& writeError) {
    const std::string changedSize = WithReason(
        sourcePath, "The file changed while it was read; it had " + std::to_string(declaredSize) +
                        " bytes when it was opened");
    // The file's size is known before its first byte is written: reserving
    // its blocks at once spares the file system finding them write by write
    // (a sixth of the writing's time on ext4). The size stays as written;
    // where the file system cannot reserve (or has no room), the writes go on
    // and report.
    if (reserveIn >= 0) ::fallocate(reserveIn, FALLOC_FL_KEEP_SIZE, 0, reserveSize);
    // The writer's thread formats the text, into a buffer of its own.
    const std::unique_ptr<char[]> text(raw ? nullptr : new char[kFormatSize / kBytesPerLine * kMaxDataLineLength]);
    std::int64_t formatted = 0;
    auto format = [&](const char* bytes, std::size_t size) {
        for (std::size_t offset = 0; offset < size; offset += kFormatSize) {
            const std::size_t count = std::min(kFormatSize, size - offset);
            const std::size_t length = FormatDataLines(reinterpret_cast<const unsigned char*>(bytes) + offset,
                                                       count, formatted, declaredSize, text.get());
            formatted += static_cast<std::int64_t>(count);
            if (int error = emit(text.get(), length); error != 0) return error;
        }
        return 0;
    };
    BackgroundWriter writer(raw ? emit : BackgroundWriter::Sink(format), kWriteBufferSize, kWriteBuffers);
    std::int64_t counted = 0;
    ProgressFigure progress(declaredSize);
    std::int64_t total = 0;  // bytes actually read
    for (;;) {
        if (writer.Room() < kReadSize && (writeError = writer.Submit()) != 0) return {};
        const ssize_t got = ReadBlock(source, reinterpret_cast<unsigned char*>(writer.Free()), kReadSize);
        if (got < 0) return WithReason(sourcePath, SystemErrorText(errno));
        if (got == 0) break;
        total += got;
        if (total > declaredSize) return changedSize;
        writer.Advance(static_cast<std::size_t>(got));
        // The host hears of every line, once the piece is in.
        while (counted < total) {
            counted += static_cast<std::int64_t>(kBytesPerLine);
            host.ShowProgress(progress.at(counted));
            host.ProcessMessages();
        }
    }
    if (total != declaredSize) return changedSize;
    writeError = writer.Finish();
    return {};
}

}  // namespace quorvex::files
