// GO, and the main window as the host of the conversion run. The run calls
// the host once per 16 source bytes, so the gauge and the event loop are
// served only as often as a user can see or feel it.
#include "app/uQuorvex.h"

#include "state/KavoType.h"
#include "common/KavoUnit.h"
#include "conversion/PascalUnitFormat.h"
#include "conversion/FormAdvice.h"

#include <QCoreApplication>
#include <QLineEdit>
#include <QMessageBox>
#include <QProgressBar>
#include <QStackedWidget>

#include <algorithm>

#include <sys/stat.h>

namespace quorvex {
namespace {

// About 4 KiB of source between two clock reads: a few microseconds of work.
constexpr int kCallsPerClockRead = 256;

// Unwinds a run that a termination signal stopped; the run's own clean-up
// removes the temporary file on the way.
struct RunStopped {};

}  // namespace

void TfrmQuorvex::btnGoClick() {
    const std::string unitName = edUnit->text().toStdString();
    ShowWritten({});
    ConversionOptions options;
    if (const std::int64_t size = SizeOfferedAnotherForm(unitName); size > 0) {
        // The forms that suit the size first, the array last; Esc, or closing
        // the question, keeps the array as if there had been no question.
        std::vector<OutputForm> forms = AdvisedForms(size);
        forms.push_back(OutputForm::Array);
        QStringList buttons;
        for (OutputForm form : forms) buttons << QString::fromStdString(FormButtonText(form));
        const int array = static_cast<int>(forms.size()) - 1;
        const int chosen = AskChoice(QString::fromStdString(LargeSourceQuestion(size, unitName)), shared_.ProgramTitle,
                                     buttons, array);
        options.Form = forms[static_cast<std::size_t>(chosen)];
        // A signal that came meanwhile closed the question: the program is ending.
        if (stopSignal_ != 0) return;
    }
    ConversionResult result;
    try {
        result = RunConversion(conversion_, *this, unitName, options);
    } catch (const RunStopped&) {
        // Expected: the program is ending, and nothing is left to report.
        return;
    }
    if (result.Status != ConversionStatus::Done) return;
    ShowWritten(result.Files);
    // The resource form declares no array, whatever the size.
    if (result.DataSize == 0 && options.Form == OutputForm::Array) WarnOfAnEmptyUnit();
}

// The source's size as it is now, which the run will declare. The run refuses
// a bad unit name and a source that is the unit itself before it asks
// anything, whatever the form, so neither gets the question either.
std::int64_t TfrmQuorvex::SizeOfferedAnotherForm(const std::string& unitName) const {
    struct stat source {
    }, unit{};
    if (::stat(conversion_.SourceFile.c_str(), &source) != 0 || !S_ISREG(source.st_mode) ||
        !AdviseAgainstArray(source.st_size) || CheckUnitName(unitName) != UnitNameProblem::Valid)
        return 0;
    const std::string unitPath = conversion_.TargetDir + unitName + ".pas";
    if (::stat(unitPath.c_str(), &unit) == 0 && unit.st_dev == source.st_dev && unit.st_ino == source.st_ino) return 0;
    return source.st_size;
}

// The unit of an empty file is written as it is, but it declares an array of
// no elements, which no Pascal compiler accepts: the user hears it now rather
// than from the compiler.
void TfrmQuorvex::WarnOfAnEmptyUnit() {
    const QString text = QStringLiteral(
                             "%1\r\rThe source file %2 is empty: the unit declares an empty array, "
                             "which Pascal compilers reject.")
                             .arg(PathText(conversion_.TargetFile), PathText(conversion_.SourceFile));
    QMessageBox box(QMessageBox::Warning, BoxCaption(shared_.ProgramTitle, QStringLiteral(" Message")), BoxText(text),
                    QMessageBox::Ok);
    box.setTextFormat(Qt::PlainText);
    box.setWindowModality(Qt::ApplicationModal);
    IgnoreKeysHeldInto(&box);
    box.exec();
}

void TfrmQuorvex::StopRun(int number) { stopSignal_ = number; }

void TfrmQuorvex::PlaySound(const std::string& name) { PlaySoundResource(QString::fromStdString(name)); }

bool TfrmQuorvex::AskYesNo(const std::string& subject, const std::string& question) {
    return AskQuestion(QString::fromStdString(subject + "\r\r" + question), shared_.ProgramTitle);
}

void TfrmQuorvex::ShowError(const Failure& failure) {
    ShowErrorMessage(QString::fromStdString(BoxText(failure)), shared_.ProgramTitle);
}

void TfrmQuorvex::BeginWork() {
    EnableControls(false);
    Notebook->setCurrentIndex(1);
    progress_ = 0;
    Gauge->setValue(0);
    // The first clock read of the run lets events through.
    callsSinceClockRead_ = 0;
    lastEventPass_ = {};
}

// The gauge repaints at once whenever its figure changes, which takes about a
// millisecond: it takes the figure only when the events pass, and only a new one.
void TfrmQuorvex::ShowProgress(int percent) { progress_ = std::clamp(percent, 0, 100); }

void TfrmQuorvex::showProgressNow() {
    if (progress_ == Gauge->value()) return;
    Gauge->setValue(progress_);
}

void TfrmQuorvex::ProcessMessages() {
    if (++callsSinceClockRead_ < kCallsPerClockRead) return;
    callsSinceClockRead_ = 0;
    const auto now = std::chrono::steady_clock::now();
    if (now - lastEventPass_ < kEventInterval) return;
    lastEventPass_ = now;
    showProgressNow();
    QCoreApplication::processEvents();
    if (stopSignal_ != 0) throw RunStopped{};
}

void TfrmQuorvex::EndWork() {
    ShowPathInEdit(edUnit, QString());
    ShowPathInEdit(edSource, QString());
    EnableControls(true);
    Notebook->setCurrentIndex(0);
    showProgressNow();  // the last figure, on the hidden page: no repaint
    pnlTotal->hide();
    edUnit->setFocus();
}

}  // namespace quorvex
