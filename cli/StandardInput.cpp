/*
 * Copies standard input into a spool file made in the first folder that takes it, then rewinds it
 * for the unit to read. It reads in 64 KB pieces until the end of input and looks at the interrupt
 * flag before each read. Every failure and interrupt discards the spool.
 */
#include "cli/StandardInput.h"

#include "cli/Console.h"

#include <cerrno>

namespace quorvex::cli {

SpoolResult SpoolInput(const std::vector<SpoolFolder>& folders, const std::string& unitName,
                       files::TemporaryFile& spool, const volatile std::sig_atomic_t* interruptFlag) {
    SpoolResult result;
    std::string folderPath;
    auto fail = [&](Failure failure) {
        result.failure = std::move(failure);
        spool.Discard();
        return result;
    };
    // An empty folder list leaves this failure, so the run reports a missing folder.
    Outcome refused = SystemFailure(ENOENT);
    for (const SpoolFolder& place : folders) {
        folderPath = place.path;
        refused = place.folder->valid() ? spool.Create(*place.folder, unitName + ".stdin")
                                        : SystemFailure(place.folder->openError);
        // Only a permission or read-only refusal moves on to the next folder; success or any other
        // failure ends the search.
        if (!refused || !files::IsWriteRefusal(*refused)) break;
    }
    if (refused) return fail(Concerning(*refused, folderPath));
    std::vector<char> buffer(1 << 16);
    for (;;) {
        if (interruptFlag && *interruptFlag) {
            result.interrupted = true;
            spool.Discard();
            return result;
        }
        int error = 0;
        const long long got = ReadStandardInput(buffer.data(), buffer.size(), error);
        if (got < 0) {
            // Goes back to the flag check, which ends the copy when a stop was requested and
            // otherwise reads again.
            if (error == EINTR) continue;
            return fail(SystemFailure(error, kStandardInputName));
        }
        if (got == 0) break;
        if (Outcome failed = spool.Write(buffer.data(), static_cast<std::size_t>(got)))
            return fail(Concerning(*failed, folderPath));
    }
    if (Outcome failed = spool.Rewind()) return fail(Concerning(*failed, folderPath));
    return result;
}

}  // namespace quorvex::cli
