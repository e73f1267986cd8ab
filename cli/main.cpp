// quorvex-cli: writes a file as a Pascal unit, for build pipelines.
#include "cli/CliOptions.h"
#include "cli/Depfile.h"
#include "cli/StandardInput.h"
#include "cli/TerminalHost.h"
#include "conversion/Bundle.h"
#include "conversion/ConversionRun.h"
#include "conversion/PascalUnitFormat.h"
#include "conversion/FormAdvice.h"

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <exception>
#include <string>
#include <vector>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

volatile std::sig_atomic_t gInterrupted = 0;

void OnInterrupt(int) { gInterrupted = 1; }

void SetUpSignals() {
    // No SA_RESTART: an interrupt also ends a read that is waiting.
    struct sigaction action {};
    action.sa_handler = OnInterrupt;
    sigemptyset(&action.sa_mask);
    for (int signal : quorvex::cli::kInterruptSignals) sigaction(signal, &action, nullptr);
    // Past a file-size limit a write then fails with EFBIG, which the run
    // reports and cleans up after, instead of the signal ending the process.
    std::signal(SIGXFSZ, SIG_IGN);
}

// Writes help or version text to standard output; a failed write (a full
// device, a closed descriptor) is reported and makes the exit status 1.
int PrintToStandardOutput(const std::string& text) {
    if (std::fputs(text.c_str(), stdout) >= 0 && std::fflush(stdout) == 0) return 0;
    const int error = errno;
    std::fprintf(stderr, "quorvex-cli: standard output: %s\n", quorvex::SystemErrorText(error).c_str());
    return 1;
}

// An array unit written where a resource unit stood leaves NAME.res behind:
// it is the user's to remove, but nothing uses it any more.
void WarnOfALeftResource(const quorvex::cli::CliOptions& options, const quorvex::ConversionState& state) {
    if (options.form == quorvex::OutputForm::Resource) return;
    const std::string resource = state.TargetDir + options.unitName + ".res";
    struct stat st {};
    if (::lstat(resource.c_str(), &st) != 0) return;
    std::fprintf(stderr,
                 "quorvex-cli: warning: %s is left from the resource form; the %s unit %s does not use it "
                 "(remove it if nothing else does)\n",
                 quorvex::cli::EscapedName(resource).c_str(),
                 options.form == quorvex::OutputForm::String ? "string" : "array",
                 quorvex::cli::EscapedName(state.TargetFile).c_str());
}

// What a finished run tells the user, and the exit status.
int Report(const quorvex::ConversionResult& result, const quorvex::cli::CliOptions& options,
           const quorvex::ConversionState& state, bool bundle) {
    using namespace quorvex;
    auto names = [&] {
        std::string text;
        for (const std::string& file : result.Files) text += (text.empty() ? "" : " and ") + cli::EscapedName(file);
        return text;
    };
    switch (result.Status) {
        case ConversionStatus::Done:
            if (result.DataSize == 0 && options.form == OutputForm::Array && !bundle)
                std::fprintf(stderr,
                             "quorvex-cli: warning: %s is empty: %s declares an empty array, "
                             "which Pascal compilers reject\n",
                             cli::EscapedName(state.SourceFile).c_str(), cli::EscapedName(state.TargetFile).c_str());
            if (!bundle) WarnOfALeftResource(options, state);
            return 0;
        case ConversionStatus::UpToDate:
            if (!options.quiet)
                std::fprintf(stderr, "quorvex-cli: %s %s up to date\n", names().c_str(),
                             result.Files.size() > 1 ? "are" : "is");
            if (!bundle) WarnOfALeftResource(options, state);
            return 0;
        case ConversionStatus::Differs:
            for (const ComparedFile& file : result.Compared) {
                if (file.State == FileComparison::Same) continue;
                std::fprintf(stderr, "quorvex-cli: %s %s\n", cli::EscapedName(file.Path).c_str(),
                             file.State == FileComparison::Missing ? "is missing" : "differs");
            }
            return 1;
        case ConversionStatus::Declined:
        case ConversionStatus::Failed: return 1;
    }
    return 1;
}

