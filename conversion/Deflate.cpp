/*
 * Compresses a source with zlib's deflate into a temporary file, one piece at a time: each read of
 * up to 256 KiB goes to deflate, and each block of output is written as soon as it is made. The
 * bytes read are then checked against the size given, and the file is rewound for reading back.
 */
#include "conversion/Deflate.h"

#include <vector>

#include <zlib.h>

namespace quorvex {

Outcome Deflate(files::Source& source, std::int64_t size, files::TemporaryFile& packed, std::int64_t& packedSize,
                bool& writeFailed) {
    constexpr std::size_t kPiece = 256 << 10;
    writeFailed = false;
    packedSize = 0;
    z_stream stream{};
    // A failed init is reported as a lack of memory, with the system's text for ENOMEM.
    if (::deflateInit(&stream, Z_DEFAULT_COMPRESSION) != Z_OK) return SystemFailure(ENOMEM);
    std::vector<char> in(kPiece), out(kPiece);
    std::int64_t read = 0;
    Outcome failed;
    for (int flush = Z_NO_FLUSH; flush != Z_FINISH && !failed;) {
        int error = 0;
        const long long got = source.Read(in.data(), in.size(), error);
        if (got < 0) {
            failed = SystemFailure(error);
            break;
        }
        read += got;
        // Leaves the loop with no failure set, so the size check below reports the changed file.
        if (read > size) break;
        // A read of zero bytes marks the end: that pass calls deflate with Z_FINISH, and the outer
        // loop stops after it.
        flush = got == 0 ? Z_FINISH : Z_NO_FLUSH;
        stream.next_in = reinterpret_cast<Bytef*>(in.data());
        stream.avail_in = static_cast<uInt>(got);
        // Output is drained until deflate leaves room in the buffer, since a full buffer means it
        // may have more to give.
        do {
            stream.next_out = reinterpret_cast<Bytef*>(out.data());
            stream.avail_out = static_cast<uInt>(out.size());
            ::deflate(&stream, flush);
            const std::size_t made = out.size() - stream.avail_out;
            if (Outcome unwritten = packed.Write(out.data(), made)) {
                writeFailed = true;
                failed = unwritten;
                break;
            }
            packedSize += static_cast<std::int64_t>(made);
        } while (stream.avail_out == 0);
    }
    ::deflateEnd(&stream);
    if (failed) return failed;
    if (read != size)
        return OwnFailure("The file changed while it was read; it had " + std::to_string(size) +
                          " bytes when it was opened");
    if (Outcome unwound = packed.Rewind()) {
        writeFailed = true;
        return unwound;
    }
    return {};
}

}  // namespace quorvex
