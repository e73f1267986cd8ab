#include "dirdialog/KavoFileCtrl.h"

#include "common/KavoUnit.h"
#include "platform/application/Application.h"
#include "platform/system/FileNames.h"
#include "platform/widgets/FileTypes.h"

#include <QHelpEvent>
#include <QPainter>
#include <QToolTip>

namespace quorvex {

FileItemLayout LayoutFileItem(QRect item, int itemHeight, bool showGlyphs) {
    FileItemLayout layout;
    int offset = 2;
    if (showGlyphs) {
        // Truncated toward zero, as the item's top and bottom may be negative when scrolled.
        const int top = (item.top() + item.top() + item.height() - itemHeight) / 2;
        layout.icon = QRect(item.left() + 2, top, itemHeight, itemHeight);
        offset = itemHeight + 6;
    }
    layout.text = item.translated(offset, 0);
    return layout;
}

tFileListBox::tFileListBox(QWidget* parent) : FileListBox(parent) {
    connect(this, &QListWidget::itemSelectionChanged, this, &tFileListBox::updateHint);
    connect(this, &QListWidget::currentRowChanged, this, &tFileListBox::updateHint);
}

tFileListBox::~tFileListBox() { FreeFileInfos(); }

void tFileListBox::updateHint() {
    const QString hint = selectedHint();
    // The short hint is the text before the last "|": a name holding one stays whole.
    viewport()->setToolTip(hint.isEmpty() ? QString() : hint + QLatin1Char('|'));
}

void tFileListBox::FreeFileInfos() {
    FileInfos.clear();
    made_ = 0;
}

void tFileListBox::SetFileInfoCount(qsizetype count) { FileInfos.resize(count); }

void tFileListBox::readFileNames() {
    FileListBox::readFileNames();
    FreeFileInfos();
    SetFileInfoCount(count());
    updateHint();
}

const TFileInfo& tFileListBox::fileInfo(int index) {
    std::optional<TFileInfo>& record = FileInfos[index];
    if (!record) {
        // Made from the entry the item was read from, so a folder item
        // ("[name]") gets the folder's icon and type, not a lookup of its text.
        const FileEntry& entry = entries()[index];
        const FileType& type = FileTypes::instance().of(entry.name, entry.mode);
        record = TFileInfo{type.icon, ShownFileName(entry.name), type.name};
        ++made_;
    }
    return *record;
}

void tFileListBox::drawItem(QPainter& painter, int index, QRect rect, QStyle::State state) {
    Q_UNUSED(state);
    painter.fillRect(rect, painter.brush());
    const FileItemLayout layout = LayoutFileItem(rect, itemHeight(), showGlyphs());
    if (showGlyphs() && index < FileInfos.size()) {
        const QIcon& icon = fileInfo(index).icon;
        if (!icon.isNull()) icon.paint(&painter, layout.icon);
    }
    painter.drawText(layout.text, Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine, item(index)->text());
}

QString tFileListBox::selectedHint() {
    const int row = currentRow();
    if (row < 0 || row >= FileInfos.size() || !item(row)->isSelected()) return {};
    const TFileInfo& record = fileInfo(row);
    return QStringLiteral("Name : %1\r\nType : %2").arg(record.displayName, record.typeName);
}

bool tFileListBox::viewportEvent(QEvent* event) {
    // The hint describes the selected item, wherever the mouse rests. The
    // program's application object shows it before it gets here; this shows
    // it under any other.
    if (event->type() == QEvent::ToolTip) {
        const QString hint = selectedHint();
        if (!hint.isEmpty()) {
            Application::ShowPlainToolTip(static_cast<QHelpEvent*>(event)->globalPos(), hint, viewport());
            return true;
        }
    }
    return FileListBox::viewportEvent(event);
}

}  // namespace quorvex
