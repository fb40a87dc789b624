// Nothing C++ crosses Win32: an error raised in a paint, a timer tick or an
// enumeration callback is reported once, after the callback has unwound, and the
// loop goes on. Forms die before their members; owners of a modal form come back.
#include "base/Events.h"
#include "base/SysUtils.h"
#include "vcl/Forms.h"
#include "vcl/Timer.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <string>
#include <vector>

namespace {

bool waitFor(const std::function<bool()>& condition, int seconds = 10) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
    Application.RunLoopUntil([&] { return condition() || std::chrono::steady_clock::now() > deadline; });
    return condition();
}

// Records the reports. A modal reporter runs a loop of its own while "showing",
// as a message box does, until its condition holds.
class Reports {
public:
    Reports()
        : previous_(SetErrorReporter([this](const std::string& message) {
              messages.push_back(message);
              ++depth_;
              deepest = std::max(deepest, depth_);
              if (whileShowing) waitFor(whileShowing);
              --depth_;
          })) {}
    ~Reports() {
        SetErrorReporter(previous_);
        ReportPendingErrors();  // nothing left queued for the next test
    }
    Reports(const Reports&) = delete;
    Reports& operator=(const Reports&) = delete;

    std::vector<std::string> messages;
    int deepest = 0;
    std::function<bool()> whileShowing;

private:
    ErrorReporter previous_;
    int depth_ = 0;
};

class PlainForm : public TForm {
public:
    PlainForm() {
        SetBorderStyle(bsNone);
        SetBounds(30, 30, 160, 90);
    }
};

// Its paint raises before anything has validated the region.
class FailingPaintForm : public PlainForm {
public:
    int paints = 0;
    bool fail = true;

protected:
    void WndProc(TMessage& message) override {
        if (message.Msg == WM_PAINT) {
            ++paints;
            if (fail) throw Exception("描画できません");
        }
        PlainForm::WndProc(message);
    }
};

TEST(Callbacks, APaintThatKeepsFailingIsReportedOnceAndTheLoopGoesOn) {
    Reports reports;
    FailingPaintForm form;
    std::vector<WORD> keys;
    form.OnKeyDown = [&](WORD& key, TShiftState) { keys.push_back(key); };
    // The box covering the window uncovers it again when it closes.
    form.Show();
    reports.whileShowing = [&] {
        InvalidateRect(form.Handle(), nullptr, FALSE);
        return true;
    };
    ASSERT_TRUE(waitFor([&] { return form.paints >= 1 && !reports.messages.empty(); }));
    for (int repaint = 0; repaint < 3; ++repaint) {
        const int before = form.paints;
        InvalidateRect(form.Handle(), nullptr, FALSE);
        ASSERT_TRUE(waitFor([&] { return form.paints > before; }));
    }
    // A failed paint leaves no region behind, or WM_PAINT would come back for ever.
    EXPECT_FALSE(GetUpdateRect(form.Handle(), nullptr, FALSE));
    PostMessageW(form.Handle(), WM_KEYDOWN, 'K', 0);
    ASSERT_TRUE(waitFor([&] { return !keys.empty(); }));
    EXPECT_EQ(keys, std::vector<WORD>{'K'});
    EXPECT_EQ(reports.messages, std::vector<std::string>{"描画できません"});

    // Once a paint has succeeded, a new failure is reported again.
    form.fail = false;
    InvalidateRect(form.Handle(), nullptr, FALSE);
    const int painted = form.paints;
    ASSERT_TRUE(waitFor([&] { return form.paints > painted; }));
    form.fail = true;
    InvalidateRect(form.Handle(), nullptr, FALSE);
    EXPECT_TRUE(waitFor([&] { return reports.messages.size() == 2; }));
    EXPECT_EQ(reports.deepest, 1);
}

TEST(Callbacks, ATimerFailingUnderItsReportGivesOneReportNotAStack) {
    Reports reports;
    TTimer timer;
    int ticks = 0;
    timer.OnTimer = [&] {
        ++ticks;
        if (ticks == 5) {
            timer.SetEnabled(false);
            throw Exception("別のエラー");
        }
        throw Exception("タイマーのエラー");
    };
    // The first report stays up while the timer fails three times more.
    reports.whileShowing = [&] { return ticks >= 4; };
    timer.SetInterval(20);
    ASSERT_TRUE(waitFor([&] { return reports.messages.size() >= 2; }));
    EXPECT_EQ(reports.messages, (std::vector<std::string>{"タイマーのエラー", "別のエラー"}));
    EXPECT_EQ(reports.deepest, 1);
    EXPECT_EQ(ticks, 5);
}

// Counts the marker messages posted to it.
class MarkedForm : public PlainForm {
public:
    static constexpr UINT kMarker = WM_APP + 77;
    int markers = 0;

protected:
    void WndProc(TMessage& message) override {
        if (message.Msg == kMarker) ++markers;
        PlainForm::WndProc(message);
    }
};

// The tick posts a marker, then raises: its error is queued and reported from a
// message posted after the marker, once the tick has unwound, never inside it.
TEST(Callbacks, ATimersErrorIsReportedAfterItsTickHasUnwound) {
    MarkedForm form;
    form.Show();
    Reports reports;
    std::vector<int> markersAtReport;
    reports.whileShowing = [&] {
        if (markersAtReport.size() < reports.messages.size()) markersAtReport.push_back(form.markers);
        return true;
    };
    TTimer timer;
    timer.OnTimer = [&] {
        timer.SetEnabled(false);
        PostMessageW(form.Handle(), MarkedForm::kMarker, 0, 0);
        throw Exception("タイマーのエラー");
    };
    timer.SetInterval(20);
    ASSERT_TRUE(waitFor([&] { return !reports.messages.empty(); }));
    EXPECT_EQ(reports.messages, std::vector<std::string>{"タイマーのエラー"});
    EXPECT_EQ(markersAtReport, std::vector<int>{1});
}

