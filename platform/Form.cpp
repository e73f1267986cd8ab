/*
 * A frameless dialog that draws its own caption and one-pixel frame and does its own edge
 * resizing, with a size grip at the bottom-right corner when sizeable. Caption buttons and
 * system-menu choices become system-command events sent to the form itself, which `event` hands to
 * `systemCommand`. An application-wide event filter gives the form a first look at key presses for
 * its controls and catches the grip's release. `moveEnded` is called after a caption drag, a grip
 * release or an edge resize.
 */
#include "platform/Form.h"

#include "platform/Application.h"

#include <QApplication>
#include <QKeyEvent>
#include <QMenu>
#include <QMouseEvent>
#include <QPainter>
#include <QSizeGrip>
#include <QVBoxLayout>
#include <QWhatsThis>
#include <QWindow>

namespace quorvex {
namespace {
// Width in pixels of the band along each side where a press starts a resize; it is also the layout
// margin, so child widgets never cover the band.
constexpr int kResizeBorder = 4;
}

Form::Form(QWidget* parent, Border border)
    : QDialog(parent, Qt::Window | Qt::FramelessWindowHint), border_(border), systemMenu_(SystemMenu::Standard()) {
    // A fixed border keeps a one-pixel margin for the frame drawn in `paintEvent`.
    const int margin = isSizeable() ? kResizeBorder : 1;
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(margin, margin, margin, margin);
    layout->setSpacing(0);
    caption_ = new GradientCaption(this);
    client_ = new QWidget(this);
    layout->addWidget(caption_);
    layout->addWidget(client_, 1);
    if (isSizeable()) {
        setMouseTracking(true);
        grip_ = new QSizeGrip(this);  // its release is seen by the application-wide filter below
        grip_->setAccessibleName(tr("Size grip"));
        grip_->setAccessibleDescription(tr("Drag it to change the window's size."));
        grip_->resize(grip_->sizeHint());
        grip_->raise();
    } else {
        // The window then takes its size from the content's size hint and cannot be resized.
        layout->setSizeConstraint(QLayout::SetFixedSize);
    }

    connect(caption_, &GradientCaption::systemMenuRequested, this, &Form::showSystemMenu);
    // Sending the command as an event lets the application's message handler see it before
    // `systemCommand` does.
    connect(caption_, &GradientCaption::closeRequested, this, [this] { sendSystemCommand(ScClose); });
    connect(caption_, &GradientCaption::helpRequested, this, [this] { helpRequested(); });
    connect(caption_, &GradientCaption::dragFinished, this, [this] { moveEnded(); });
    connect(caption_, &GradientCaption::doubleClicked, this, [this] { nonClientDoubleClick(); });

    // Key preview: the window sees key presses before whichever control has the focus.
    qApp->installEventFilter(this);
}

Form::~Form() = default;

void Form::setCaption(const QString& text) {
    setWindowTitle(text);
    caption_->setCaption(text);
}

void Form::setHelpButton(bool visible) { caption_->setHelpButtonVisible(visible); }

// The menu is built afresh on each request from the current `systemMenu_` items, and each action
// keeps its own command id.
std::unique_ptr<QMenu> Form::createSystemMenuPopup() {
    auto menu = std::make_unique<QMenu>(this);
    for (const SystemMenuItem& item : systemMenu_.items()) {
        if (item.separator) {
            menu->addSeparator();
            continue;
        }
        QAction* action = menu->addAction(item.text);
        const int id = item.commandId;
        connect(action, &QAction::triggered, this, [this, id] { sendSystemCommand(id); });
    }
    return menu;
}

void Form::showSystemMenu(const QPoint& globalPos) {
    std::unique_ptr<QMenu> menu = createSystemMenuPopup();
    // `exec` blocks until the menu closes, and the chosen action's command is sent before it
    // returns; the menu is freed when the function returns.
    menu->exec(globalPos);
}

void Form::sendSystemCommand(int commandId) {
    SystemCommandEvent command(commandId);
    QCoreApplication::sendEvent(this, &command);
}

// The default previews nothing; an override that returns true swallows the key before the focused
// control sees it.
bool Form::previewKey(QKeyEvent*) { return false; }

// Returns whether the command is known; `event` ignores the result and treats every command event
// as handled.
bool Form::systemCommand(int commandId) {
    switch (commandId) {
        case ScClose: close(); return true;
        case ScMinimize: showMinimized(); return true;
        case ScMaximize: showMaximized(); return true;
        case ScRestore: showNormal(); return true;
        case ScMove:
            // Hands the move to the window manager where there is one.
            if (QWindow* handle = windowHandle()) handle->startSystemMove();
            return true;
        case ScSize:
            // The resize starts from the bottom-right corner, and only on a sizeable form.
            if (QWindow* handle = windowHandle(); handle && isSizeable())
                handle->startSystemResize(Qt::BottomEdge | Qt::RightEdge);
            return true;
        default: return false;
    }
}

void Form::helpRequested() { QWhatsThis::enterWhatsThisMode(); }

bool Form::event(QEvent* event) {
    if (event->type() == SystemCommandEvent::eventType()) {
        systemCommand(static_cast<SystemCommandEvent*>(event)->commandId());
        return true;
    }
    // The grip follows the bottom-right corner on every resize; the event still goes on to
    // QDialog.
    if (event->type() == QEvent::Resize && grip_) {
        grip_->move(width() - grip_->width(), height() - grip_->height());
    }
    return QDialog::event(event);
}

bool Form::eventFilter(QObject* watched, QEvent* event) {
    // The filter sees events for every object of the application, not only this form's.
    if (event->type() == QEvent::KeyPress && watched->isWidgetType()) {
        auto* target = static_cast<QWidget*>(watched);
        // The key travels from the focus widget up to its parents; preview it once, at its first stop.
        QWidget* first = focusWidget() ? focusWidget() : this;
        // Keys aimed at other windows pass untouched; with no focus widget, the form itself is the
        // first stop.
        if (target == first && target->window() == this && previewKey(static_cast<QKeyEvent*>(event))) return true;
    }
    // The grip's resize counts as a finished move, the same as a caption drag.
    if (watched == grip_ && event->type() == QEvent::MouseButtonRelease) moveEnded();
    return QDialog::eventFilter(watched, event);
}

void Form::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.fillRect(rect(), palette().color(QPalette::Window));
    painter.setPen(palette().color(QPalette::Dark));
    painter.drawRect(rect().adjusted(0, 0, -1, -1));
}

