// Answers the modal boxes a test opens: a timer, whose ticks run inside the boxes'
// own modal loops, waits for each expected box in turn (by caption), lets the step
// read and act on it, and after a generous deadline closes whatever is still open so
// that a failing test never hangs.
#pragma once

#include "base/CodePage.h"
#include "base/SysUtils.h"
#include "vcl/Forms.h"
#include "vcl/Timer.h"

#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <string>
#include <vector>

namespace modal {

inline std::string textOf(HWND window) {
    std::wstring text(static_cast<size_t>(GetWindowTextLengthW(window)) + 1, L'\0');
    text.resize(static_cast<size_t>(GetWindowTextW(window, text.data(), static_cast<int>(text.size()))));
    return codepage::narrow(text);
}

inline std::string classOf(HWND window) {
    wchar_t name[64] = {};
    GetClassNameW(window, name, 64);
    return codepage::narrow(name);
}

// The child windows of a window in creation order, those of one class when given.
inline std::vector<HWND> children(HWND parent, const std::string& className = "") {
    std::vector<HWND> found;
    for (HWND child = GetWindow(parent, GW_CHILD); child; child = GetWindow(child, GW_HWNDNEXT))
        if (className.empty() || AnsiSameText(classOf(child), className)) found.push_back(child);
    return found;
}

inline std::vector<std::string> texts(HWND parent, const std::string& className) {
    std::vector<std::string> result;
    for (HWND child : children(parent, className)) result.push_back(textOf(child));
    return result;
}

inline HWND childWithText(HWND parent, const std::string& text) {
    for (HWND child : children(parent))
        if (textOf(child) == text) return child;
    return nullptr;
}

// The visible, enabled top-level window of this thread with the caption.
inline HWND findBox(const std::string& caption) {
    struct Search {
        std::string caption;
        HWND found = nullptr;
    } search{caption};
    EnumThreadWindows(
        GetCurrentThreadId(),
        [](HWND window, LPARAM parameter) -> BOOL {
            auto* s = reinterpret_cast<Search*>(parameter);
            if (IsWindowVisible(window) && IsWindowEnabled(window) && textOf(window) == s->caption) {
                s->found = window;
                return FALSE;
            }
            return TRUE;
        },
        reinterpret_cast<LPARAM>(&search));
    return search.found;
}

// Clicks a button as the mouse does.
inline void press(HWND box, const std::string& caption) {
    HWND button = childWithText(box, caption);
    if (button) SendMessageW(button, BM_CLICK, 0, 0);
}

// Posts a key to the control with the focus, through the loop's dialog keys.
inline void postKey(WPARAM key) {
    HWND focus = GetFocus();
    PostMessageW(focus, WM_KEYDOWN, key, 1);
    PostMessageW(focus, WM_KEYUP, key, 0xC0000001);
}

// Drivers under way: while one runs, the boxes that show are its to answer.
inline int& runningDrivers() {
    static int count = 0;
    return count;
}

// The box of this thread's modal loop: the enabled visible top-level window while
// another visible one is disabled under it.
inline HWND modalBox() {
    struct Search {
        HWND enabled = nullptr;
        bool disabled = false;
    } search;
    EnumThreadWindows(
        GetCurrentThreadId(),
        [](HWND window, LPARAM parameter) -> BOOL {
            auto* s = reinterpret_cast<Search*>(parameter);
            if (!IsWindowVisible(window)) return TRUE;
            if (!IsWindowEnabled(window))
                s->disabled = true;
            else if (!s->enabled)
                s->enabled = window;
            return TRUE;
        },
        reinterpret_cast<LPARAM>(&search));
    return search.disabled ? search.enabled : nullptr;
}

// Fails the test instead of letting it hang on a modal box that no driver answers:
// a box still open after the grace time (time enough for a test's own answer) is
// reported with its caption and texts and closed, which cancels it.
class UnexpectedBoxes {
public:
    explicit UnexpectedBoxes(std::chrono::milliseconds grace = std::chrono::seconds(15)) : grace_(grace) {
        timer_.OnTimer = [this] { tick(); };
        timer_.SetInterval(50);
    }

private:
    void tick() {
        HWND box = runningDrivers() > 0 ? nullptr : modalBox();
        const auto now = std::chrono::steady_clock::now();
        if (box != seen_) {
            seen_ = box;
            since_ = now;
            return;
        }
        if (!box || now - since_ < grace_) return;
        std::string text;
        for (const std::string& line : texts(box, "STATIC")) text += (text.empty() ? "" : " ") + line;
        ADD_FAILURE() << "a box the test did not expect: \"" << textOf(box) << "\": " << text;
        seen_ = nullptr;
        PostMessageW(box, WM_CLOSE, 0, 0);
    }

    const std::chrono::milliseconds grace_;
    HWND seen_ = nullptr;
    std::chrono::steady_clock::time_point since_;
    TTimer timer_;
};

struct Step {
    std::string caption;                    // the box to wait for
    std::function<void(HWND box)> act;      // reads it and answers it
    std::function<bool()> ready = nullptr;  // waits for this as well, when given
};

class Driver {
public:
    explicit Driver(std::vector<Step> steps, int deadlineSeconds = 20)
        : steps_(std::move(steps)),
          deadline_(std::chrono::steady_clock::now() + std::chrono::seconds(deadlineSeconds)) {
        timer_.OnTimer = [this] { tick(); };
        timer_.SetInterval(20);
        ++runningDrivers();
    }
    ~Driver() { --runningDrivers(); }
    Driver(const Driver&) = delete;
    Driver& operator=(const Driver&) = delete;

    bool Finished() const { return next_ == steps_.size(); }
    // Steps still waiting when the deadline passed, by caption, and a note when boxes
    // were still open then.
    std::vector<std::string> Missed;

private:
    void tick() {
        if (std::chrono::steady_clock::now() > deadline_) {
            if (closed_) return;
            closed_ = true;
            for (size_t i = next_; i < steps_.size(); ++i) Missed.push_back(steps_[i].caption);
            // A box nobody expected, still open after the last step, fails the test too.
            if (Finished()) Missed.push_back("(a box left open)");
            next_ = steps_.size();
            closeEverything();
            return;
        }
        if (Finished()) return;
        Step& step = steps_[next_];
        HWND box = findBox(step.caption);
        if (!box || GetActiveWindow() != box || (step.ready && !step.ready())) return;
        ++next_;
        step.act(box);
    }

    static void closeEverything() {
        EnumThreadWindows(
            GetCurrentThreadId(),
            [](HWND window, LPARAM) -> BOOL {
                if (IsWindowVisible(window)) PostMessageW(window, WM_CLOSE, 0, 0);
                return TRUE;
            },
            0);
    }

    std::vector<Step> steps_;
    size_t next_ = 0;
    bool closed_ = false;
    std::chrono::steady_clock::time_point deadline_;
    TTimer timer_;
};

}  // namespace modal
