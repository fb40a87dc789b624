// Entry point of the screen saver: the second character of the first argument picks
// the run mode, and each mode runs its one main window until it closes.
#include "base/CodePage.h"
#include "base/SysUtils.h"
#include "base/Texts.h"
#include "config/UnCfg.h"
#include "show/ReadAhead.h"
#include "show/UnMain.h"
#include "vcl/Forms.h"

#include <windows.h>

#include <cxxabi.h>
#include <shellapi.h>

#include <cstdlib>
#include <exception>
#include <memory>
#include <string>
#include <typeinfo>
#include <vector>

// The host window's rectangle in the preview, all zero until filled.
RECT PreviewRect{};

namespace {

struct LocalFreer {
    void operator()(LPWSTR* memory) const { LocalFree(memory); }
};

// The arguments after the program's own name.
std::vector<std::wstring> commandLineArguments() {
    int count = 0;
    std::unique_ptr<LPWSTR, LocalFreer> arguments(CommandLineToArgvW(GetCommandLineW(), &count));
    std::vector<std::wstring> result;
    for (int i = 1; arguments && i < count; ++i) result.emplace_back(arguments.get()[i]);
    return result;
}

// The second character of the first argument, a to z upper-cased; 0 for none.
wchar_t switchLetter(const std::vector<std::wstring>& arguments) {
    if (arguments.empty() || arguments[0].size() < 2) return 0;
    const wchar_t letter = arguments[0][1];
    return letter >= L'a' && letter <= L'z' ? static_cast<wchar_t>(letter - L'a' + L'A') : letter;
}

// A tool window gets no taskbar button.
void hideFromTaskbar() {
    HWND window = Application.Handle();
    SetWindowLongW(window, GWL_EXSTYLE, GetWindowLongW(window, GWL_EXSTYLE) | WS_EX_TOOLWINDOW);
}

void runSettings() {
    Application.SetTitle(LoadStr(IDS_APP_TITLE));
    Application.CreateForm<TFmCfg>();
    Application.Run();
}

void runPreview(const std::vector<std::wstring>& arguments) {
    const std::string handleText = arguments.size() > 1 ? codepage::narrow(arguments[1]) : "";
    PreviewWnd = reinterpret_cast<HWND>(static_cast<intptr_t>(StrToInt(handleText)));
    // A number that names no window ends the run here, before any window is made.
    if (!IsWindow(PreviewWnd) || !GetWindowRect(PreviewWnd, &PreviewRect))
        throw Exception(Format(LoadStr(IDS_NOT_A_WINDOW_HANDLE), {handleText}));
    TFmMain* form = Application.CreateForm<TFmMain>();
    form->SetLeft(0);
    form->SetTop(0);
    form->SetWidth(PreviewRect.right - PreviewRect.left);
    form->SetHeight(PreviewRect.bottom - PreviewRect.top);
    form->FCloseOnInput = false;
    Application.Run();
}

class HiddenPointer {
public:
    HiddenPointer() { Screen.SetCursor(crNone); }
    ~HiddenPointer() { Screen.SetCursor(crDefault); }
    HiddenPointer(const HiddenPointer&) = delete;
    HiddenPointer& operator=(const HiddenPointer&) = delete;
};

void runFullScreen() {
    HiddenPointer hidden;
    TFmMain* form = Application.CreateForm<TFmMain>();
    form->FCloseOnInput = true;
    Application.Run();
}

void run(const std::vector<std::wstring>& arguments) {
    const wchar_t letter = switchLetter(arguments);
    if (letter == L'A') {
        ShowMessage(LoadStr(IDS_PASSWORD_UNSUPPORTED));
        return;
    }
    hideFromTaskbar();
    Application.Initialize();
    switch (letter) {
    case L'C': runSettings(); break;
    case L'P':
    case L'L': runPreview(arguments); break;
    default: runFullScreen(); break;
    }
}

std::string errorClassName(const std::exception& error) {
    int status = 0;
    std::unique_ptr<char, decltype(&std::free)> name(
        abi::__cxa_demangle(typeid(error).name(), nullptr, nullptr, &status), &std::free);
    return status == 0 && name ? name.get() : typeid(error).name();
}

// An error outside any message loop ends the run with this box and exit code 1.
void showStartupError(const std::exception& error) {
    const std::string text = Format(LoadStr(IDS_EXCEPTION_OCCURRED), {errorClassName(error), error.what()});
    MessageBoxW(nullptr, codepage::widen(text).c_str(), codepage::widen(LoadStr(IDS_APPLICATION_ERROR)).c_str(),
                MB_OK | MB_ICONSTOP | MB_TASKMODAL);
}

}  // namespace

int WINAPI wWinMain(HINSTANCE, HINSTANCE, PWSTR, int) {
    int exitCode = 0;
    try {
        run(commandLineArguments());
    } catch (const std::exception& error) {
        showStartupError(error);
        exitCode = 1;
    }
    Application.DestroyForms();
    // A reading thread left stuck in a hung file system must not see the static
    // objects destroyed under it: the process ends here, the thread with it.
    if (ReadAhead::ThreadsRunning()) ExitProcess(static_cast<UINT>(exitCode));
    return exitCode;
}
