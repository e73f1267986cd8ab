// The base of every window: frameless, with the gradient caption bar, the
// system menu, key preview, the "move ended" notice and, for sizeable
// windows, resizing from the edges and a size grip.
#pragma once

#include "platform/widgets/GradientCaption.h"
#include "platform/widgets/SystemMenu.h"

#include <QDialog>

#include <memory>

class QKeyEvent;
class QMenu;
class QSizeGrip;

namespace quorvex {

class Form : public QDialog {
    Q_OBJECT
public:
    enum class Border { Fixed, Sizeable };

    explicit Form(QWidget* parent = nullptr, Border border = Border::Fixed);
    ~Form() override;

    GradientCaption* captionBar() const { return caption_; }
    // Where a window puts its controls: everything below the caption bar.
    QWidget* client() const { return client_; }
    bool isSizeable() const { return border_ == Border::Sizeable; }

    void setCaption(const QString& text);
    void setHelpButton(bool visible);

    SystemMenu& systemMenu() { return systemMenu_; }
    const SystemMenu& systemMenu() const { return systemMenu_; }
    // A popup menu built from the model; choosing an item sends its command.
    std::unique_ptr<QMenu> createSystemMenuPopup();
    void showSystemMenu(const QPoint& globalPos);
    // Delivers a system command to this window through the application, so
    // that an application-wide handler sees it first.
    void sendSystemCommand(int commandId);

protected:
    // The user has finished moving or sizing the window.
    virtual void moveEnded() {}
    // The caption bar (the non-client area) was double-clicked.
    virtual void nonClientDoubleClick() {}
    // Every key press meant for this window or one of its controls comes here
    // first; return true to consume it.
    virtual bool previewKey(QKeyEvent* event);
    // A system command reached the window; the default carries out the
    // standard ones. Returns true when handled.
    virtual bool systemCommand(int commandId);
    // The caption's "?" button: enters what's-this mode.
    virtual void helpRequested();

    bool event(QEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    // A double click on the border, outside the caption bar and the client area.
    void mouseDoubleClickEvent(QMouseEvent* event) override;

private:
    Qt::Edges edgesAt(const QPoint& pos) const;
    void placeBorderStrips();
    // A mouse event on one of the border strips of a sizeable window; true when used.
    bool borderMouse(QWidget* strip, QMouseEvent* event);

    Border border_;
    GradientCaption* caption_;
    QWidget* client_;
    QSizeGrip* grip_ = nullptr;
    // The resize border of a sizeable window is covered by strips of its own
    // that carry the resize cursors, so the window's own cursor is never
    // replaced and shows again as soon as the pointer leaves the border.
    std::vector<QWidget*> borderStrips_;
    SystemMenu systemMenu_;
    Qt::Edges resizing_;
    QPoint pressGlobal_;
    QRect pressGeometry_;
};

// The show-function pattern of modal windows: run the window modally, let
// `copyResult(form, modalResult)` read what it needs, and free the window on
// every way out, an exception included.
template <class F, class Copy>
auto ShowModal(std::unique_ptr<F> form, Copy&& copyResult) {
    const int modalResult = form->exec();
    return copyResult(*form, modalResult);
}

}  // namespace quorvex
