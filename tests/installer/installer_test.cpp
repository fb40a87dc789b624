// The setup program under Wine, in a prefix of its own so that the registry holds only
// what the tests put there: silent installs into the user's programs folder or a chosen
// one, the settings mode started from the Start menu, an upgrade over the user's files,
// and silent uninstalls. The setup program's path comes in TOLVEX_SETUP, that of the
// program it carries in TOLVEX_RELEASE_SCR, of its HEIF library in TOLVEX_RELEASE_DLL,
// the folder of the licences it carries in TOLVEX_LICENCES.
#include "tests/e2e/ChildProcess.h"

#include <commctrl.h>
#include <gtest/gtest.h>
#include <shellapi.h>
#include <shlobj.h>
#include <shobjidl.h>
#include <tlhelp32.h>
#include <windows.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

namespace fs = std::filesystem;

namespace {

const wchar_t kUninstallKey[] = L"Software\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\Tolvex";
const wchar_t kDesktopKey[] = L"Control Panel\\Desktop";
const wchar_t kShortcutName[] = L"Tolvex スライドショーの設定.lnk";
const wchar_t kDialogCaption[] = L"Tolvex スライドショーの設定";
// A chosen folder with a space and Japanese in its name.
const wchar_t kChosenFolder[] = L"C:\\Tolvex テスト\\写真の表示";
// The licences of libheif.dll's libraries, installed into this subfolder.
const wchar_t kLicenceFolder[] = L"licences";
const wchar_t* const kLicences[] = {L"libheif.txt", L"libde265.txt", L"dav1d.txt"};

std::wstring environmentPath(const wchar_t* name) {
    wchar_t path[MAX_PATH] = {};
    GetEnvironmentVariableW(name, path, MAX_PATH);
    return path;
}

fs::path knownFolder(REFKNOWNFOLDERID id) {
    PWSTR path = nullptr;
    if (FAILED(SHGetKnownFolderPath(id, 0, nullptr, &path))) return {};
    fs::path result(path);
    CoTaskMemFree(path);
    return result;
}

fs::path defaultFolder() { return knownFolder(FOLDERID_LocalAppData) / L"Programs" / L"Tolvex"; }
fs::path shortcutPath() { return knownFolder(FOLDERID_Programs) / kShortcutName; }

std::optional<std::wstring> registryString(const wchar_t* key, const wchar_t* name) {
    wchar_t value[1024] = {};
    DWORD size = sizeof value;
    if (RegGetValueW(HKEY_CURRENT_USER, key, name, RRF_RT_REG_SZ, nullptr, value, &size) != ERROR_SUCCESS)
        return std::nullopt;
    return std::wstring(value);
}

std::optional<DWORD> registryNumber(const wchar_t* key, const wchar_t* name) {
    DWORD value = 0;
    DWORD size = sizeof value;
    if (RegGetValueW(HKEY_CURRENT_USER, key, name, RRF_RT_REG_DWORD, nullptr, &value, &size) != ERROR_SUCCESS)
        return std::nullopt;
    return value;
}

bool registryKeyExists(const wchar_t* key) {
    HKEY handle = nullptr;
    if (RegOpenKeyExW(HKEY_CURRENT_USER, key, 0, KEY_READ, &handle) != ERROR_SUCCESS) return false;
    RegCloseKey(handle);
    return true;
}

void setScreenSaver(const std::optional<std::wstring>& path) {
    HKEY key = nullptr;
    ASSERT_EQ(RegCreateKeyExW(HKEY_CURRENT_USER, kDesktopKey, 0, nullptr, 0, KEY_SET_VALUE, nullptr, &key, nullptr),
              ERROR_SUCCESS);
    if (path)
        RegSetValueExW(key, L"SCRNSAVE.EXE", 0, REG_SZ, reinterpret_cast<const BYTE*>(path->c_str()),
                       static_cast<DWORD>((path->size() + 1) * sizeof(wchar_t)));
    else
        RegDeleteValueW(key, L"SCRNSAVE.EXE");
    const wchar_t active[] = L"1";
    RegSetValueExW(key, L"ScreenSaveActive", 0, REG_SZ, reinterpret_cast<const BYTE*>(active), sizeof active);
    RegCloseKey(key);
}

std::string fileBytes(const fs::path& path) {
    std::ifstream file(path, std::ios::binary);
    std::ostringstream bytes;
    bytes << file.rdbuf();
    return bytes.str();
}

void writeFile(const fs::path& path, const std::string& bytes) {
    std::ofstream file(path, std::ios::binary);
    file << bytes;
}

// A string of a program's version resource, in the language block the product uses.
std::wstring versionString(const fs::path& program, const wchar_t* name) {
    DWORD ignored = 0;
    std::vector<BYTE> block(GetFileVersionInfoSizeW(program.c_str(), &ignored));
    if (block.empty() || !GetFileVersionInfoW(program.c_str(), 0, static_cast<DWORD>(block.size()), block.data()))
        return {};
    wchar_t* text = nullptr;
    UINT length = 0;
    const std::wstring query = std::wstring(L"\\StringFileInfo\\040904E4\\") + name;
    if (!VerQueryValueW(block.data(), query.c_str(), reinterpret_cast<void**>(&text), &length)) return {};
    return text;
}

struct Shortcut {
    std::wstring target;
    std::wstring arguments;
    std::wstring icon;
};

std::optional<Shortcut> readShortcut(const fs::path& path) {
    IShellLinkW* link = nullptr;
    if (FAILED(CoCreateInstance(CLSID_ShellLink, nullptr, CLSCTX_INPROC_SERVER, IID_IShellLinkW,
                                reinterpret_cast<void**>(&link))))
        return std::nullopt;
    std::optional<Shortcut> result;
    IPersistFile* file = nullptr;
    if (SUCCEEDED(link->QueryInterface(IID_IPersistFile, reinterpret_cast<void**>(&file)))) {
        wchar_t target[MAX_PATH] = {};
        wchar_t arguments[MAX_PATH] = {};
        wchar_t icon[MAX_PATH] = {};
        int iconIndex = 0;
        if (SUCCEEDED(file->Load(path.c_str(), STGM_READ)) &&
            SUCCEEDED(link->GetPath(target, MAX_PATH, nullptr, SLGP_RAWPATH)) &&
            SUCCEEDED(link->GetArguments(arguments, MAX_PATH)) &&
            SUCCEEDED(link->GetIconLocation(icon, MAX_PATH, &iconIndex)))
            result = Shortcut{target, arguments, icon};
        file->Release();
    }
    link->Release();
    return result;
}

// Waits for a process to end and gives its exit code; STILL_ACTIVE when it did not end in time.
DWORD waitForExit(HANDLE process, DWORD milliseconds = 120000) {
    DWORD code = STILL_ACTIVE;
    if (WaitForSingleObject(process, milliseconds) == WAIT_OBJECT_0) GetExitCodeProcess(process, &code);
    return code;
}

// Starts the command line; false with the error in `error` when it cannot start.
bool start(const std::wstring& commandLine, PROCESS_INFORMATION& info, DWORD& error) {
    STARTUPINFOW startup{};
    startup.cb = sizeof startup;
    std::wstring line = commandLine;
    if (!CreateProcessW(nullptr, line.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, &startup, &info)) {
        error = GetLastError();
        return false;
    }
    CloseHandle(info.hThread);
    return true;
}

DWORD run(const std::wstring& commandLine) {
    PROCESS_INFORMATION info{};
    DWORD error = 0;
    if (!start(commandLine, info, error)) return error;
    const DWORD code = waitForExit(info.hProcess);
    CloseHandle(info.hProcess);
    return code;
}

// The uninstaller copies itself to the temp folder, starts the copy and ends at once:
// the uninstall is done when the copy, its child, has ended too.
DWORD runUninstaller(const std::wstring& commandLine) {
    PROCESS_INFORMATION info{};
    DWORD error = 0;
    if (!start(commandLine, info, error)) return error;
    DWORD code = waitForExit(info.hProcess);
    // Held open so that no other process can be given its id while its children are sought.
    std::vector<HANDLE> children;
    HANDLE snapshot = CreateToolhelp32Snapshot(TH32CS_SNAPPROCESS, 0);
    PROCESSENTRY32W entry{};
    entry.dwSize = sizeof entry;
    for (BOOL more = Process32FirstW(snapshot, &entry); more; more = Process32NextW(snapshot, &entry))
        if (entry.th32ParentProcessID == info.dwProcessId)
            if (HANDLE child = OpenProcess(SYNCHRONIZE | PROCESS_QUERY_LIMITED_INFORMATION, FALSE, entry.th32ProcessID))
                children.push_back(child);
    CloseHandle(snapshot);
    CloseHandle(info.hProcess);
    for (HANDLE child : children) {
        const DWORD childCode = waitForExit(child);
        if (code == 0) code = childCode;
        CloseHandle(child);
    }
    return code;
}

std::wstring windowText(HWND window) {
    wchar_t text[128] = {};
    GetWindowTextW(window, text, 128);
    return text;
}

HWND visibleWindowWithCaption(const std::wstring& caption) {
    WindowSearch search{0, caption};
    EnumWindows(
        [](HWND window, LPARAM parameter) -> BOOL {
            auto* s = reinterpret_cast<WindowSearch*>(parameter);
            // NSIS's Japanese captions end with a space.
            std::wstring text = windowText(window);
            while (!text.empty() && text.back() == L' ') text.pop_back();
            if (IsWindowVisible(window) && s->caption == text) {
                s->found = window;
                return FALSE;
            }
            return TRUE;
        },
        reinterpret_cast<LPARAM>(&search));
    return search.found;
}

HWND visibleChildOfClass(HWND parent, const wchar_t* className) {
    struct Search {
        const wchar_t* className;
        HWND found;
    } search{className, nullptr};
    EnumChildWindows(
        parent,
        [](HWND window, LPARAM parameter) -> BOOL {
            auto* s = reinterpret_cast<Search*>(parameter);
            wchar_t name[64] = {};
            GetClassNameW(window, name, 64);
            if (IsWindowVisible(window) && lstrcmpiW(name, s->className) == 0) {
                s->found = window;
                return FALSE;
            }
            return TRUE;
        },
        reinterpret_cast<LPARAM>(&search));
    return search.found;
}

// The user's own files as an earlier version left them: Shift-JIS texts, CR LF, the last
// line without its line end, so that any rewrite would show.
struct UserFile {
    const wchar_t* name;
    std::string bytes;
};

const std::vector<UserFile> kUserFiles = {
    {L"Tolvex.INI", "[Time]\r\nCount=55\r\n[Show]\r\nSize=1\r\n[File]\r\nGroupName=\x97\xB7\x8D\x73"},
    {L"TOLVEX0.GRD", "\x95\x57\x8F\x80\r\nC:\\\x8E\xCA\x90\x5E\\\x95\x5C\x8E\xA6.jpg\r\nC:\\b.bmp"},
    {L"TOLVEXF.GRD", "\x97\xB7\x8D\x73\r\nD:\\trip\\1.JPG"},
    {L"TOLVEX.LST", "C:\\old\\list.jpg\r\n"},
    {L"TOLVEX.POS", "Tolvex positions 1\r\ngroup 0 2 0 1C2F0B1D6A2E1E43 -1 05D1B33C12A9E0D2"},
    {L"TOLVEXF.FLD", "Tolvex folder listing 1\r\nfolder 1 0000000000000000\r\nD:\\trip\\\r\n1.JPG"},
};

void writeUserFiles(const fs::path& folder) {
    for (const UserFile& file : kUserFiles) writeFile(folder / file.name, file.bytes);
}

void expectUserFilesKept(const fs::path& folder) {
    for (const UserFile& file : kUserFiles) {
        SCOPED_TRACE(fs::path(file.name).string());
        EXPECT_EQ(fileBytes(folder / file.name), file.bytes);
    }
}

class Installer : public ::testing::Test {
protected:
    void SetUp() override {
        CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED);
        ASSERT_TRUE(fs::exists(setup_)) << "TOLVEX_SETUP names no setup program";
        ASSERT_TRUE(fs::exists(released_)) << "TOLVEX_RELEASE_SCR names no program";
        ASSERT_TRUE(fs::exists(releasedLibrary_)) << "TOLVEX_RELEASE_DLL names no library";
        ASSERT_TRUE(fs::is_directory(licences_)) << "TOLVEX_LICENCES names no folder";
    }

