// The utility unit: window placement and the system menu's shape, and the
// helpers of the single-line edits.
#pragma once

#include <QChar>
#include <QObject>
#include <QPoint>
#include <QRect>
#include <QString>
#include <QStringList>

#include <cstdint>
#include <exception>
#include <string>

class QFont;
class QLabel;
class QLineEdit;
class QModelIndex;

namespace quorvex {

class Form;
class KavoType;
class SystemMenu;
struct TDialogGeometry;

// ---- Message boxes and sounds ----------------------------------------------

// The caption of a box: a blank and the title, or the fallback when the title is empty.
QString BoxCaption(const QString& title, const QString& fallback);
// Carriage returns (and CR LF pairs) become line breaks.
QString BoxText(const QString& text);

// Yes/No question with the question icon, Yes the default; true only for Yes.
bool AskQuestion(const QString& text, const QString& title);
// Error box with OK and the error icon; returns when it is closed.
void ShowErrorMessage(const QString& text, const QString& title);
// Starts the named clip (any case) and returns at once; a missing clip is silent.
void PlaySoundResource(const QString& name);

// ---- Exception log -----------------------------------------------------------

// Kept in one place: the number the error box asks the user to call.
inline constexpr const char* SupportTelephone = "+1 202 555 0147";

// The last line of defence: every exception that leaves an event handler is
// appended to the log beside the executable and announced in the error box.
class tExceptClass {
public:
    explicit tExceptClass(const KavoType& shared) : shared_(shared) {}

    void LogException(std::exception_ptr error);

    // The record for an exception, carriage return included.
    std::string Record(const std::exception_ptr& error) const;
    // The box text for an exception.
    static QString BoxMessage(const std::exception_ptr& error);
    // The message with a full stop added when missing, cut at 260 characters.
    static std::string MessageField(const std::string& message);
    // Appends the record in one locked write; false when the log cannot be written.
    static bool AppendToLog(const QString& path, const std::string& record);

private:
    const KavoType& shared_;
};

// ---- Window placement -------------------------------------------------------

// The primary screen's work area: WAL, WAT (left and top edges), WAW, WAH
// (width and height).
struct WorkArea {
    int left = 0;
    int top = 0;
    int width = 0;
    int height = 0;
};

inline constexpr int WorkAreaMargin = 1;
inline constexpr int AboutCommandId = 2024;
inline constexpr const char* AboutItemText = "&About...";

// Read afresh at every call: the primary screen's available geometry.
WorkArea PrimaryWorkArea();

// Where a window dragged or sized partly off the work area goes back to.
QPoint ClampToWorkArea(int left, int top, int width, int height, const WorkArea& area);
QPoint ClampToWorkArea(int left, int top, int width, int height);

// Placement codes: horizontally 0 centred, 1 left, 3 right; vertically 0 centred, 2 top, 4 bottom.
QPoint CentreInWorkArea(int width, int height, std::uint8_t horzPlacement, std::uint8_t vertPlacement,
                        const WorkArea& area);
QPoint CentreInWorkArea(int width, int height, std::uint8_t horzPlacement, std::uint8_t vertPlacement);

// Strips a standard system menu to Move (Size), Close and adds the About item.
void TrimSystemMenu(SystemMenu& menu, bool keepSize);
void TrimSystemMenu(Form& form, bool keepSize);

// ---- Edit-field helpers -----------------------------------------------------

// Shows the path with its end in view; a path wider than the edit becomes its tooltip.
void ShowPathInEdit(QLineEdit* edit, const QString& path);

// Width of the text in pixels when drawn in the font, measured on the shared canvas.
int TextWidthInFont(const QString& text, const QFont& font);

// The key filter of the unit-name edit: lets only an identifier be typed.
// A refused key becomes QChar(0) and the system beeps.
void FilterIdentifierKey(QLineEdit* sender, QChar& key);

// Runs FilterIdentifierKey on every typed character of an edit and drops the refused ones.
class IdentifierKeyFilter : public QObject {
    Q_OBJECT
public:
    explicit IdentifierKeyFilter(QLineEdit* edit);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    QLineEdit* edit_;
};

// ---- Directory dialog: path parts, pictures, properties, tree nodes ----------

// The text without leading and trailing blanks and control characters.
QString TrimText(const QString& text);

// The parts of `text` between separators, each trimmed. A trailing separator
// adds no part; leading or doubled ones add empty parts ("/home//x/" gives
// "", "home", "", "x").
QStringList TextParts(const QString& text, QChar separator);
// Replace the program's WorkList with TextParts(text, separator) / the parts of a path.
void SplitText(const QString& text, QChar separator);
void SplitPath(const QString& text);

// Makes a system picture (kinds 0 to 25: window-button, arrow, size-grip,
// check and button pictures) the picture of `image`; other kinds clear it.
void LoadSystemBitmap(QLabel* image, int kind);

// Shows a small window with the name, type, size, modification time,
// permissions and owner of a file or folder. Nothing happens for an empty
// path or one that names nothing.
void ShowFileProperties(const QString& path);

// The display bits of a tree node, kept by its model under TreeNodeStateRole.
inline constexpr int TreeNodeStateRole = Qt::UserRole + 0x51;
inline constexpr int TreeNodeCut = 0x04;
inline constexpr int TreeNodeBold = 0x10;
// Sets the bold and cut bits of `node` to those of `state`; an invalid node is ignored.
void SetTreeNodeState(const QModelIndex& node, int state);

// ---- Directory dialog: geometry store ------------------------------------------

// In the settings store of the current user.
inline constexpr const char* DialogKeyPath = "\\Software\\Orlevant\\";

// True when the dialogs' key exists (looked at read-only).
bool DialogKeyExists();
// Creates the key with its defaults; silent when the store cannot be used.
// A refused write throws SettingsStoreError.
void WriteDialogDefaults();
// Reads "Dialog DirFiles" into the shared DirFilesGeometry (at most 8 bytes
// over its start); throws SettingsStoreError for a value of the wrong type.
void ReadDirFilesGeometry();
// Stores DirFilesGeometry; silent when the key cannot be opened, throws
// SettingsStoreError when the write is refused.
void WriteDirFilesGeometry();

// The window rectangle for a stored geometry. Left and Top were stored as the
// low 16 bits of a position that may have been negative (a window left partly
// off the screen) and are read back so; the size is kept between `minimum`
// and the work area, and the rectangle is clamped into the work area.
QRect RestoredGeometry(const TDialogGeometry& stored, QSize minimum, const WorkArea& area);
QRect RestoredGeometry(const TDialogGeometry& stored, QSize minimum);

}  // namespace quorvex
