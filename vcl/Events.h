// Every event handler runs inside RunEvent: an error it raises is reported (on
// Windows in a message box captioned with the application title), the rest of the
// handler is skipped, and the message loop goes on.
#pragma once

#include <functional>
#include <string>

using ErrorReporter = std::function<void(const std::string& message)>;

// Installs the reporter and returns the one it replaces.
ErrorReporter SetErrorReporter(ErrorReporter reporter);

// Reports an error through the installed reporter.
void ReportError(const std::string& message);

// Runs the handler; false when it raised an error, which has been reported.
bool RunEvent(const std::function<void()>& handler);
