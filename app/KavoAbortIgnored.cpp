#include "app/KavoAbortIgnored.h"

#include "app/WindowKeys.h"
#include "common/KavoUnit.h"
#include "platform/application/Application.h"
#include "platform/cursors/CursorTable.h"
#include "platform/widgets/ShadowLabel.h"
#include "presentation/KavoBitBtn.h"

#include <QKeyEvent>
#include <QLayout>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QStyle>

namespace quorvex {
namespace {

const QColor kFace(0, 70, 130);  // the window around the shape
const QColor kRim(0, 30, 64);
const QColor kShapeFill(255, 250, 205);
const QColor kShapeEdge(0, 0, 128);

// The filled rounded rectangle the text stands on. It takes no mouse events
// of its own: they go on to the window, which drags itself.
class RoundShape : public QWidget {
public:
    using QWidget::QWidget;

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(QPen(kShapeEdge, 2));
        p.setBrush(kShapeFill);
        p.drawRoundedRect(QRectF(rect()).adjusted(1, 1, -1, -1), 14, 14);
    }
};

}  // namespace

TfrmAbort::TfrmAbort(QWidget* parent)
    : Form(parent),
      Shape(new RoundShape(client())),
      lblTitle(new ShadowLabel(QStringLiteral("Abort ignored."), client())),
      btnClose(WindowButton(QStringLiteral("Close"), layouts::BusyClose, QStyle::SP_DialogCloseButton, client())) {
    // No border and no caption: the face is the whole window.
    captionBar()->hide();
    layout()->setContentsMargins(0, 0, 0, 0);
    client()->setFixedSize(kClientSize);

    Shape->setGeometry(10, 10, 272, 100);
    lblTitle->setGeometry(26, 20, 235, 42);
    QFont big = lblTitle->font();
    big.setPixelSize(28);
    big.setBold(true);
    lblTitle->setFont(big);
    lblTitle->setFontColor(colors::Maroon);
    lblTitle->setShadowColor(QColor(160, 160, 160));
    lblTitle->setShadowSize(2);
    lblTitle->setShadowPosition(ShadowLabel::ShadowPosition::RightTop);
    lblTitle->setAlignment(Qt::AlignCenter);

    btnClose->move(184, 76);
    connect(btnClose, &QPushButton::clicked, this, &QDialog::reject);

    adjustSize();
    FormCreate();
    move(CentreInWorkArea(width(), height(), 0, 0));
}

QRegion TfrmAbort::RoundedOutline(QSize size, int corner) {
    const int w = size.width(), h = size.height(), r = corner / 2;
    QRegion outline(r, 0, w - corner, h);
    outline += QRegion(0, r, w, h - corner);
    outline += QRegion(0, 0, corner, corner, QRegion::Ellipse);
    outline += QRegion(w - corner, 0, corner, corner, QRegion::Ellipse);
    outline += QRegion(0, h - corner, corner, corner, QRegion::Ellipse);
    outline += QRegion(w - corner, h - corner, corner, corner, QRegion::Ellipse);
    return outline;
}

void TfrmAbort::FormCreate() {
    PlaySoundResource(QStringLiteral("KavoAbout"));
    CursorTable& cursors = CursorTable::instance();
    cursors.applyTo(this, 1);
    cursors.applyTo(btnClose, 2);
    btnClose->setToolTip(QStringLiteral(" close application |"));
    setMask(RoundedOutline(size(), kCornerEllipse));
    update();

    setAccessibleName(lblTitle->text());
    setAccessibleDescription(QStringLiteral("The program does not close while a unit is being written."));
    lblTitle->setAccessibleDescription(accessibleDescription());
    btnClose->setAccessibleDescription(
        Application::ShortHint(btnClose->toolTip()).trimmed() +
        QStringLiteral(": closes this notice; the writing goes on. Enter or Esc does the same."));
}

void TfrmAbort::mousePressEvent(QMouseEvent* event) {
    CursorTable& cursors = CursorTable::instance();
    if (!dragging_) cursorBeforeDrag_ = cursors.applicationCursor();
    cursors.setApplicationCursor(6);
    cursors.applyTo(Shape, 6);
    dragging_ = true;
    // Screen positions: the pressed control moves with the window, so the
    // point under the mouse stays under it.
    pressGlobal_ = event->globalPosition().toPoint();
    pressPosition_ = pos();
    event->accept();
}

void TfrmAbort::mouseMoveEvent(QMouseEvent* event) {
    if (dragging_) move(pressPosition_ + event->globalPosition().toPoint() - pressGlobal_);
    event->accept();
}

void TfrmAbort::mouseReleaseEvent(QMouseEvent* event) {
    if (dragging_) {
        endDrag();
        move(ClampToWorkArea(x(), y(), width(), height()));
    }
    event->accept();
}

void TfrmAbort::endDrag() {
    CursorTable& cursors = CursorTable::instance();
    // The cursor in force before the press comes back (normally none, so that
    // each control shows its own): an application-wide arrow left behind would
    // hide the main window's wait cursor for the rest of the run.
    cursors.setApplicationCursor(cursorBeforeDrag_);
    cursors.applyTo(Shape, 1);
    cursors.applyTo(btnClose, 2);
    dragging_ = false;
}

// Enter closes the notice as Esc does: its one button takes no focus.
bool TfrmAbort::previewKey(QKeyEvent* event) {
    if (HandleWindowKey(*this, event)) return true;
    if (event->key() != Qt::Key_Return && event->key() != Qt::Key_Enter) return false;
    reject();
    return true;
}

void TfrmAbort::hideEvent(QHideEvent* event) {
    if (dragging_) endDrag();  // closed by a key in the middle of a drag
    Form::hideEvent(event);
}

void TfrmAbort::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.fillRect(rect(), kFace);
    p.setRenderHint(QPainter::Antialiasing);
    QPainterPath rim;
    const qreal r = kCornerEllipse / 2.0;
    rim.addRoundedRect(QRectF(rect()).adjusted(1, 1, -1, -1), r - 1, r - 1);
    p.setPen(QPen(kRim, 2));
    p.drawPath(rim);
}

void ShowAbortIgnored() {
    auto form = std::make_unique<TfrmAbort>();
    // The Esc or Alt+F4 that asked to close, still held, must not close the notice unread.
    IgnoreKeysHeldInto(form.get());
    ShowModal(std::move(form), [](const TfrmAbort&, int) { return 0; });
}

}  // namespace quorvex