    // Leaves the prefix as the next test expects it: nothing installed, no screen saver.
    void TearDown() override {
        std::error_code ignored;
        for (const fs::path& folder : {defaultFolder(), fs::path(kChosenFolder).parent_path()})
            fs::remove_all(folder, ignored);
        fs::remove(shortcutPath(), ignored);
        RegDeleteTreeW(HKEY_CURRENT_USER, kUninstallKey);
        HKEY key = nullptr;
        if (RegOpenKeyExW(HKEY_CURRENT_USER, kDesktopKey, 0, KEY_SET_VALUE, &key) == ERROR_SUCCESS) {
            RegDeleteValueW(key, L"SCRNSAVE.EXE");
            RegDeleteValueW(key, L"ScreenSaveActive");
            RegCloseKey(key);
        }
        CoUninitialize();
    }

    DWORD install(const std::wstring& arguments = L"/S") { return run(L"\"" + setup_ + L"\" " + arguments); }
    DWORD installInto(const fs::path& folder) { return install(L"/S /D=" + folder.wstring()); }

    // The uninstall as an administrator's script runs it: the entry's quiet command.
    DWORD uninstallQuietly() {
        const auto command = registryString(kUninstallKey, L"QuietUninstallString");
        if (!command) return ERROR_FILE_NOT_FOUND;
        return runUninstaller(*command);
    }