// A point within the band of a side gets that edge, and a corner gets two. For example, with width
// 300 a point at x 296 or more is on the right edge; a fixed border gets no edges.
Qt::Edges Form::edgesAt(const QPoint& pos) const {
    Qt::Edges edges;
    if (!isSizeable()) return edges;
    if (pos.x() < kResizeBorder) edges |= Qt::LeftEdge;
    if (pos.x() >= width() - kResizeBorder) edges |= Qt::RightEdge;
    if (pos.y() < kResizeBorder) edges |= Qt::TopEdge;
    if (pos.y() >= height() - kResizeBorder) edges |= Qt::BottomEdge;
    return edges;
}

void Form::mousePressEvent(QMouseEvent* event) {
    // Only a left press inside the band starts a resize; any other press clears `resizing_` and
    // goes to QDialog.
    resizing_ = event->button() == Qt::LeftButton ? edgesAt(event->position().toPoint()) : Qt::Edges();
    if (!resizing_) return QDialog::mousePressEvent(event);
    // The press position and geometry are kept so that each move is measured from the start rather
    // than added up step by step.
    pressGlobal_ = event->globalPosition().toPoint();
    pressGeometry_ = geometry();
    event->accept();
}

void Form::mouseMoveEvent(QMouseEvent* event) {
    if (!resizing_) {
        const Qt::Edges edges = edgesAt(event->position().toPoint());
        if ((edges & Qt::LeftEdge && edges & Qt::TopEdge) || (edges & Qt::RightEdge && edges & Qt::BottomEdge))
            setCursor(Qt::SizeFDiagCursor);
        else if ((edges & Qt::RightEdge && edges & Qt::TopEdge) || (edges & Qt::LeftEdge && edges & Qt::BottomEdge))
            setCursor(Qt::SizeBDiagCursor);
        else if (edges & (Qt::LeftEdge | Qt::RightEdge))
            setCursor(Qt::SizeHorCursor);
        else if (edges & (Qt::TopEdge | Qt::BottomEdge))
            setCursor(Qt::SizeVerCursor);
        else
            unsetCursor();
        return QDialog::mouseMoveEvent(event);
    }
    const QPoint delta = event->globalPosition().toPoint() - pressGlobal_;
    QRect g = pressGeometry_;
    // The larger of the minimum size hint and the minimum size.
    const QSize least = minimumSizeHint().expandedTo(minimumSize());
    // The edge opposite the dragged one stays put. For example, with left 100, right 499 and a
    // least width of 200, dragging the left edge by +300 stops it at 299.
    if (resizing_ & Qt::LeftEdge) g.setLeft(std::min(g.left() + delta.x(), g.right() - least.width()));
    if (resizing_ & Qt::RightEdge) g.setRight(std::max(g.right() + delta.x(), g.left() + least.width()));
    if (resizing_ & Qt::TopEdge) g.setTop(std::min(g.top() + delta.y(), g.bottom() - least.height()));
    if (resizing_ & Qt::BottomEdge) g.setBottom(std::max(g.bottom() + delta.y(), g.top() + least.height()));
    setGeometry(g);
    event->accept();
}

void Form::mouseReleaseEvent(QMouseEvent* event) {
    // A release that ends no resize, or that uses another button, goes to QDialog.
    if (!resizing_ || event->button() != Qt::LeftButton) return QDialog::mouseReleaseEvent(event);
    resizing_ = Qt::Edges();
    event->accept();
    moveEnded();
}

}  // namespace quorvex
