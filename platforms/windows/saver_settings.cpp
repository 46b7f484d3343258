#include "windows/saver_settings.h"

#include "process/exit_codes.h"
#include "windows/resources.h"

namespace tunnel::windows {

namespace {

// The choices as the registry keeps them: the value's name and each choice's text.
constexpr wchar_t kAspectValue[] = L"aspect";
constexpr wchar_t kScaleValue[] = L"scale";
constexpr wchar_t kMonitor[] = L"monitor";
constexpr wchar_t kSquare[] = L"square";
constexpr wchar_t kFit[] = L"fit";
constexpr wchar_t kInteger[] = L"integer";

std::wstring KeyPath(const char* program) { return L"Software\\tunnel\\" + Wide(program); }

// A text value of the key, or "" where there is none.
std::wstring ReadText(HKEY key, const wchar_t* name) {
    wchar_t text[32] = {};
    DWORD size = sizeof text;
    if (RegGetValueW(key, nullptr, name, RRF_RT_REG_SZ, nullptr, text, &size) != ERROR_SUCCESS) return {};
    return text;
}

LSTATUS WriteText(HKEY key, const wchar_t* name, const wchar_t* text) {
    const std::wstring value(text);
    return RegSetValueExW(key, name, 0, REG_SZ, reinterpret_cast<const BYTE*>(value.c_str()),
                          static_cast<DWORD>((value.size() + 1) * sizeof(wchar_t)));
}

struct Dialog {
    const char* program;
    Console* console;
    desktop::DesktopOptions options;
    bool failed = false;
};

void ShowOptions(HWND dialog, const desktop::DesktopOptions& options) {
    const bool square = options.aspect == PixelAspect::Square;
    const bool rows = options.scale == desktop::ScaleMode::Integer;
    CheckRadioButton(dialog, TUNNEL_SETTINGS_MONITOR_SHAPE, TUNNEL_SETTINGS_SQUARE_PIXELS,
                     square ? TUNNEL_SETTINGS_SQUARE_PIXELS : TUNNEL_SETTINGS_MONITOR_SHAPE);
    CheckRadioButton(dialog, TUNNEL_SETTINGS_LARGEST, TUNNEL_SETTINGS_EQUAL_ROWS,
                     rows ? TUNNEL_SETTINGS_EQUAL_ROWS : TUNNEL_SETTINGS_LARGEST);
}

void TakeOptions(HWND dialog, desktop::DesktopOptions& options) {
    options.aspect = IsDlgButtonChecked(dialog, TUNNEL_SETTINGS_SQUARE_PIXELS) == BST_CHECKED ? PixelAspect::Square
                                                                                           : PixelAspect::Monitor;
    options.scale = IsDlgButtonChecked(dialog, TUNNEL_SETTINGS_EQUAL_ROWS) == BST_CHECKED ? desktop::ScaleMode::Integer
                                                                                        : desktop::ScaleMode::Fit;
}

INT_PTR CALLBACK DialogProcedure(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam) {
    auto* state = reinterpret_cast<Dialog*>(GetWindowLongPtrW(dialog, DWLP_USER));
    switch (message) {
    case WM_INITDIALOG:
        SetWindowLongPtrW(dialog, DWLP_USER, lParam);
        ShowOptions(dialog, reinterpret_cast<Dialog*>(lParam)->options);
        return TRUE;  // the focus on the first control: the shape's checked choice
    case WM_COMMAND:
        switch (LOWORD(wParam)) {
        case IDOK: {
            TakeOptions(dialog, state->options);
            std::string error;
            if (!WriteSaverSettings(state->program, state->options, error)) {
                Complain(*state->console, state->program, error, true, dialog);
                state->failed = true;
            }
            EndDialog(dialog, IDOK);
            return TRUE;
        }
        case IDCANCEL:
            EndDialog(dialog, IDCANCEL);
            return TRUE;
        default: break;
        }
        break;
    default: break;
    }
    return FALSE;
}

}  // namespace

void ReadSaverSettings(const char* program, desktop::DesktopOptions& options) {
    HKEY key = nullptr;
    if (RegOpenKeyExW(HKEY_CURRENT_USER, KeyPath(program).c_str(), 0, KEY_QUERY_VALUE, &key) != ERROR_SUCCESS) return;
    const std::wstring aspect = ReadText(key, kAspectValue);
    const std::wstring scale = ReadText(key, kScaleValue);
    RegCloseKey(key);
    if (aspect == kMonitor) options.aspect = PixelAspect::Monitor;
    if (aspect == kSquare) options.aspect = PixelAspect::Square;
    if (scale == kFit) options.scale = desktop::ScaleMode::Fit;
    if (scale == kInteger) options.scale = desktop::ScaleMode::Integer;
}

bool WriteSaverSettings(const char* program, const desktop::DesktopOptions& options, std::string& error) {
    HKEY key = nullptr;
    LSTATUS status = RegCreateKeyExW(HKEY_CURRENT_USER, KeyPath(program).c_str(), 0, nullptr, REG_OPTION_NON_VOLATILE,
                                     KEY_SET_VALUE, nullptr, &key, nullptr);
    if (status == ERROR_SUCCESS) {
        status = WriteText(key, kAspectValue, options.aspect == PixelAspect::Square ? kSquare : kMonitor);
        if (status == ERROR_SUCCESS) {
            status = WriteText(key, kScaleValue, options.scale == desktop::ScaleMode::Integer ? kInteger : kFit);
        }
        RegCloseKey(key);
    }
    if (status == ERROR_SUCCESS) return true;
    error = "cannot keep the settings in HKEY_CURRENT_USER\\" + Narrow(KeyPath(program)) + ": " +
            SystemMessage(static_cast<DWORD>(status));
    return false;
}

int ShowSaverSettings(Console& console, const char* program, HWND owner) {
    Dialog state{program, &console, {}};
    ReadSaverSettings(program, state.options);
    const INT_PTR result = DialogBoxParamW(GetModuleHandleW(nullptr), MAKEINTRESOURCEW(TUNNEL_SETTINGS_DIALOG), owner,
                                           DialogProcedure, reinterpret_cast<LPARAM>(&state));
    if (result <= 0) {
        Complain(console, program, "cannot show the settings: " + SystemMessage(GetLastError()), true, owner);
        return kExitNoDisplay;
    }
    return state.failed ? kExitNoDisplay : 0;
}

}  // namespace tunnel::windows
