// Every event handler runs inside RunEvent: an error it raises is reported (on
// Windows in a message box captioned with the application title), the rest of the
// handler is skipped, and the message loop goes on.
//
// No error unwinds through Win32: every function that Win32 calls back (window,
// timer and enumeration procedures) runs its C++ through CatchAll. An error caught
// inside such a callback is queued and reported once the callback has unwound, from
// the message loop, one report at a time.
#pragma once

#include <exception>
#include <functional>
#include <string>

using ErrorReporter = std::function<void(const std::string& message)>;

// Installs the reporter and returns the one it replaces.
ErrorReporter SetErrorReporter(ErrorReporter reporter);

// Reports an error through the installed reporter, at once.
void ReportError(const std::string& message);

// Runs the handler; false when it raised an error, which is reported: at once when
// no Win32 callback is running, otherwise after it (ReportLater).
bool RunEvent(const std::function<void()>& handler) noexcept;

// Counts the Win32 callbacks running on this thread for the life of the object.
class CallbackScope {
public:
    CallbackScope() noexcept;
    ~CallbackScope();
    CallbackScope(const CallbackScope&) = delete;
    CallbackScope& operator=(const CallbackScope&) = delete;
};

// The one guard of a Win32 callback's body: runs it and hands back what it raised
// (null when nothing), so the caller decides to report it or carry it across.
template <typename Body>
std::exception_ptr CatchAll(Body&& body) noexcept {
    CallbackScope scope;
    try {
        body();
    } catch (...) {
        return std::current_exception();
    }
    return nullptr;
}

// Queues the error (nothing for null) and has it reported once the callbacks have
// unwound: through the waker when one is installed, otherwise at once outside them.
void ReportLater(std::exception_ptr error) noexcept;

// Reports the queued errors, oldest first, unless a report is showing already (its
// nested loop must not stack another one). An error equal to the one reported just
// before it is reported once.
void ReportPendingErrors() noexcept;

// How the loop is woken to run ReportPendingErrors (the application posts itself a
// message). Returns the waker it replaces.
std::function<void()> SetReportWaker(std::function<void()> waker);

// The text an error is reported with.
std::string ErrorMessage(std::exception_ptr error);
