#include "config/GroupEditing.h"

#include "base/SysUtils.h"
#include "base/Texts.h"

#include <utility>

namespace groupediting {

std::string DuplicateNameMessage(const std::string& name) { return Format(LoadStr(IDS_DUPLICATE_GROUP_NAME), {name}); }

std::string SeparatorInNameMessage(const std::string& name) {
    return Format(LoadStr(IDS_SEPARATOR_IN_GROUP_NAME), {name});
}

std::string QuotedNameMessage(const std::string& name) { return Format(LoadStr(IDS_QUOTED_GROUP_NAME), {name}); }

std::string NoFreeGroupFileMessage(const std::string& name) { return Format(LoadStr(IDS_NO_FREE_GROUP_FILE), {name}); }

std::string DeleteConfirmation(const std::string& name) { return Format(LoadStr(IDS_DELETE_GROUP_QUESTION), {name}); }

std::string TrimGroupName(const std::string& name) {
    // The blanks the private-profile functions strip from a value's ends. The
    // full-width space is kept: the platform keeps it, and it is a character of
    // Japanese names.
    const char* const blanks = " \t\n\v\f\r\x1A";
    const size_t first = name.find_first_not_of(blanks);
    if (first == std::string::npos) return "";
    return name.substr(first, name.find_last_not_of(blanks) - first + 1);
}

std::string NameRefusal(const NameList& names, const std::string& name) {
    if (names.IndexOf(name) >= 0) return DuplicateNameMessage(name);
    if (name.find('=') != std::string::npos) return SeparatorInNameMessage(name);
    // The private-profile functions take one pair of quotes off a value's ends.
    if (name.size() >= 2 && (name.front() == '"' || name.front() == '\'') && name.back() == name.front())
        return QuotedNameMessage(name);
    return "";
}

GroupEditor::GroupEditor(NameList& names, GroupOperations operations, UserDialogs user)
    : names_(names), operations_(std::move(operations)), user_(std::move(user)) {}

bool GroupEditor::CanCreate() const { return operations_.GroupCount() < kMaxGroups; }

bool GroupEditor::CanDelete() const { return names_.Count() > 1; }

void GroupEditor::CreateGroup() {
    if (!CanCreate()) return;
    for (;;) {
        std::string name = LoadStr(IDS_NEW_GROUP_NAME);
        if (!user_.InputQuery(LoadStr(IDS_CREATE_GROUP_CAPTION), LoadStr(IDS_CREATE_GROUP_PROMPT), name)) return;
        name = TrimGroupName(name);
        const std::string refusal = NameRefusal(names_, name);
        if (!refusal.empty()) {
            user_.Inform(refusal);
            continue;
        }
        // Every listed name must have a group file: when files placed by something
        // else fill all the slots, the group is not created and not listed.
        const int groupsBefore = operations_.GroupCount();
        operations_.CreateGroup(name);
        if (operations_.GroupCount() > groupsBefore)
            names_.Add(name);
        else
            user_.Inform(NoFreeGroupFileMessage(name));
        return;
    }
}

void GroupEditor::RenameGroup() {
    for (;;) {
        const int index = names_.ItemIndex();
        if (index < 0) return;
        const std::string oldName = names_.Strings(index);
        std::string newName = oldName;
        if (!user_.InputQuery(LoadStr(IDS_RENAME_GROUP_CAPTION), LoadStr(IDS_RENAME_GROUP_PROMPT), newName)) return;
        newName = TrimGroupName(newName);
        const std::string refusal = NameRefusal(names_, newName);
        if (!refusal.empty()) {
            user_.Inform(refusal);
            continue;
        }
        operations_.RenameGroup(oldName, newName);
        names_.Insert(index, newName);
        names_.Delete(index + 1);
        return;
    }
}

void GroupEditor::DeleteGroup() {
    const int index = names_.ItemIndex();
    if (index < 0 || !CanDelete()) return;
    const std::string name = names_.Strings(index);
    if (!user_.Confirm(DeleteConfirmation(name))) return;
    operations_.DeleteGroup(name);
    names_.Delete(index);
}

}  // namespace groupediting
