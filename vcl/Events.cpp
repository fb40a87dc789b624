/*
 * Keeps one process-wide error reporter, stderr until replaced, and turns exceptions thrown by
 * handlers into messages for it.
 */
#include "vcl/Events.h"

#include "vcl/SysUtils.h"

#include <cstdio>
#include <exception>
#include <new>
#include <utility>

namespace {

ErrorReporter& currentReporter() {
    static ErrorReporter reporter = [](const std::string& message) { std::fprintf(stderr, "%s\n", message.c_str()); };
    return reporter;
}

}  // namespace

ErrorReporter SetErrorReporter(ErrorReporter reporter) { return std::exchange(currentReporter(), std::move(reporter)); }

void ReportError(const std::string& message) {
    // An empty reporter may be installed; messages are then dropped.
    if (currentReporter()) currentReporter()(message);
}

bool RunEvent(const std::function<void()>& handler) {
    try {
        handler();
        return true;
    } catch (const Exception& error) {
        ReportError(error.Message());
    } catch (const std::bad_alloc&) {
        // Caught ahead of std::exception, its base class, so that this fixed text replaces what().
        ReportError("メモリが不足しています");
    } catch (const std::exception& error) {
        ReportError(error.what());
    }
    return false;
}
