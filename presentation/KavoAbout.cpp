// The About window's layout, texts and links, and the text builders behind
// its lines. The movements are in KavoAbout_Motion.cpp.
#include "presentation/KavoAbout.h"

#include "state/KavoType.h"
#include "platform/application/Application.h"
#include "platform/widgets/BareLayout.h"
#include "platform/cursors/CursorTable.h"
#include "platform/system/MachineFacts.h"
#include "platform/widgets/ShadowLabel.h"
#include "presentation/KavoBitBtn.h"
#include "presentation/KavoRxLabel.h"

#include <QApplication>
#include <QFrame>
#include <QHBoxLayout>
#include <QIcon>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QLabel>
#include <QStyle>
#include <QVBoxLayout>

namespace quorvex {
namespace KavoAbout {

QString AboutCaption(const QString& executableFileName) {
    // A leading dot marks a hidden file on Linux, not an extension.
    const qsizetype dot = executableFileName.lastIndexOf(QLatin1Char('.'));
    // lastIndexOf keeps earlier dots: "tool.v2.exe" gives "tool.v2"; with no dot (-1) or a dot at
    // 0, the whole name is kept.
    const QString name = dot > 0 ? executableFileName.left(dot) : executableFileName;
    return QStringLiteral(" About for «") + name + QStringLiteral("» ...");
}

QString WindowsLine(const QString& versionText, std::int32_t buildNumber, const QString& servicePack) {
    QString build;
    // A build of 0 or below counts as unknown and is left out.
    if (buildNumber > 0) build = QStringLiteral("(Build %1 ").arg(buildNumber);
    // Traced: build 7601 with "SP1" gives "(Build 7601 ;  SP1)", the pack alone gives "(SP1)", and
    // with neither the version is followed by three bare blanks.
    if (!servicePack.isEmpty())
        build = build.isEmpty() ? QLatin1Char('(') + servicePack : build + QStringLiteral(";  ") + servicePack;
    if (!build.isEmpty()) build += QLatin1Char(')');
    return versionText + QStringLiteral("   ") + build;
}

QString MemoryText(std::uint64_t totalBytes, const QLocale& locale) {
    // Digits grouped by the locale's separator even where its default omits
    // them (the C locale does), as the size of a source is.
    QLocale grouped = locale;
    grouped.setNumberOptions(QLocale::DefaultNumberOptions);
    // Strictly above one billion bytes the text switches to binary gigabytes, so 2147483648 bytes
    // gives "2.0GB", while exactly 1000000000 stays in kilobytes as 976562.5 before grouping.
    if (totalBytes > 1000000000u)
        return grouped.toString(static_cast<double>(totalBytes) / 1073741824.0, 'f', 1) + QStringLiteral("GB");
    return grouped.toString(static_cast<double>(totalBytes) / 1024.0, 'f', 1) + QStringLiteral("KB");
}

QString HardwareLine(const tWindowsVersionEx& info, double mhz, std::uint64_t memoryBytes, const QLocale& locale) {
    // No processor of today is in the type-code table: its model name keeps
    // the line from starting with a bare comma.
    const QString name = info.ProcessorName.isEmpty() ? info.ProcessorIdentifier : info.ProcessorName;
    // The coprocessor mark is added only for the exact text "Present"; anything else gives a plain
    // comma.
    const QString coProcessor =
        info.CoProcessor == QLatin1String("Present") ? QStringLiteral(", «CoProcessor»,  ") : QStringLiteral(", ");
    const QString count = info.ProcessorCount.trimmed();
    // A count of "1" or a blank one is omitted, so only several processors show, as in "4 CPU".
    const QString processors = count.isEmpty() || count == QLatin1String("1") ? QString() : count + QLatin1Char(' ');
    // The clock arrives in megahertz: 2400 is shown as "2.40 GHz" where the decimal point is a
    // dot.
    return name + coProcessor + processors + QStringLiteral("CPU, ") + locale.toString(mhz / 1000.0, 'f', 2) +
           QStringLiteral(" GHz, ") + MemoryText(memoryBytes, locale) + QStringLiteral(" RAM");
}

}  // namespace KavoAbout

namespace {

using namespace KavoAbout;

void SetTextColor(QWidget* control, const QColor& color) {
    // The palette is copied so that only the window-text role changes and every other role stays
    // as it was.
    QPalette palette = control->palette();
    palette.setColor(QPalette::WindowText, color);
    control->setPalette(palette);
}

QLabel* PlainLabel(const QString& text, const QColor& color, const QFont& font) {
    auto* label = new QLabel(text);
    // Facts read from the system are shown as written, never as markup.
    label->setTextFormat(Qt::PlainText);
    SetTextColor(label, color);
    label->setFont(font);
    return label;
}

// Returns the same label, so it can wrap a new or an existing one inside an expression.
ShadowLabel* WhiteShadowed(ShadowLabel* label) {
    label->setShadowColor(colors::White);
    label->setShadowPosition(ShadowLabel::ShadowPosition::RightTop);
    return label;
}

}  // namespace

TfrmAbout::TfrmAbout(QWidget* parent) : Form(parent) {
    PlaySoundResource(QStringLiteral("KavoAbout"));
    // The window changes its own size while it unrolls and grows.
    layout()->setSizeConstraint(QLayout::SetNoConstraint);
    setFont(PixelFont("MS Sans Serif", 11));
    QPalette face = palette();
    // The window background takes the button colour, so the form shows a button face.
    face.setColor(QPalette::Window, face.color(QPalette::Button));
    setPalette(face);
    setCaption(QStringLiteral(" About"));
    captionBar()->setCaptionFont(PixelFont("Trebuchet MS", 19, true));
    captionBar()->setCaptionColor(colors::White);
    captionBar()->setStartColor(colors::Lime);
    // The height is fixed from the hint after the caption font is set, so the bar keeps the height
    // that font needs while the window resizes during its movements.
    captionBar()->setFixedHeight(captionBar()->sizeHint().height());
    // A dialog's menu: Move and Close.
    for (int position : {0, 1, 1, 1}) systemMenu().deleteAt(position);

    // The controls must exist before the size is set, because the size counts the layout's
    // margins, and before anything below that names them.
    buildLayout();
    // The client keeps its designed size; the margins and frameHeight are added to it to get the
    // outer window size.
    resize(DesignedClientWidth + layout()->contentsMargins().left() + layout()->contentsMargins().right(),
           DesignedClientHeight + frameHeight());
    placeForEntry();

    // The passive areas share one cursor, and the three clickable controls (the two links and the
    // Close button) share another.
    CursorTable& cursors = CursorTable::instance();
    for (QWidget* control :
         std::initializer_list<QWidget*>{this, pnlGeneralPanel, pnlGeneralWork, pnlIconTitle, pnlTitleVM, pnlVersion,
                                         pnlCopyright, pnlInormation, pnlInfo, pnlButton})
        cursors.applyTo(control, 1);
    for (QWidget* control : std::initializer_list<QWidget*>{lblCopyright, lblTelephote, btnClose})
        cursors.applyTo(control, 2);
    lblCopyright->setToolTip(QStringLiteral(" open «main home page» |"));
    lblTelephote->setToolTip(QStringLiteral(" come in contact |"));
    btnClose->setToolTip(QStringLiteral(" close application |"));
    // A screen reader describes each control by the hint a sighted user reads.
    for (QWidget* control : std::initializer_list<QWidget*>{lblCopyright, lblTelephote, btnClose})
        control->setAccessibleDescription(Application::ShortHint(control->toolTip()).trimmed());
    imgIcon->setAccessibleName(QStringLiteral("Program icon"));
    imgIcon->setAccessibleDescription(QStringLiteral("The program's icon."));

    // The icon and the texts come last, since they fill controls made by buildLayout.
    DrawIconScaled(ApplicationIcon(), imgIcon, true);
    fillTexts();
}

TfrmAbout::~TfrmAbout() = default;

void TfrmAbout::buildLayout() {
    // The sunken panel is placed by absolute geometry at the designed client size rather than by a
    // layout, and the work area fills the inside of its frame.
    pnlGeneralPanel = new QFrame(client());
    pnlGeneralPanel->setFrameStyle(QFrame::Panel | QFrame::Sunken);
    pnlGeneralPanel->setGeometry(0, 0, DesignedClientWidth, DesignedClientHeight);
    pnlGeneralWork = new QWidget(pnlGeneralPanel);
    pnlGeneralWork->setGeometry(pnlGeneralPanel->contentsRect());
    auto* work = Bare(new QVBoxLayout(pnlGeneralWork));
    work->setContentsMargins(5, 5, 5, 5);

    pnlIconTitle = new QWidget;
    pnlIconTitle->setFixedHeight(64);
    auto* iconTitle = Bare(new QHBoxLayout(pnlIconTitle));
    imgIcon = new QLabel;
    imgIcon->setFixedSize(64, 64);
    iconTitle->addWidget(imgIcon);
    pnlTitleVM = new QWidget;
    iconTitle->addWidget(pnlTitleVM, 1);
    auto* titleVM = Bare(new QVBoxLayout(pnlTitleVM));
    lblTitle = WhiteShadowed(new ShadowLabel);
    lblTitle->setAlignment(Qt::AlignCenter);
    lblTitle->setFont(PixelFont("Times New Roman", 37, true));
    lblTitle->setFontColor(colors::Purple);
    lblTitle->setShadowSize(2);
    // Stretch 1 lets the title take whatever height the 16-pixel version row leaves in the
    // 64-pixel title block.
    titleVM->addWidget(lblTitle, 1);
    pnlVersion = new QWidget;
    pnlVersion->setFixedHeight(16);
    titleVM->addWidget(pnlVersion);
    auto* version = Bare(new QHBoxLayout(pnlVersion));
    version->setSpacing(3);
    // The leading stretch pushes the "v.m" mark and the version text to the right edge.
    version->addStretch(1);
    lblVM = WhiteShadowed(new ShadowLabel(QStringLiteral("v.m")));
    lblVM->setFontColor(colors::Maroon);
    version->addWidget(lblVM);
    lblVersion = PlainLabel(QString(), colors::Navy, PixelFont("MS Sans Serif", 13, true));
    version->addWidget(lblVersion);
    work->addWidget(pnlIconTitle);

    // An empty fixed-height label serves as a 13-pixel gap under the title block.
    lblNull = new QLabel;
    lblNull->setFixedHeight(13);
    work->addWidget(lblNull);

    pnlCopyright = new QWidget;
    pnlCopyright->setFixedHeight(16);
    pnlCopyright->setFont(PixelFont("MS Sans Serif", 13, true));
    SetTextColor(pnlCopyright, colors::Blue);
    lblDisp = new QLabel(pnlCopyright);
    lblCopyright = new TKavoRxLabel(pnlCopyright);
    WhiteShadowed(lblCopyright);
    ApplyLayout(*lblCopyright, layouts::AboutHomePage);
    lblEnd = new QLabel(pnlCopyright);
    lblEnd->setFixedWidth(5);
    work->addWidget(pnlCopyright);
    work->addStretch(1);

    pnlInormation = new QWidget;
    // The 41 pixels hold the 2-pixel bevel, the system line and the bottom row, which takes what
    // remains.
    pnlInormation->setFixedHeight(41);
    auto* information = Bare(new QVBoxLayout(pnlInormation));
    BevelForm = new QFrame;
    BevelForm->setFrameStyle(QFrame::HLine | QFrame::Raised);
    BevelForm->setFixedHeight(2);
    information->addWidget(BevelForm);
    lblWindows = PlainLabel(QString(), colors::Blue, font());
    information->addWidget(lblWindows);
    auto* bottom = Bare(new QHBoxLayout);
    information->addLayout(bottom, 1);
    pnlInfo = new QWidget;
    auto* infoLines = Bare(new QVBoxLayout(pnlInfo));
    lblInfo = PlainLabel(QString(), colors::Navy, font());
    lblLicense = PlainLabel(QString::fromUtf8(LicenseText), colors::Teal, font());
    infoLines->addWidget(lblInfo);
    infoLines->addWidget(lblLicense);
    bottom->addWidget(pnlInfo, 1);
    pnlButton = new QWidget;
    pnlButton->setFixedWidth(75);
    auto* button = Bare(new QHBoxLayout(pnlButton));
    btnClose = WindowButton(QStringLiteral("Close"), layouts::AboutClose, QStyle::SP_DialogCloseButton, pnlButton);
    btnClose->setFont(PixelFont("MS Sans Serif", 11, true));
    button->addWidget(btnClose);
    bottom->addWidget(pnlButton);
    work->addWidget(pnlInormation);
    // QDialog::reject ends in done(), so the button closes the window by the same path as every
    // other way of closing.
    connect(btnClose, &QPushButton::clicked, this, &QDialog::reject);

    // Placed freely, over the stretch between the copyright row and the information.
    lblTelephote = new TKavoRxLabel(pnlGeneralWork);
    lblTelephote->setFont(PixelFont("MS Sans Serif", 13, true));
    WhiteShadowed(lblTelephote);
    ApplyLayout(*lblTelephote, layouts::AboutContact);
    // This is an absolute position inside the work area; no layout moves the label, because it was
    // never added to one.
    lblTelephote->move(156, 104);

    // Lays the children out now instead of at first show, so geometries read before the window
    // appears are current.
    work->activate();
}

void TfrmAbout::fillTexts() {
    // Without the shared instance, the title is empty and the system line keeps no text.
    const KavoType* shared = KavoType::Instance();
    lblTitle->setText(shared ? shared->ProgramTitle : QString());
    lblVersion->setText(AboutVersion);
    lblCopyright->setText(QString::fromUtf8(CopyrightLeadIn) + AboutYears + QString::fromUtf8(CopyrightByLine));
    layOutCopyrightRow();
    lblTelephote->setText(QString::fromUtf8(ContactLine));
    // The label is not in a layout, so it must be sized to its text here.
    lblTelephote->adjustSize();
    if (shared)
        lblWindows->setText(
            WindowsLine(shared->WindowsVersionText, shared->WindowsBuildNumber, shared->WindowsServicePack));
    tWindowsVersionEx info;
    CollectSystemInfo(info);
    // QLocale() is the application's default locale, so the numbers follow it.
    lblInfo->setText(HardwareLine(info, mhz_, ReadTotalMemoryBytes(), QLocale()));
}

// The three controls of the copyright row stand side by side from the left.
void TfrmAbout::layOutCopyrightRow() {
    const int height = pnlCopyright->height();
    // lblDisp keeps whatever width it has; only its height follows the row.
    lblDisp->setGeometry(0, 0, lblDisp->width(), height);
    lblCopyright->setGeometry(lblDisp->width(), 0, lblCopyright->sizeHint().width(), height);
    lblEnd->setGeometry(lblCopyright->geometry().right() + 1, 0, lblEnd->width(), height);
}

void TfrmAbout::lblCopyrightClick() { OpenHomePage(QString::fromUtf8(HomePage)); }

void TfrmAbout::lblTelephoteClick() { OpenMailTo(QString::fromUtf8(MailTo)); }

bool TfrmAbout::previewKey(QKeyEvent* event) {
    // Only Escape is consumed; any other key returns false and goes on to normal handling.
    if (event->key() != Qt::Key_Escape) return false;
    close();
    return true;
}

bool TfrmAbout::eventFilter(QObject* watched, QEvent* event) {
    if (event->type() == QEvent::MouseButtonRelease && (watched == lblCopyright || watched == lblTelephote)) {
        auto* release = static_cast<QMouseEvent*>(event);
        auto* link = static_cast<QWidget*>(watched);
        // A click counts only for a left-button release inside the link, so pressing and then
        // dragging off the link cancels the click. The handled release is not passed on.
        if (release->button() == Qt::LeftButton && link->rect().contains(release->position().toPoint())) {
            if (watched == lblCopyright)
                lblCopyrightClick();
            else
                lblTelephoteClick();
            return true;
        }
    }
    // Everything else, including releases of other buttons, gets the form's usual filtering.
    return Form::eventFilter(watched, event);
}

void ShowAboutWindow(const QString& versionText, const QString& yearRange) {
    // These are stored before the window is created, because its constructor reads them when it
    // fills the texts.
    AboutVersion = versionText;
    AboutYears = yearRange;
    ShowModal(std::make_unique<TfrmAbout>(), [](TfrmAbout&, int) {});
}

}  // namespace quorvex
