// quorvex-cli: writes a file as a Pascal unit, for build pipelines.
#include "cli/CliOptions.h"
#include "cli/TerminalHost.h"
#include "conversion/ConversionRun.h"
#include "conversion/PascalUnitFormat.h"

#include <csignal>
#include <cstdio>
#include <exception>

#include <unistd.h>

namespace {

volatile std::sig_atomic_t gInterrupted = 0;

void OnInterrupt(int) { gInterrupted = 1; }

void CatchInterrupts() {
    struct sigaction action {};
    action.sa_handler = OnInterrupt;
    sigemptyset(&action.sa_mask);
    for (int signal : {SIGINT, SIGTERM, SIGHUP}) sigaction(signal, &action, nullptr);
}

}  // namespace

int main(int argc, char* argv[]) {
    using namespace quorvex;
    using quorvex::cli::CliOptions;

    const cli::ParsedCommandLine parsed = cli::ParseCommandLine(argc, argv);
    if (!parsed.ok) {
        std::fprintf(stderr, "quorvex-cli: %s\nTry 'quorvex-cli --help' for more information.\n", parsed.error.c_str());
        return 2;
    }
    const CliOptions& options = parsed.options;
    if (options.action == CliOptions::Action::Help) {
        std::fputs(cli::UsageText().c_str(), stdout);
        return 0;
    }
    if (options.action == CliOptions::Action::Version) {
        std::printf("quorvex-cli %s\n", QUORVEX_VERSION);
        return 0;
    }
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
    CatchInterrupts();

    try {
        const ConversionResult result = RunConversion(state, host, options.unitName);
        if (result.Status != ConversionStatus::Done) return 1;
        if (result.DataSize == 0)
            std::fprintf(stderr,
                         "quorvex-cli: warning: %s is empty: %s declares an empty array, "
                         "which Pascal compilers reject\n",
                         state.SourceFile.c_str(), state.TargetFile.c_str());
        return 0;
    } catch (const cli::Interrupted&) {
        std::fputs("quorvex-cli: interrupted; nothing was written\n", stderr);
        return 130;
    } catch (const std::exception& e) {
        std::fprintf(stderr, "quorvex-cli: %s: %s\n", state.TargetFile.c_str(), e.what());
        return 1;
    }
}
