// The list box keeps its entries alongside the window, and the dialog measures them
// from there: what it keeps must be what the window holds, and the widths it sums
// must be the system's.
#include "base/CodePage.h"
#include "base/SysUtils.h"
#include "config/ListWidths.h"
#include "vcl/Forms.h"
#include "vcl/StdCtrls.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

class ListForm : public TForm {
public:
    ListForm() {
        SetBounds(10, 10, 300, 200);
        list.SetParent(this);
        list.SetBounds(0, 0, 280, 180);
    }
    TListBox list;
};

// The entries as the window itself holds them.
std::vector<std::string> windowEntries(TListBox& list) {
    std::vector<std::string> entries;
    const int count = static_cast<int>(SendMessageW(list.Handle(), LB_GETCOUNT, 0, 0));
    for (int i = 0; i < count; ++i) {
        std::wstring text(static_cast<size_t>(SendMessageW(list.Handle(), LB_GETTEXTLEN, i, 0)) + 1, L'\0');
        text.resize(
            static_cast<size_t>(SendMessageW(list.Handle(), LB_GETTEXT, i, reinterpret_cast<LPARAM>(text.data()))));
        entries.push_back(codepage::narrow(text));
    }
    return entries;
}

std::vector<std::string> keptEntries(TListBox& list) { return list.Items().Items(); }

TEST(ListBox, KeepsWhatTheWindowHoldsThroughEveryChange) {
    ListForm form;
    TListBox& list = form.list;
    list.Add("b.jpg");
    list.Add("C:\\年表\\ソ.jpg");
    list.Insert(0, "a.jpg");
    list.Insert(-1, "z.jpg");  // -1 appends
    list.Add(std::string("cut\0here", 8));
    list.Add("bad \xff byte");
    EXPECT_EQ(keptEntries(list), windowEntries(list));
    EXPECT_EQ(list.Strings(5), "bad \xEF\xBF\xBD byte");

    list.Delete(1);
    list.Delete(99);  // out of range: nothing changes
    EXPECT_EQ(keptEntries(list), windowEntries(list));
    EXPECT_EQ(list.Count(), 5);

    list.SetSorted(true);  // the window is made anew and filled in its order
    list.Add("m.jpg");
    EXPECT_EQ(keptEntries(list), windowEntries(list));

    list.Clear();
    EXPECT_EQ(list.Count(), 0);
    EXPECT_TRUE(windowEntries(list).empty());
    EXPECT_THROW(list.Strings(0), EStringListError);
}

// An update batch marks the window hidden so that its scroll bars are not drawn at
// every change; it must end as visible as it began, nested batches included.
TEST(ListBox, UpdateBatchesAndExtentsLeaveTheWindowAsVisibleAsItWas) {
    ListForm form;
    form.Show();
    TListBox& list = form.list;
    const auto styleVisible = [&] { return (GetWindowLongPtrW(list.Handle(), GWL_STYLE) & WS_VISIBLE) != 0; };
    ASSERT_TRUE(styleVisible());

    list.BeginUpdate();
    list.BeginUpdate();
    for (int i = 0; i < 200; ++i) list.Add("entry " + std::to_string(i));
    list.EndUpdate();
    EXPECT_FALSE(styleVisible());  // still inside the outer batch
    list.EndUpdate();
    EXPECT_TRUE(styleVisible());
    list.SetHorizontalExtent(2000);
    EXPECT_TRUE(styleVisible());
    EXPECT_EQ(list.HorizontalExtent(), 2000);
    EXPECT_EQ(keptEntries(list), windowEntries(list));

    list.SetVisible(false);
    list.BeginUpdate();
    list.Add("hidden");
    list.EndUpdate();
    list.SetHorizontalExtent(10);
    EXPECT_FALSE(styleVisible());
}

TEST(ListBox, SummedWidthsAreTheSystemsMeasure) {
    ListForm form;
    const std::vector<std::string> texts = {
        "",
        "a.jpg",
        "C:\\Users\\利用者\\Pictures\\旅行 2000\\京都・表参道\\IMG_10000.JPG",
        "ｶﾀｶﾅ ﾊﾝｶｸ ＡＢＣ　全角",
        "W i l l • ü é ß ¥ ~ @ % ( )",
        "tab\there",
        "𠮷野家.jpg",  // outside the basic plane
    };
    ListWidths widths(form.list);
    for (const std::string& text : texts) EXPECT_EQ(widths.TextWidth(text), form.list.TextWidth(text)) << text;
}

}  // namespace
