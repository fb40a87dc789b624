// The group dialog's decisions, with a scripted user and a group directory in memory:
// every question, message and group operation is written to one transcript.
#include "config/GroupEditing.h"
#include "base/SysUtils.h"

#include <gtest/gtest.h>

#include <deque>
#include <optional>
#include <vector>

namespace {

using namespace groupediting;
using Lines = std::vector<std::string>;

// A list box's behaviour as far as the dialog sees it: lookup ignoring case.
class FakeNameList : public NameList {
public:
    explicit FakeNameList(Lines names, int selected = -1) : names_(std::move(names)), selected_(selected) {}
    int Count() const override { return static_cast<int>(names_.size()); }
    std::string Strings(int index) const override { return names_.at(static_cast<size_t>(index)); }
    int IndexOf(const std::string& name) const override {
        for (size_t i = 0; i < names_.size(); ++i)
            if (AnsiSameText(names_[i], name)) return static_cast<int>(i);
        return -1;
    }
    int ItemIndex() const override { return selected_; }
    void Add(const std::string& name) override { names_.push_back(name); }
    void Insert(int index, const std::string& name) override {
        names_.insert(names_.begin() + index, name);
        if (selected_ >= index) ++selected_;
    }
    void Delete(int index) override {
        names_.erase(names_.begin() + index);
        if (selected_ == index)
            selected_ = -1;
        else if (selected_ > index)
            --selected_;
    }
    void Select(int index) { selected_ = index; }
    const Lines& Names() const { return names_; }

private:
    Lines names_;
    int selected_;
};

// The user's answers in order (std::nullopt cancels an input box) and everything
// the editor asked, showed and did.
class Session {
public:
    explicit Session(Lines names, int selected = -1, int directoryEntries = -1)
        : list(std::move(names), selected),
          directory(directoryEntries < 0 ? list.Count() : directoryEntries),
          editor(list, operations(), dialogs()) {}

