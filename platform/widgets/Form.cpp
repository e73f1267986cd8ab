/*
 * Builds a frameless window from a vertical layout holding the caption bar and the client area,
 * with margins left free for a border. A sizeable window also gets four border strips and a size
 * grip, which are placed again on every resize. One application-wide event filter does three jobs:
 * it previews key presses, it sees the grip's release, and it handles the strips' mouse events.
 * System commands arrive as `SystemCommandEvent`s sent to the window itself, and `event()` routes
 * them to `systemCommand`. The system menu is rebuilt from the model each time it is shown, and a
 * fast second click on its button counts as a caption double click.
 */
#include "platform/widgets/Form.h"

#include <algorithm>

#include <QApplication>
#include <QElapsedTimer>
#include <QKeyEvent>
#include <QMenu>
#include <QMouseEvent>
#include <QPainter>
#include <QStyleHints>
#include <QToolButton>
#include <QSizeGrip>
#include <QVBoxLayout>
#include <QWhatsThis>
#include <QWindow>

namespace quorvex {
namespace {

// Width in pixels of the band along each edge that resizes a sizeable window. It is also that
// window's layout margin, so the strips never cover the caption or the client area.
constexpr int kResizeBorder = 4;

// While the system menu is up, a press on the menu button that opened it,
// within the double-click time, is the second half of a double click on the
// window's icon: the menu closes without replaying the press.
class SecondClickOnIcon : public QObject {
public:
    // The timer starts when the filter is made; `showSystemMenu` makes it just before `exec`, so
    // `elapsed` counts from the menu opening.
    SecondClickOnIcon(QMenu& menu, QWidget* icon) : menu_(menu), icon_(icon) {
        opened_.start();
        menu_.installEventFilter(this);
    }
    bool happened() const { return happened_; }

protected:
    bool eventFilter(QObject*, QEvent* event) override {
        // Returning false for everything else leaves the menu's own handling untouched.
        if (event->type() != QEvent::MouseButtonPress && event->type() != QEvent::MouseButtonDblClick) return false;
        const auto* mouse = static_cast<QMouseEvent*>(event);
        const QRect iconOnScreen(icon_->mapToGlobal(QPoint(0, 0)), icon_->size());
        // Any other press, whether with another button, outside the menu button, or after the
        // double-click interval, goes to the menu, which closes or acts as usual.
        if (mouse->button() != Qt::LeftButton || !iconOnScreen.contains(mouse->globalPosition().toPoint()) ||
            opened_.elapsed() > QGuiApplication::styleHints()->mouseDoubleClickInterval())
            return false;
        happened_ = true;
        // A popup closed by an outside press normally replays that press to the widget beneath;
        // here the menu button must not receive it.
        menu_.setAttribute(Qt::WA_NoMouseReplay);
        menu_.close();
        return true;
    }

private:
    QMenu& menu_;
    QWidget* icon_;
    QElapsedTimer opened_;
    bool happened_ = false;
};

// Two edges meeting at a corner pick a diagonal cursor: Left|Top gives `SizeFDiagCursor`,
// Right|Top gives `SizeBDiagCursor`. A single edge picks horizontal or vertical. An empty set
// would give the vertical cursor, so callers pass only non-empty sets.
Qt::CursorShape ResizeShape(Qt::Edges edges) {
    const bool left = edges & Qt::LeftEdge, right = edges & Qt::RightEdge;
    const bool top = edges & Qt::TopEdge, bottom = edges & Qt::BottomEdge;
    if ((left && top) || (right && bottom)) return Qt::SizeFDiagCursor;
    if ((right && top) || (left && bottom)) return Qt::SizeBDiagCursor;
    return left || right ? Qt::SizeHorCursor : Qt::SizeVerCursor;
}

}  // namespace

Form::Form(QWidget* parent, Border border)
    : QDialog(parent, Qt::Window | Qt::FramelessWindowHint), border_(border), systemMenu_(SystemMenu::Standard()) {
    // A fixed window keeps one pixel of margin for the frame that `paintEvent` draws.
    const int margin = isSizeable() ? kResizeBorder : 1;
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(margin, margin, margin, margin);
    layout->setSpacing(0);
    caption_ = new GradientCaption(this);
    client_ = new QWidget(this);
    layout->addWidget(caption_);
    layout->addWidget(client_, 1);
    if (isSizeable()) {
        // Strips are made in the order top, bottom, left, right, which must match the order of
        // `places` in `placeBorderStrips`.
        for (int side = 0; side < 4; ++side) {
            auto* strip = new QWidget(this);
            strip->setMouseTracking(true);
            borderStrips_.push_back(strip);  // its events are seen by the application-wide filter below
        }
        grip_ = new QSizeGrip(this);  // so is its release
        grip_->setAccessibleName(tr("Size grip"));
        grip_->setAccessibleDescription(tr("Drag it to change the window's size."));
        grip_->resize(grip_->sizeHint());
        placeBorderStrips();
    } else {
        // The window's size follows the layout's size hint, so it cannot be resized.
        layout->setSizeConstraint(QLayout::SetFixedSize);
    }

    connect(caption_, &GradientCaption::systemMenuRequested, this, &Form::showSystemMenu);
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

// Each call builds a new menu owned by the returned pointer. Every action captures its command id
// and sends it through `sendSystemCommand` when triggered.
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
    // `exec` blocks until the menu closes; the double click is acted on only after that, once the
    // menu is gone.
    const SecondClickOnIcon icon(*menu, caption_->systemMenuButton());
    menu->exec(globalPos);
    if (icon.happened()) nonClientDoubleClick();
}

void Form::sendSystemCommand(int commandId) {
    SystemCommandEvent command(commandId);
    QCoreApplication::sendEvent(this, &command);
}

// The default consumes no key, so every press goes on to its control.
bool Form::previewKey(QKeyEvent*) { return false; }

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
            // Only a sizeable window can be resized this way, and always from its bottom-right
            // corner.
            if (QWindow* handle = windowHandle(); handle && isSizeable())
                handle->startSystemResize(Qt::BottomEdge | Qt::RightEdge);
            return true;
        default: return false;
    }
}

