// quorvex-cli: writes a file as a Pascal unit, for build pipelines.
#include "cli/CliOptions.h"
#include "cli/Console.h"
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

namespace {

volatile std::sig_atomic_t gInterrupted = 0;

// One line of the tool's own on standard error.
void Say(const std::string& line) { quorvex::cli::WriteText(stderr, "quorvex-cli: " + line + "\n"); }

// Writes help or version text to standard output; a failed write (a full
// device, a closed descriptor) is reported and makes the exit status 1.
int PrintToStandardOutput(const std::string& text) {
    if (std::fputs(text.c_str(), stdout) >= 0 && std::fflush(stdout) == 0) return 0;
    const int error = errno;
    Say("standard output: " + quorvex::SystemErrorText(error));
    return 1;
}

// An array unit written where a resource unit stood leaves NAME.res behind:
// it is the user's to remove, but nothing uses it any more.
void WarnOfALeftResource(const quorvex::cli::CliOptions& options, const quorvex::ConversionState& state) {
    if (options.form == quorvex::OutputForm::Resource) return;
    const std::string resource = state.TargetDir + options.unitName + ".res";
    if (!quorvex::files::EntryExists(resource)) return;
    Say("warning: " + quorvex::cli::EscapedName(resource) + " is left from the resource form; the " +
        (options.form == quorvex::OutputForm::String ? "string" : "array") + " unit " +
        quorvex::cli::EscapedName(state.TargetFile) + " does not use it (remove it if nothing else does)");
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
                Say("warning: " + cli::EscapedName(state.SourceFile) + " is empty: " +
                    cli::EscapedName(state.TargetFile) + " declares an empty array, which Pascal compilers reject");
            if (!bundle) WarnOfALeftResource(options, state);
            return 0;
        case ConversionStatus::UpToDate:
            if (!options.quiet) Say(names() + (result.Files.size() > 1 ? " are" : " is") + " up to date");
            if (!bundle) WarnOfALeftResource(options, state);
            return 0;
        case ConversionStatus::Differs:
            for (const ComparedFile& file : result.Compared) {
                if (file.State == FileComparison::Same) continue;
                Say(cli::EscapedName(file.Path) + (file.State == FileComparison::Missing ? " is missing" : " differs"));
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
    quorvex::files::FolderEntry entry;
    return !quorvex::files::LookAt(options.source, entry) && entry.kind == quorvex::files::FolderEntry::Kind::Folder;
}

// Says what cannot be done and returns the exit status of wrong usage.
int WrongUsage(const std::string& text) {
    Say(quorvex::cli::EscapedName(text) + "\nTry 'quorvex-cli --help' for more information.");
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
        Say(cli::TerminalText(*failed));
        return 1;
    }
    return 0;
}

}  // namespace

int main(int argc, char* argv[]) {
    using namespace quorvex;
    using quorvex::cli::CliOptions;

    cli::UseBinaryStandardStreams();
    std::vector<std::string> words = cli::CommandLineWords(argc, argv);
    std::vector<char*> wordPointers;
    for (std::string& word : words) wordPointers.push_back(word.data());
    wordPointers.push_back(nullptr);
    const cli::ParsedCommandLine parsed = cli::ParseCommandLine(static_cast<int>(words.size()), wordPointers.data());
    if (!parsed.ok) return WrongUsage(parsed.error);
    const CliOptions& options = parsed.options;
    if (options.action == CliOptions::Action::Help) return PrintToStandardOutput(cli::UsageText());
    if (options.action == CliOptions::Action::Version)
        return PrintToStandardOutput(std::string("quorvex-cli ") + QUORVEX_VERSION + "\n");
    if (UnitNameProblem problem = CheckUnitName(options.unitName); problem != UnitNameProblem::Valid) {
        Say(cli::TerminalText(UnitNameFailure(options.unitName, problem)) +
            "\nTry 'quorvex-cli --help' for more information.");
        return 2;
    }

    if (options.source == "-" && cli::IsTerminal(stdin))
        return WrongUsage("standard input is a terminal; pipe the data in or name a SOURCE file");
    const bool bundle = options.source != "-" && IsBundle(options);
    if (!bundle && (options.compress || options.hidden || options.followLinks))
        return WrongUsage(std::string(options.compress ? "--compress"
                                      : options.hidden ? "--all"
                                                       : "--follow") +
                          " is for bundles: several SOURCEs, a folder or an @LIST");
    if (bundle && options.formGiven && options.form == OutputForm::Array)
        return WrongUsage("a bundle is written as a string unit or as a resource: --form string or --form resource");

    ConversionState state;
    state.SourceFile = options.source;
    state.TargetDir = cli::AsFolderPrefix(options.targetDir);
    ConversionOptions run;
    run.Form = bundle && !options.formGiven ? OutputForm::String : options.form;
    run.Mode = options.mode;
    run.SourceName = options.sourceName;
    run.Align = options.align;
    run.Compress = options.compress;
    run.Eol = options.eol;
    cli::CatchInterrupts(&gInterrupted);

    // A bundle's files are gathered first: folders walked, lists read.
    Bundle files;
    std::vector<std::string> read = {options.source};
    if (bundle) {
        BundleOptions gathering;
        gathering.hidden = options.hidden;
        gathering.followLinks = options.followLinks;
        if (Outcome refused = GatherBundle(options.sources, gathering, files)) {
            Say(cli::TerminalText(*refused));
            return 1;
        }
        run.Files = &files;
        read = files.read;
        state.SourceFile.clear();
        if (run.SourceName.empty())
            for (const std::string& source : options.sources)
                run.SourceName += (run.SourceName.empty() ? "" : " ") + source;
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
        const cli::SpoolResult spooled = cli::SpoolInput(places, options.unitName, spool, &gInterrupted);
        if (spooled.interrupted) {
            Say("interrupted; nothing was written");
            return 130;
        }
        if (spooled.failure) {
            Say(cli::TerminalText(*spooled.failure));
            return 1;
        }
        run.SourceHandle = &spool.handle();
        state.SourceSize = spool.Size();
    }
    if (!bundle && !options.formGiven && options.mode != WriteMode::Check && AdviseAgainstArray(state.SourceSize))
        Say("warning: " +
            cli::EscapedName(cli::LargeSourceAdvice(options.source == "-" ? cli::kStandardInputName : options.source,
                                                    state.SourceSize, options.unitName)));

    cli::TerminalSettings settings;
    settings.force = options.force || options.mode != WriteMode::Replace;
    settings.interactive = options.source != "-" && cli::IsTerminal(stdin);
    settings.showProgress = !options.quiet && cli::IsTerminal(stderr);
    settings.interruptFlag = &gInterrupted;
    cli::TerminalHost host(settings);

    try {
        const ConversionResult result = RunConversion(state, host, options.unitName, run);
        return WriteDependencies(options, state, read, Report(result, options, state, bundle));
    } catch (const cli::Interrupted&) {
        Say("interrupted; nothing was written");
        return 130;
    } catch (const std::exception& e) {
        Say(cli::EscapedName(state.TargetFile) + ": " + e.what());
        return 1;
    }
}