    std::deque<std::optional<std::string>> inputs;
    std::deque<bool> confirmations;
    Lines transcript;
    FakeNameList list;
    int directory;           // entries of the group directory
    bool slotsFull = false;  // every group file name taken by files placed by something else
    GroupEditor editor;

private:
    GroupOperations operations() {
        return {[this] { return directory; },
                [this](const std::string& name) {
                    transcript.push_back("create " + name);
                    if (!slotsFull) ++directory;
                },
                [this](const std::string& from, const std::string& to) {
                    transcript.push_back("rename " + from + " -> " + to);
                },
                [this](const std::string& name) {
                    transcript.push_back("delete " + name);
                    --directory;
                }};
    }
    UserDialogs dialogs() {
        return {[this](const std::string& caption, const std::string& prompt, std::string& value) {
                    transcript.push_back("ask " + caption + " / " + prompt + " / " + value);
                    if (inputs.empty()) throw std::logic_error("unexpected input box");
                    const auto answer = inputs.front();
                    inputs.pop_front();
                    if (!answer) return false;
                    value = *answer;
                    return true;
                },
                [this](const std::string& text) { transcript.push_back("inform " + text); },
                [this](const std::string& text) {
                    transcript.push_back("confirm " + text);
                    if (confirmations.empty()) throw std::logic_error("unexpected confirmation");
                    const bool yes = confirmations.front();
                    confirmations.pop_front();
                    return yes;
                }};
    }
};

const std::string askCreate = "ask グループの新規作成 / 新規作成するグループ名を入力して下さい。 / 新規グループ";
std::string askRename(const std::string& current) {
    return "ask グループ名称の変更 / 変更後のグループ名を入力して下さい。 / " + current;
}
std::string duplicate(const std::string& name) {
    return "inform [ " + name + " ]のグループ名は既に登録されています。\r\r別名で入力して下さい。";
}

TEST(GroupEditing, MessagesAreComposedWithTheNameInBrackets) {
    EXPECT_EQ(DuplicateNameMessage("旅行"), "[ 旅行 ]のグループ名は既に登録されています。\r\r別名で入力して下さい。");
    EXPECT_EQ(DeleteConfirmation("旅行"),
              "[旅行]グループを削除しますか？\r\rグループに登録してある画像ファイルリストも削除されます。");
    EXPECT_EQ(SeparatorInNameMessage("a=b"),
              "[ a=b ]のグループ名には「=」を使用できません。\r\r別名で入力して下さい。");
}

TEST(GroupEditing, CreatingAppendsTheNameAfterCreatingTheGroup) {
    Session session({"標準"});
    session.inputs = {std::string("旅行")};
    session.editor.CreateGroup();
    EXPECT_EQ(session.transcript, (Lines{askCreate, "create 旅行"}));
    EXPECT_EQ(session.list.Names(), (Lines{"標準", "旅行"}));
}

TEST(GroupEditing, ARefusedNewNameAsksAgainWithTheOfferedName) {
    struct Case {
        Lines names;
        std::string entered;
        std::string message;
    };
    const Case cases[] = {
        {{"標準", "新規グループ"}, "新規グループ", duplicate("新規グループ")},
        {{"標準", "ABC"}, "abc", duplicate("abc")},
        {{"標準", "ＡＢＣ"}, "ａｂｃ", duplicate("ａｂｃ")},
        {{"標準", ""}, "", duplicate("")},
        {{"標準"}, "a=b", "inform " + SeparatorInNameMessage("a=b")},
    };
    for (const Case& c : cases) {
        Session session(c.names);
        session.inputs = {c.entered, std::string("別名")};
        session.editor.CreateGroup();
        EXPECT_EQ(session.transcript, (Lines{askCreate, c.message, askCreate, "create 別名"})) << c.entered;
        Lines expected = c.names;
        expected.push_back("別名");
        EXPECT_EQ(session.list.Names(), expected) << c.entered;
    }
}

// The settings file keeps the shown group's name through the private-profile
// functions, which take blanks and one pair of quotes off a value's ends: blanks are
// trimmed as the name is entered, a name between quotes is refused. The full-width
// space survives the settings file and stays part of the name.
TEST(GroupEditing, BlanksAtTheEndsAreTrimmedAndANameBetweenQuotesIsRefused) {
    struct Case {
        std::string entered;
        std::string refusal;  // "" when the name is taken
        std::string created;
    };
    const Case cases[] = {
        {" 旅行", "", "旅行"},
        {"旅行 ", "", "旅行"},
        {"\t 旅 行 \t", "", "旅 行"},
        {"旅行\x1A", "", "旅行"},
        {"   ", "", ""},
        {"　旅行　", "", "　旅行　"},
        {" 標準 ", duplicate("標準"), ""},
        {"\"旅行\"", "inform " + QuotedNameMessage("\"旅行\""), ""},
        {"'旅行'", "inform " + QuotedNameMessage("'旅行'"), ""},
        {" \"旅行\" ", "inform " + QuotedNameMessage("\"旅行\""), ""},
        {"\"\"", "inform " + QuotedNameMessage("\"\""), ""},
        {"\"旅行", "", "\"旅行"},
        {"旅行'", "", "旅行'"},
        {"'旅行\"", "", "'旅行\""},
        {"\"", "", "\""},
        {"\"旅\"行", "", "\"旅\"行"},
    };
    for (const Case& c : cases) {
        Session session({"標準"});
        session.inputs = {c.entered, std::nullopt};
        session.editor.CreateGroup();
        const Lines expected =
            c.refusal.empty() ? Lines{askCreate, "create " + c.created} : Lines{askCreate, c.refusal, askCreate};
        EXPECT_EQ(session.transcript, expected) << c.entered;

        Session renaming({"標準", "家族"}, 1);
        renaming.inputs = {c.entered, std::nullopt};
        renaming.editor.RenameGroup();
        const Lines expectedRename = c.refusal.empty() ? Lines{askRename("家族"), "rename 家族 -> " + c.created}
                                                       : Lines{askRename("家族"), c.refusal, askRename("家族")};
        EXPECT_EQ(renaming.transcript, expectedRename) << c.entered;
        EXPECT_EQ(renaming.list.Names()[1], c.refusal.empty() ? c.created : "家族") << c.entered;
    }
    EXPECT_EQ(QuotedNameMessage("\"旅行\""),
              "[ \"旅行\" ]のグループ名は引用符で囲めません。\r\r別名で入力して下さい。");
}

// A name in another script than the code page's is kept by the UTF-8 group file and
// the UTF-16 settings file: it is taken when typed, for creating and renaming, like
// any other name; a duplicate of it in other case is still refused.
TEST(GroupEditing, ANameTheCodePageCannotHoldIsTakenLikeAnyOther) {
    const std::string names[] = {"café", "사진", "这说", "\xF0\x9F\x98\x80", "\xF0\xA0\xAE\xB7野家"};
    for (const std::string& name : names) {
        Session session({"標準"});
        session.inputs = {name};
        session.editor.CreateGroup();
        EXPECT_EQ(session.transcript, (Lines{askCreate, "create " + name})) << name;
        EXPECT_EQ(session.list.Names(), (Lines{"標準", name})) << name;

        Session renaming({"標準", "家族"}, 1);
        renaming.inputs = {name};
        renaming.editor.RenameGroup();
        EXPECT_EQ(renaming.transcript, (Lines{askRename("家族"), "rename 家族 -> " + name})) << name;
        EXPECT_EQ(renaming.list.Names(), (Lines{"標準", name})) << name;
    }
    Session upper({"標準", "café"});
    upper.inputs = {std::string("CAFÉ"), std::nullopt};
    upper.editor.CreateGroup();
    EXPECT_EQ(upper.transcript, (Lines{askCreate, duplicate("CAFÉ"), askCreate})) << "CAFÉ";
}

TEST(GroupEditing, AnEmptyNameIsAGroupLikeAnyOther) {
    Session session({"標準"});
    session.inputs = {std::string("")};
    session.editor.CreateGroup();
    EXPECT_EQ(session.transcript, (Lines{askCreate, "create "}));
    EXPECT_EQ(session.list.Names(), (Lines{"標準", ""}));
}

TEST(GroupEditing, CancellingAnyInputBoxCreatesNothing) {
    Session first({"標準"});
    first.inputs = {std::nullopt};
    first.editor.CreateGroup();
    EXPECT_EQ(first.transcript, (Lines{askCreate}));

    Session afterRefusal({"標準", "新規グループ"});
    afterRefusal.inputs = {std::string("新規グループ"), std::nullopt};
    afterRefusal.editor.CreateGroup();
    EXPECT_EQ(afterRefusal.transcript, (Lines{askCreate, duplicate("新規グループ"), askCreate}));
    EXPECT_EQ(afterRefusal.list.Names(), (Lines{"標準", "新規グループ"}));
}

TEST(GroupEditing, ANameThatGotNoGroupFileIsNotListed) {
    Session session({"標準"});
    session.slotsFull = true;
    session.inputs = {std::string("旅行")};
    session.editor.CreateGroup();
    EXPECT_EQ(session.transcript, (Lines{askCreate, "create 旅行", "inform " + NoFreeGroupFileMessage("旅行")}));
    EXPECT_EQ(session.list.Names(), (Lines{"標準"}));
}

TEST(GroupEditing, CreatingIsOfferedWhileTheDirectoryHoldsFewerThanSixteen) {
    Session fifteen({"a"}, -1, 15);
    EXPECT_TRUE(fifteen.editor.CanCreate());
    Session sixteen({"a"}, -1, 16);
    EXPECT_FALSE(sixteen.editor.CanCreate());
    sixteen.editor.CreateGroup();  // a click that slips through asks nothing
    EXPECT_TRUE(sixteen.transcript.empty());
}

TEST(GroupEditing, RenamingReplacesTheNameInItsPlace) {
    Session session({"標準", "旅行", "家族"}, 1);
    session.inputs = {std::string("旅行2026")};
    session.editor.RenameGroup();
    EXPECT_EQ(session.transcript, (Lines{askRename("旅行"), "rename 旅行 -> 旅行2026"}));
    EXPECT_EQ(session.list.Names(), (Lines{"標準", "旅行2026", "家族"}));
}

TEST(GroupEditing, RenamingToAListedNameOrTheSameNameAsksAgainWithTheCurrentName) {
    const std::pair<std::string, std::string> cases[] = {
        {"travel", duplicate("travel")},
        {"TRAVEL", duplicate("TRAVEL")},
        {"家族", duplicate("家族")},
        {"a=b", "inform " + SeparatorInNameMessage("a=b")},
    };
    for (const auto& [entered, message] : cases) {
        Session session({"標準", "travel", "家族"}, 1);
        session.inputs = {entered, std::nullopt};
        session.editor.RenameGroup();
        EXPECT_EQ(session.transcript, (Lines{askRename("travel"), message, askRename("travel")})) << entered;
        EXPECT_EQ(session.list.Names(), (Lines{"標準", "travel", "家族"})) << entered;
    }
}

TEST(GroupEditing, RenamingOrDeletingWithNothingSelectedDoesNothing) {
    Session session({"標準", "旅行"});
    session.editor.RenameGroup();
    session.editor.DeleteGroup();
    EXPECT_TRUE(session.transcript.empty());
    EXPECT_EQ(session.list.Names(), (Lines{"標準", "旅行"}));
}

TEST(GroupEditing, DeletingAsksFirstAndRemovesOnlyOnYes) {
    const std::string question =
        "confirm [旅行]グループを削除しますか？\r\rグループに登録してある画像ファイルリストも削除されます。";
    Session no({"標準", "旅行"}, 1);
    no.confirmations = {false};
    no.editor.DeleteGroup();
    EXPECT_EQ(no.transcript, (Lines{question}));
    EXPECT_EQ(no.list.Names(), (Lines{"標準", "旅行"}));

    Session yes({"標準", "旅行"}, 1);
    yes.confirmations = {true};
    yes.editor.DeleteGroup();
    EXPECT_EQ(yes.transcript, (Lines{question, "delete 旅行"}));
    EXPECT_EQ(yes.list.Names(), (Lines{"標準"}));
    EXPECT_FALSE(yes.editor.CanDelete());
}

TEST(GroupEditing, TheLastGroupCannotBeDeleted) {
    Session session({"標準"}, 0);
    EXPECT_FALSE(session.editor.CanDelete());
    session.editor.DeleteGroup();  // a click that slips through asks nothing
    EXPECT_TRUE(session.transcript.empty());
}

TEST(GroupEditing, DeletingOneOfSixteenOffersCreatingAgain) {
    Lines names;
    for (int i = 0; i < 16; ++i) names.push_back("g" + std::to_string(i));
    Session session(names, 3);
    EXPECT_FALSE(session.editor.CanCreate());
    session.confirmations = {true};
    session.editor.DeleteGroup();
    EXPECT_TRUE(session.editor.CanCreate());
    EXPECT_EQ(session.list.Count(), 15);
}

TEST(GroupEditing, AFailingGroupOperationLeavesTheListAsItWas) {
    Session session({"標準", "旅行"}, 1);
    GroupOperations failing{[] { return 2; }, [](const std::string&) { throw EFCreateError("x"); },
                            [](const std::string&, const std::string&) { throw EFCreateError("x"); },
                            [](const std::string&) { throw EFCreateError("x"); }};
    GroupEditor editor(session.list, failing,
                       {[](const std::string&, const std::string&, std::string& value) {
                            value = "新";
                            return true;
                        },
                        [](const std::string&) {}, [](const std::string&) { return true; }});
    EXPECT_THROW(editor.CreateGroup(), EFCreateError);
    EXPECT_THROW(editor.RenameGroup(), EFCreateError);
    EXPECT_THROW(editor.DeleteGroup(), EFCreateError);
    EXPECT_EQ(session.list.Names(), (Lines{"標準", "旅行"}));
}

}  // namespace
