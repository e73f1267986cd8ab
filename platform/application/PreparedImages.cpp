#include "platform/application/PreparedImages.h"

#include <QHash>

#include <atomic>

namespace quorvex {
namespace {

// Filled by one thread, then published; read-only from then on, so the main
// thread takes the images without a lock.
struct Prepared {
    std::atomic<bool> started{false};
    std::atomic<bool> ready{false};
    QHash<QString, QImage> images;
};

Prepared& Store() {
    static Prepared prepared;
    return prepared;
}

}  // namespace

void PrepareImages(const QStringList& files) {
    Prepared& prepared = Store();
    if (prepared.started.exchange(true)) return;
    for (const QString& file : files)
        if (QImage image(file); !image.isNull()) prepared.images.insert(file, std::move(image));
    prepared.ready.store(true, std::memory_order_release);
}

std::optional<QImage> PreparedImage(const QString& file) {
    const Prepared& prepared = Store();
    if (!prepared.ready.load(std::memory_order_acquire)) return std::nullopt;
    const auto found = prepared.images.constFind(file);
    if (found == prepared.images.constEnd()) return std::nullopt;
    return *found;
}

}  // namespace quorvex