    const std::wstring setup_ = environmentPath(L"TOLVEX_SETUP");
    // The program as the release carries it.
    const fs::path released_ = environmentPath(L"TOLVEX_RELEASE_SCR");
    // Its HEIF library as the release carries it.
    const fs::path releasedLibrary_ = environmentPath(L"TOLVEX_RELEASE_DLL");
    // The licence texts as the release holds them.
    const fs::path licences_ = environmentPath(L"TOLVEX_LICENCES");
};

TEST_F(Installer, SilentInstallPutsTheProgramShortcutAndEntriesInPlace) {
    ASSERT_EQ(install(), 0u);
    const fs::path folder = defaultFolder();
    const fs::path program = folder / L"Tolvex.scr";
    EXPECT_EQ(fileBytes(program), fileBytes(released_));
    // Compared whole, but not printed whole.
    EXPECT_TRUE(fileBytes(folder / L"libheif.dll") == fileBytes(releasedLibrary_)) << "not the released libheif.dll";
    EXPECT_TRUE(fs::exists(folder / L"TolvexSettings.exe"));
    EXPECT_TRUE(fs::exists(folder / L"Uninstall.exe"));
    // The user's files are made by the program itself, never by the setup.
    for (const UserFile& file : kUserFiles)
        EXPECT_FALSE(fs::exists(folder / file.name)) << fs::path(file.name).string();
    // The licences, each as the release holds it, and nothing else in their folder.
    ASSERT_TRUE(fs::is_directory(folder / kLicenceFolder));
    std::vector<fs::path> installedLicences;
    for (const auto& entry : fs::directory_iterator(folder / kLicenceFolder))
        installedLicences.push_back(entry.path().filename());
    EXPECT_EQ(installedLicences.size(), std::size(kLicences));
    for (const wchar_t* name : kLicences) {
        SCOPED_TRACE(fs::path(name).string());
        const std::string text = fileBytes(licences_ / name);
        ASSERT_FALSE(text.empty());
        // Compared whole, but not printed whole: the texts are long.
        EXPECT_TRUE(fileBytes(folder / kLicenceFolder / name) == text) << "differs from the release's";
    }

    const auto shortcut = readShortcut(shortcutPath());
    ASSERT_TRUE(shortcut.has_value()) << shortcutPath().string();
    EXPECT_EQ(shortcut->target, (folder / L"TolvexSettings.exe").wstring());
    EXPECT_EQ(shortcut->arguments, L"");
    EXPECT_EQ(shortcut->icon, program.wstring());

    EXPECT_EQ(registryString(kUninstallKey, L"DisplayName"), versionString(program, L"ProductName"));
    EXPECT_EQ(registryString(kUninstallKey, L"DisplayVersion"), versionString(program, L"FileVersion"));
    EXPECT_EQ(registryString(kUninstallKey, L"Publisher"), versionString(program, L"CompanyName"));
    EXPECT_EQ(registryString(kUninstallKey, L"DisplayIcon"), program.wstring() + L",0");
    EXPECT_EQ(registryString(kUninstallKey, L"InstallLocation"), folder.wstring());
    const std::wstring uninstaller = L"\"" + (folder / L"Uninstall.exe").wstring() + L"\"";
    EXPECT_EQ(registryString(kUninstallKey, L"UninstallString"), uninstaller);
    EXPECT_EQ(registryString(kUninstallKey, L"QuietUninstallString"), uninstaller + L" /S");
    const auto size = registryNumber(kUninstallKey, L"EstimatedSize");
    ASSERT_TRUE(size.has_value());
    // Counted in whole KB a file, each rounded up.
    std::vector<fs::path> installed{folder / L"Tolvex.scr", folder / L"libheif.dll", folder / L"TolvexSettings.exe",
                                    folder / L"Uninstall.exe"};
    for (const wchar_t* name : kLicences) installed.push_back(folder / kLicenceFolder / name);
    std::uintmax_t bytes = 0;
    for (const fs::path& file : installed) bytes += fs::file_size(file);
    EXPECT_GE(*size + 1, bytes / 1024);
    EXPECT_LE(*size, bytes / 1024 + installed.size());

    EXPECT_EQ(registryString(kDesktopKey, L"SCRNSAVE.EXE"), program.wstring());
    EXPECT_EQ(registryString(kDesktopKey, L"ScreenSaveActive"), L"1");
}

