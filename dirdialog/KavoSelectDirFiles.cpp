// The directory dialog's window: the show function, placement, the first
// activation, closing, keys and context help.
#include "dirdialog/KavoSelectDirFiles.h"

#include "state/KavoType.h"
#include "common/KavoUnit.h"
#include "platform/cursors/CursorTable.h"
#include "platform/widgets/FilterComboBox.h"
#include "platform/system/SettingsStore.h"
#include "platform/widgets/ShadowLabel.h"
#include "presentation/KavoBitBtn.h"

#include <QCoreApplication>
#include <QHelpEvent>
#include <QKeyEvent>
#include <QLineEdit>
#include <QSplitter>
#include <QStackedWidget>
#include <QTimer>
#include <QTreeView>
#include <QWhatsThis>

namespace quorvex {
namespace {

constexpr QSize kMinimumSize(171, 147);

QPoint gHelpPopupPos;

// The control itself or its nearest parent in the window that has a help context.
const QWidget* HelpOwner(const QWidget* control) {
    for (const QWidget* w = control; w; w = w->isWindow() ? nullptr : w->parentWidget())
        if (w->property(TfrmSelectFile::HelpContextProperty).toInt() != 0) return w;
    return nullptr;
}

}  // namespace

QString HelpText(int context) {
    switch (context) {
        case 1: return QStringLiteral("Closes the dialog box without saving any changes you have made.");
        case 2: return QStringLiteral("Closes the dialog box and saves any changes you have made.");
        case 3: return QStringLiteral("Current selected folder path.");
        case 4:
            return QStringLiteral(
                "Current selected folder path.\r \rIf the user enters a folder path that does not "
                "exist, \rthe \u00abBrowse for Folder\u00bb dialog creates it.");
        case 5:
            return QStringLiteral(
                "Click the plus sign (+) next or double click on any folder to display more "
                "choices.\r\rIf you want to view other information,\rclick right mouse button.");
        case 6:
            return QStringLiteral(
                "List the files in selected directory.\r\rIf you want to view other "
                "information,\rdouble click left mouse button.");
        case 7: return QStringLiteral("List the types of the files to display.");
        default: return {};
    }
}

QPoint HelpPopupPos() { return gHelpPopupPos; }

bool SelectDirectoryDialog(QString& Directory, bool EditablePath, const QString& Filter, bool ShowHidden,
                           FileAttributes FileTypes, std::uint8_t HorzPlacement, std::uint8_t VertPlacement,
                           bool AllowRename) {
    auto form = std::make_unique<TfrmSelectFile>(Directory, EditablePath, Filter, ShowHidden, FileTypes, HorzPlacement,
                                                 VertPlacement, AllowRename);
    return ShowModal(std::move(form), [&Directory](TfrmSelectFile& shown, int) {
        Directory = shown.WorkingDirectory;
        return shown.Confirmed;
    });
}

bool InitializeSelectDirFiles() {
    try {
        // A settings file that cannot be used whole is put aside now, not
        // left for every later read to stumble over.
        SettingsKey::RepairStore();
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

    setPathEditable(editablePath);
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
    TDialogGeometry geometry{656, 110, DesignHeight, DesignWidth};
    try {
        ReadDirFilesGeometry();
        if (shared) {
            // What the store could not give leaves the record as the process
            // began, all zeros: that is nothing stored too, not a window at
            // 0, 0 of no size.
            const TDialogGeometry& stored = shared->DirFilesGeometry;
            if (stored.Height == TDialogGeometry::NothingStored || stored.Height == 0 || stored.Width == 0) {
                const QPoint at = CentreInWorkArea(DesignWidth, DesignHeight, HorzPlacement, VertPlacement);
                shared->DirFilesGeometry = TDialogGeometry{
                    static_cast<std::uint16_t>(at.x()), static_cast<std::uint16_t>(at.y()), DesignHeight, DesignWidth};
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
}

void TfrmSelectFile::showWork() {
    if (closing_) return;
    CursorTable::instance().applyTo(this, 1);
    Notebook->setCurrentWidget(pageWork);
    ShellTreeViewChange(ShellTreeView->currentIndex());
    // The keyboard starts in the tree, on the chosen folder: arrows and
    // type-ahead work at once, though no control is reached with Tab.
    ShellTreeView->setFocus(Qt::OtherFocusReason);
}

void TfrmSelectFile::setWorkCursors() {
    CursorTable& cursors = CursorTable::instance();
    const QList<QWidget*> arrows = {this,        pnlGeneralPanel, pnlPath,      pnlLeft,  pnlRight,
                                    FileListBox, pnlFilter,       pnlAllButton, pnlButton};
    for (QWidget* control : arrows) cursors.applyTo(control, 1);
    const QList<QWidget*> hands = {ShellTreeView, FilterComboBox, btnOK, btnClose};
    for (QWidget* control : hands) cursors.applyTo(control, 2);
    cursors.applyTo(Splitter->handle(1), 5);
}

void TfrmSelectFile::edPathChange(const QString& text) { btnOK->setVisible(!TrimText(text).isEmpty()); }

void TfrmSelectFile::FitPathHint() {
    edPath->setCursorPosition(static_cast<int>(edPath->text().size()));
    SetPathHint(edPath, edPath->text());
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
    // Esc is consumed: passed on, it would reach the window again and end it a second time.
    if (event->key() == Qt::Key_Escape) {
        close();
        return true;
    }
    // Enter is OK wherever the keyboard is, swallowed (no beep), except in a
    // folder label being edited in place, which it confirms.
    if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) {
        const QWidget* focus = focusWidget();
        if (focus && focus != ShellTreeView && ShellTreeView->isAncestorOf(focus)) return false;
        btnOKClick();
        return true;
    }
    // F1 is not consumed: the control with the focus still sees it. The About
    // window is opened from the loop's next turn, not from inside this key's
    // delivery: every window's key preview is an application-wide event
    // filter, and a window created meanwhile puts its filter in front of this
    // one, so the key, still travelling, met this window's preview a second
    // time when the About window closed and opened a second one.
    if (event->key() == Qt::Key_F1)
        QMetaObject::invokeMethod(this, &TfrmSelectFile::callAboutProc, Qt::QueuedConnection);
    return false;
}

int TfrmSelectFile::HelpContextOf(const QWidget* control) {
    const QWidget* owner = HelpOwner(control);
    return owner ? owner->property(HelpContextProperty).toInt() : 0;
}

bool TfrmSelectFile::showContextHelp(QWidget* control) {
    const QWidget* owner = HelpOwner(control);
    if (!owner) return false;
    gHelpPopupPos = owner->mapToGlobal(QPoint(0, 0));
    const QString text = HelpText(owner->property(HelpContextProperty).toInt());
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
            case QEvent::QueryWhatsThis: event->setAccepted(HelpContextOf(control) != 0); return true;
            case QEvent::KeyPress:
                if (control == ShellTreeView) followCurrent_ = false;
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
