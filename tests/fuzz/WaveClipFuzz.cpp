// libFuzzer target for the WAV clip reader: any input must end in a clip or a
// rejection, never a crash or a read outside the data. Build and run with
// tools/fuzz_readers.sh.
#include "platform/sound/WaveClip.h"

#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (auto clip = quorvex::ReadWaveClip(std::span<const std::uint8_t>(data, size))) {
        const std::size_t frame =
            static_cast<std::size_t>(clip->channels) * static_cast<std::size_t>(clip->bitsPerSample / 8);
        if (frame == 0 || clip->samples.size() % frame != 0) __builtin_trap();
        // Decoding never makes more than four samples of a byte, plus a block's first.
        if (clip->samples.size() > size * 4 + 64) __builtin_trap();
    }
    return 0;
}
