// What the Windows tests need of a Windows process of their own, run under Wine beside the
// programs (windows_test.py drives it through its standard input and output):
//
//   windows_test_host preview WIDTH HEIGHT
//       A window whose inside is WIDTH x HEIGHT, as the screen saver settings' little monitor is;
//       prints "hwnd=N", its handle, for the screen saver's /p. A line "close" on standard input
//       closes it, and "closed" is printed.
//
//   windows_test_host idle
//       A hidden window, and nothing more until standard input ends: the test group's first Wine
//       process, which starts Wine's own (its server, services and desktop) with its standard
//       handles, not those of a program under test, whose output would then never end.
//
//   windows_test_host detached PROGRAM [ARGUMENT...]
//       Starts the program as Explorer would: no console, no standard handles. Prints "box=CAPTION"
//       and "text=TEXT" of the first message box it shows (one line each, UTF-8), presses the box's
//       button, then prints "exit=N", the program's exit code, once it has ended.
//
//   windows_test_host dialog PROGRAM [ARGUMENT...]
//       Starts the program as "detached" does and waits for its first dialog: prints "box=CAPTION",
//       a line "control=ID CHECKED TEXT" for each of its controls in their order (CHECKED 1 or 0)
//       and "focus=ID" for the one with the keyboard's focus, then leaves the dialog to the test
//       (its keys come through the X server) and prints "exit=N" once the program has ended.
#include <windows.h>

#include <cstdio>
#include <string>
#include <vector>

namespace {

std::string Narrow(const std::wstring& text) {
    if (text.empty()) return {};
    const int size = WideCharToMultiByte(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), nullptr, 0, nullptr,
                                         nullptr);
    std::string narrow(static_cast<std::size_t>(size), '\0');
    WideCharToMultiByte(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), narrow.data(), size, nullptr, nullptr);
    return narrow;
}

void Say(const std::string& line) {
    const std::string bytes = line + "\n";
    DWORD written = 0;
    WriteFile(GetStdHandle(STD_OUTPUT_HANDLE), bytes.data(), static_cast<DWORD>(bytes.size()), &written, nullptr);
}

// --- preview --------------------------------------------------------------------------------

LRESULT CALLBACK PreviewProcedure(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    switch (message) {
    case WM_PAINT: {
        PAINTSTRUCT paint;
        const HDC dc = BeginPaint(window, &paint);
        FillRect(dc, &paint.rcPaint, static_cast<HBRUSH>(GetStockObject(GRAY_BRUSH)));
        EndPaint(window, &paint);
        return 0;
    }
    case WM_DESTROY:
        PostQuitMessage(0);
        return 0;
    default:
        return DefWindowProcW(window, message, wParam, lParam);
    }
}

// Waits for "close" on standard input, then closes the window.
DWORD WINAPI ReadCommands(void* parameter) {
    const HWND window = static_cast<HWND>(parameter);
    std::string received;
    char buffer[64];
    DWORD read = 0;
    while (received.find("close") == std::string::npos &&
           ReadFile(GetStdHandle(STD_INPUT_HANDLE), buffer, sizeof buffer, &read, nullptr) && read > 0) {
        received.append(buffer, read);
    }
    PostMessageW(window, WM_CLOSE, 0, 0);
    return 0;
}

int Idle() {
    const HWND window = CreateWindowW(L"STATIC", L"idle host", WS_OVERLAPPED, 0, 0, 10, 10, nullptr, nullptr,
                                      GetModuleHandleW(nullptr), nullptr);
    if (!window) return 1;
    char buffer[64];
    DWORD read = 0;
    while (ReadFile(GetStdHandle(STD_INPUT_HANDLE), buffer, sizeof buffer, &read, nullptr) && read > 0) {
    }
    DestroyWindow(window);
    return 0;
}

int Preview(int width, int height) {
    WNDCLASSW windowClass{};
    windowClass.lpfnWndProc = PreviewProcedure;
    windowClass.hInstance = GetModuleHandleW(nullptr);
    windowClass.lpszClassName = L"preview host";
    RegisterClassW(&windowClass);
    const DWORD style = WS_OVERLAPPED | WS_CAPTION | WS_CLIPCHILDREN;
    RECT outer{0, 0, width, height};
    AdjustWindowRect(&outer, style, FALSE);
    const HWND window = CreateWindowW(L"preview host", L"preview host", style, 100, 100, outer.right - outer.left,
                                      outer.bottom - outer.top, nullptr, nullptr, windowClass.hInstance, nullptr);
    if (!window) return 1;
    ShowWindow(window, SW_SHOW);
    UpdateWindow(window);
    Say("hwnd=" + std::to_string(reinterpret_cast<std::uintptr_t>(window)));
    CloseHandle(CreateThread(nullptr, 0, ReadCommands, window, 0, nullptr));
    MSG message;
    while (GetMessageW(&message, nullptr, 0, 0) > 0) DispatchMessageW(&message);
    Say("closed");
    return 0;
}