TEST_F(Installer, SettingsModeFromTheStartMenuWritesBesideTheInstalledProgram) {
    ASSERT_EQ(installInto(kChosenFolder), 0u);
    const fs::path folder(kChosenFolder);
    ASSERT_TRUE(fs::exists(folder / L"Tolvex.scr"));

    const std::wstring shortcut = shortcutPath().wstring();
    SHELLEXECUTEINFOW execute{};
    execute.cbSize = sizeof execute;
    execute.fMask = SEE_MASK_NOASYNC;
    execute.lpFile = shortcut.c_str();
    execute.nShow = SW_SHOWNORMAL;
    ASSERT_TRUE(ShellExecuteExW(&execute));

    HWND dialog = nullptr;
    ASSERT_TRUE(poll([&] { return (dialog = visibleWindowWithCaption(kDialogCaption)) != nullptr; }));
    DWORD processId = 0;
    GetWindowThreadProcessId(dialog, &processId);
    HANDLE process = OpenProcess(SYNCHRONIZE | PROCESS_QUERY_LIMITED_INFORMATION, FALSE, processId);
    ASSERT_NE(process, nullptr);
    HWND close = descendantWithText(dialog, "閉じる");
    ASSERT_NE(close, nullptr);
    PostMessageW(close, BM_CLICK, 0, 0);
    const DWORD code = waitForExit(process, 30000);
    if (code == STILL_ACTIVE) TerminateProcess(process, 99);
    CloseHandle(process);
    EXPECT_EQ(code, 0u);

    EXPECT_EQ(fileBytes(folder / L"Tolvex.INI"),
              "[Time]\r\nCount=20\r\n[Show]\r\nSize=0\r\nBackColor=clBlack\r\nAutoRotate=1\r\nMonitors=2\r\nMatchShape="
              "1\r\nOrder=0\r\nFade=0\r\nMotion=0\r\nCaption=0\r\n[File]\r\nGroupName=\x95\x57\x8F\x80\r\n"
              "FolderEntries=0\r\n");
    EXPECT_EQ(fileBytes(folder / L"TOLVEX0.GRD"), "\x95\x57\x8F\x80\r\n");
}

