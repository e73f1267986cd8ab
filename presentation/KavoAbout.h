// The About window: the program's icon, title and version, the maker's home
// page and contact address, the running system and a hardware line. It
// arrives on one of ten paths chosen by the clock and leaves on its path.
#pragma once

#include "common/KavoUnit.h"
#include "platform/widgets/Form.h"

#include <QLocale>
#include <QPoint>
#include <QSize>

#include <functional>
#include <optional>

class QFrame;
class QLabel;

namespace quorvex {

class ShadowLabel;
class TKavoBitBtn;
class TKavoRxLabel;

namespace KavoAbout {

// Shared by every showing. Each creation rewrites the animation values;
// VertStep is 50 except while path 9 grows the window.
inline QString AboutVersion;
inline QString AboutYears;
inline int EntryVariant = 0;
inline int TargetLeft = 0;
inline int TargetTop = 0;
inline int SavedClientHeight = 0;
inline int SavedWidth = 0;
inline int SavedHeight = 0;
inline int HorzStep = 0;
inline int VertStep = 50;

inline constexpr const char* HomePage = "https://www.example.org/quorvex";
inline constexpr const char* MailTo = "mailto:quorvex@example.org";
inline constexpr const char* ContactLine = "e-mail: quorvex@example.org";
inline constexpr const char* CopyrightLeadIn = "Copyright \u00A9 ";
inline constexpr const char* CopyrightByLine = " Orlevant";
inline constexpr const char* LicenseText = "Freeware License for personal, NON-commercial use.";
inline constexpr int DesignedClientWidth = 436;
inline constexpr int DesignedClientHeight = 179;
inline constexpr int TickMilliseconds = 50;

// What the window takes from the world around it; tests put fakes in.
struct Timing {
    std::function<int()> seconds;                // seconds of the local time, chooses the path
    std::function<void(int milliseconds)> tick;  // one animation pause; lets events through
    std::function<double()> measureMHz;          // the processor clock
};
// The program's: the local clock, an event loop that runs for the tick, MeasureCpuMHz.
Timing MachineTiming();
// The timing in force; assign to replace it.
Timing& CurrentTiming();

// Horizontal pixels per tick so that a diagonal slide meets the target:
// the target's slope times the vertical step, rounded half to even. A target
// on the top edge has no slope and takes the vertical step; never below 1.
int SlideHorzStep(int targetLeft, int targetTop, int vertStep);
// Where entry paths 1 to 8 start for a window of the given outer size.
QPoint EntryStart(int variant, QPoint target, QSize outer, const WorkArea& area);
// The next position of sliding path 1 to 8, or nullopt when that position
// would pass the target (the window then snaps to it).
std::optional<QPoint> NextEntryPosition(int variant, QPoint running, QPoint target, int horzStep, int vertStep);
// Which coordinates a sliding path moves.
bool MovesLeft(int variant);
bool MovesTop(int variant);

// " About for «name» ...", the name's extension dropped.
QString AboutCaption(const QString& executableFileName);
// The version text, three blanks and "(Build n ;  service pack)" as far as known.
QString WindowsLine(const QString& versionText, std::int32_t buildNumber, const QString& servicePack);
// Physical memory as "2.0GB" above 1 000 000 000 bytes, else as "976,562.5KB".
QString MemoryText(std::uint64_t totalBytes, const QLocale& locale);
// Processor, coprocessor, count, clock and memory in one line. A processor
// missing from the name table is shown by its model name.
QString HardwareLine(const tWindowsVersionEx& info, double mhz, std::uint64_t memoryBytes, const QLocale& locale);

}  // namespace KavoAbout

class TfrmAbout : public Form {
    Q_OBJECT
public:
    // FormCreate: sound, measurement, start position of the entry path, texts.
    explicit TfrmAbout(QWidget* parent = nullptr);
    ~TfrmAbout() override;

    // Runs on every activation: caption, centred copyright, entry movement.
    void FormActivate();

    int clientHeight() const;
    void setClientHeight(int height);
    // The smallest window: its caption bar and a short stretch of it.
    QSize minimumWindowSize() const;

    QFrame* pnlGeneralPanel;
    QWidget* pnlGeneralWork;
    QWidget* pnlIconTitle;
    QLabel* imgIcon;
    QWidget* pnlTitleVM;
    ShadowLabel* lblTitle;
    QWidget* pnlVersion;
    ShadowLabel* lblVM;
    QLabel* lblVersion;
    QLabel* lblNull;
    QWidget* pnlCopyright;
    QLabel* lblDisp;
    TKavoRxLabel* lblCopyright;
    QLabel* lblEnd;
    TKavoRxLabel* lblTelephote;
    QWidget* pnlInormation;
    QFrame* BevelForm;
    QLabel* lblWindows;
    QWidget* pnlInfo;
    QLabel* lblInfo;
    QLabel* lblLicense;
    QWidget* pnlButton;
    TKavoBitBtn* btnClose;

    void lblCopyrightClick();
    void lblTelephoteClick();

protected:
    // FormClose: every way of closing comes here and runs the exit movement first.
    void done(int result) override;
    // FormKeyDown: Escape closes.
    bool previewKey(QKeyEvent* event) override;
    void moveEnded() override;
    bool event(QEvent* event) override;
    // Clicks on the two links.
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void buildLayout();
    void placeForEntry();
    void fillTexts();
    void layOutCopyrightRow();
    void unroll();
    void slideIn();
    void growIn();
    void leave();
    int frameHeight() const;

    double mhz_ = 0;
    bool entering_ = false;
    bool closing_ = false;
};

// Shows the About window modally with the version and year range and frees it afterwards.
void ShowAboutWindow(const QString& versionText, const QString& yearRange);

}  // namespace quorvex
