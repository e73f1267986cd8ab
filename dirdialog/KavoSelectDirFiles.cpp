// The directory dialog's window: its layout, the show function, placement,
// closing, keys and context help.
#include "dirdialog/KavoSelectDirFiles.h"

#include "app/KavoType.h"
#include "common/KavoUnit.h"
#include "platform/CursorTable.h"
#include "platform/FilterComboBox.h"
#include "platform/SettingsStore.h"
#include "platform/ShadowLabel.h"
#include "presentation/KavoBitBtn.h"

#include <QCoreApplication>
#include <QFileSystemModel>
#include <QHeaderView>
#include <QHelpEvent>
#include <QKeyEvent>
#include <QLineEdit>
#include <QSplitter>
#include <QStackedWidget>
#include <QTimer>
#include <QTreeView>
#include <QVBoxLayout>
#include <QWhatsThis>

namespace quorvex {
namespace {

constexpr int kDesignWidth = 444;
constexpr int kDesignHeight = 340;
constexpr QSize kMinimumSize(171, 147);
const char* const kHelpContext = "helpContext";

QPoint gHelpPopupPos;

const QColor kMaroon(128, 0, 0);
const QColor kAqua(0, 255, 255);
const QColor kSilver(192, 192, 192);
const QColor kGray(128, 128, 128);

QFont PixelFont(const QFont& base, int pixels, bool bold = false) {
    QFont font = base;
    font.setPixelSize(pixels);
    font.setBold(bold);
    return font;
}

void SetColors(QWidget* control, const QColor& text, const QColor& background) {
    QPalette palette = control->palette();
    palette.setColor(QPalette::Text, text);
    palette.setColor(QPalette::Base, background);
    control->setPalette(palette);
}

QWidget* Panel(QWidget* parent) {
    auto* panel = new QWidget(parent);
    panel->setAutoFillBackground(false);
    return panel;
}

void SetHelpContext(QWidget* control, int context) { control->setProperty(kHelpContext, context); }

}  // namespace

QString HelpText(int context) {
    switch (context) {
        case 1: return QStringLiteral("Closes the dialog box without saving any changes you have made.");
        case 2: return QStringLiteral("Closes the dialog box and saves any changes you have made.");
        case 3: return QStringLiteral("Current selected folder path.");
        case 4:
            return QStringLiteral("Current selected folder path.\r \rIf the user enters a folder path that does not "
                                  "exist, \rthe \u00abBrowse for Folder\u00bb dialog creates it.");
        case 5:
            return QStringLiteral("Click the plus sign (+) next or double click on any folder to display more "
                                  "choices.\r\rIf you want to view other information,\rclick right mouse button.");
        case 6:
            return QStringLiteral("List the files in selected directory.\r\rIf you want to view other "
                                  "information,\rdouble click left mouse button.");
        case 7: return QStringLiteral("List the types of the files to display.");
        default: return {};
    }
}

QPoint HelpPopupPos() { return gHelpPopupPos; }

bool SelectDirectoryDialog(QString& Directory, bool EditablePath, const QString& Filter, bool ShowHidden,
                           FileAttributes FileTypes, std::uint8_t HorzPlacement, std::uint8_t VertPlacement,
                           bool AllowRename) {
    auto form = std::make_unique<TfrmSelectFile>(Directory, EditablePath, Filter, ShowHidden, FileTypes,
                                                 HorzPlacement, VertPlacement, AllowRename);
    return ShowModal(std::move(form), [&Directory](TfrmSelectFile& shown, int) {
        Directory = shown.WorkingDirectory;
        return shown.Confirmed;
    });
}

bool InitializeSelectDirFiles() {
    try {
        if (!DialogKeyExists()) WriteDialogDefaults();
        return true;
    } catch (const SettingsStoreError&) {
        return false;
    }
}

TfrmSelectFile::TfrmSelectFile(const QString& directory, bool editablePath, const QString& filter, bool showHidden,
                               FileAttributes fileTypes, std::uint8_t horzPlacement, std::uint8_t vertPlacement,
                               bool allowRename)
    : Form(nullptr, Border::Sizeable),
      WorkingDirectory(TrimText(directory)),
      AllowRename(allowRename),
      HorzPlacement(horzPlacement),
      VertPlacement(vertPlacement),
      folders_(new ComputerFolderModel(this)) {
    setCaption(QStringLiteral("Select Directory"));
    setHelpButton(true);
    buildLayout();
    TrimSystemMenu(*this, true);
    placeWindow();
    CursorTable::instance().applyTo(this, 3);
    CursorTable::instance().applyTo(lblLoad, 3);
    lblLoad->setText(BoxText(QStringLiteral("Loading...\r\rPlease wait...")));
    Notebook->setCurrentWidget(pageLoad);

    if (editablePath) {
        edPath->setReadOnly(false);
        edPath->setCursor(Qt::IBeamCursor);  // the edit's own cursor
        SetColors(edPath, edPath->palette().color(QPalette::Text), palette().color(QPalette::ToolTipBase));
        SetHelpContext(edPath, 4);
    } else {
        edPath->setReadOnly(true);
        CursorTable::instance().applyTo(edPath, 1);
        SetColors(edPath, edPath->palette().color(QPalette::Text), Qt::white);
        SetHelpContext(edPath, 3);
    }
    folders_->setShowHidden(showHidden);
    folders_->setAllowRename(allowRename);
    ShellTreeView->setEditTriggers(allowRename ? QAbstractItemView::SelectedClicked | QAbstractItemView::EditKeyPressed
                                               : QAbstractItemView::NoEditTriggers);
    ShellTreeView->expand(folders_->computer());
    ShellTreeView->setCurrentIndex(folders_->computer());
    FileListBox->setFileType(fileTypes ? fileTypes : FileAttributes(FileAttribute::Normal));
    FilterComboBox->setFilter(filter.isEmpty() ? QStringLiteral("All files (*.*)|*.*") : filter);
    FileListBox->setMask(FilterComboBox->mask());
}

TfrmSelectFile::~TfrmSelectFile() = default;

void TfrmSelectFile::placeWindow() {
    KavoType* shared = KavoType::Instance();
    TDialogGeometry geometry{656, 110, kDesignHeight, kDesignWidth};
    try {
        ReadDirFilesGeometry();
        if (shared) {
            if (shared->DirFilesGeometry.Height == TDialogGeometry::NothingStored) {
                const QPoint at = CentreInWorkArea(kDesignWidth, kDesignHeight, HorzPlacement, VertPlacement);
                shared->DirFilesGeometry = TDialogGeometry{static_cast<std::uint16_t>(at.x()),
                                                           static_cast<std::uint16_t>(at.y()), kDesignHeight,
                                                           kDesignWidth};
            }
            geometry = shared->DirFilesGeometry;
        }
    } catch (...) {
        // The application's exception handling reports it once the dialog's
        // loop runs; the dialog opens at its design place meanwhile.
        QTimer::singleShot(0, qApp, [error = std::current_exception()] { std::rethrow_exception(error); });
    }
    setGeometry(RestoredGeometry(geometry, kMinimumSize));
    setMinimumSize(kMinimumSize);
}

void TfrmSelectFile::buildLayout() {
    setFont(PixelFont(font(), 11));
    auto* clientLayout = new QVBoxLayout(client());
    clientLayout->setContentsMargins(0, 0, 0, 0);
    Notebook = new QStackedWidget(client());
    clientLayout->addWidget(Notebook);

    pageLoad = new QWidget;
    auto* loadLayout = new QVBoxLayout(pageLoad);
    lblLoad = new ShadowLabel(pageLoad);
    QFont serif = PixelFont(font(), 48, true);
    serif.setFamilies({QStringLiteral("Times New Roman"), QStringLiteral("Liberation Serif"),
                       QStringLiteral("DejaVu Serif")});
    serif.setStyleHint(QFont::Serif);
    lblLoad->setFont(serif);
    lblLoad->setFontColor(kAqua);
    lblLoad->setShadowColor(Qt::black);
    lblLoad->setShadowSize(2);
    lblLoad->setShadowPosition(ShadowLabel::ShadowPosition::RightTop);
    lblLoad->setAlignment(Qt::AlignCenter);
    loadLayout->addWidget(lblLoad);
    Notebook->addWidget(pageLoad);

    pageWork = new QWidget;
    Notebook->addWidget(pageWork);
    buildWorkPage();
    for (QWidget* control : findChildren<QWidget*>())
        if (control != Notebook) control->setFocusPolicy(control->focusPolicy() == Qt::NoFocus ? Qt::NoFocus : Qt::ClickFocus);
}

void TfrmSelectFile::buildWorkPage() {
    auto* pageLayout = new QVBoxLayout(pageWork);
    pageLayout->setContentsMargins(0, 0, 0, 0);
    pageLayout->setSpacing(0);

    pnlGeneralPanel = Panel(pageWork);
    auto* general = new QVBoxLayout(pnlGeneralPanel);
    general->setContentsMargins(5, 5, 5, 5);
    general->setSpacing(0);
    lblPath = new ShadowLabel(QStringLiteral("Directory name:"), pnlGeneralPanel);
    lblPath->setFontColor(kMaroon);
    lblPath->setShadowColor(Qt::white);
    lblPath->setShadowPosition(ShadowLabel::ShadowPosition::RightTop);
    general->addWidget(lblPath);

    pnlPath = Panel(pnlGeneralPanel);
    pnlPath->setFixedHeight(29);
    auto* pathLayout = new QVBoxLayout(pnlPath);
    pathLayout->setContentsMargins(0, 0, 0, 0);
    edPath = new QLineEdit(pnlPath);
    edPath->setFixedHeight(24);
    edPath->setFont(PixelFont(font(), 13));
    edPath->setContextMenuPolicy(Qt::PreventContextMenu);
    SetColors(edPath, Qt::blue, Qt::white);
    pathLayout->addWidget(edPath, 0, Qt::AlignTop);
    general->addWidget(pnlPath);

    BevelForm = new QFrame(pnlGeneralPanel);
    BevelForm->setFrameShape(QFrame::HLine);
    BevelForm->setFrameShadow(QFrame::Raised);
    BevelForm->setFixedHeight(2);
    general->addWidget(BevelForm);
    lblNull = new QWidget(pnlGeneralPanel);
    lblNull->setFixedHeight(5);
    general->addWidget(lblNull);

    Splitter = new QSplitter(Qt::Horizontal, pnlGeneralPanel);
    Splitter->setHandleWidth(13);
    Splitter->setOpaqueResize(true);
    Splitter->setChildrenCollapsible(false);
    general->addWidget(Splitter, 1);

    pnlLeft = Panel(Splitter);
    pnlLeft->setMinimumWidth(66);
    auto* leftLayout = new QVBoxLayout(pnlLeft);
    leftLayout->setContentsMargins(0, 0, 0, 0);
    ShellTreeView = new QTreeView(pnlLeft);
    ShellTreeView->setModel(folders_);
    ShellTreeView->setHeaderHidden(true);
    // As wide as the deepest name shown, scrolled sideways when wider than the pane.
    ShellTreeView->header()->setStretchLastSection(false);
    ShellTreeView->header()->setSectionResizeMode(0, QHeaderView::ResizeToContents);
    ShellTreeView->setRootIsDecorated(false);
    ShellTreeView->setIndentation(19);
    ShellTreeView->setFont(PixelFont(font(), 13));
    ShellTreeView->setContextMenuPolicy(Qt::CustomContextMenu);
    ShellTreeView->setItemDelegate(new TreeNodeDelegate(ShellTreeView));
    SetColors(ShellTreeView, colors::Navy, Qt::white);
    ShellTreeView->setMinimumHeight(0);
    leftLayout->addWidget(ShellTreeView);

    pnlRight = Panel(Splitter);
    pnlRight->setMinimumWidth(66);
    auto* rightLayout = new QVBoxLayout(pnlRight);
    rightLayout->setContentsMargins(0, 0, 0, 0);
    rightLayout->setSpacing(0);
    FileListBox = new tFileListBox(pnlRight);
    FileListBox->setItemHeight(16);
    FileListBox->setShowGlyphs(true);
    FileListBox->setFont(PixelFont(font(), 11));
    SetColors(FileListBox, kSilver, Qt::white);
    FileListBox->setMinimumHeight(0);
    rightLayout->addWidget(FileListBox, 1);
    pnlFilter = Panel(pnlRight);
    pnlFilter->setFixedHeight(21);
    auto* filterLayout = new QVBoxLayout(pnlFilter);
    filterLayout->setContentsMargins(0, 0, 0, 0);
    FilterComboBox = new quorvex::FilterComboBox(pnlFilter);
    FilterComboBox->setFont(PixelFont(font(), 11));
    SetColors(FilterComboBox, kGray, Qt::white);
    filterLayout->addWidget(FilterComboBox);
    rightLayout->addWidget(pnlFilter);

    Splitter->addWidget(pnlLeft);
    Splitter->addWidget(pnlRight);
    // The right pane keeps its width when the window is resized; the tree takes the difference.
    Splitter->setStretchFactor(0, 1);
    Splitter->setStretchFactor(1, 0);
    Splitter->setSizes({kDesignWidth - 166, 166});
    pageLayout->addWidget(pnlGeneralPanel, 1);

    pnlAllButton = Panel(pageWork);
    pnlAllButton->setFixedHeight(32);
    auto* allButtons = new QHBoxLayout(pnlAllButton);
    allButtons->setContentsMargins(0, 0, 0, 0);
    allButtons->addStretch(1);
    pnlButton = Panel(pnlAllButton);
    pnlButton->setFixedSize(160, 32);
    QFont bold = font();
    bold.setBold(true);
    pnlButton->setFont(bold);
    allButtons->addWidget(pnlButton);
    btnOK = new TKavoBitBtn(QStringLiteral("OK"), pnlButton);
    btnOK->setGeometry(0, 2, 75, 25);
    btnOK->setIcon(style()->standardIcon(QStyle::SP_DialogOkButton));
    ApplyLayout(*btnOK, layouts::DirDialogOk);
    btnClose = new TKavoBitBtn(QStringLiteral("Close"), pnlButton);
    btnClose->setGeometry(80, 2, 75, 25);
    btnClose->setIcon(style()->standardIcon(QStyle::SP_DialogCloseButton));
    ApplyLayout(*btnClose, layouts::DirDialogClose);
    for (TKavoBitBtn* button : {btnOK, btnClose}) {
        // No default button: Enter confirms only from the path edit.
        button->setAutoDefault(false);
        button->setDefault(false);
    }
    imgResize = new QLabel(pnlButton);
    imgResize->setGeometry(144, 16, 16, 16);
    pageLayout->addWidget(pnlAllButton);

    SetHelpContext(btnClose, 1);
    SetHelpContext(btnOK, 2);
    SetHelpContext(ShellTreeView, 5);
    SetHelpContext(FileListBox, 6);
    SetHelpContext(FilterComboBox, 7);

    connect(btnOK, &QPushButton::clicked, this, &TfrmSelectFile::btnOKClick);
    connect(btnClose, &QPushButton::clicked, this, &QDialog::reject);
    connect(edPath, &QLineEdit::textChanged, this, &TfrmSelectFile::edPathChange);
    connect(ShellTreeView->selectionModel(), &QItemSelectionModel::currentChanged, this,
            [this](const QModelIndex& current) { ShellTreeViewChange(current); });
    connect(folders_, &QAbstractItemModel::rowsInserted, this, &TfrmSelectFile::keepCurrentInView);
    connect(folders_, &QAbstractItemModel::layoutChanged, this, &TfrmSelectFile::keepCurrentInView);
    connect(ShellTreeView, &QWidget::customContextMenuRequested, this, &TfrmSelectFile::ShellTreeViewContextMenu);
    connect(FilterComboBox, &FilterComboBox::maskChanged, FileListBox, &tFileListBox::setMask);
    connect(FileListBox, &QListWidget::itemDoubleClicked, this, [this] { ShowFileProperties(FileListBox->fileName()); });
}

void TfrmSelectFile::showEvent(QShowEvent* event) {
    Form::showEvent(event);
    // Some platforms never activate a window (no window manager, offscreen).
    QTimer::singleShot(0, this, &TfrmSelectFile::FormActivate);
}

bool TfrmSelectFile::event(QEvent* event) {
    if (event->type() == QEvent::WindowActivate) FormActivate();
    return Form::event(event);
}

void TfrmSelectFile::FormActivate() {
    if (Activated) return;
    // Set before pending events run, so that an activation among them does not start the walk twice.
    Activated = true;
    QCoreApplication::processEvents();  // the "Load" page is painted before the walk
    LoadSystemBitmap(imgResize, 21);
    setWorkCursors();
    NavigateToDirectory();
    // The chosen folder's files are read in the loop's next turn, so that the
    // walk and a long file list do not hold the loop up together.
    QTimer::singleShot(0, this, [this] {
        CursorTable::instance().applyTo(this, 1);
        Notebook->setCurrentWidget(pageWork);
        ShellTreeViewChange(ShellTreeView->currentIndex());
    });
}

void TfrmSelectFile::setWorkCursors() {
    CursorTable& cursors = CursorTable::instance();
    const QList<QWidget*> arrows = {this, pnlGeneralPanel, pnlPath, pnlLeft, pnlRight, FileListBox,
                                    pnlFilter, pnlAllButton, pnlButton};
    for (QWidget* control : arrows) cursors.applyTo(control, 1);
    const QList<QWidget*> hands = {ShellTreeView, FilterComboBox, btnOK, btnClose};
    for (QWidget* control : hands) cursors.applyTo(control, 2);
    cursors.applyTo(Splitter->handle(1), 5);
}

void TfrmSelectFile::edPathChange(const QString& text) { btnOK->setVisible(!TrimText(text).isEmpty()); }

void TfrmSelectFile::FitPathHint() {
    const QString text = edPath->text();
    edPath->setCursorPosition(static_cast<int>(text.size()));
    if (TextWidthInFont(text, edPath->font()) > edPath->width())
        edPath->setToolTip(QLatin1Char(' ') + text + QStringLiteral(" |"));
    else
        edPath->setToolTip(QString());
}

void TfrmSelectFile::done(int result) {
    std::exception_ptr storeError;
    if (!closing_) {
        closing_ = true;
        // The window closes even when its geometry cannot be stored; the error is reported after.
        try {
            if (KavoType* shared = KavoType::Instance()) {
                shared->DirFilesGeometry =
                    TDialogGeometry{static_cast<std::uint16_t>(x()), static_cast<std::uint16_t>(y()),
                                    static_cast<std::uint16_t>(height()), static_cast<std::uint16_t>(width())};
            }
            WriteDirFilesGeometry();
        } catch (...) {
            storeError = std::current_exception();
        }
    }
    Form::done(result);
    if (storeError) std::rethrow_exception(storeError);
}

void TfrmSelectFile::moveEnded() {
    const QPoint at = ClampToWorkArea(x(), y(), width(), height());
    move(x(), at.y());
    move(at.x(), at.y());
}

void TfrmSelectFile::callAboutProc() {
    if (KavoType* shared = KavoType::Instance(); shared && shared->AboutProc) shared->AboutProc();
}

void TfrmSelectFile::nonClientDoubleClick() { callAboutProc(); }

bool TfrmSelectFile::previewKey(QKeyEvent* event) {
    // Neither key is consumed: the control with the focus still sees it.
    if (event->key() == Qt::Key_Escape) close();
    if (event->key() == Qt::Key_F1) callAboutProc();
    return false;
}

int TfrmSelectFile::HelpContextOf(const QWidget* control) {
    for (const QWidget* w = control; w; w = w->isWindow() ? nullptr : w->parentWidget()) {
        const int context = w->property(kHelpContext).toInt();
        if (context != 0) return context;
    }
    return 0;
}

bool TfrmSelectFile::showContextHelp(QWidget* control) {
    const QWidget* owner = control;
    while (owner && owner->property(kHelpContext).toInt() == 0) owner = owner->isWindow() ? nullptr : owner->parentWidget();
    if (!owner) return false;
    gHelpPopupPos = owner->mapToGlobal(QPoint(0, 0));
    const QString text = HelpText(HelpContextOf(owner));
    if (!text.isEmpty()) QWhatsThis::showText(gHelpPopupPos, BoxText(text), this);
    return true;
}

bool TfrmSelectFile::eventFilter(QObject* watched, QEvent* event) {
    if (watched->isWidgetType() && static_cast<QWidget*>(watched)->window() == this) {
        auto* control = static_cast<QWidget*>(watched);
        switch (event->type()) {
            case QEvent::WhatsThis:
                // Seen once, at the control that was clicked: no help file is ever opened.
                if (showContextHelp(control)) return true;
                break;
            case QEvent::QueryWhatsThis:
                event->setAccepted(HelpContextOf(control) != 0);
                return true;
            case QEvent::KeyPress:
                if (control == ShellTreeView) followCurrent_ = false;
                if (watched == edPath) {
                    const int key = static_cast<QKeyEvent*>(event)->key();
                    if (key == Qt::Key_Return || key == Qt::Key_Enter) {
                        btnOKClick();
                        return true;
                    }
                }
                break;
            case QEvent::Resize:
                if (watched == edPath) FitPathHint();
                break;
            case QEvent::MouseButtonPress:
            case QEvent::Wheel:
                if (ShellTreeView->isAncestorOf(control) || control == ShellTreeView) followCurrent_ = false;
                break;
            default: break;
        }
    }
    return Form::eventFilter(watched, event);
}

}  // namespace quorvex