TEST_F(Installer, UpgradeReplacesTheProgramAndLeavesTheUserFilesUntouched) {
    ASSERT_EQ(installInto(kChosenFolder), 0u);
    const fs::path folder(kChosenFolder);
    writeUserFiles(folder);
    // An earlier version's program, and the user's files a day old.
    writeFile(folder / L"Tolvex.scr", "MZ an earlier version");
    writeFile(folder / L"libheif.dll", "MZ an earlier libheif");
    const auto dayOld = fs::last_write_time(folder / L"Tolvex.scr") - std::chrono::hours(24);
    for (const UserFile& file : kUserFiles) fs::last_write_time(folder / file.name, dayOld);

    // Without /D the setup finds the earlier installation's folder by itself.
    ASSERT_EQ(install(), 0u);
    EXPECT_EQ(fileBytes(folder / L"Tolvex.scr"), fileBytes(released_));
    // Compared whole, but not printed whole.
    EXPECT_TRUE(fileBytes(folder / L"libheif.dll") == fileBytes(releasedLibrary_)) << "not the released libheif.dll";
    EXPECT_FALSE(fs::exists(defaultFolder()));
    expectUserFilesKept(folder);
    for (const UserFile& file : kUserFiles) EXPECT_EQ(fs::last_write_time(folder / file.name), dayOld);
    EXPECT_EQ(registryString(kUninstallKey, L"InstallLocation"), folder.wstring());
}

