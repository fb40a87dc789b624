#include "base/Events.h"

#include "base/SysUtils.h"
#include "base/Texts.h"

#include <cstdio>
#include <deque>
#include <new>
#include <utility>

namespace {

ErrorReporter& currentReporter() {
    static ErrorReporter reporter = [](const std::string& message) { std::fprintf(stderr, "%s\n", message.c_str()); };
    return reporter;
}

struct PendingErrors {
    std::deque<std::exception_ptr> queue;
    bool lostToMemory = false;  // an error could not be queued
    bool reporting = false;     // a report is showing; its nested loop must not start another
    int callbackDepth = 0;
    std::function<void()> waker;
};

PendingErrors& pending() {
    static PendingErrors errors;
    return errors;
}

void wake() noexcept {
    PendingErrors& errors = pending();
    try {
        if (errors.waker) errors.waker();
    } catch (...) {
        // Not woken now: the queue is reported by the next wake or outside the callbacks.
    }
}

}  // namespace

ErrorReporter SetErrorReporter(ErrorReporter reporter) {
    // Looked up now, while memory is there: it is the report when memory runs out.
    LoadStr(IDS_OUT_OF_MEMORY);
    return std::exchange(currentReporter(), std::move(reporter));
}

void ReportError(const std::string& message) {
    if (currentReporter()) currentReporter()(message);
}

std::string ErrorMessage(std::exception_ptr error) {
    try {
        std::rethrow_exception(error);
    } catch (const Exception& raised) {
        return raised.Message();
    } catch (const std::bad_alloc&) {
        return LoadStr(IDS_OUT_OF_MEMORY);
    } catch (const std::exception& raised) {
        return raised.what();
    } catch (...) {
        return LoadStr(IDS_UNKNOWN_EXCEPTION);
    }
}

CallbackScope::CallbackScope() noexcept { ++pending().callbackDepth; }

CallbackScope::~CallbackScope() {
    PendingErrors& errors = pending();
    // Without a waker nothing runs the queue later: report once the outermost
    // callback has unwound.
    if (--errors.callbackDepth == 0 && !errors.waker) ReportPendingErrors();
}

std::function<void()> SetReportWaker(std::function<void()> waker) {
    return std::exchange(pending().waker, std::move(waker));
}

void ReportLater(std::exception_ptr error) noexcept {
    if (!error) return;
    PendingErrors& errors = pending();
    try {
        errors.queue.push_back(std::move(error));
    } catch (...) {
        errors.lostToMemory = true;
    }
    if (errors.callbackDepth == 0)
        ReportPendingErrors();
    else
        wake();
}

void ReportPendingErrors() noexcept {
    PendingErrors& errors = pending();
    if (errors.reporting) return;
    errors.reporting = true;
    std::string previous;
    while (!errors.queue.empty() || errors.lostToMemory) {
        try {
            std::string message = LoadStr(IDS_OUT_OF_MEMORY);
            if (errors.lostToMemory) {
                errors.lostToMemory = false;
            } else {
                const std::exception_ptr error = errors.queue.front();
                errors.queue.pop_front();
                message = ErrorMessage(error);
            }
            // A handler failing again while its report shows (a timer ticking under
            // the message box) is the same error: one report of it.
            if (message == previous) continue;
            previous = message;
            ReportError(message);
        } catch (...) {
            // The report itself failed (no memory for its text, no message box): the
            // error cannot be shown, and nothing may leave this function.
        }
    }
    errors.reporting = false;
}

bool RunEvent(const std::function<void()>& handler) noexcept {
    std::exception_ptr error;
    try {
        handler();
        return true;
    } catch (...) {
        error = std::current_exception();
    }
    ReportLater(std::move(error));
    return false;
}