void Form::helpRequested() { QWhatsThis::enterWhatsThisMode(); }

bool Form::event(QEvent* event) {
    // Every system command event is consumed here, whatever `systemCommand` returns.
    if (event->type() == SystemCommandEvent::eventType()) {
        systemCommand(static_cast<SystemCommandEvent*>(event)->commandId());
        return true;
    }
    // `grip_` exists only for sizeable windows, so only they re-place their strips.
    if (event->type() == QEvent::Resize && grip_) placeBorderStrips();
    return QDialog::event(event);
}

void Form::placeBorderStrips() {
    const int w = width(), h = height(), b = kResizeBorder;
    // For a 300×200 window this gives top (0,0,300,4), bottom (0,196,300,4), left (0,4,4,192) and
    // right (296,4,4,192). Raising the strips keeps them above children added later.
    const QRect places[] = {{0, 0, w, b}, {0, h - b, w, b}, {0, b, b, h - 2 * b}, {w - b, b, b, h - 2 * b}};
    for (std::size_t side = 0; side < borderStrips_.size(); ++side) {
        borderStrips_[side]->setGeometry(places[side]);
        borderStrips_[side]->raise();
    }
    // The grip sits in the bottom-right corner, above the strips.
    grip_->move(w - grip_->width(), h - grip_->height());
    grip_->raise();
}

bool Form::eventFilter(QObject* watched, QEvent* event) {
    // Because the filter is application-wide, a key press passes through here once for each widget
    // it propagates to. It is previewed only at its first stop and only when that widget belongs
    // to this window.
    if (event->type() == QEvent::KeyPress && watched->isWidgetType()) {
        auto* target = static_cast<QWidget*>(watched);
        // The key travels from the focus widget up to its parents; preview it once, at its first stop.
        QWidget* first = focusWidget() ? focusWidget() : this;
        if (target == first && target->window() == this && previewKey(static_cast<QKeyEvent*>(event))) return true;
    }
    // The grip resizes the window itself; its release is the only sign that sizing has ended.
    if (watched == grip_ && event->type() == QEvent::MouseButtonRelease) moveEnded();
    if (!borderStrips_.empty() && watched->isWidgetType()) {
        auto* strip = static_cast<QWidget*>(watched);
        // Every Form's filter sees every application event, so the strip is checked to be one of
        // this window's own strips.
        if (strip->parentWidget() == this &&
            std::find(borderStrips_.begin(), borderStrips_.end(), strip) != borderStrips_.end()) {
            switch (event->type()) {
                case QEvent::MouseButtonPress:
                case QEvent::MouseButtonDblClick:
                case QEvent::MouseMove:
                case QEvent::MouseButtonRelease:
                    if (borderMouse(strip, static_cast<QMouseEvent*>(event))) return true;
                    break;
                default: break;
            }
        }
    }
    return QDialog::eventFilter(watched, event);
}