// A running program can be neither replaced nor deleted: setup and uninstall stop before
// changing anything, with exit code 2, and succeed once it has ended.
TEST_F(Installer, SetupAndUninstallStopWhileTheProgramRuns) {
    ASSERT_EQ(installInto(kChosenFolder), 0u);
    const fs::path folder(kChosenFolder);
    ChildProcess saver(L"\"" + (folder / L"Tolvex.scr").wstring() + L"\" /c");
    ASSERT_TRUE(saver.Started());
    HWND dialog = nullptr;
    ASSERT_TRUE(poll([&] { return (dialog = visibleWindowWithCaption(kDialogCaption)) != nullptr; }));

    EXPECT_EQ(installInto(kChosenFolder), 2u);
    EXPECT_EQ(uninstallQuietly(), 2u);
    EXPECT_TRUE(fs::exists(folder / L"Tolvex.scr"));
    EXPECT_TRUE(fs::exists(folder / L"Uninstall.exe"));
    EXPECT_TRUE(fs::exists(shortcutPath()));
    EXPECT_TRUE(registryKeyExists(kUninstallKey));
    EXPECT_EQ(registryString(kDesktopKey, L"SCRNSAVE.EXE"), (folder / L"Tolvex.scr").wstring());

    HWND close = descendantWithText(dialog, "閉じる");
    ASSERT_NE(close, nullptr);
    PostMessageW(close, BM_CLICK, 0, 0);
    ASSERT_TRUE(poll([&] { return saver.Ended(); }));
    EXPECT_EQ(installInto(kChosenFolder), 0u);
    EXPECT_EQ(uninstallQuietly(), 0u);
    EXPECT_FALSE(fs::exists(folder / L"Tolvex.scr"));
    EXPECT_FALSE(registryKeyExists(kUninstallKey));
}

// The screen saver is reset by the uninstall only while it still names this installation.
struct ScreenSaverCase {
    const char* what;
    std::optional<std::wstring> before;  // "installed", "INSTALLED", "short": this installation's program
    bool cleared;
};

