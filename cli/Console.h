// The tool's side of the system it runs on: its command line, its standard
// streams, the terminal (a console on Windows) and the requests to stop.
// Console_Posix.cpp and Console_Win32.cpp implement it; cli/CMakeLists.txt
// picks one.
#pragma once

#include <csignal>
#include <cstddef>
#include <cstdio>
#include <string>
#include <string_view>
#include <vector>

namespace quorvex::cli {

// The words of the command line in UTF-8, the program's name first. On
// Windows they are taken from the UTF-16 command line: `argv` holds them in
// the ANSI code page, which cannot spell most names.
std::vector<std::string> CommandLineWords(int argc, char* argv[]);

// Standard input, output and error carry bytes as they are. On Windows the C
// runtime's text mode would end piped input at a 0x1A byte and turn every LF
// written into CR LF.
void UseBinaryStandardStreams();

// Whether `stream` is a terminal someone types at (on Windows a console: the
// NUL device, which the C runtime also calls a terminal, is none).
bool IsTerminal(std::FILE* stream);

// Writes `text` (UTF-8) to `stream`. A console is given it as characters
// (WriteConsoleW on Windows, so that any name shows as it is spelt whatever
// the console's code page); anything else gets the bytes as they are.
void WriteText(std::FILE* stream, std::string_view text);

// From now on a request to stop (Ctrl+C, Ctrl+Break, a closed terminal or
// console, SIGTERM, a logoff) sets `flag` and ends a read of standard input or
// a wait for an answer. On Windows a closed console ends the process once the
// handler returns: it waits there, so that the main thread cleans up first.
void CatchInterrupts(volatile std::sig_atomic_t* flag);

// Reads from standard input: the count read, 0 at its end, or -1 with `error`
// set (EINTR when a request to stop ended the wait).
long long ReadStandardInput(char* buffer, std::size_t size, int& error);

// `folder` as the beginning of the paths of its files: with a separator at
// its end. On Windows it is the kind the user wrote ('\' unless they wrote
// only '/'), and a drive alone ("D:", that drive's current folder) stays as
// it is.
std::string AsFolderPrefix(std::string folder);

// Whether `c` separates the parts of a path on this system.
bool IsSeparator(char c);

#ifdef _WIN32
// An event (a HANDLE) set by a request to stop, for waits beside other handles.
void* InterruptEvent();
#else
// The signals that ask the tool to stop.
inline constexpr int kInterruptSignals[] = {SIGINT, SIGTERM, SIGHUP};
#endif

}  // namespace quorvex::cli
