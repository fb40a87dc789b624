// What the group management dialog decides, apart from its window: the questions it
// asks, the messages it shows, the group operations it calls and how its list of
// names follows them. The form wires these to its list box, to the input and
// message boxes and to the settings dialog's group operations.
#pragma once

#include <functional>
#include <string>

namespace groupediting {

// The group files beside the executable: at most this many groups exist.
constexpr int kMaxGroups = 16;

// The dialog's list of group names (GrpListBox).
class NameList {
public:
    virtual ~NameList() = default;
    virtual int Count() const = 0;
    virtual std::string Strings(int index) const = 0;
    // The first entry equal to the name ignoring case, or -1 (the list box's lookup).
    virtual int IndexOf(const std::string& name) const = 0;
    // The selected entry, or -1.
    virtual int ItemIndex() const = 0;
    virtual void Add(const std::string& name) = 0;
    virtual void Insert(int index, const std::string& name) = 0;
    virtual void Delete(int index) = 0;
};

// The settings dialog's operations on the group files and the group directory.
struct GroupOperations {
    std::function<int()> GroupCount;  // entries of the group directory
    std::function<void(const std::string& name)> CreateGroup;
    std::function<void(const std::string& oldName, const std::string& newName)> RenameGroup;
    std::function<void(const std::string& name)> DeleteGroup;
};

// The conversation with the user: the input box, the information box and the
// confirmation box (true for "yes").
struct UserDialogs {
    std::function<bool(const std::string& caption, const std::string& prompt, std::string& value)> InputQuery;
    std::function<void(const std::string& text)> Inform;
    std::function<bool(const std::string& text)> Confirm;
};

// The texts of the dialog.
std::string DuplicateNameMessage(const std::string& name);
std::string SeparatorInNameMessage(const std::string& name);
std::string QuotedNameMessage(const std::string& name);
std::string NoFreeGroupFileMessage(const std::string& name);
std::string DeleteConfirmation(const std::string& name);

// A name as typed, without the blanks at its ends: the settings file, which keeps the
// shown group's name, would lose them (tabs, line ends and 0x1A too; not the
// full-width space, which it keeps).
std::string TrimGroupName(const std::string& name);

// The message that refuses a name for the list, or "" when the name may be used:
// a name already listed (ignoring case, the name itself included), a name holding
// "=", which the group directory cannot keep apart from the file path, and a name
// between a pair of double or single quotes, which the settings file would lose.
std::string NameRefusal(const NameList& names, const std::string& name);

class GroupEditor {
public:
    GroupEditor(NameList& names, GroupOperations operations, UserDialogs user);

    // Asks for a new name until the user enters a free one or cancels; the created
    // group is appended to the list. Names are trimmed (TrimGroupName) as entered.
    void CreateGroup();
    // Asks for a new name for the selected group until a free one is entered or the
    // user cancels; the name is replaced in its place.
    void RenameGroup();
    // Asks to confirm, then deletes the selected group and removes it from the list.
    void DeleteGroup();

    // Creating is offered while the directory holds fewer than kMaxGroups groups,
    // deleting while more than one name is listed.
    bool CanCreate() const;
    bool CanDelete() const;

private:
    NameList& names_;
    GroupOperations operations_;
    UserDialogs user_;
};

}  // namespace groupediting