void PrintTo(const ScreenSaverCase& c, std::ostream* os) { *os << c.what; }

class UninstallScreenSaver : public Installer, public ::testing::WithParamInterface<ScreenSaverCase> {};

std::wstring shortName(const fs::path& path) {
    wchar_t name[MAX_PATH] = {};
    GetShortPathNameW(path.c_str(), name, MAX_PATH);
    return name;
}

TEST_P(UninstallScreenSaver, RemovesTheProgramAndKeepsTheUserFiles) {
    const ScreenSaverCase& c = GetParam();
    ASSERT_EQ(installInto(kChosenFolder), 0u);
    const fs::path folder(kChosenFolder);
    const fs::path program = folder / L"Tolvex.scr";
    writeUserFiles(folder);

    SCOPED_TRACE(c.what);
    std::optional<std::wstring> before = c.before;
    if (before == L"installed") before = program.wstring();
    if (before == L"INSTALLED") {
        std::wstring capitals = program.wstring();
        CharUpperW(capitals.data());
        before = capitals;
    }
    if (before == L"short") before = shortName(program);
    setScreenSaver(before);

    ASSERT_EQ(uninstallQuietly(), 0u);
    EXPECT_FALSE(fs::exists(program));
    EXPECT_FALSE(fs::exists(folder / L"libheif.dll"));
    EXPECT_FALSE(fs::exists(folder / L"TolvexSettings.exe"));
    EXPECT_FALSE(fs::exists(folder / L"Uninstall.exe"));
    EXPECT_FALSE(fs::exists(folder / kLicenceFolder));
    EXPECT_FALSE(fs::exists(shortcutPath()));
    EXPECT_FALSE(registryKeyExists(kUninstallKey));
    expectUserFilesKept(folder);

    if (c.cleared) {
        EXPECT_EQ(registryString(kDesktopKey, L"SCRNSAVE.EXE"), std::nullopt);
        EXPECT_EQ(registryString(kDesktopKey, L"ScreenSaveActive"), L"0");
    } else {
        EXPECT_EQ(registryString(kDesktopKey, L"SCRNSAVE.EXE"), before);
        EXPECT_EQ(registryString(kDesktopKey, L"ScreenSaveActive"), L"1");
    }
}

INSTANTIATE_TEST_SUITE_P(
    Cases, UninstallScreenSaver,
    ::testing::Values(ScreenSaverCase{"the installed program", L"installed", true},
                      ScreenSaverCase{"the installed program in capitals", L"INSTALLED", true},
                      ScreenSaverCase{"the installed program by its short name", L"short", true},
                      ScreenSaverCase{"another screen saver", L"C:\\windows\\system32\\scrnsave.scr", false},
                      ScreenSaverCase{"a Tolvex.scr in another folder", L"C:\\Tolvex\\Tolvex.scr", false},
                      ScreenSaverCase{"no screen saver", std::nullopt, false}));

