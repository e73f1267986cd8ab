// Preloaded into quorvex-cli, this makes every open that asks for a file
// without a name fail as it does on file systems that have none (vfat, some
// network mounts), so that the tool's named hidden files can be tested on
// any machine.
#include <cerrno>
#include <cstdarg>

#include <dlfcn.h>
#include <fcntl.h>

namespace {

template <typename Open>
Open Next(const char* name) {
    return reinterpret_cast<Open>(::dlsym(RTLD_NEXT, name));
}

mode_t ModeOf(int flags, va_list args) {
    return (flags & O_CREAT) == O_CREAT || (flags & O_TMPFILE) == O_TMPFILE ? va_arg(args, mode_t) : 0;
}

}  // namespace

extern "C" {

#define QUORVEX_REFUSE_UNNAMED(name, ...)   \
    if ((flags & O_TMPFILE) == O_TMPFILE) { \
        errno = EOPNOTSUPP;                 \
        return -1;                          \
    }                                       \
    using Function = int (*)(__VA_ARGS__);  \
    static const Function next = Next<Function>(name);

int open(const char* path, int flags, ...) {
    va_list args;
    va_start(args, flags);
    const mode_t mode = ModeOf(flags, args);
    va_end(args);
    QUORVEX_REFUSE_UNNAMED("open", const char*, int, ...)
    return next(path, flags, mode);
}

int open64(const char* path, int flags, ...) {
    va_list args;
    va_start(args, flags);
    const mode_t mode = ModeOf(flags, args);
    va_end(args);
    QUORVEX_REFUSE_UNNAMED("open64", const char*, int, ...)
    return next(path, flags, mode);
}

int openat(int folder, const char* path, int flags, ...) {
    va_list args;
    va_start(args, flags);
    const mode_t mode = ModeOf(flags, args);
    va_end(args);
    QUORVEX_REFUSE_UNNAMED("openat", int, const char*, int, ...)
    return next(folder, path, flags, mode);
}

int openat64(int folder, const char* path, int flags, ...) {
    va_list args;
    va_start(args, flags);
    const mode_t mode = ModeOf(flags, args);
    va_end(args);
    QUORVEX_REFUSE_UNNAMED("openat64", int, const char*, int, ...)
    return next(folder, path, flags, mode);
}
}