// Whether the sources make a bundle: more than one, a folder, or a list.
bool IsBundle(const quorvex::cli::CliOptions& options) {
    if (options.sources.size() > 1 || options.source.front() == '@') return true;
    struct stat st {};
    return ::stat(options.source.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

// Says what cannot be done and returns the exit status of wrong usage.
int WrongUsage(const std::string& text) {
    std::fprintf(stderr, "quorvex-cli: %s\nTry 'quorvex-cli --help' for more information.\n",
                 quorvex::cli::EscapedName(text).c_str());
    return 2;
}

// Writes the dependency file of a run that wrote or found the unit: its
// target, and every file (and folder) the unit was made from.
int WriteDependencies(const quorvex::cli::CliOptions& options, const quorvex::ConversionState& state,
                      const std::vector<std::string>& read, int status) {
    using namespace quorvex;
    if (options.depfile.empty() || status != 0 || options.mode == WriteMode::Check) return status;
    const std::string target = options.depTarget.empty() ? state.TargetFile : options.depTarget;
    if (Outcome failed = cli::WriteDepfile(options.depfile, cli::DepfileRule(target, read))) {
        std::fprintf(stderr, "quorvex-cli: %s\n", cli::TerminalText(*failed).c_str());
        return 1;
    }
    return 0;
}

}  // namespace

int main(int argc, char* argv[]) {
    using namespace quorvex;
    using quorvex::cli::CliOptions;

    const cli::ParsedCommandLine parsed = cli::ParseCommandLine(argc, argv);
    if (!parsed.ok) return WrongUsage(parsed.error);
    const CliOptions& options = parsed.options;
    if (options.action == CliOptions::Action::Help) return PrintToStandardOutput(cli::UsageText());
    if (options.action == CliOptions::Action::Version)
        return PrintToStandardOutput(std::string("quorvex-cli ") + QUORVEX_VERSION + "\n");
    if (UnitNameProblem problem = CheckUnitName(options.unitName); problem != UnitNameProblem::Valid) {
        std::fprintf(stderr, "quorvex-cli: %s\nTry 'quorvex-cli --help' for more information.\n",
                     cli::TerminalText(UnitNameFailure(options.unitName, problem)).c_str());
        return 2;
    }

    if (options.source == "-" && ::isatty(STDIN_FILENO) == 1)
        return WrongUsage("standard input is a terminal; pipe the data in or name a SOURCE file");
    const bool bundle = options.source != "-" && IsBundle(options);
    if (!bundle && (options.compress || options.hidden || options.followLinks))
        return WrongUsage(std::string(options.compress ? "--compress" : options.hidden ? "--all" : "--follow") +
                          " is for bundles: several SOURCEs, a folder or an @LIST");
    if (bundle && options.formGiven && options.form == OutputForm::Array)
        return WrongUsage("a bundle is written as a string unit or as a resource: --form string or --form resource");

    ConversionState state;
    state.SourceFile = options.source;
    state.TargetDir = options.targetDir;
    if (state.TargetDir.back() != '/') state.TargetDir += '/';
    ConversionOptions run;
    run.Form = bundle && !options.formGiven ? OutputForm::String : options.form;
    run.Mode = options.mode;
    run.SourceName = options.sourceName;
    run.Align = options.align;
    run.Compress = options.compress;
    run.Eol = options.eol;
    SetUpSignals();

    // A bundle's files are gathered first: folders walked, lists read.
    Bundle files;
    std::vector<std::string> read = {options.source};
    if (bundle) {
        BundleOptions gathering;
        gathering.hidden = options.hidden;
        gathering.followLinks = options.followLinks;
        if (Outcome refused = GatherBundle(options.sources, gathering, files)) {
            std::fprintf(stderr, "quorvex-cli: %s\n", cli::TerminalText(*refused).c_str());
            return 1;
        }
        run.Files = &files;
        read = files.read;
        state.SourceFile.clear();
        if (run.SourceName.empty())
            for (const std::string& source : options.sources) run.SourceName += (run.SourceName.empty() ? "" : " ") + source;
    }

    // Standard input is copied first: the unit declares the size before the bytes.
    // The copy goes beside the unit, on the file system that must hold the
    // unit anyway, or where the run may not write there (a check never
    // does), into the temporary folder. The folders outlive the copy, which
    // they remove.
    const files::Folder folder = files::Folder::Open(state.TargetDir);
    const std::string temporaryPath = files::TemporaryFolderPath();
    const files::Folder temporary = files::Folder::Open(temporaryPath);
    files::TemporaryFile spool;
    state.SourceSize = bundle ? 0 : FileSize64(options.source);
    if (options.source == "-") {
        state.SourceFile = cli::kStandardInputName;
        read.clear();
        if (!options.sourceNameGiven) run.SourceName = cli::kStandardInputName;
        std::vector<cli::SpoolFolder> places;
        if (options.mode != WriteMode::Check) places.push_back({&folder, state.TargetDir});
        places.push_back({&temporary, temporaryPath});
        const cli::SpoolResult spooled = cli::SpoolInput(STDIN_FILENO, places, options.unitName, spool, &gInterrupted);
        if (spooled.interrupted) {
            std::fputs("quorvex-cli: interrupted; nothing was written\n", stderr);
            return 130;
        }
        if (spooled.failure) {
            std::fprintf(stderr, "quorvex-cli: %s\n", cli::TerminalText(*spooled.failure).c_str());
            return 1;
        }
        run.SourceHandle = &spool.handle();
        struct stat spooledFile {};
        state.SourceSize = ::fstat(spool.handle().get(), &spooledFile) == 0 ? spooledFile.st_size : -1;
    }
    if (!bundle && !options.formGiven && options.mode != WriteMode::Check && AdviseAgainstArray(state.SourceSize))
        std::fprintf(stderr, "quorvex-cli: warning: %s\n",
                     cli::EscapedName(cli::LargeSourceAdvice(options.source == "-" ? cli::kStandardInputName
                                                                                   : options.source,
                                                             state.SourceSize, options.unitName))
                         .c_str());

    cli::TerminalSettings settings;
    settings.force = options.force || options.mode != WriteMode::Replace;
    settings.interactive = options.source != "-" && ::isatty(STDIN_FILENO) == 1;
    settings.showProgress = !options.quiet && ::isatty(STDERR_FILENO) == 1;
    settings.interruptFlag = &gInterrupted;
    cli::TerminalHost host(settings);

    try {
        const ConversionResult result = RunConversion(state, host, options.unitName, run);
        return WriteDependencies(options, state, read, Report(result, options, state, bundle));
    } catch (const cli::Interrupted&) {
        std::fputs("quorvex-cli: interrupted; nothing was written\n", stderr);
        return 130;
    } catch (const std::exception& e) {
        std::fprintf(stderr, "quorvex-cli: %s: %s\n", cli::EscapedName(state.TargetFile).c_str(), e.what());
        return 1;
    }
}