// Only the user's tick in the uninstaller's window deletes their files, and then only
// Tolvex's own: a file of theirs keeps the folder.
TEST_F(Installer, UninstallDeletesTheUserFilesWhenTheUserTicksIt) {
    ASSERT_EQ(installInto(kChosenFolder), 0u);
    const fs::path folder(kChosenFolder);
    writeUserFiles(folder);
    writeFile(folder / L"notes.txt", "mine");
    const auto command = registryString(kUninstallKey, L"UninstallString");
    ASSERT_TRUE(command.has_value());
    // The uninstaller starts its copy in the temp folder and ends; the copy shows the window.
    ASSERT_EQ(run(*command), 0u);

    HWND window = nullptr;
    ASSERT_TRUE(poll(
        [&] { return (window = visibleWindowWithCaption(L"Tolvex スライドショー アンインストール")) != nullptr; }));
    DWORD processId = 0;
    GetWindowThreadProcessId(window, &processId);
    HANDLE process = OpenProcess(SYNCHRONIZE | PROCESS_QUERY_LIMITED_INFORMATION, FALSE, processId);
    ASSERT_NE(process, nullptr);
    HWND next = GetDlgItem(window, IDOK);
    PostMessageW(next, BM_CLICK, 0, 0);

    // The components page: its one entry, unticked, is the deletion of the user's files.
    HWND tree = nullptr;
    ASSERT_TRUE(poll([&] { return (tree = visibleChildOfClass(window, WC_TREEVIEWW)) != nullptr; }));
    const auto item = reinterpret_cast<HTREEITEM>(SendMessageW(tree, TVM_GETNEXTITEM, TVGN_ROOT, 0));
    ASSERT_NE(item, nullptr);
    SendMessageW(tree, TVM_SELECTITEM, TVGN_CARET, reinterpret_cast<LPARAM>(item));
    const auto state = [&] {
        return SendMessageW(tree, TVM_GETITEMSTATE, reinterpret_cast<WPARAM>(item), TVIS_STATEIMAGEMASK);
    };
    const LRESULT unticked = state();
    PostMessageW(tree, WM_KEYDOWN, VK_SPACE, 0);
    EXPECT_TRUE(poll([&] { return state() != unticked; }));
    PostMessageW(next, BM_CLICK, 0, 0);

    // Done when the button has become the close button.
    EXPECT_TRUE(poll([&] { return IsWindowEnabled(next) && windowText(next) == L"閉じる(&C)"; }));
    PostMessageW(next, BM_CLICK, 0, 0);
    const DWORD code = waitForExit(process, 30000);
    if (code == STILL_ACTIVE) TerminateProcess(process, 99);
    CloseHandle(process);
    EXPECT_EQ(code, 0u);

    for (const UserFile& file : kUserFiles)
        EXPECT_FALSE(fs::exists(folder / file.name)) << fs::path(file.name).string();
    EXPECT_FALSE(fs::exists(folder / L"Tolvex.scr"));
    EXPECT_FALSE(fs::exists(folder / L"libheif.dll"));
    EXPECT_FALSE(fs::exists(folder / kLicenceFolder));
    EXPECT_FALSE(registryKeyExists(kUninstallKey));
    EXPECT_EQ(fileBytes(folder / L"notes.txt"), "mine");
}

// The Start-menu entry's program says so when the program beside it is missing.
TEST_F(Installer, StartMenuProgramNamesAMissingProgram) {
    ASSERT_EQ(installInto(kChosenFolder), 0u);
    const fs::path folder(kChosenFolder);
    ASSERT_TRUE(fs::remove(folder / L"Tolvex.scr"));
    ChildProcess launcher(L"\"" + (folder / L"TolvexSettings.exe").wstring() + L"\"");
    ASSERT_TRUE(launcher.Started());

    HWND box = nullptr;
    ASSERT_TRUE(poll([&] { return (box = visibleWindowOf(launcher.Id(), "Tolvex スライドショー")) != nullptr; }));
    const std::wstring message = L"Tolvex.scr を起動できません。\r\n\r\n" + (folder / L"Tolvex.scr").wstring();
    EXPECT_NE(descendantWithText(box, codepage::narrow(message)), nullptr);
    PostMessageW(box, WM_COMMAND, IDOK, 0);
    ASSERT_TRUE(poll([&] { return launcher.Ended(); }));
}

TEST_F(Installer, UninstallOfAnUntouchedInstallationRemovesItsFolder) {
    ASSERT_EQ(install(), 0u);
    ASSERT_TRUE(fs::exists(defaultFolder() / L"Tolvex.scr"));
    ASSERT_EQ(uninstallQuietly(), 0u);
    EXPECT_FALSE(fs::exists(defaultFolder()));
    EXPECT_FALSE(fs::exists(shortcutPath()));
    EXPECT_FALSE(registryKeyExists(kUninstallKey));
    EXPECT_EQ(registryString(kDesktopKey, L"SCRNSAVE.EXE"), std::nullopt);
}

}  // namespace
