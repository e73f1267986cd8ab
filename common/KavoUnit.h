// The utility unit: message boxes, sounds and the exception log, window
// placement and the system menu's shape, special folders, and the helpers of
// the single-line edits.
#pragma once

#include <QChar>
#include <QObject>
#include <QPoint>
#include <QString>

#include <cstdint>
#include <exception>
#include <string>

class QFont;
class QLineEdit;

namespace quorvex {

class Form;
class KavoType;
class SystemMenu;

// ---- Message boxes and sounds ----------------------------------------------

// The caption of a box: a blank and the title, or the fallback when the title is empty.
QString BoxCaption(const QString& title, const QString& fallback);
// Carriage returns (and CR LF pairs) become line breaks.
QString BoxText(const QString& text);

// Both boxes show their text as plain text, carriage returns as line breaks.
// Yes/No question with the question icon, Yes the default; true only for Yes.
bool AskQuestion(const QString& text, const QString& title);
// Error box with OK and the error icon; returns when it is closed.
void ShowErrorMessage(const QString& text, const QString& title);
// Starts the named clip (any case) through the application object's player
// and returns at once; it stops the clip playing. A missing name plays
// nothing and leaves the clip playing as it is.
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
    // The message with a full stop added when missing, cut after its 260th
    // character; a UTF-8 character is never split, and each byte that is not
    // valid UTF-8 counts as one character and is kept as it is.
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

// ---- Special folders --------------------------------------------------------

// The path of a system folder by kind; only the low 7 bits of `kind` count.
// 0 the current directory, 3 the folder of added programs (/opt), 4 the
// temporary folder, 6 the system's fonts folder (/usr/share/fonts); the other
// kinds (the Windows, system and driver-setup folders, 7 to 127) have no
// counterpart here and give an empty text. With `addDelimiter` a "/" is
// appended unless the text ends with one, so an empty text becomes "/".
QString SpecialFolderPath(int kind, bool addDelimiter);

// ---- Edit-field helpers -----------------------------------------------------

// Shows the path with its end in view; a path wider than the edit becomes its tooltip.
void ShowPathInEdit(QLineEdit* edit, const QString& path);

// Width of the text in pixels when drawn in the font, measured on the shared canvas.
int TextWidthInFont(const QString& text, const QFont& font);

// The key filter of the unit-name edit: lets only an identifier be typed.
// The key is judged where it lands, the selection's start (the caret without
// a selection): there only a letter A-Z, a-z; elsewhere also a digit or "_".
// Ctrl+C, Ctrl+V, Ctrl+X, Ctrl+Z, Enter and Backspace pass unjudged. A refused
// key becomes QChar(0) and the system beeps.
void FilterIdentifierKey(QLineEdit* sender, QChar& key);

// Filters what is typed into an edit: each key, each character of a key event
// that carries several, and each character an input method commits, every one
// judged at the place it would land; the refused ones are dropped.
class IdentifierKeyFilter : public QObject {
    Q_OBJECT
public:
    explicit IdentifierKeyFilter(QLineEdit* edit);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    QLineEdit* edit_;
};

}  // namespace quorvex
