// The utility unit: message boxes, sounds and the exception log, window
// placement and the system menu's shape, special folders, and the helpers of
// the single-line edits.
#pragma once

#include <QChar>
#include <QObject>
#include <QPoint>
#include <QRect>
#include <QString>
#include <QStringList>

#include <cstdint>
#include <exception>
#include <functional>
#include <map>
#include <optional>
#include <set>
#include <string>

class QFont;
class QIcon;
class QKeyEvent;
class QLabel;
class QLineEdit;
class QModelIndex;
class QUrl;
class QWidget;

namespace quorvex {

class Form;
class KavoType;
class SystemMenu;
struct MachineFacts;
struct TDialogGeometry;

// ---- Message boxes and sounds ----------------------------------------------

// The caption of a box: a blank and the title, or the fallback when the title is empty.
QString BoxCaption(const QString& title, const QString& fallback);
// Carriage returns (and CR LF pairs) become line breaks.
QString BoxText(const QString& text);

// Both boxes show their text as plain text, carriage returns as line breaks.
// Yes/No question with the question icon, Yes the default; true only for Yes.
bool AskQuestion(const QString& text, const QString& title);
// Asks `text` with one button per entry of `buttons` (the first is the
// default); returns the index of the button pressed. Esc, or closing the box,
// presses the button `escape`.
int AskChoice(const QString& text, const QString& title, const QStringList& buttons, int escape);
// Error box with OK and the error icon; returns when it is closed.
void ShowErrorMessage(const QString& text, const QString& title);
// Starts the named clip (any case) through the application object's player
// and returns at once; it stops the clip playing. A missing name plays
// nothing and leaves the clip playing as it is.
void PlaySoundResource(const QString& name);

// ---- Keys held into a box --------------------------------------------------

// A box is answered only by a key pressed while it is on show. A key already
// down when it appeared (the Enter that started a run, still held when X
// begins to repeat it) does nothing in it until it has been released and
// pressed anew, and an auto-repeated press never does: otherwise a held key
// would answer a question nobody has read.

// One key event as a box sees it.
struct KeyStroke {
    bool press = true;        // else a release
    std::uint64_t key = 0;    // the physical key, as KeyIdentity gives it
    bool autoRepeat = false;  // as the platform reports it
    std::uint64_t time = 0;   // the event's time stamp, in milliseconds
    bool serverKey = false;   // key and time are the window system's (a scan code and the X server's clock)
};

// The physical key of an event: its scan code where the window system gives
// one (the same for a press and its release whatever the modifiers do to
// the key), else the key.
std::uint64_t KeyIdentity(const QKeyEvent& event);
KeyStroke StrokeOf(const QKeyEvent& event);

// The rule for one box, given the keys down when it appeared.
class KeysHeldIntoBox {
public:
    explicit KeysHeldIntoBox(std::set<std::uint64_t> downWhenShown = {});
    // True when the stroke may act in the box; keeps count of the keys still held.
    bool Lets(const KeyStroke& stroke);

private:
    std::set<std::uint64_t> held_;
    // X repeats a key as a release and a press with one time stamp; should the
    // platform miss that they belong together, the shared stamp still tells.
    std::map<std::uint64_t, std::uint64_t> releasedAt_;
};

// From the first call on, the keys of the application that are down are
// followed, as the window system reports them, before any window can
// consume them. The main window calls it at its creation; every guarded box
// makes sure of it.
void FollowKeysDown();
// The keys down now (KeyIdentity), as far as they were followed.
std::set<std::uint64_t> KeysDown();

// Makes `box` deaf, by the rule above, to the keys held when this is called:
// call it just before the box is shown. The guard goes with the box.
void IgnoreKeysHeldInto(QWidget* box);

// ---- Exception log -----------------------------------------------------------

// Kept in one place: the number the error box asks the user to call.
inline constexpr const char* SupportTelephone = "+1 202 555 0147";

// The last line of defence: every exception that leaves an event handler is
// appended to the log beside the executable (or, where that cannot be
// written, to the user's state folder) and announced in the error box.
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
    // Appends the record in one locked write to a regular file, never through
    // a link and without waiting on a pipe put in its place; false when the log
    // cannot be written.
    static bool AppendToLog(const QString& path, const std::string& record);
    // The log of the same name in the user's state folder ($XDG_STATE_HOME,
    // else .local/state in the home folder, which the password database
    // gives when HOME is unset or empty); empty when there is none.
    static QString FallbackLogPath(const QString& logPath);
    // Appends to the log at `logPath`, or, when that cannot be written, to the
    // fallback, whose folder is made private to the user where missing.
    // Returns the path written; empty when neither could be.
    static QString AppendWhereWritable(const QString& logPath, const std::string& record);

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

// Shows the path with its end in view; a path wider than the edit becomes its
// tooltip. A path given as text by FileNameText shows a replacement
// character for each byte that is not text.
void ShowPathInEdit(QLineEdit* edit, const QString& path);

// The edit's hint: " text |" (the whole text as its tooltip) when the text is
// wider than the edit, else none.
void SetPathHint(QLineEdit* edit, const QString& text);

// The text without leading and trailing blanks and control characters.
QString TrimText(const QString& text);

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

// ---- System information -----------------------------------------------------

// What the system's version query reports.
struct SystemVersionFacts {
    std::uint32_t major = 0;
    std::uint32_t minor = 0;
    std::uint32_t build = 0;       // the raw build field
    std::uint32_t platformId = 0;  // 1 the 95 family, 2 the NT family
    QString servicePack;
};

// The three texts the shared state keeps about the running system.
struct VersionTexts {
    QString versionText;
    std::int32_t buildNumber = 0;
    QString servicePack;
};

// The product name for a version: "Windows «XP»" for 5.1, and
// "Windows v.m 6.2" for a version the table does not know.
QString WindowsVersionName(std::uint32_t major, std::uint32_t minor, std::uint32_t platformId);
// The build number: the low 16 bits on platform 1, all of it on platform 2, else 0.
std::int32_t WindowsBuildNumberOf(std::uint32_t rawBuild, std::uint32_t platformId);
// A reported service-pack text cut at its first NUL and at 128 characters.
QString ServicePackText(const QString& reported);
VersionTexts VersionTextsOf(const SystemVersionFacts& facts);
// On Linux: the release's pretty name, no build number, and the kernel
// ("Linux 6.1.0-18-amd64") where the service pack stands.
VersionTexts VersionTextsOf(const MachineFacts& facts);

// Fills the shared state's version texts from the running system. The
// program's start-up calls it once, before any window exists.
void DetectWindowsVersion(KavoType& shared);

// Facts about the system as 31 texts, in this order; a fact the system does
// not offer stays empty. The About window reads ProcessorCount,
// ProcessorName, ProcessorIdentifier and CoProcessor.
struct tWindowsVersionEx {
    QString RegisteredOrganization;
    QString RegisteredOwner;
    QString ProductName;
    QString ProductId;
    QString ProductKey;
    QString ProductType;
    QString SoftwareType;
    QString CurrentType;
    QString SystemName;
    QString InstallType;
    QString BootMode;
    QString UpTime;
    QString DebugVersion;
    QString DBCSVersion;
    QString WindowsVersion;
    QString DOSVersion;
    QString SystemDrv;
    QString DOSFont;
    QString Version;
    QString VersionNumber;
    QString SubVersionNumber;
    QString CurrentVersion;
    QString CurrentBuild;
    QString CurrentBuildNumber;
    QString ProcessorCount;
    QString ProcessorTypeCode;
    QString ProcessorName;
    QString ProcessorIdentifier;
    QString ProcessorLevel;
    QString CoProcessor;
    QString Reserved;  // no source; always empty
};

// The processor's name by the type code the system reports; empty for a code not in the table.
QString ProcessorNameOf(std::uint32_t typeCode);
// "80386", "80486", "Pentium" or "Pentium Pro" for the levels 3 to 6; else empty.
QString ProcessorLevelOf(int level);
// A major and minor version as "6.01".
QString VersionPairText(unsigned major, unsigned minor);
// The facts of a running Linux system in the record's fields.
void FillSystemInfo(tWindowsVersionEx& info, const MachineFacts& facts);
// Fills a fresh record from the running system.
void CollectSystemInfo(tWindowsVersionEx& info);

// The clock in MHz from the counter's advance over 500 ms. Only the low 32
// bits of the advance count, as the measurement has always read them; 0 gives 0.
double CpuMHzFromCycles(std::uint64_t cycles);

// What the clock measurement uses of the machine; tests replace parts of it.
struct ClockProbe {
    std::function<std::optional<std::uint64_t>()> readCounter;  // nullopt: no counter
    std::function<void(int milliseconds)> sleep;
    std::function<void()> processEvents;
};
ClockProbe MachineClockProbe();

// The processor clock in MHz, timed over about half a second at the highest
// priority the system grants; 0 when the processor has no counter or the
// reading fails. The previous priority is back on every way out.
double MeasureCpuMHz(const ClockProbe& probe);
double MeasureCpuMHz();

// A millisecond count as "1 days 2 hour 3 min 4.5 sec", with " ago." on request;
// 0 stands for a counter that has wrapped after 49.7 days.
QString FormatTimeSpan(std::uint32_t milliseconds, bool addAgo);

// ---- Shell and About helpers -------------------------------------------------

// How ShellOpen hands a target to the desktop; true when it was opened.
using UrlOpener = std::function<bool(const QUrl&)>;
// Replaces the opener (null puts the desktop's back) and returns the previous one.
UrlOpener SetUrlOpener(UrlOpener opener);

// The box ShellOpen shows when the desktop cannot open a target.
inline constexpr const char* ShellOpenFailureText =
    "Unable to start \"Load Page\".\r\rMake sure you have it properly set-up on your system.";

// Opens a document, web page or "mailto:" address with the desktop's
// handler; a failure is shown in an information box. True when opened.
bool ShellOpen(const QString& target);
// Both open a non-empty address and ignore an empty one.
void OpenHomePage(const QString& address);
void OpenMailTo(const QString& address);

// Draws the icon at its own size, then stretches it onto the image control
// so that its height fills the control's height (the width keeps the
// aspect). Without `transparent` the icon stands on white.
void DrawIconScaled(const QIcon& icon, QLabel* image, bool transparent);

// Sleeps the calling thread.
void Pause(int milliseconds);
// Minus the absolute value; never overflows.
constexpr int NegAbs(int value) { return value < 0 ? value : -value; }

// ---- System icons -------------------------------------------------------------

// The standard icons an image can show. Warning, Error and Information are the
// same pictures as Exclamation, Hand and Asterisk.
enum class SystemIconKind : std::uint8_t {
    Application = 0,
    Hand = 1,
    Question = 2,
    Exclamation = 3,
    Asterisk = 4,
    SystemLogo = 5,
    Warning = 6,
    Error = 7,
    Information = 8,
};

// Shows the style's standard icon for the kind in the image, at the image's size.
void SetSystemIcon(QLabel* image, SystemIconKind kind);

// The program's own icon, in every size it is drawn in.
QIcon ApplicationIcon();

// ---- Directory dialog: path parts, pictures, properties, tree nodes ----------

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
// permissions and owner of a file or folder, modal over the program's
// windows and owned by the active (modal) one, with which it goes. Nothing
// happens for an empty path or one that names nothing.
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
