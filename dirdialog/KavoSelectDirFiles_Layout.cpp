// The directory dialog's layout: its pages, panels and controls with the
// fonts, colours and help contexts they are given.
#include "dirdialog/KavoSelectDirFiles.h"

#include "common/KavoUnit.h"
#include "platform/widgets/BareLayout.h"
#include "platform/cursors/CursorTable.h"
#include "platform/widgets/FilterComboBox.h"
#include "platform/widgets/ShadowLabel.h"
#include "presentation/KavoBitBtn.h"

#include <QComboBox>
#include <QHeaderView>
#include <QLineEdit>
#include <QSplitter>
#include <QStackedWidget>
#include <QTreeView>
#include <QVBoxLayout>

namespace quorvex {
namespace {

void SetColors(QWidget* control, const QColor& text, const QColor& background) {
    // The control's own palette is copied first, so every role not set here keeps its value.
    QPalette palette = control->palette();
    palette.setColor(QPalette::Text, text);
    palette.setColor(QPalette::Base, background);
    // A combo box without an edit draws its text on its button.
    if (qobject_cast<QComboBox*>(control)) {
        palette.setColor(QPalette::ButtonText, text);
        palette.setColor(QPalette::Button, background);
    }
    control->setPalette(palette);
}

QWidget* Panel(QWidget* parent) {
    auto* panel = new QWidget(parent);
    // Without its own fill, a panel shows its parent's background.
    panel->setAutoFillBackground(false);
    return panel;
}

// A control's help context; its help text is also what a screen reader says
// the control is for.
void SetHelpContext(QWidget* control, int context) {
    // The property holds the context under a name other code can look up. simplified() collapses
    // the help text's whitespace for the screen reader.
    control->setProperty(TfrmSelectFile::HelpContextProperty, context);
    control->setAccessibleDescription(BoxText(HelpText(context)).simplified());
}

}  // namespace

void TfrmSelectFile::buildLayout() {
    setFont(PixelFont(font(), 11));
    auto* clientLayout = Bare(new QVBoxLayout(client()));
    Notebook = new QStackedWidget(client());
    clientLayout->addWidget(Notebook);

    pageLoad = new QWidget;
    auto* loadLayout = new QVBoxLayout(pageLoad);
    lblLoad = new ShadowLabel(pageLoad);
    QFont serif = PixelFont(font(), 48, true);
    serif.setFamilies(
        {QStringLiteral("Times New Roman"), QStringLiteral("Liberation Serif"), QStringLiteral("DejaVu Serif")});
    // The families are tried in order. The style hint still picks a serif font when none of them
    // is installed.
    serif.setStyleHint(QFont::Serif);
    lblLoad->setFont(serif);
    lblLoad->setFontColor(colors::Aqua);
    lblLoad->setShadowColor(Qt::black);
    lblLoad->setShadowSize(2);
    // ShadowPosition::RightTop places the shadow above and to the right of the text.
    lblLoad->setShadowPosition(ShadowLabel::ShadowPosition::RightTop);
    lblLoad->setAlignment(Qt::AlignCenter);
    lblLoad->setAccessibleDescription(QStringLiteral("The folders are being read."));
    loadLayout->addWidget(lblLoad);
    // The load page is the first page added, so the stack shows it until another page is made
    // current.
    Notebook->addWidget(pageLoad);

    pageWork = new QWidget;
    Notebook->addWidget(pageWork);
    // pageWork must exist before buildWorkPage, which builds into it.
    buildWorkPage();
    // Out of the Tab order, but a clicked control keeps the keyboard (arrow
    // keys and type-ahead in the tree and the list). A control that takes no
    // focus is left alone: setting a view's viewport would pass its policy on
    // to the view.
    for (QWidget* control : findChildren<QWidget*>())
        if (control != Notebook && control->focusPolicy() != Qt::NoFocus) control->setFocusPolicy(Qt::ClickFocus);
}

void TfrmSelectFile::buildWorkPage() {
    auto* pageLayout = Bare(new QVBoxLayout(pageWork));

    pnlGeneralPanel = Panel(pageWork);
    auto* general = new QVBoxLayout(pnlGeneralPanel);
    general->setContentsMargins(5, 5, 5, 5);
    general->setSpacing(0);
    lblPath = new ShadowLabel(QStringLiteral("Directory name:"), pnlGeneralPanel);
    lblPath->setFontColor(colors::Maroon);
    lblPath->setShadowColor(Qt::white);
    lblPath->setShadowPosition(ShadowLabel::ShadowPosition::RightTop);
    general->addWidget(lblPath);

    pnlPath = Panel(pnlGeneralPanel);
    // The 29-high panel holds the 24-high edit at its top, leaving 5 below it.
    pnlPath->setFixedHeight(29);
    auto* pathLayout = Bare(new QVBoxLayout(pnlPath));
    edPath = new QLineEdit(pnlPath);
    edPath->setFixedHeight(24);
    edPath->setFont(PixelFont(font(), 13));
    // The edit shows no context menu.
    edPath->setContextMenuPolicy(Qt::PreventContextMenu);
    SetColors(edPath, Qt::blue, Qt::white);
    pathLayout->addWidget(edPath, 0, Qt::AlignTop);
    general->addWidget(pnlPath);

    BevelForm = new QFrame(pnlGeneralPanel);
    BevelForm->setFrameShape(QFrame::HLine);
    BevelForm->setFrameShadow(QFrame::Raised);
    BevelForm->setFixedHeight(2);
    general->addWidget(BevelForm);
    // A 5-high gap below the bevel line.
    lblNull = new QWidget(pnlGeneralPanel);
    lblNull->setFixedHeight(5);
    general->addWidget(lblNull);

    Splitter = new QSplitter(Qt::Horizontal, pnlGeneralPanel);
    Splitter->setHandleWidth(13);
    Splitter->setOpaqueResize(true);
    // Neither pane can be dragged to nothing; each keeps its minimum width of 66.
    Splitter->setChildrenCollapsible(false);
    // Stretch 1 gives the splitter all the spare height.
    general->addWidget(Splitter, 1);

    pnlLeft = Panel(Splitter);
    pnlLeft->setMinimumWidth(66);
    auto* leftLayout = Bare(new QVBoxLayout(pnlLeft));
    ShellTreeView = new QTreeView(pnlLeft);
    // The model must be set before the connection to selectionModel below, because setModel
    // replaces the view's selection model.
    ShellTreeView->setModel(folders_);
    ShellTreeView->setHeaderHidden(true);
    // As wide as the deepest name shown, scrolled sideways when wider than the pane.
    ShellTreeView->header()->setStretchLastSection(false);
    ShellTreeView->header()->setSectionResizeMode(0, QHeaderView::ResizeToContents);
    // Top-level items get no decoration, so the computer row draws no expand mark of its own.
    ShellTreeView->setRootIsDecorated(false);
    ShellTreeView->setIndentation(19);
    ShellTreeView->setFont(PixelFont(font(), 13));
    ShellTreeView->setContextMenuPolicy(Qt::CustomContextMenu);
    // The tree owns the delegate, which draws the nodes' state bits.
    ShellTreeView->setItemDelegate(new TreeNodeDelegate(ShellTreeView));
    SetColors(ShellTreeView, colors::Navy, Qt::white);
    ShellTreeView->setMinimumHeight(0);
    leftLayout->addWidget(ShellTreeView);

    pnlRight = Panel(Splitter);
    pnlRight->setMinimumWidth(66);
    auto* rightLayout = Bare(new QVBoxLayout(pnlRight));
    FileListBox = new tFileListBox(pnlRight);
    FileListBox->setItemHeight(16);
    FileListBox->setShowGlyphs(true);
    FileListBox->setFont(PixelFont(font(), 11));
    SetColors(FileListBox, colors::Silver, Qt::white);
    FileListBox->setMinimumHeight(0);
    rightLayout->addWidget(FileListBox, 1);
    pnlFilter = Panel(pnlRight);
    pnlFilter->setFixedHeight(21);
    auto* filterLayout = Bare(new QVBoxLayout(pnlFilter));
    FilterComboBox = new quorvex::FilterComboBox(pnlFilter);
    FilterComboBox->setFont(PixelFont(font(), 11));
    SetColors(FilterComboBox, colors::Gray, Qt::white);
    filterLayout->addWidget(FilterComboBox);
    rightLayout->addWidget(pnlFilter);

    Splitter->addWidget(pnlLeft);
    Splitter->addWidget(pnlRight);
    // The right pane keeps its width when the window is resized; the tree takes the difference.
    Splitter->setStretchFactor(0, 1);
    Splitter->setStretchFactor(1, 0);
    // The tree starts at DesignWidth - 166 and the file list at 166.
    Splitter->setSizes({DesignWidth - 166, 166});
    pageLayout->addWidget(pnlGeneralPanel, 1);

    pnlAllButton = Panel(pageWork);
    pnlAllButton->setFixedHeight(32);
    auto* allButtons = Bare(new QHBoxLayout(pnlAllButton));
    allButtons->addStretch(1);
    pnlButton = Panel(pnlAllButton);
    // The buttons are placed by hand in this 160 by 32 panel: OK at x 0, Close at x 80, and the
    // grip image at 144,16, filling its lower right corner.
    pnlButton->setFixedSize(160, 32);
    QFont bold = font();
    bold.setBold(true);
    pnlButton->setFont(bold);
    allButtons->addWidget(pnlButton);
    // Never the default button: Enter confirms only from the path edit.
    btnOK = WindowButton(QStringLiteral("OK"), layouts::DirDialogOk, QStyle::SP_DialogOkButton, pnlButton);
    btnOK->move(0, 2);
    btnClose = WindowButton(QStringLiteral("Close"), layouts::DirDialogClose, QStyle::SP_DialogCloseButton, pnlButton);
    btnClose->move(80, 2);
    imgResize = new QLabel(pnlButton);
    imgResize->setGeometry(144, 16, 16, 16);
    pageLayout->addWidget(pnlAllButton);

    // These numbers are help contexts. setPathEditable gives the edit 3 or 4.
    SetHelpContext(btnClose, 1);
    SetHelpContext(btnOK, 2);
    SetHelpContext(ShellTreeView, 5);
    SetHelpContext(FileListBox, 6);
    SetHelpContext(FilterComboBox, 7);
    // What a screen reader calls the controls that show no caption of their own.
    edPath->setAccessibleName(QStringLiteral("Directory name"));
    ShellTreeView->setAccessibleName(QStringLiteral("Folders"));
    FileListBox->setAccessibleName(QStringLiteral("Files"));
    FilterComboBox->setAccessibleName(QStringLiteral("File types"));
    // The popup list is a widget of its own, so it gets the combo box's name and description.
    FilterComboBox->view()->setAccessibleName(FilterComboBox->accessibleName());
    FilterComboBox->view()->setAccessibleDescription(FilterComboBox->accessibleDescription());
    lblPath->setAccessibleDescription(HelpText(3));
    Splitter->setAccessibleName(QStringLiteral("Folders and files"));
    Splitter->setAccessibleDescription(
        QStringLiteral("The folders on the left, the files of the selected one on the right."));
    // The handles exist only after both panes have been added.
    for (int i = 0; i < Splitter->count(); ++i) {
        Splitter->handle(i)->setAccessibleName(QStringLiteral("Divider"));
        Splitter->handle(i)->setAccessibleDescription(
            QStringLiteral("Drag it to share the width between folders and files."));
    }
    imgResize->setAccessibleName(QStringLiteral("Size grip"));
    imgResize->setAccessibleDescription(QStringLiteral("The window's size can be changed at its lower right corner."));

    connect(btnOK, &QPushButton::clicked, this, &TfrmSelectFile::btnOKClick);
    connect(btnClose, &QPushButton::clicked, this, &QDialog::reject);
    connect(edPath, &QLineEdit::textChanged, this, &TfrmSelectFile::edPathChange);
    // Each change of the tree's current index goes through ShellTreeViewChange.
    connect(ShellTreeView->selectionModel(), &QItemSelectionModel::currentChanged, this,
            [this](const QModelIndex& current) { ShellTreeViewChange(current); });
    // Rows sorted in above the current node, or a changed layout, bring it back into view.
    connect(folders_, &QAbstractItemModel::rowsInserted, this, &TfrmSelectFile::keepCurrentInView);
    connect(folders_, &QAbstractItemModel::layoutChanged, this, &TfrmSelectFile::keepCurrentInView);
    connect(ShellTreeView, &QWidget::customContextMenuRequested, this, &TfrmSelectFile::ShellTreeViewContextMenu);
    // A new mask from the filter box goes straight to the file list.
    connect(FilterComboBox, &FilterComboBox::maskChanged, FileListBox, &tFileListBox::setMask);
    connect(FileListBox, &QListWidget::itemDoubleClicked, this,
            [this] { ShowFileProperties(FileListBox->fileName()); });
}

void TfrmSelectFile::setPathEditable(bool editable) {
    edPath->setReadOnly(!editable);
    if (editable) {
        edPath->setCursor(Qt::IBeamCursor);  // the edit's own cursor
        // Editable, the edit keeps its text colour and takes the tooltip base colour as its
        // background.
        SetColors(edPath, edPath->palette().color(QPalette::Text), palette().color(QPalette::ToolTipBase));
    } else {
        // Read-only, the edit takes entry 1 of the cursor table and a white background.
        CursorTable::instance().applyTo(edPath, 1);
        SetColors(edPath, edPath->palette().color(QPalette::Text), Qt::white);
    }
    // Context 3 goes with the read-only edit and 4 with the editable one.
    SetHelpContext(edPath, editable ? 4 : 3);
}

}  // namespace quorvex
