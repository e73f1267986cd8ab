// Images read ahead on another thread for the main thread, which takes them
// once all are read and reads itself whatever is not ready yet: it never
// waits. A QImage may be made on any thread (a QPixmap only on the main one).
#pragma once

#include <QImage>
#include <QStringList>

#include <optional>

namespace quorvex {

// Reads `files` on the calling thread and publishes the images of those that
// could be read. Only the first call reads; later ones do nothing. Call it
// once the application object exists: Qt's image reader looks for its
// plugins where the application says.
void PrepareImages(const QStringList& files);

// The image of `file` read ahead, once all are ready; nothing before that,
// or for a file that was not read ahead or could not be read.
std::optional<QImage> PreparedImage(const QString& file);

}  // namespace quorvex
