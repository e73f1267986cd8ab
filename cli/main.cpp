// quorvex-cli: writes a file as a Pascal unit, for build pipelines.
#include "cli/CliOptions.h"
#include "cli/TerminalHost.h"
#include "conversion/ConversionRun.h"
#include "conversion/PascalUnitFormat.h"

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <exception>
#include <string>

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

}  // namespace

int main(int argc, char* argv[]) {
    using namespace quorvex;
    using quorvex::cli::CliOptions;

    const cli::ParsedCommandLine parsed = cli::ParseCommandLine(argc, argv);
    if (!parsed.ok) {
        std::fprintf(stderr, "quorvex-cli: %s\nTry 'quorvex-cli --help' for more information.\n",
                     cli::EscapedName(parsed.error).c_str());
        return 2;
    }
    const CliOptions& options = parsed.options;
    if (options.action == CliOptions::Action::Help) return PrintToStandardOutput(cli::UsageText());
    if (options.action == CliOptions::Action::Version)
        return PrintToStandardOutput(std::string("quorvex-cli ") + QUORVEX_VERSION + "\n");
    if (UnitNameProblem problem = CheckUnitName(options.unitName); problem != UnitNameProblem::Valid) {
        std::fprintf(stderr, "quorvex-cli: %s\nTry 'quorvex-cli --help' for more information.\n",
                     cli::TerminalText(UnitNameErrorText(options.unitName, problem)).c_str());
        return 2;
    }

    ConversionState state;
    state.SourceFile = options.source;
    state.SourceSize = FileSize64(options.source);
    state.TargetDir = options.targetDir;
    if (state.TargetDir.back() != '/') state.TargetDir += '/';

    cli::TerminalSettings settings;
    settings.force = options.force;
    settings.interactive = ::isatty(STDIN_FILENO) == 1;
    settings.showProgress = !options.quiet && ::isatty(STDERR_FILENO) == 1;
    settings.interruptFlag = &gInterrupted;
    cli::TerminalHost host(settings);
    SetUpSignals();

    try {
        const ConversionResult result = RunConversion(state, host, options.unitName);
        if (result.Status != ConversionStatus::Done) return 1;
        if (result.DataSize == 0)
            std::fprintf(stderr,
                         "quorvex-cli: warning: %s is empty: %s declares an empty array, "
                         "which Pascal compilers reject\n",
                         cli::EscapedName(state.SourceFile).c_str(), cli::EscapedName(state.TargetFile).c_str());
        return 0;
    } catch (const cli::Interrupted&) {
        std::fputs("quorvex-cli: interrupted; nothing was written\n", stderr);
        return 130;
    } catch (const std::exception& e) {
        std::fprintf(stderr, "quorvex-cli: %s: %s\n", cli::EscapedName(state.TargetFile).c_str(), e.what());
        return 1;
    }
}
