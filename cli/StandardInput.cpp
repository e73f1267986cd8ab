#include "cli/StandardInput.h"

#include "conversion/ConversionRun.h"

#include <cerrno>
#include <cstdlib>

#include <unistd.h>

namespace quorvex::cli {

std::string TemporaryFolderPath() {
    const char* tmp = std::getenv("TMPDIR");
    return tmp && *tmp ? tmp : "/tmp";
}

SpoolResult SpoolInput(int input, const std::vector<SpoolFolder>& folders, const std::string& unitName,
                       files::OutputFile& spool, const volatile std::sig_atomic_t* interruptFlag) {
    SpoolResult result;
    std::string folderPath;
    auto fail = [&](const std::string& path, int error) {
        result.failedPath = path;
        result.reason = SystemErrorText(error);
        spool.Discard();
        return result;
    };
    int error = ENOENT;
    for (const SpoolFolder& place : folders) {
        folderPath = place.path;
        error = place.folder->valid() ? spool.Create(place.folder->get(), unitName + ".stdin") : place.openError;
        if (error != EACCES && error != EPERM && error != EROFS) break;
    }
    if (error != 0) return fail(folderPath, error);
    std::vector<char> buffer(1 << 16);
    for (;;) {
        if (interruptFlag && *interruptFlag) {
            result.interrupted = true;
            spool.Discard();
            return result;
        }
        const ssize_t got = ::read(input, buffer.data(), buffer.size());
        if (got < 0) {
            if (errno == EINTR) continue;
            return fail(kStandardInputName, errno);
        }
        if (got == 0) break;
        for (ssize_t done = 0; done < got;) {
            const ssize_t n = ::write(spool.fd(), buffer.data() + done, static_cast<std::size_t>(got - done));
            if (n < 0 && errno == EINTR) continue;
            if (n < 0) return fail(folderPath, errno);
            done += n;
        }
    }
    if (::lseek(spool.fd(), 0, SEEK_SET) != 0) return fail(folderPath, errno);
    return result;
}

}  // namespace quorvex::cli
