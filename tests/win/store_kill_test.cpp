// A save killed half-way leaves the old file whole: a child process (this program
// started again with TOLVEX_STORE_CHILD set) writes, stops before the step that puts
// the new file in place, and the test kills it there.
#include "base/CodePage.h"
#include "base/Files.h"
#include "base/Handles.h"
#include "store/GroupStore.h"
#include "store/Settings.h"
#include "tests/unit/TempFolder.h"
#include "tests/win/PlatformCodePage.h"

#include <gtest/gtest.h>
#include <windows.h>

#include <string>

namespace {

constexpr wchar_t kChildVariable[] = L"TOLVEX_STORE_CHILD";
const std::string kOldSettings =
    "[Time]\r\nCount=50\r\n[File]\r\nGroupName=" + std::string("\x95\x57\x8f\x80") + "\r\n";

std::string bigPath(int i) { return "C:\\写真\\年表\\2026\\picture-" + std::to_string(i) + ".jpg"; }

// Child: "settings|<file>" writes two keys, says so, and waits to be killed before
// the flush; "group|<base path>" writes a long list into the replacement of slot 0's
// group file as a save does, says so, and waits to be killed before the commit.
void runChild(const std::string& job) {
    const size_t bar = job.find('|');
    const std::string kind = job.substr(0, bar), path = job.substr(bar + 1);
    if (kind == "settings") {
        TIniFile ini(path);
        ini.WriteInteger("Time", "Count", 99);
        ini.WriteString("File", "GroupName", "new");
        files::writeAllReplacing(path + ".ready", "");
        Sleep(INFINITE);
    } else if (kind == "group") {
        TStringList pictures;
        pictures.Add("G");
        for (int i = 0; i < 1000; ++i) pictures.Add(bigPath(i));
        const std::string groupFile = store::GroupFilePath(path, 0);
        files::ReplacingFile file(groupFile);
        WriteAnsiLines(pictures.Items(), file);
        files::writeAllReplacing(path + ".ready", "");
        Sleep(INFINITE);
    }
}

const bool childRan = [] {
    wchar_t job[4096];
    const DWORD length = GetEnvironmentVariableW(kChildVariable, job, 4096);
    if (length == 0 || length >= 4096) return false;
    runChild(codepage::narrow(job));
    ExitProcess(0);
}();

// Starts this program as a child doing the job.
PROCESS_INFORMATION startChild(const std::string& job) {
    wchar_t self[MAX_PATH];
    GetModuleFileNameW(nullptr, self, MAX_PATH);
    SetEnvironmentVariableW(kChildVariable, codepage::widen(job).c_str());
    std::wstring command = L"\"" + std::wstring(self) + L"\"";
    STARTUPINFOW startup{};
    startup.cb = sizeof startup;
    PROCESS_INFORMATION process{};
    const BOOL started =
        CreateProcessW(self, command.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, &startup, &process);
    SetEnvironmentVariableW(kChildVariable, nullptr);
    EXPECT_TRUE(started);
    return process;
}

void killChild(PROCESS_INFORMATION& process) {
    TerminateProcess(process.hProcess, 1);
    WaitForSingleObject(process.hProcess, 30000);
    CloseHandle(process.hThread);
    CloseHandle(process.hProcess);
}

// Polls until a file matching the pattern exists; false after a generous deadline.
bool waitForFile(const std::string& pattern, const PROCESS_INFORMATION& process) {
    for (int attempt = 0; attempt < 3000; ++attempt) {
        WIN32_FIND_DATAW found;
        FindHandle search(FindFirstFileW(codepage::widen(pattern).c_str(), &found));
        if (search) return true;
        if (WaitForSingleObject(process.hProcess, 0) == WAIT_OBJECT_0) return false;
        Sleep(5);
    }
    return false;
}

TEST(StoreKilledSave, SettingsFileKeepsItsOldBytesWhenTheWriterIsKilledBeforeTheFlush) {
    TempFolder temp;
    const std::string path = temp.path("Tolvex.INI");
    files::writeAllReplacing(path, kOldSettings);

    PROCESS_INFORMATION child = startChild("settings|" + path);
    const bool wrote = waitForFile(path + ".ready", child);
    killChild(child);
    ASSERT_TRUE(wrote);
    EXPECT_EQ(files::readAll(path), kOldSettings);

    // The copy the killed writer left behind does not get in the way of the next one.
    TIniFile ini(path);
    store::SaveDialogSettings(ini, {30, 2, clRed, "標準"}, nullptr);
    EXPECT_EQ(files::readAll(path),
              "[Time]\r\nCount=30\r\n[File]\r\nGroupName=\x95\x57\x8f\x80\r\nFolderEntries=0\r\n[Show]\r\nSize=2\r\n"
              "BackColor=clRed\r\nAutoRotate=1\r\nMonitors=2\r\nMatchShape=1\r\nOrder=0\r\nFade=0\r\nMotion=0\r\n"
              "Caption=0\r\n");
}

TEST(StoreKilledSave, GroupFileKeepsItsOldBytesWhenTheWriterIsKilledBeforeTheCommit) {
    TempFolder temp;
    const std::string basePath = temp.path("Tolvex");
    const std::string groupFile = store::GroupFilePath(basePath, 0);
    const std::string old = "G\r\nC:\\old.jpg\r\n";
    files::writeAllReplacing(groupFile, old);

    PROCESS_INFORMATION child = startChild("group|" + basePath);
    const bool wrote = waitForFile(basePath + ".ready", child);
    killChild(child);
    ASSERT_TRUE(wrote);
    // The killed writer's replacement is still there, the old file is whole.
    WIN32_FIND_DATAW found;
    EXPECT_TRUE(FindHandle(FindFirstFileW(codepage::widen(groupFile + ".~*").c_str(), &found)));
    EXPECT_EQ(files::readAll(groupFile), old);
    TStringList names, groupMap, pictures;
    store::ReadGroups(basePath, names, groupMap);
    store::LoadPictureList(groupMap, "G", pictures);
    EXPECT_EQ(pictures.Items(), std::vector<std::string>{"C:\\old.jpg"});

    // The copy the killed writer left behind does not get in the way of the next save.
    pictures.Add(bigPath(7));
    store::SavePictureList(groupMap, "G", pictures);
    EXPECT_EQ(files::readAll(groupFile), "G\r\nC:\\old.jpg\r\n" + platformToAnsi(bigPath(7)) + "\r\n");
}

}  // namespace
