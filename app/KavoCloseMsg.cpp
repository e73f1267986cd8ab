/*
 * Builds the modal Yes/No question asked before leaving the program, and returns its answer. The
 * constructor lays out a sunken panel with the question icon and text above a right-aligned strip
 * of two buttons. FormCreate then sets cursors, the icon and accessible texts. Yes and its keys go
 * through btnYesClick, which records the answer before closing; No, N and Esc reject and leave the
 * answer false. ShowCloseMsg plays a sound, shows the form modally and reads answer() from it.
 */
#include "app/KavoCloseMsg.h"

#include "app/WindowKeys.h"
#include "common/KavoUnit.h"
#include "platform/widgets/BareLayout.h"
#include "platform/cursors/CursorTable.h"
#include "platform/widgets/ShadowLabel.h"
#include "presentation/KavoBitBtn.h"

#include <QFrame>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QStyle>
#include <QVBoxLayout>

namespace quorvex {

TfrmCloseMsg::TfrmCloseMsg(QWidget* parent)
    : Form(parent),
      pnlGeneralPanel(new QFrame(client())),
      pnlGeneralWork(new QWidget(pnlGeneralPanel)),
      pnlIcon(new QWidget(pnlGeneralWork)),
      imgIcon(new QLabel(pnlIcon)),
      lblText(new ShadowLabel(pnlGeneralWork)),
      pnlAllButton(new QWidget(pnlGeneralWork)),
      pnlButton(new QWidget(pnlAllButton)),
      btnYes(WindowButton(QStringLiteral("Yes"), layouts::CloseMsgYes, QStyle::SP_DialogApplyButton, pnlButton)),
      btnNo(WindowButton(QStringLiteral("No"), layouts::CloseMsgNo, QStyle::SP_DialogCancelButton, pnlButton)) {
    client()->setFixedSize(kClientSize);
    Bare(new QVBoxLayout(client()))->addWidget(pnlGeneralPanel);
    pnlGeneralPanel->setFrameStyle(QFrame::Panel | QFrame::Sunken);
    pnlGeneralPanel->setLineWidth(1);
    Bare(new QVBoxLayout(pnlGeneralPanel), 1)->addWidget(pnlGeneralWork);

    auto* work = Bare(new QVBoxLayout(pnlGeneralWork), 5);
    auto* above = new QHBoxLayout;
    pnlIcon->setFixedWidth(32);
    imgIcon->setGeometry(0, 0, 32, 32);
    above->addWidget(pnlIcon);
    lblText->setText(BoxText(QString::fromLatin1(kText)));
    lblText->setAlignment(Qt::AlignCenter);
    lblText->setFontColor(colors::Navy);
    lblText->setShadowColor(colors::Silver);
    above->addWidget(lblText, 1);
    work->addLayout(above, 1);
    work->addWidget(pnlAllButton);

    pnlAllButton->setFixedHeight(25);
    // The stretch in front of pnlButton pushes the fixed 155-pixel button strip to the right edge
    // of the row.
    Bare(new QHBoxLayout(pnlAllButton))->addStretch(1);
    pnlAllButton->layout()->addWidget(pnlButton);
    pnlButton->setFixedSize(155, 25);
    // The buttons are placed by hand at x 0 and 80 inside the fixed strip, not by a layout.
    btnYes->move(0, 0);
    btnNo->move(80, 0);
    connect(btnYes, &QPushButton::clicked, this, [this] { btnYesClick(); });
    connect(btnNo, &QPushButton::clicked, this, &QDialog::reject);

    // FormCreate comes before adjustSize, so the size is taken once the icon and texts are in
    // place; centring then uses that final size.
    FormCreate();
    adjustSize();
    move(CentreInWorkArea(width(), height(), 0, 0));
}

void TfrmCloseMsg::FormCreate() {
    TrimSystemMenu(*this, false);
    CursorTable& cursors = CursorTable::instance();
    // The plain panels get cursor 1 and the two buttons cursor 2, the same split the busy notice
    // uses.
    for (QWidget* control : {static_cast<QWidget*>(this), static_cast<QWidget*>(pnlGeneralPanel), pnlGeneralWork,
                             pnlIcon, pnlAllButton, pnlButton})
        cursors.applyTo(control, 1);
    cursors.applyTo(btnYes, 2);
    cursors.applyTo(btnNo, 2);
    SetSystemIcon(imgIcon, SystemIconKind::Question);

    setAccessibleDescription(BoxText(QString::fromLatin1(kText)).simplified());
    imgIcon->setAccessibleName(QStringLiteral("Question"));
    btnYes->setAccessibleDescription(QStringLiteral("Leaves the program. Y or Enter does the same."));
    btnNo->setAccessibleDescription(QStringLiteral("Keeps the program running. N or Esc does the same."));
}

void TfrmCloseMsg::btnYesClick() {
    // close() rather than accept(): the result code is ignored by ShowCloseMsg, which reads only
    // answer_.
    answer_ = true;
    close();
}

// The buttons take no focus: Y and Enter are Yes, N (like Esc) is No.
bool TfrmCloseMsg::previewKey(QKeyEvent* event) {
    if (HandleWindowKey(*this, event)) return true;
    // Combinations with Ctrl, Alt or Meta are passed on, so Alt+Y or Ctrl+N do not answer the
    // question.
    if (event->modifiers() & (Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier)) return false;
    switch (event->key()) {
        case Qt::Key_Y:
        case Qt::Key_Return:
        case Qt::Key_Enter: btnYesClick(); return true;
        case Qt::Key_N: reject(); return true;
        default: return false;
    }
}

// Once the user has moved the window, it is pulled back inside the work area.
void TfrmCloseMsg::moveEnded() { move(ClampToWorkArea(x(), y(), width(), height())); }

bool ShowCloseMsg(const QString& caption) {
    PlaySoundResource(QStringLiteral("Incorrec"));
    auto form = std::make_unique<TfrmCloseMsg>();
    form->setCaption(caption);
    // A key still held from the Esc that asked to close must not answer the question at once.
    IgnoreKeysHeldInto(form.get());
    return ShowModal(std::move(form), [](const TfrmCloseMsg& shown, int) { return shown.answer(); });
}

}  // namespace quorvex
