// The main window: the user types a unit name, picks a source file and a
// target directory, and presses GO; the window hosts the conversion run,
// shows its gauge, refuses to close while it works and fades out on closing.
#pragma once

#include "conversion/ConversionRun.h"
#include "platform/widgets/Form.h"
#include "platform/widgets/ShadowLabel.h"

#include <QLocale>
#include <QStyle>

#include <chrono>
#include <vector>

class QDropEvent;
class QFileDialog;
class QFrame;
class QGroupBox;
class QLabel;
class QLineEdit;
class QMimeData;
class QProgressBar;
class QStackedWidget;
class QToolButton;

namespace quorvex {

class KavoType;
class SystemCommandEvent;
class TKavoBitBtn;
struct HintInfo;

// A file size as the size label shows it: whole bytes, the digits grouped by
// the locale's thousands separator ("1,048,576" in English); -1 stays "-1".
QString SourceSizeText(std::int64_t size, const QLocale& locale = QLocale());

// The conversion state keeps paths as the file system's bytes; the window shows them as text.
std::string PathBytes(const QString& path);
QString PathText(const std::string& path);

// Qt sizes the open dialog's detail columns for texts shorter than those it
// shows ("21.5 KiB", a date with its year) and leaves the rest of the view
// empty: here the size, type and date are as wide as what they show in the
// folder on show, and the name takes the rest.
void FitOpenDialogColumns(QFileDialog* dialog);
// Qt keeps the width of the dialog's list of places from the last dialog,
// also of one that was made and never shown, whose width is nobody's choice
// ("Com..." for "Computer"): once shown, the list is made as wide as its
// entries where it is narrower.
void WidenOpenDialogSidebar(QFileDialog* dialog);

// The open dialog's size: as remembered, else 720 x 480, at least `least`
// and at most `screen`.
QSize OpenDialogSize(QSize remembered, QSize least, QSize screen);

// The one local file or folder a drag carries; empty for anything else.
QString DroppedPath(const QMimeData* data);

// A file a run wrote, by its path and its size on disk (-1 when it cannot be
// measured).
struct WrittenFile {
    std::string path;
    std::int64_t size = -1;
};
// The line that tells what a run wrote: "Logo.pas written (9,843 bytes)", or
// "Logo.res (9,843 bytes) and Logo.pas (412 bytes) written"; the files by
// their names, the sizes as SourceSizeText gives them.
QString WrittenText(const std::vector<WrittenFile>& files, const QLocale& locale = QLocale());

// A one-line shadowed text that shows as much of itself as its width
// allows, cut in the middle, with the whole text as its tooltip then.
class ElidedLine : public ShadowLabel {
public:
    explicit ElidedLine(QWidget* parent = nullptr);
    void setLine(const QString& text);
    QString line() const { return line_; }

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    void fit();
    QString line_;
};

class TfrmQuorvex : public Form, public ConversionHost {
    Q_OBJECT
public:
    // Sets the About procedure and the application's message and hint
    // handlers; the window frees itself once it has closed.
    explicit TfrmQuorvex(KavoType& shared, QWidget* parent = nullptr);
    ~TfrmQuorvex() override;

    static constexpr QSize kClientSize{658, 196};
    static constexpr const char* kCaption = "Convert Binary file to Pascal format.";
    static constexpr const char* kVersion = QUORVEX_VERSION;
    static constexpr const char* kYears = "2001-2009";
    // The pictures of the window's buttons.
    static constexpr QStyle::StandardPixmap kSourcePicture = QStyle::SP_DialogOpenButton;
    static constexpr QStyle::StandardPixmap kTargetPicture = QStyle::SP_DirOpenIcon;
    static constexpr QStyle::StandardPixmap kGoPicture = QStyle::SP_MediaPlay;
    static constexpr QStyle::StandardPixmap kExitPicture = QStyle::SP_DialogCloseButton;
    // How often a run lets events through while it works.
    static constexpr std::chrono::milliseconds kEventInterval{15};

    // The length of the fade-out on closing (500 ms).
    void setFadeDuration(int milliseconds) { fadeMilliseconds_ = milliseconds; }

