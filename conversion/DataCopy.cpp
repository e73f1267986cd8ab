#include "conversion/DataCopy.h"

#include "conversion/PascalUnitFormat.h"

#include <algorithm>
#include <limits>
#include <memory>

namespace quorvex {
namespace {

// The calling thread reads the source into a few large buffers and calls the
// host for every line; a second thread encodes each buffer and writes it
// while the next one is read. Encoded where it is written, the text is still
// in that core's cache when the kernel copies it into the page cache, and
// only the source's bytes pass from one core to the other.
constexpr std::size_t kReadSize = 256 << 10;  // each read of the page cache costs a fixed part besides its copy
constexpr std::size_t kWriteBufferSize = 512 << 10;
constexpr std::size_t kWriteBuffers = 3;
static_assert(kWriteBufferSize % kReadSize == 0 && kReadSize % kBytesPerLine == 0);
// The encoding of this many source bytes (557 KB of array text) is written
// at once: each write costs the kernel a part of its own besides the copy,
// and the text is still in the cache when it is copied. Writes twice as
// large were faster on 64 MiB sources but up to three times slower on
// 512 MiB ones, where the kernel's time per write jumped from run to run.
constexpr std::size_t kEncodeSize = 128 << 10;
// Up to this size a source is copied in the calling thread alone.
constexpr std::size_t kSmallSource = 64 << 10;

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

Outcome CopyData(files::Source& source, std::int64_t declaredSize, DataEncoder& encoder,
                 const files::BackgroundWriter::Sink& emit, ConversionHost& host, Progress progress, bool& emitFailed) {
    const Failure changedSize = OwnFailure("The file changed while it was read; it had " +
                                           std::to_string(declaredSize) + " bytes when it was opened");
    emitFailed = false;
    // A small source (a bundle's icon) is not worth a second thread: read,
    // encoded and written at once, it costs no thread and no large buffers.
    if (declaredSize <= static_cast<std::int64_t>(kSmallSource)) {
        // Kept from one small source to the next: a bundle has thousands.
        thread_local std::string bytes, text;
        bytes.resize(static_cast<std::size_t>(declaredSize) + 1);
        int error = 0;
        const long long got = source.Read(bytes.data(), bytes.size(), error);
        if (got < 0) return SystemFailure(error);
        if (got != declaredSize) return changedSize;
        const char* out = bytes.data();
        std::size_t length = static_cast<std::size_t>(got);
        if (!encoder.raw()) {
            text.resize(encoder.MaxEncodedLength(length));
            length = encoder.Encode(reinterpret_cast<const unsigned char*>(bytes.data()), length, text.data());
            out = text.data();
        }
        if (Outcome failed = emit(out, length)) {
            emitFailed = true;
            return failed;
        }
        ProgressFigure figure(progress.total);
        for (std::int64_t counted = kBytesPerLine; counted - static_cast<std::int64_t>(kBytesPerLine) < got;
             counted += static_cast<std::int64_t>(kBytesPerLine)) {
            host.ShowProgress(figure.at(progress.done + counted));
            host.ProcessMessages();
        }
        return {};
    }
    // The writer's thread encodes into a buffer of its own.
    const std::unique_ptr<char[]> text(encoder.raw() ? nullptr : new char[encoder.MaxEncodedLength(kEncodeSize)]);
    auto encode = [&](const char* bytes, std::size_t size) -> Outcome {
        for (std::size_t offset = 0; offset < size; offset += kEncodeSize) {
            const std::size_t count = std::min(kEncodeSize, size - offset);
            const std::size_t length =
                encoder.Encode(reinterpret_cast<const unsigned char*>(bytes) + offset, count, text.get());
            if (Outcome failed = emit(text.get(), length)) return failed;
        }
        return {};
    };
    files::BackgroundWriter writer(encoder.raw() ? emit : files::BackgroundWriter::Sink(encode), kWriteBufferSize,
                                   kWriteBuffers);
    auto writeFailed = [&emitFailed](Outcome failed) {
        emitFailed = true;
        return failed;
    };
    std::int64_t counted = 0;
    ProgressFigure figure(progress.total);
    std::int64_t total = 0;  // bytes actually read
    for (;;) {
        if (writer.Room() < kReadSize)
            if (Outcome failed = writer.Submit()) return writeFailed(failed);
        int error = 0;
        const long long got = source.Read(writer.Free(), kReadSize, error);
        if (got < 0) return SystemFailure(error);
        if (got == 0) break;
        total += got;
        if (total > declaredSize) return changedSize;
        writer.Advance(static_cast<std::size_t>(got));
        // The host hears of every line, once the piece is in.
        while (counted < total) {
            counted += static_cast<std::int64_t>(kBytesPerLine);
            host.ShowProgress(figure.at(progress.done + counted));
            host.ProcessMessages();
        }
    }
    if (total != declaredSize) return changedSize;
    if (Outcome failed = writer.Finish()) return writeFailed(failed);
    return {};
}

}  // namespace quorvex
