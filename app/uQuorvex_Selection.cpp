// Choosing the source file and the target directory: the two buttons, and
// a file or folder dropped onto the window.
#include "app/uQuorvex.h"

#include "state/KavoType.h"
#include "common/KavoUnit.h"
#include "dirdialog/KavoSelectDirFiles.h"
#include "platform/FileNames.h"
#include "platform/ShadowLabel.h"

#include <QDragEnterEvent>
#include <QDropEvent>
#include <QFile>
#include <QFileDialog>
#include <QFileInfo>
#include <QLineEdit>
#include <QMimeData>
#include <QUrl>

namespace quorvex {
namespace {

// The conversion state keeps paths as the file system's bytes, also those of a name that is not UTF-8.
std::string PathBytes(const QString& path) { return FileNameStdBytes(path); }
QString PathText(const std::string& path) { return FileNameText(path); }

}  // namespace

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

void TfrmQuorvex::btnSourceClick() {
    // The previous source's full path: the dialog opens in its folder with it selected.
    if (!conversion_.SourceFile.empty()) OpenDialog->selectFile(PathText(conversion_.SourceFile));
    if (OpenDialog->exec() != QDialog::Accepted) return;
    const QStringList chosen = OpenDialog->selectedFiles();
    if (!chosen.isEmpty()) setSource(chosen.front());
}

void TfrmQuorvex::btnTargetClick() {
    QString directory = PathText(conversion_.TargetDir);
    if (!SelectDirectoryDialog(directory, false, QStringLiteral("Delphi source file|*.pas"), false,
                               FileAttribute::Normal, 0, 0, false))
        return;
    setTarget(directory);
}

void TfrmQuorvex::setSource(const QString& path) {
    conversion_.SourceFile = PathBytes(path);
    ShowPathInEdit(edSource, path);
    conversion_.SourceSize = FileSize64(conversion_.SourceFile);
    lblTotal->setText(SourceSizeText(conversion_.SourceSize));
    pnlTotal->show();
}

void TfrmQuorvex::setTarget(const QString& directory) {
    conversion_.TargetDir = PathBytes(directory);
    if (conversion_.TargetDir.empty() || conversion_.TargetDir.back() != '/') conversion_.TargetDir += '/';
    ShowPathInEdit(edTarget, PathText(conversion_.TargetDir));
}

// A drop stands for the button that would choose the same thing, so it is
// refused while a run works, as the buttons are disabled then. The window
// only reads the path: a drag that may only be a move is refused.
bool TfrmQuorvex::acceptsDrop(const QDropEvent* event) const {
    return !conversion_.Busy && (event->possibleActions() & (Qt::CopyAction | Qt::LinkAction)) &&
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