// --- detached -------------------------------------------------------------------------------

struct Search {
    DWORD process;
    HWND box;
};

BOOL CALLBACK FindBox(HWND window, LPARAM parameter) {
    auto& search = *reinterpret_cast<Search*>(parameter);
    DWORD process = 0;
    GetWindowThreadProcessId(window, &process);
    wchar_t name[16] = {};
    GetClassNameW(window, name, 16);
    if (process == search.process && IsWindowVisible(window) && std::wstring(name) == L"#32770") {
        search.box = window;
        return FALSE;
    }
    return TRUE;
}

std::wstring Quoted(const std::wstring& argument) {
    if (!argument.empty() && argument.find_first_of(L" \t\"") == std::wstring::npos) return argument;
    std::wstring quoted = L"\"";
    for (wchar_t c : argument) {
        if (c == L'"') quoted += L'\\';
        quoted += c;
    }
    return quoted + L"\"";
}

std::wstring TextOf(HWND window) {
    std::wstring text(static_cast<std::size_t>(GetWindowTextLengthW(window)) + 1, L'\0');
    text.resize(static_cast<std::size_t>(GetWindowTextW(window, text.data(), static_cast<int>(text.size()))));
    return text;
}

struct Controls {
    std::vector<std::string> lines;
};

BOOL CALLBACK ListControl(HWND control, LPARAM parameter) {
    const int checked = SendMessageW(control, BM_GETCHECK, 0, 0) == BST_CHECKED ? 1 : 0;
    reinterpret_cast<Controls*>(parameter)->lines.push_back(
        "control=" + std::to_string(GetDlgCtrlID(control)) + " " + std::to_string(checked) + " " + Narrow(TextOf(control)));
    return TRUE;
}

// The focus of another process's window: its thread's, with the input states attached.
HWND FocusOf(HWND window) {
    const DWORD thread = GetWindowThreadProcessId(window, nullptr);
    GUITHREADINFO info{};
    info.cbSize = sizeof info;
    return GetGUIThreadInfo(thread, &info) ? info.hwndFocus : nullptr;
}

int Detached(const std::vector<std::wstring>& command, bool dialog) {
    std::wstring line;
    for (const std::wstring& argument : command) line += (line.empty() ? L"" : L" ") + Quoted(argument);
    STARTUPINFOW startup{};
    startup.cb = sizeof startup;
    startup.dwFlags = STARTF_USESTDHANDLES;  // and all of them none
    PROCESS_INFORMATION process{};
    if (!CreateProcessW(nullptr, line.data(), nullptr, nullptr, FALSE, DETACHED_PROCESS, nullptr, nullptr, &startup,
                        &process)) {
        Say("cannot start: error " + std::to_string(GetLastError()));
        return 1;
    }
    Search search{process.dwProcessId, nullptr};
    while (!search.box && WaitForSingleObject(process.hProcess, 20) == WAIT_TIMEOUT) {
        EnumWindows(FindBox, reinterpret_cast<LPARAM>(&search));
    }
    if (search.box && dialog) {
        Say("box=" + Narrow(TextOf(search.box)));
        // Its focus is set once it has taken its first messages.
        HWND focus = nullptr;
        for (int tries = 0; tries < 100 && !(focus = FocusOf(search.box)); ++tries) Sleep(20);
        Controls controls;
        EnumChildWindows(search.box, ListControl, reinterpret_cast<LPARAM>(&controls));
        for (const std::string& line : controls.lines) Say(line);
        Say("focus=" + std::to_string(focus ? GetDlgCtrlID(focus) : 0));
    } else if (search.box) {
        Say("box=" + Narrow(TextOf(search.box)));
        // A message box's text is its static control 0xffff.
        Say("text=" + Narrow(TextOf(GetDlgItem(search.box, 0xffff))));
        PostMessageW(search.box, WM_COMMAND, IDOK, 0);
    }
    WaitForSingleObject(process.hProcess, INFINITE);
    DWORD code = 0;
    GetExitCodeProcess(process.hProcess, &code);
    Say("exit=" + std::to_string(code));
    CloseHandle(process.hThread);
    CloseHandle(process.hProcess);
    return 0;
}

}  // namespace

int main() {
    int count = 0;
    wchar_t** arguments = CommandLineToArgvW(GetCommandLineW(), &count);
    const std::vector<std::wstring> words(arguments, arguments + count);
    LocalFree(arguments);
    if (count == 4 && words[1] == L"preview") return Preview(_wtoi(words[2].c_str()), _wtoi(words[3].c_str()));
    if (count >= 3 && words[1] == L"detached") return Detached({words.begin() + 2, words.end()}, false);
    if (count >= 3 && words[1] == L"dialog") return Detached({words.begin() + 2, words.end()}, true);
    if (count == 2 && words[1] == L"idle") return Idle();
    Say("usage: windows_test_host preview WIDTH HEIGHT | idle | detached|dialog PROGRAM [ARGUMENT...]");
    return 2;
}