    QFileDialog* OpenDialog = nullptr;  // made by the first choice of a source
    QFrame* pnlPanelGeneral;
    QWidget* pnlPanelWorking;
    QWidget* pnlUnitInfo;
    ShadowLabel* lblUnit;
    QWidget* pnlUnit;
    QLineEdit* edUnit;
    QLabel* lblNull_1;
    QGroupBox* grbSource;
    QLabel* lblSource_Left;
    QLabel* lblSource_Right;
    QWidget* pnlSourceInfo;
    QWidget* pnlSource;
    QLineEdit* edSource;
    QWidget* pnlBtnSource;
    QToolButton* btnSource;
    QLabel* lblNull_2;
    QGroupBox* grbTarget;
    QLabel* lblTarget_Left;
    QLabel* lblTarget_Right;
    QWidget* pnlTargetInfo;
    QWidget* pnlTarget;
    QLineEdit* edTarget;
    QWidget* pnlBtnTarget;
    QToolButton* btnTarget;
    QStackedWidget* Notebook;
    QWidget* pnlTotalButton;
    QWidget* pnlTotal;
    ShadowLabel* lblTotalTitle;
    ShadowLabel* lblTotal;
    ShadowLabel* lblTotalBytes;
    // What the last run wrote, and how large it is on disk; empty from GO on.
    ElidedLine* lblWritten;
    QWidget* pnlButton;
    TKavoBitBtn* btnGo;
    TKavoBitBtn* btnExit;
    QProgressBar* Gauge;

    // Inputs enabled with the arrow, or disabled with the wait cursor.
    void EnableControls(bool enable);
    void ShowAbout();
    // The file named on the command line, taken as if chosen in the open
    // dialog when it is a regular file; anything else is reported in the
    // error box once the window is on show, and no source is chosen.
    void PreselectSource(const QString& path);
    // The program is asked to end by the signal `number`: a run that works
    // stops at its next pass through the events, once it has removed its
    // temporary file, and GO returns as after a failed run.
    void StopRun(int number);

    // The conversion run's host.
    void PlaySound(const std::string& name) override;
    bool AskYesNo(const std::string& subject, const std::string& question) override;
    void ShowError(const Failure& failure) override;
    void BeginWork() override;
    // The gauge shows the percentage from the next pass through the events.
    void ShowProgress(int percent) override;
    // Lets pending events through at most every kEventInterval, the gauge's
    // new figure first: the run calls it once per 16 source bytes, so it
    // counts first and reads the clock only every so many calls.
    void ProcessMessages() override;
    void EndWork() override;

protected:
    bool previewKey(QKeyEvent* event) override;  // FormKeyDown
    void closeEvent(QCloseEvent* event) override;
    void reject() override;
    void moveEnded() override;
    void nonClientDoubleClick() override;
    bool event(QEvent* event) override;
    void dragEnterEvent(QDragEnterEvent* event) override;
    void dragMoveEvent(QDragMoveEvent* event) override;
    void dropEvent(QDropEvent* event) override;

private:
    void buildLayout();
    QFileDialog* openDialog();
    void FormCreate();
    void FormActivate();
    void ComponentChange();
    bool FormCloseQuery();
    void FormClose();
    void btnExitClick();
    void btnSourceClick();
    void btnTargetClick();
    void btnGoClick();
    // The source's size when GO first offers to write this unit in another
    // form than the array; 0 when it does not.
    std::int64_t SizeOfferedAnotherForm(const std::string& unitName) const;
    bool AppMessage(const SystemCommandEvent& command);
    void AppShowHint(HintInfo& hint);

    // What the source button and the target button set, also by a drop.
    void setSource(const QString& path);
    void setTarget(const QString& directory);
    bool acceptsDrop(const QDropEvent* event) const;
    static void acceptAsCopy(QDropEvent* event);
    void showProgressNow();
    void WarnOfAnEmptyUnit();
    void ShowWritten(const std::vector<std::string>& files);
    void NameControlsForReaders();
    // Ctrl+O, Ctrl+D, Enter and Ctrl+Enter, and the edit keys of the unit
    // name; true when the key was one of them.
    bool KeyboardCommand(QKeyEvent* event);
    void PasteIntoUnitName();

    KavoType& shared_;
    ConversionState& conversion_;
    bool activated_ = false;      // the first activation has run
    bool closing_ = false;        // the fade-out has begun
    bool faded_ = false;          // the fade-out is over: the next close goes through
    bool openDialogDue_ = false;  // the open dialog is to be made at the next turn of the events
    int fadeMilliseconds_ = 500;
    int progress_ = 0;    // the run's last figure
    int stopSignal_ = 0;  // the signal that asked the program to end; 0 while none did
    int callsSinceClockRead_ = 0;
    std::chrono::steady_clock::time_point lastEventPass_;
};

}  // namespace quorvex
