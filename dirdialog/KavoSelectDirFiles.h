// The directory dialog: the modal window in which the user picks a folder
// from the computer's folder tree, sees the files of the selected folder
// narrowed by a filter, and may type a folder that is then created.
#pragma once

#include "dirdialog/KavoFileCtrl.h"
#include "dirdialog/OpenFolder.h"
#include "platform/widgets/Form.h"

#include <QAbstractItemModel>
#include <QPersistentModelIndex>
#include <QStyledItemDelegate>

#include <cstdint>
#include <memory>
#include <vector>

class QFrame;
class QLabel;
class QLineEdit;
class QSplitter;
class QStackedWidget;
class QTreeView;

namespace quorvex {

class FilterComboBox;
class ShadowLabel;
class TKavoBitBtn;

// Shows the dialog modally. `Directory` is the folder to start from (the
// user's home folder when it is empty or names a folder that is gone); it
// comes back as the confirmed folder (ending with "/") when the result is
// true, and otherwise as it was given, without blanks and control characters
// around it. Paths are text as FileNameText makes it. `Filter` is "description|mask|..." ("All files (*.*)|*.*" when
// empty); an empty `FileTypes` lists normal files. The placement codes of
// CentreInWorkArea place a dialog that has no stored geometry. Needs the
// program's KavoType.
bool SelectDirectoryDialog(QString& Directory, bool EditablePath, const QString& Filter, bool ShowHidden,
                           FileAttributes FileTypes, std::uint8_t HorzPlacement, std::uint8_t VertPlacement,
                           bool AllowRename);

// The unit's start-up, run once by the program's start-up: makes sure the
// dialogs' key exists in the settings store. False when the store refused
// the default values (the dialog then simply remembers nothing).
bool InitializeSelectDirFiles();

// The context-help text of contexts 1 to 7; empty for any other.
QString HelpText(int context);
// Where the next context-help popup opens, in screen coordinates.
QPoint HelpPopupPos();

// The folder tree's model: a root node for the computer whose one child is
// the file system "/", and below it the folders, each read when it is first
// opened and never again (the tree does not follow later changes). Hidden
// folders are listed on request. Every folder is listed, also one whose name
// is not UTF-8: it shows the replacement character for each byte that is not
// text, and its path keeps the bytes (FileNames.h). Nodes keep display bits
// under TreeNodeStateRole.
class ComputerFolderModel : public QAbstractItemModel {
    Q_OBJECT
public:
    explicit ComputerFolderModel(QObject* parent = nullptr);
    ~ComputerFolderModel() override;

    static QString ComputerLabel();    // "Computer"
    static QString FileSystemLabel();  // "File System (/)"

    // Both read the folders again from the file system's root.
    void setShowHidden(bool show);
    bool showHidden() const { return showHidden_; }
    // Folder labels may then be edited, which renames the folder.
    void setAllowRename(bool allow) { allowRename_ = allow; }

    QModelIndex computer() const;
    bool isComputer(const QModelIndex& index) const;
    bool isFileSystem(const QModelIndex& index) const;
    // The folder's absolute path as text (FileNames.h); empty for the computer.
    QString folderPath(const QModelIndex& index) const;
    // The node of an existing folder, the folders along its path read on the
    // way; invalid when the folder is not listed (missing, or hidden while
    // hidden folders are not shown). A folder on the way that may be entered
    // but not listed is passed as unlistedSubfolder passes it.
    QModelIndex indexOf(const QString& folderPath);
    // Reads the folder's subfolders, once, as fetchMore does, through
    // `folder`, an open descriptor of it (O_PATH will do) instead of its
    // path: a walk that holds each folder open goes a level deeper in the
    // same time at any depth.
    void fetchMoreThrough(const QModelIndex& parent, int folder);
    // The subfolder `name` of a folder whose reading failed: one that may be
    // entered but not listed (mode 0711, as home folders on shared machines).
    // No listing shows it, so it gets a node of its own; such a folder shows
    // only these. Invalid when the folder was read, or when `name` is no
    // folder there (or a hidden one while those are not shown).
    // `folder` is an open descriptor of the parent folder, or -1 for its path.
    QModelIndex unlistedSubfolder(const QModelIndex& parent, const QByteArray& name, int folder);
    // The folder's name as text: the exact name it has on disk.
    QString folderName(const QModelIndex& index) const;

    QModelIndex index(int row, int column, const QModelIndex& parent = QModelIndex()) const override;
    QModelIndex parent(const QModelIndex& child) const override;
    int rowCount(const QModelIndex& parent = QModelIndex()) const override;
    // One column, the folder names.
    int columnCount(const QModelIndex& parent = QModelIndex()) const override;
    bool hasChildren(const QModelIndex& parent = QModelIndex()) const override;
    bool canFetchMore(const QModelIndex& parent) const override;
    void fetchMore(const QModelIndex& parent) override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    bool setData(const QModelIndex& index, const QVariant& value, int role = Qt::EditRole) override;
    Qt::ItemFlags flags(const QModelIndex& index) const override;

private:
    struct Node;
    Node* nodeOf(const QModelIndex& index) const;
    QModelIndex indexOf(const Node* node) const;
    QByteArray pathBytes(const Node* node) const;
    // Reads the node's subfolders through the open folder, or by its path (-1).
    void list(Node* node, int folder = -1);
    bool rename(Node* node, const QString& name);