// A close query that raises keeps a modal form open, with one report; a clean close
// afterwards ends the loop with its result.
TEST(Callbacks, AModalFormWhoseCloseQueryRaisesStaysShownUntilACleanClose) {
    Reports reports;
    PlainForm dialog;
    int queries = 0;
    dialog.OnCloseQuery = [&](bool&) {
        if (++queries == 1) throw Exception("閉じられません");
    };
    TTimer timer;
    int ticks = 0;
    bool shownAfterTheError = false;
    timer.OnTimer = [&] {
        ++ticks;
        if (ticks == 1) dialog.ModalResult = mrCancel;
        if (ticks == 3) {
            timer.SetEnabled(false);
            shownAfterTheError = IsWindowVisible(dialog.Handle()) != FALSE && dialog.ModalResult == mrNone;
            dialog.ModalResult = mrOk;
        }
    };
    timer.SetInterval(20);
    EXPECT_EQ(dialog.ShowModal(), mrOk);
    EXPECT_EQ(reports.messages, std::vector<std::string>{"閉じられません"});
    EXPECT_TRUE(shownAfterTheError);
    EXPECT_EQ(queries, 2);
}

TEST(Callbacks, AnEnumerationCallbacksErrorIsRaisedOnOurSideAndReportedOnce) {
    PlainForm form;
    form.Show();
    int visited = 0;
    const auto failing = [&](HWND) {
        ++visited;
        throw EConvertError("列挙のエラー");
    };
    EXPECT_THROW(ForEachThreadWindow(failing), EConvertError);
    EXPECT_EQ(visited, 1);  // the enumeration ended at the error

    // Raised in a handler: the rest of it is skipped, one report, the loop goes on.
    Reports reports;
    std::vector<WORD> keys;
    bool rest = false;
    form.OnKeyDown = [&](WORD& key, TShiftState) {
        keys.push_back(key);
        if (key == 'E') {
            ForEachThreadWindow(failing);
            rest = true;
        }
    };
    PostMessageW(form.Handle(), WM_KEYDOWN, 'E', 0);
    PostMessageW(form.Handle(), WM_KEYDOWN, 'F', 0);
    ASSERT_TRUE(waitFor([&] { return keys.size() == 2 && !reports.messages.empty(); }));
    EXPECT_EQ(reports.messages, std::vector<std::string>{"列挙のエラー"});
    EXPECT_FALSE(rest);
    EXPECT_EQ(keys, (std::vector<WORD>{'E', 'F'}));
}

// A form whose window cannot be made: its modal loop ends by that error.
class UnmadeForm : public PlainForm {
protected:
    void CreateParams(TCreateParams&) override { throw Exception("作成できません"); }
};

TEST(Callbacks, ShowModalEnablesTheOwnersAgainWhenItEndsByAnError) {
    PlainForm owner;
    owner.Show();
    ASSERT_TRUE(IsWindowEnabled(owner.Handle()));
    UnmadeForm dialog;
    EXPECT_THROW(dialog.ShowModal(), Exception);
    EXPECT_TRUE(IsWindowEnabled(owner.Handle()));
}

// A member that says whether it still exists.
struct Witness {
    bool alive = true;
    ~Witness() { alive = false; }
};

struct Seen {
    bool witnessAlive = false;
    std::string name;
    bool windowThere = false;
};

class DerivedForm : public PlainForm {
public:
    explicit DerivedForm(std::vector<Seen>& seen) {
        OnDestroy = [this, &seen] { seen.push_back({witness.alive, name, HandleAllocated() && IsWindow(Handle())}); };
    }
    Witness witness;
    std::string name = "派生フォームの名前";
};

TEST(FormDestruction, OnDestroyRunsWhileTheDerivedMembersAndTheWindowExist) {
    struct Path {
        const char* name;
        std::function<void(std::vector<Seen>&, HWND&)> run;
    };
    const Path paths[] = {
        {"owned through FormPtr",
         [](std::vector<Seen>& seen, HWND& window) {
             FormPtr<DerivedForm> form = MakeForm<DerivedForm>(seen);
             form->DoCreate();
             form->Show();
             window = form->Handle();
         }},
        {"created by the application",
         [](std::vector<Seen>& seen, HWND& window) {
             DerivedForm* form = Application.CreateForm<DerivedForm>(seen);
             form->Show();
             window = form->Handle();
             Application.DestroyForms();
         }},
    };
    for (const Path& path : paths) {
        SCOPED_TRACE(path.name);
        std::vector<Seen> seen;
        HWND window = nullptr;
        path.run(seen, window);
        ASSERT_EQ(seen.size(), 1u);
        EXPECT_TRUE(seen[0].witnessAlive);
        EXPECT_EQ(seen[0].name, "派生フォームの名前");
        EXPECT_TRUE(seen[0].windowThere);
        EXPECT_FALSE(IsWindow(window));
    }
}

TEST(FormDestruction, AFormNeverCreatedRunsNoOnDestroy) {
    std::vector<Seen> seen;
    MakeForm<DerivedForm>(seen).reset();
    EXPECT_TRUE(seen.empty());
}

}  // namespace
