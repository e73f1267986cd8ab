// How the conversion says what went wrong: one value, made where the failure
// happens and handed up unchanged to the host, which renders it (the window
// as the text of its error box, the command-line tool as one line). No layer
// takes a text apart again.
#pragma once

#include <optional>
#include <string>

namespace quorvex {

struct Failure {
    std::string Subject;  // what it concerns: a path as the user named it, or a unit name in quotes
    std::string Reason;   // the system's text for SystemError, or the run's own words
    int SystemError = 0;  // the system's error number behind Reason; 0 for the run's own reasons
};

// What a step that can fail returns: nothing when it went well.
using Outcome = std::optional<Failure>;

// A failure with the system's text for `error`.
Failure SystemFailure(int error, std::string subject = {});
// A failure in the run's own words.
Failure OwnFailure(std::string reason, std::string subject = {});
// The same failure, now concerning `subject` (the lower steps know no paths as the user named them).
Failure Concerning(Failure failure, std::string subject);

#ifdef _WIN32
// A failure for a Win32 error code (GetLastError): the errno value and text
// of the same fault where one fits, so that messages read as they do on
// Linux; the run's own words for what only Windows does (a file that another
// program holds open, a name Windows does not allow).
Failure WindowsFailure(unsigned long code, std::string subject = {});
// The errno value for a Win32 error code; 0 where none fits.
int ErrnoOfWindowsError(unsigned long code);
#endif

// The window's rendering: the subject, two carriage returns, the reason.
std::string BoxText(const Failure& failure);

// The system's text for an error number: at most 255 characters, without
// trailing spaces, control characters and full stops.
std::string SystemErrorText(int errorNumber);

}  // namespace quorvex