    std::unique_ptr<Node> computer_;
    Node* fileSystem_;
    bool showHidden_ = false;
    bool allowRename_ = false;
};

// Draws a node in bold, or its icon ghosted, as its display bits say.
class TreeNodeDelegate : public QStyledItemDelegate {
public:
    using QStyledItemDelegate::QStyledItemDelegate;

protected:
    void initStyleOption(QStyleOptionViewItem* option, const QModelIndex& index) const override;
};

class TfrmSelectFile : public Form {
    Q_OBJECT
public:
    TfrmSelectFile(const QString& directory, bool editablePath, const QString& filter, bool showHidden,
                   FileAttributes fileTypes, std::uint8_t horzPlacement, std::uint8_t vertPlacement, bool allowRename);
    ~TfrmSelectFile() override;

    static constexpr int DesignWidth = 444;
    static constexpr int DesignHeight = 340;

    // The showing's state.
    QString WorkingDirectory;  // the trimmed start folder; the confirmed one after OK
    bool Confirmed = false;    // OK accepted a folder
    bool Activated = false;    // the first activation's work has begun
    bool AllowRename = false;
    std::uint8_t HorzPlacement = 0;
    std::uint8_t VertPlacement = 0;
    QPersistentModelIndex CurrentNode;  // the folder shown in bold; invalid until navigation ends

    // The window's parts, named as in its layout.
    QStackedWidget* Notebook;
    QWidget* pageLoad;
    QWidget* pageWork;
    ShadowLabel* lblLoad;
    QWidget* pnlAllButton;
    QWidget* pnlButton;
    TKavoBitBtn* btnOK;
    TKavoBitBtn* btnClose;
    QLabel* imgResize;
    QWidget* pnlGeneralPanel;
    ShadowLabel* lblPath;
    QWidget* pnlPath;
    QLineEdit* edPath;
    QFrame* BevelForm;
    QWidget* lblNull;
    QSplitter* Splitter;
    QWidget* pnlLeft;
    QTreeView* ShellTreeView;
    QWidget* pnlRight;
    tFileListBox* FileListBox;
    QWidget* pnlFilter;
    quorvex::FilterComboBox* FilterComboBox;
    ComputerFolderModel* folders() const { return folders_; }

    // Walks the tree along WorkingDirectory, a level per turn of the event
    // loop, so that the dialog answers its keys (Esc) at any depth; then sets
    // CurrentNode and shows the work page on it. With no start folder, or one
    // that is gone, the user's home folder is chosen and opened. A dialog
    // closed on the way ends the walk there.
    void NavigateToDirectory();
    // The path edit's end in view, and its whole text as hint when it does not fit.
    void FitPathHint();
    // OK: confirms the edit's folder, creating it after asking when it is missing.
    void btnOKClick();
    // The control's help context, or its nearest parent's; 0 when none has one.
    static int HelpContextOf(const QWidget* control);
    // The property that holds a control's help context.
    static constexpr const char* HelpContextProperty = "helpContext";

protected:
    void moveEnded() override;
    void nonClientDoubleClick() override;
    bool previewKey(QKeyEvent* event) override;
    bool event(QEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;
    void showEvent(QShowEvent* event) override;

public slots:
    void done(int result) override;

private:
    void buildLayout();
    void buildWorkPage();
    // Read-only and white (help context 3), or editable in the tooltip colour (context 4).
    void setPathEditable(bool editable);
    void placeWindow();
    void FormActivate();
    // The work page on the chosen folder, with the keyboard in the tree.
    void showWork();
    // The walk to the start folder, while it is under way.
    struct Walk {
        QStringList parts;           // the start folder's parts; the first stands for the file system
        qsizetype level = 1;         // the part to look for next
        qsizetype reachedLevel = 0;  // the last part found
        QPersistentModelIndex node;  // the folder the walk stands in
        OpenFolder folder;           // the same, held open; not on the computer
    };
    // The walk's next level, or its end.
    void walkStep();
    void walkEnded();
    void setWorkCursors();
    void ShellTreeViewChange(const QModelIndex& selected);
    // Keeps the chosen folder in view while the tree fills in around it,
    // until the user takes the tree in hand.
    void keepCurrentInView();
    // Chooses the user's home folder, opened; the computer when it is not listed.
    void navigateHome();
    // Selects the node and brings it into view, the folders above it opened.
    void select(const QModelIndex& node);
    void ShellTreeViewContextMenu(const QPoint& position);
    void edPathChange(const QString& text);
    bool showContextHelp(QWidget* control);
    void callAboutProc();
    // The subfolder of `folder` named `part`: the exact name first, else the
    // first that differs only in the case of ASCII letters, else the first
    // shown alike (a name that is not UTF-8 given as it is shown).
    QModelIndex matchingSubfolder(const QModelIndex& folder, const QString& part) const;

    ComputerFolderModel* folders_;
    QString selectedPath_;  // the selected folder as text (FileNames.h), ending with "/"; empty for none
    bool closing_ = false;
    bool followCurrent_ = false;
    bool scrollPending_ = false;
    std::unique_ptr<Walk> walk_;
};

}  // namespace quorvex