void Form::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    // The frame is drawn inside the widget: the rectangle is shrunk by one pixel on the right and
    // bottom so its last line stays visible.
    painter.fillRect(rect(), palette().color(QPalette::Window));
    painter.setPen(palette().color(QPalette::Dark));
    painter.drawRect(rect().adjusted(0, 0, -1, -1));
}

// A point within `kResizeBorder` of two sides yields a corner. In a 300×200 window, (2,2) gives
// Left|Top and (297,100) gives Right.
Qt::Edges Form::edgesAt(const QPoint& pos) const {
    Qt::Edges edges;
    if (!isSizeable()) return edges;
    if (pos.x() < kResizeBorder) edges |= Qt::LeftEdge;
    if (pos.x() >= width() - kResizeBorder) edges |= Qt::RightEdge;
    if (pos.y() < kResizeBorder) edges |= Qt::TopEdge;
    if (pos.y() >= height() - kResizeBorder) edges |= Qt::BottomEdge;
    return edges;
}

void Form::mouseDoubleClickEvent(QMouseEvent* event) {
    const QPoint at = event->position().toPoint();
    // Only a double click on the margin counts. The caption reports its own double clicks through
    // its signal.
    const bool onCaption = caption_->isVisible() && caption_->geometry().contains(at);
    if (event->button() != Qt::LeftButton || onCaption || client_->geometry().contains(at))
        return QDialog::mouseDoubleClickEvent(event);
    event->accept();
    nonClientDoubleClick();
}

bool Form::borderMouse(QWidget* strip, QMouseEvent* event) {
    // Strip-local coordinates are mapped to the window's so that `edgesAt` can judge them.
    const QPoint at = strip->mapTo(this, event->position().toPoint());
    switch (event->type()) {
        case QEvent::MouseButtonDblClick:
            if (event->button() != Qt::LeftButton) return false;
            resizing_ = Qt::Edges();
            nonClientDoubleClick();
            return true;
        case QEvent::MouseButtonPress:
            if (event->button() != Qt::LeftButton) return false;
            // The edges, press point and starting geometry are kept so that each move is computed
            // from the press, not added step by step.
            resizing_ = edgesAt(at);
            pressGlobal_ = event->globalPosition().toPoint();
            pressGeometry_ = geometry();
            return true;
        case QEvent::MouseButtonRelease:
            // A release ends sizing only when a press started it.
            if (!resizing_ || event->button() != Qt::LeftButton) return false;
            resizing_ = Qt::Edges();
            moveEnded();
            return true;
        default: break;
    }
    // With no drag running, moves only set the hover cursor; this works because the strips track
    // the mouse without a button down.
    if (!resizing_) {
        if (const Qt::Edges edges = edgesAt(at)) strip->setCursor(ResizeShape(edges));
        return true;
    }
    const QPoint delta = event->globalPosition().toPoint() - pressGlobal_;
    QRect g = pressGeometry_;
    // In each dimension the larger of the minimum size hint and the minimum size is used.
    const QSize least = minimumSizeHint().expandedTo(minimumSize());
    // An edge cannot pass the opposite edge minus the least size. For example, with left 100,
    // right 399 and a least width of 120, dragging the left edge by +250 gives min(350, 279) =
    // 279, so the width becomes 121.
    if (resizing_ & Qt::LeftEdge) g.setLeft(std::min(g.left() + delta.x(), g.right() - least.width()));
    if (resizing_ & Qt::RightEdge) g.setRight(std::max(g.right() + delta.x(), g.left() + least.width()));
    if (resizing_ & Qt::TopEdge) g.setTop(std::min(g.top() + delta.y(), g.bottom() - least.height()));
    if (resizing_ & Qt::BottomEdge) g.setBottom(std::max(g.bottom() + delta.y(), g.top() + least.height()));
    setGeometry(g);
    return true;
}

}  // namespace quorvex
