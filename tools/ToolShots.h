// How the tools save a picture of a window for looking at it: the screen
// around the window's frame, drawn at twice the size.
#pragma once

#include <QGuiApplication>
#include <QPixmap>
#include <QScreen>
#include <QWidget>

namespace quorvex::tools {

inline bool SaveShotAround(const QWidget& window, int margin, const QString& file) {
    const QRect around = window.frameGeometry().adjusted(-margin, -margin, margin, margin);
    return QGuiApplication::primaryScreen()
        ->grabWindow(0, around.x(), around.y(), around.width(), around.height())
        .scaled(around.size() * 2)
        .save(file);
}

}  // namespace quorvex::tools
