// The main window's layout, its creation and activation, its keys, and how
// it closes. Choosing the files is in uQuorvex_Selection.cpp, the host of
// the conversion run in uQuorvex_Host.cpp.
#include "app/uQuorvex.h"

#include "app/KavoAbortIgnored.h"
#include "app/KavoCloseMsg.h"
#include "state/KavoType.h"
#include "app/WindowKeys.h"
#include "common/KavoUnit.h"
#include "platform/application/Application.h"
#include "platform/widgets/BareLayout.h"
#include "platform/cursors/CursorTable.h"
#include "platform/widgets/ShadowLabel.h"
#include "presentation/KavoAbout.h"
#include "presentation/KavoBitBtn.h"

#include <QCloseEvent>
#include <QFileDialog>
#include <QFrame>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QProgressBar>
#include <QPropertyAnimation>
#include <QStackedWidget>
#include <QStyle>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>

namespace quorvex {
namespace {

// A fixed-height strip of the layout; empty labels serve as spacing.
QLabel* Spacer(int height) {
    auto* label = new QLabel;
    label->setFixedHeight(height);
    return label;
}

ShadowLabel* Shadowed(const QString& text, const QColor& color) {
    auto* label = new ShadowLabel(text);
    label->setFontColor(color);
    label->setShadowColor(colors::White);
    label->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    return label;
}

// The edits that show a chosen path: read-only, skipped by Tab, no context menu.
QLineEdit* PathEdit() {
    auto* edit = new QLineEdit;
    edit->setReadOnly(true);
    edit->setFocusPolicy(Qt::NoFocus);
    edit->setContextMenuPolicy(Qt::NoContextMenu);
    return edit;
}

QToolButton* PictureButton(QStyle::StandardPixmap picture) {
    auto* button = new QToolButton;
    button->setAutoRaise(true);
    button->setFocusPolicy(Qt::NoFocus);
    button->setIcon(ButtonPicture(picture, button));
    button->setFixedSize(23, 22);
    return button;
}

// The group box of a path: the edit and its button between two 5-pixel margins.
struct PathGroup {
    QGroupBox* box;
    QLabel* left;
    QLabel* right;
    QWidget* info;
    QWidget* panel;
    QLineEdit* edit;
    QWidget* buttonPanel;
    QToolButton* button;
};

PathGroup MakePathGroup(const QString& title, QStyle::StandardPixmap picture) {
    PathGroup g{new QGroupBox(title), Spacer(0),  Spacer(0),   new QWidget,
                new QWidget,          PathEdit(), new QWidget, PictureButton(picture)};
    g.box->setFixedHeight(46);
    g.left->setFixedSize(5, 1);
    g.right->setFixedSize(5, 1);
    auto* row = Bare(new QHBoxLayout(g.box));
    row->addWidget(g.left);
    row->addWidget(g.info, 1);
    row->addWidget(g.right);
    auto* info = Bare(new QHBoxLayout(g.info));
    info->addWidget(g.panel, 1);
    info->addWidget(g.buttonPanel);
    Bare(new QHBoxLayout(g.panel))->addWidget(g.edit);
    g.buttonPanel->setFixedWidth(23);
    Bare(new QHBoxLayout(g.buttonPanel))->addWidget(g.button);
    return g;
}

}  // namespace

TfrmQuorvex::TfrmQuorvex(KavoType& shared, QWidget* parent)
    : Form(parent), shared_(shared), conversion_(shared.Conversion) {
    setAttribute(Qt::WA_DeleteOnClose);
    setCaption(QString::fromLatin1(kCaption));
    buildLayout();
    FormCreate();
}

TfrmQuorvex::~TfrmQuorvex() {
    shared_.AboutProc = nullptr;
    if (Application* app = Application::instance()) {
        app->setMessageHandler(nullptr);
        app->setHintHandler(nullptr);
    }
}

void TfrmQuorvex::buildLayout() {
    client()->setFixedSize(kClientSize);
    pnlPanelGeneral = new QFrame;
    pnlPanelGeneral->setFrameStyle(QFrame::Panel | QFrame::Sunken);
    pnlPanelGeneral->setLineWidth(1);
    Bare(new QVBoxLayout(client()))->addWidget(pnlPanelGeneral);
    pnlPanelWorking = new QWidget;
    Bare(new QVBoxLayout(pnlPanelGeneral), 1)->addWidget(pnlPanelWorking);
    auto* working = Bare(new QVBoxLayout(pnlPanelWorking), 5);

    pnlUnitInfo = new QWidget;
    pnlUnitInfo->setFixedHeight(32);
    auto* unitRow = Bare(new QHBoxLayout(pnlUnitInfo));
    lblUnit = Shadowed(QStringLiteral("Unit name: "), colors::Navy);
    QFont bold = lblUnit->font();
    bold.setBold(true);
    lblUnit->setFont(bold);
    unitRow->addWidget(lblUnit);
    pnlUnit = new QWidget;
    unitRow->addWidget(pnlUnit, 1);
    edUnit = new QLineEdit;
    edUnit->setMaxLength(64);
    edUnit->setContextMenuPolicy(Qt::NoContextMenu);
    // A file dropped on the edit is meant for the window: it sets the source.
    edUnit->setAcceptDrops(false);
    new IdentifierKeyFilter(edUnit);
    Bare(new QHBoxLayout(pnlUnit))->addWidget(edUnit, 0, Qt::AlignVCenter);
    working->addWidget(pnlUnitInfo);

    lblNull_1 = Spacer(13);
    working->addWidget(lblNull_1);
    const PathGroup source = MakePathGroup(QStringLiteral(" Source file "), kSourcePicture);
    grbSource = source.box, lblSource_Left = source.left, lblSource_Right = source.right;
    pnlSourceInfo = source.info, pnlSource = source.panel, edSource = source.edit;
    pnlBtnSource = source.buttonPanel, btnSource = source.button;
    working->addWidget(grbSource);
    lblNull_2 = Spacer(13);
    working->addWidget(lblNull_2);
    const PathGroup target = MakePathGroup(QStringLiteral(" Target directory "), kTargetPicture);
    grbTarget = target.box, lblTarget_Left = target.left, lblTarget_Right = target.right;
    pnlTargetInfo = target.info, pnlTarget = target.panel, edTarget = target.edit;
    pnlBtnTarget = target.buttonPanel, btnTarget = target.button;
    working->addWidget(grbTarget);
    working->addStretch(1);

    Notebook = new QStackedWidget;
    Notebook->setFixedHeight(25);
    working->addWidget(Notebook);
    pnlTotalButton = new QWidget;
    pnlTotalButton->setObjectName(QStringLiteral("Work"));
    Notebook->addWidget(pnlTotalButton);
    auto* totalButton = Bare(new QHBoxLayout(pnlTotalButton));
    pnlTotal = new QWidget;
    totalButton->addWidget(pnlTotal);
    auto* total = Bare(new QHBoxLayout(pnlTotal));
    total->setSpacing(6);
    lblTotalTitle = Shadowed(QStringLiteral("Source:"), colors::Navy);
    lblTotal = Shadowed(QString(), colors::Teal);
    QFont larger = bold;
    larger.setPointSizeF(bold.pointSizeF() * 1.4);
    lblTotal->setFont(larger);
    lblTotalBytes = Shadowed(QStringLiteral("bytes"), colors::Navy);
    total->addWidget(lblTotalTitle);
    total->addWidget(lblTotal);
    total->addWidget(lblTotalBytes);
    total->addStretch(1);
    // After the size, or in its place once a run has emptied the fields.
    total->setContentsMargins(0, 0, 12, 0);
    lblWritten = new ElidedLine;
    lblWritten->setFontColor(colors::Navy);
    lblWritten->setShadowColor(colors::White);
    lblWritten->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    totalButton->addWidget(lblWritten, 1);
    pnlButton = new QWidget;
    pnlButton->setFixedSize(155, 25);
    totalButton->addWidget(pnlButton, 0, Qt::AlignRight);
    btnGo = WindowButton(QStringLiteral("GO"), layouts::MainGo, kGoPicture, pnlButton);
    btnExit = WindowButton(QStringLiteral("Exit"), layouts::MainExit, kExitPicture, pnlButton);
    btnGo->move(0, 0);
    btnExit->move(80, 0);

    Gauge = new QProgressBar;
    Gauge->setObjectName(QStringLiteral("Scan"));
    Gauge->setRange(0, 100);
    Gauge->setTextVisible(true);
    Gauge->setAlignment(Qt::AlignCenter);
    Notebook->addWidget(Gauge);

    connect(edUnit, &QLineEdit::textChanged, this, [this] { ComponentChange(); });
    connect(edSource, &QLineEdit::textChanged, this, [this] { ComponentChange(); });
    connect(edTarget, &QLineEdit::textChanged, this, [this] { ComponentChange(); });
    connect(btnSource, &QToolButton::clicked, this, [this] { btnSourceClick(); });
    connect(btnTarget, &QToolButton::clicked, this, [this] { btnTargetClick(); });
    connect(btnGo, &QPushButton::clicked, this, [this] { btnGoClick(); });
    connect(btnExit, &QPushButton::clicked, this, [this] { btnExitClick(); });
    setAcceptDrops(true);
}

void TfrmQuorvex::FormCreate() {
    shared_.AboutProc = [this] { ShowAbout(); };
    // The boxes this window opens ask which keys were down when they appeared.
    FollowKeysDown();
    Application* app = Application::instance();
    app->setMessageHandler([this](QObject*, const SystemCommandEvent& command) { return AppMessage(command); });
    app->setHintHandler([this](HintInfo& hint) { AppShowHint(hint); });
    // Hidden before the window takes its size: measured, the totals' larger
    // font would be loaded for a first frame that does not show it.
    pnlTotal->hide();
    adjustSize();
    move(CentreInWorkArea(width(), height(), 0, 0));
    TrimSystemMenu(*this, false);

    CursorTable& cursors = CursorTable::instance();
    for (QWidget* control : {btnSource, btnTarget}) cursors.applyTo(control, 2);
    for (QWidget* control : {pnlTotalButton, pnlTotal, pnlButton}) cursors.applyTo(control, 1);
    cursors.applyTo(btnGo, 2);
    cursors.applyTo(btnExit, 2);
    cursors.applyTo(Gauge, 3);
    btnSource->setToolTip(QStringLiteral(" please select source file |"));
    btnTarget->setToolTip(QStringLiteral(" please assign target directory |"));
    btnGo->setToolTip(QStringLiteral(" start process |"));
    btnExit->setToolTip(QStringLiteral(" close application end \u201CEXIT\u201D |"));

    NameControlsForReaders();

    EnableControls(true);
    Notebook->setCurrentIndex(0);
    // The first activation hides GO as well; a window the desktop shows
    // without activating it must not offer GO with empty fields meanwhile.
    ComponentChange();
}

// Made after the window's first frame (or at the first use, if that comes
// first): the dialog reads the current folder and the type of every file in
// it, which the first frame does not need.
QFileDialog* TfrmQuorvex::openDialog() {
    if (OpenDialog) return OpenDialog;
    OpenDialog = new QFileDialog(this);
    OpenDialog->setWindowTitle(QStringLiteral("Please select source file."));
    OpenDialog->setOption(QFileDialog::DontUseNativeDialog);
    OpenDialog->setOption(QFileDialog::ReadOnly);
    OpenDialog->setFileMode(QFileDialog::ExistingFile);
    OpenDialog->setAcceptMode(QFileDialog::AcceptOpen);
    // The patterns of the files a user of this system keeps; each filter
    // shows them after its name. Matching ignores case, as a "LOGO.PNG" is a
    // picture too.
    OpenDialog->setNameFilters(
        {QStringLiteral("all Application files (*.exe *.dll *.so *.so.* *.AppImage)"),
         QStringLiteral("all Graphics files (*.png *.jpg *.jpeg *.gif *.bmp *.ico *.cur *.ani *.svg *.webp *.tif "
                        "*.tiff *.xpm)"),
         QStringLiteral("All files (*)")});
    OpenDialog->selectNameFilter(QStringLiteral("All files (*)"));
    FitOpenDialogColumns(OpenDialog);
    return OpenDialog;
}

void TfrmQuorvex::FormActivate() {
    activated_ = true;
    ComponentChange();
    QCoreApplication::processEvents();
}

void TfrmQuorvex::ComponentChange() {
    btnGo->setVisible(!edUnit->text().isEmpty() && !edSource->text().isEmpty() && !edTarget->text().isEmpty());
}

void TfrmQuorvex::EnableControls(bool enable) {
    const int cursor = enable ? 1 : 3;
    CursorTable& cursors = CursorTable::instance();
    for (QWidget* control : std::initializer_list<QWidget*>{
             this, pnlPanelGeneral, pnlPanelWorking, pnlUnitInfo, pnlUnit, grbSource, pnlSourceInfo, pnlSource,
             edSource, pnlBtnSource, grbTarget, pnlTargetInfo, pnlTarget, edTarget, pnlBtnTarget})
        cursors.applyTo(control, cursor);
    edUnit->setEnabled(enable);
    btnTarget->setEnabled(enable);
    btnSource->setEnabled(enable);
}

void TfrmQuorvex::ShowAbout() { ShowAboutWindow(QString::fromLatin1(kVersion), QString::fromLatin1(kYears)); }

bool TfrmQuorvex::AppMessage(const SystemCommandEvent& command) {
    if (command.commandId() != AboutCommandId) return false;
    if (shared_.AboutProc) shared_.AboutProc();
    return true;
}

void TfrmQuorvex::AppShowHint(HintInfo&) {
    QFont font(QStringLiteral("Times New Roman"));
    font.setPointSize(10);
    Application::instance()->setHintLook(font, colors::Navy, colors::Yellow);
}

bool TfrmQuorvex::event(QEvent* event) {
    if (event->type() == QEvent::WindowActivate && !activated_) FormActivate();
    // The open dialog is made once the window's first frame is out, so that
    // it is ready, its folder read, when the user first asks for it.
    if (event->type() == QEvent::Paint && !OpenDialog && !openDialogDue_) {
        openDialogDue_ = true;
        QTimer::singleShot(0, this, [this] { openDialog(); });
    }
    // A modal window that closes leaves the keyboard nowhere where no window
    // manager hands it back: it comes back here, to the control that had it,
    // once the closed window has let it go.
    if (event->type() == QEvent::WindowUnblocked)
        QMetaObject::invokeMethod(
            this,
            [this] {
                const QWidget* active = QApplication::activeWindow();
                if ((!active || !active->isVisible()) && isVisible() && !closing_) activateWindow();
            },
            Qt::QueuedConnection);
    return Form::event(event);
}

void TfrmQuorvex::nonClientDoubleClick() {
    if (shared_.AboutProc) shared_.AboutProc();
}

void TfrmQuorvex::moveEnded() { move(ClampToWorkArea(x(), y(), width(), height())); }

void TfrmQuorvex::btnExitClick() { close(); }

// Every way of closing (Esc, Exit, the system menu, Alt+F4, the caption's
// close button, the desktop) comes through here.
void TfrmQuorvex::closeEvent(QCloseEvent* event) {
    // A run works inside this window's objects: it is never freed under one.
    if (faded_ && !conversion_.Busy) return event->accept();
    event->ignore();
    if (closing_ || !FormCloseQuery()) return;
    FormClose();
}

// Esc, however it reaches the window: the dialog base would hide the window
// at once; here the user is asked, and the window then closes like any other way.
void TfrmQuorvex::reject() {
    if (ShowCloseMsg(shared_.ProgramTitle)) close();
}

bool TfrmQuorvex::FormCloseQuery() {
    if (!conversion_.Busy) return true;
    ShowAbortIgnored();
    return false;
}

void TfrmQuorvex::FormClose() {
    closing_ = true;
    // The window is going: a run, a dialog or a drop begun now would work in
    // a window that is freed when the fade ends.
    setEnabled(false);
    auto* fade = new QPropertyAnimation(this, "windowOpacity", this);
    fade->setDuration(fadeMilliseconds_);
    fade->setStartValue(1.0);
    fade->setEndValue(0.0);
    // Without a flush the X server sees only the last step.
    if (QGuiApplication::platformName() == QLatin1String("xcb"))
        connect(fade, &QVariantAnimation::valueChanged, this, [] { QGuiApplication::sync(); });
    // Queued: a fade of no length ends inside this close event, where a second close would be lost.
    connect(fade, &QAbstractAnimation::finished, this, [this] {
        faded_ = true;
        QMetaObject::invokeMethod(this, &QWidget::close, Qt::QueuedConnection);
    });
    fade->start(QAbstractAnimation::DeleteWhenStopped);
}

}  // namespace quorvex
