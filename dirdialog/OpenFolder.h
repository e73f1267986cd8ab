// A folder held open, so that what lies in it is reached from it: one name
// to resolve at any depth, where a path is resolved again from the root (and
// stops working past the system's path limit).
#pragma once

#include <QByteArray>

#include <utility>

#include <fcntl.h>
#include <unistd.h>

namespace quorvex {

// The descriptor only leads into the folder (O_PATH): it needs the right to
// enter the folder, not to list it. Closed with the object.
class OpenFolder {
public:
    OpenFolder() = default;
    // The folder `name` names, relative to the descriptor `at` (AT_FDCWD: as
    // a path); a link to a folder is followed. Not open when `name` is no
    // folder or cannot be reached.
    OpenFolder(int at, const char* name)
        : descriptor_(at == -1 ? -1 : ::openat(at, name, O_PATH | O_DIRECTORY | O_CLOEXEC)) {}
    ~OpenFolder() { close(); }
    OpenFolder(const OpenFolder&) = delete;
    OpenFolder& operator=(const OpenFolder&) = delete;
    OpenFolder(OpenFolder&& other) noexcept : descriptor_(std::exchange(other.descriptor_, -1)) {}
    OpenFolder& operator=(OpenFolder&& other) noexcept {
        if (this != &other) {
            close();
            descriptor_ = std::exchange(other.descriptor_, -1);
        }
        return *this;
    }

    bool isOpen() const { return descriptor_ >= 0; }
    // -1 when not open.
    int descriptor() const { return descriptor_; }
    // Its subfolder `name`; not open when this one is not.
    OpenFolder subfolder(const QByteArray& name) const { return OpenFolder(descriptor_, name.constData()); }

private:
    void close() {
        if (descriptor_ >= 0) ::close(descriptor_);
        descriptor_ = -1;
    }

    int descriptor_ = -1;
};

}  // namespace quorvex
