// Choosing the source file and the target directory: the two buttons, and
// a file or folder dropped onto the window.
#include "app/uQuorvex.h"

#include "app/RememberedPlaces.h"
#include "state/KavoType.h"
#include "common/KavoUnit.h"
#include "dirdialog/KavoSelectDirFiles.h"
#include "platform/system/FileNames.h"
#include "platform/widgets/ShadowLabel.h"

#include <QAbstractItemView>
#include <QCompleter>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QFile>
#include <QFileDialog>
#include <QFileInfo>
#include <QGuiApplication>
#include <QHeaderView>
#include <QLineEdit>
#include <QListView>
#include <QMimeData>
#include <QScreen>
#include <QScrollBar>
#include <QSplitter>
#include <QTreeView>
#include <QTimer>
#include <QUrl>

#include <cerrno>
#include <cstdlib>

#include <sys/stat.h>
#include <unistd.h>

namespace quorvex {
// Paths keep the file system's bytes, also those of a name that is not UTF-8.
std::string PathBytes(const QString& path) { return FileNameStdBytes(path); }
QString PathText(const std::string& path) { return FileNameText(path); }

QString SourceSizeText(std::int64_t size, const QLocale& locale) {
    // Grouped always, whatever the locale's own default says.
    QLocale grouped = locale;
    grouped.setNumberOptions(QLocale::DefaultNumberOptions);
    return grouped.toString(static_cast<qlonglong>(size));
}

QString DroppedPath(const QMimeData* data) {
    if (!data || !data->hasUrls()) return {};
    const QList<QUrl> urls = data->urls();
    if (urls.size() != 1 || !urls.front().isLocalFile()) return {};
    return urls.front().toLocalFile();
}

void FitOpenDialogColumns(QFileDialog* dialog) {
    auto* view = dialog->findChild<QTreeView*>(QStringLiteral("treeView"));
    if (!view || !view->model()) return;
    QHeaderView* header = view->header();
    header->setStretchLastSection(false);
    header->setSectionResizeMode(0, QHeaderView::Stretch);
    // The folder's rows come in batches, their sizes, types and dates after
    // them: the columns follow, at most every 30 ms while a large folder is read.
    auto* due = new QTimer(view);
    due->setSingleShot(true);
    due->setInterval(30);
    QObject::connect(due, &QTimer::timeout, view, [view] {
        for (int column = 1; column < view->header()->count(); ++column) view->resizeColumnToContents(column);
    });
    const auto refit = [due] {
        if (!due->isActive()) due->start();
    };
    QAbstractItemModel* model = view->model();
    QObject::connect(model, &QAbstractItemModel::rowsInserted, due, refit);
    QObject::connect(model, &QAbstractItemModel::dataChanged, due, refit);
    QObject::connect(model, &QAbstractItemModel::layoutChanged, due, refit);
    QObject::connect(model, &QAbstractItemModel::modelReset, due, refit);
    // A folder read before shows its rows without a word from the model.
    QObject::connect(dialog, &QFileDialog::directoryEntered, due, refit);
    refit();
}

void WidenOpenDialogSidebar(QFileDialog* dialog) {
    auto* splitter = dialog->findChild<QSplitter*>(QStringLiteral("splitter"));
    auto* sidebar = dialog->findChild<QListView*>(QStringLiteral("sidebar"));
    if (!splitter || !sidebar || splitter->count() < 2 || splitter->widget(0) != sidebar) return;
    QList<int> sizes = splitter->sizes();
    const int least = sidebar->sizeHintForColumn(0) + 2 * sidebar->frameWidth() +
                      (sidebar->verticalScrollBar()->isVisible() ? sidebar->verticalScrollBar()->width() : 0);
    if (sizes[0] >= least || sizes[1] <= least - sizes[0]) return;
    sizes[1] -= least - sizes[0];
    sizes[0] = least;
    splitter->setSizes(sizes);
}

// The open dialog as large as it was last time, or large enough for its
// columns to be read; never larger than the screen.
QSize OpenDialogSize(QSize remembered, QSize least, QSize screen) {
    const QSize wanted = remembered.isValid() ? remembered : QSize(720, 480);
    return wanted.expandedTo(least).boundedTo(screen);
}

void TfrmQuorvex::btnSourceClick() {
    QFileDialog* const dialog = openDialog();
    const RememberedPlaces remembered = ReadRememberedPlaces();
    // The previous source's full path, of this run or else of the last: the
    // dialog opens in its folder with it selected.
    const QString previous = conversion_.SourceFile.empty() ? remembered.source : PathText(conversion_.SourceFile);
    if (!previous.isEmpty()) dialog->selectFile(previous);
    const QRect screen = QGuiApplication::primaryScreen()->availableGeometry();
    dialog->resize(OpenDialogSize(remembered.openDialogSize, dialog->minimumSizeHint(), screen.size()));
    // Once it is laid out, in its own event loop.
    QTimer::singleShot(0, dialog, [dialog] { WidenOpenDialogSidebar(dialog); });
    const int result = dialog->exec();
    RememberOpenDialogSize(dialog->size());
    // Enter in the file name closes the dialog while its completion list is
    // up, and Qt hides that list only once the edit has lost the focus: left
    // open, it would take the next click anywhere just to close itself.
    for (QCompleter* completer : dialog->findChildren<QCompleter*>()) completer->popup()->hide();
    if (result != QDialog::Accepted) return;
    const QStringList chosen = dialog->selectedFiles();
    if (!chosen.isEmpty()) setSource(chosen.front());
}

void TfrmQuorvex::btnTargetClick() {
    // The dialog starts at the target of this run, or else at the last one;
    // the edit stays empty until the user confirms a folder.
    QString directory = conversion_.TargetDir.empty() ? ReadRememberedPlaces().target : PathText(conversion_.TargetDir);
    if (!SelectDirectoryDialog(directory, false, QStringLiteral("Delphi source file|*.pas"), false,
                               FileAttribute::Normal, 0, 0, false))
        return;
    setTarget(directory);
}

namespace {

// The path from the current folder, as bytes: Qt's own would lose a folder
// name that is not UTF-8, and would resolve "link/.." without the link.
std::string AbsolutePath(std::string path) {
    while (path.rfind("./", 0) == 0) path.erase(0, 2);
    if (path.empty() || path.front() == '/') return path;
    char* folder = ::getcwd(nullptr, 0);
    if (!folder) return path;
    std::string absolute = folder;
    std::free(folder);
    if (absolute.back() != '/') absolute += '/';
    return absolute + path;
}

}  // namespace

void TfrmQuorvex::PreselectSource(const QString& path) {
    const std::string bytes = AbsolutePath(PathBytes(path));
    const QString absolute = PathText(bytes);
    struct stat status {};
    // Nothing is opened here: a pipe or a device named on the command line is never waited on.
    const bool named = ::stat(bytes.c_str(), &status) == 0;
    if (named && S_ISREG(status.st_mode)) return setSource(absolute);
    const std::string reason = !named                    ? SystemErrorText(errno)
                               : S_ISDIR(status.st_mode) ? SystemErrorText(EISDIR)
                                                         : std::string("Not a regular file");
    const QString text = ShownFileName(absolute) + QStringLiteral("\r\r") + QString::fromStdString(reason);
    QTimer::singleShot(0, this, [this, text] { ShowErrorMessage(text, shared_.ProgramTitle); });
}

void TfrmQuorvex::setSource(const QString& path) {
    conversion_.SourceFile = PathBytes(path);
    RememberSource(path);
    ShowPathInEdit(edSource, path);
    conversion_.SourceSize = FileSize64(conversion_.SourceFile);
    lblTotal->setText(SourceSizeText(conversion_.SourceSize));
    pnlTotal->show();
}

void TfrmQuorvex::setTarget(const QString& directory) {
    conversion_.TargetDir = PathBytes(directory);
    if (conversion_.TargetDir.empty() || conversion_.TargetDir.back() != '/') conversion_.TargetDir += '/';
    ShowPathInEdit(edTarget, PathText(conversion_.TargetDir));
    RememberTarget(PathText(conversion_.TargetDir));
}

// A drop stands for the button that would choose the same thing, so it is
// refused while a run works or the window fades out, as the buttons are
// disabled then. The window only reads the path: a drag that may only be a
// move is refused.
bool TfrmQuorvex::acceptsDrop(const QDropEvent* event) const {
    return !conversion_.Busy && !closing_ && (event->possibleActions() & (Qt::CopyAction | Qt::LinkAction)) &&
           !DroppedPath(event->mimeData()).isEmpty();
}

// Whatever the source proposes: accepted as a move, the drop would let a
// file manager delete the file or folder the window has just taken.
void TfrmQuorvex::acceptAsCopy(QDropEvent* event) {
    event->setDropAction(event->possibleActions() & Qt::CopyAction ? Qt::CopyAction : Qt::LinkAction);
    event->accept();
}

void TfrmQuorvex::dragEnterEvent(QDragEnterEvent* event) { dragMoveEvent(event); }

void TfrmQuorvex::dragMoveEvent(QDragMoveEvent* event) {
    if (acceptsDrop(event))
        acceptAsCopy(event);
    else
        event->ignore();
}

void TfrmQuorvex::dropEvent(QDropEvent* event) {
    if (!acceptsDrop(event)) return event->ignore();
    const QString path = DroppedPath(event->mimeData());
    if (QFileInfo(path).isDir())
        setTarget(path);
    else
        setSource(path);
    acceptAsCopy(event);
}

}  // namespace quorvex
