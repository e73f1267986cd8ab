// The directory dialog's file list: every file drawn with the small icon of
// its type, the name and type name of every listed file held beside the
// items, and a hint that names the selected file and its type. A record is
// made the first time its item is drawn or described, so a folder of ten
// thousand files shows at once; all records go before each re-read.
#pragma once

#include "platform/widgets/FileListBox.h"

#include <QIcon>
#include <QVector>

#include <optional>

namespace quorvex {

// What the list holds about one item.
struct TFileInfo {
    QIcon icon;           // null when none was found: nothing is drawn
    QString displayName;  // the file's name as shown to the user
    QString typeName;     // "Pascal source code"
};

// Where an item's picture and text go in its rectangle: the icon 2 pixels in,
// centred vertically and stretched to the item height; the text after it (6
// pixels on), or 2 pixels in when no glyphs are shown.
struct FileItemLayout {
    QRect icon;  // empty without glyphs
    QRect text;
};
FileItemLayout LayoutFileItem(QRect item, int itemHeight, bool showGlyphs);

class tFileListBox : public FileListBox {
    Q_OBJECT
public:
    explicit tFileListBox(QWidget* parent = nullptr);
    ~tFileListBox() override;

    // One place per item, in item order, emptied by every reading.
    qsizetype fileInfoCount() const { return FileInfos.size(); }
    // How many records have been made since the last reading.
    qsizetype madeFileInfos() const { return made_; }
    // The record of item `index`, made now if it was not yet.
    const TFileInfo& fileInfo(int index);
    // "Name : %s\r\nType : %s" for the selected item; empty when none is selected.
    QString selectedHint();

protected:
    void readFileNames() override;
    void drawItem(QPainter& painter, int index, QRect rect, QStyle::State state) override;
    bool viewportEvent(QEvent* event) override;

private:
    // The list's hint follows the selection, so that it is shown as every
    // other hint of the program is: through the application's hint handling,
    // which gives it the program's hint look.
    void updateHint();
    void FreeFileInfos();
    void SetFileInfoCount(qsizetype count);

    QVector<std::optional<TFileInfo>> FileInfos;
    qsizetype made_ = 0;
};

}  // namespace quorvex
