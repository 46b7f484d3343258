#include "console.h"

#include <vector>

namespace tunnel::windows {

namespace {

bool Usable(HANDLE handle) { return handle && handle != INVALID_HANDLE_VALUE && GetFileType(handle) != FILE_TYPE_UNKNOWN; }

// The handle for the stream: the program's own, else the parent's console (attached once).
HANDLE Destination(Console& console, Stream stream) {
    const HANDLE own = GetStdHandle(stream == Stream::Output ? STD_OUTPUT_HANDLE : STD_ERROR_HANDLE);
    if (Usable(own)) return own;
    if (!console.attachTried) {
        console.attachTried = true;
        if (AttachConsole(ATTACH_PARENT_PROCESS)) {
            console.attached = CreateFileW(L"CONOUT$", GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE,
                                           nullptr, OPEN_EXISTING, 0, nullptr);
        }
    }
    return console.attached;
}

// Lines as Windows writes them: \r\n.
std::string WithReturns(std::string_view text) {
    std::string lines;
    lines.reserve(text.size() + 32);
    for (char c : text) {
        if (c == '\n') lines += '\r';
        lines += c;
    }
    return lines;
}

}  // namespace

std::wstring Wide(std::string_view text) {
    if (text.empty()) return {};
    const int size = MultiByteToWideChar(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), nullptr, 0);
    std::wstring wide(static_cast<std::size_t>(size), L'\0');
    MultiByteToWideChar(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), wide.data(), size);
    return wide;
}

std::string Narrow(std::wstring_view text) {
    if (text.empty()) return {};
    const int size =
        WideCharToMultiByte(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), nullptr, 0, nullptr, nullptr);
    std::string narrow(static_cast<std::size_t>(size), '\0');
    WideCharToMultiByte(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), narrow.data(), size, nullptr, nullptr);
    return narrow;
}

std::string SystemMessage(DWORD code) {
    wchar_t* text = nullptr;
    const DWORD length = FormatMessageW(
        FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS, nullptr, code,
        MAKELANGID(LANG_NEUTRAL, SUBLANG_DEFAULT), reinterpret_cast<wchar_t*>(&text), 0, nullptr);
    std::wstring message = length ? std::wstring(text, length) : std::wstring();
    if (text) LocalFree(text);
    for (wchar_t& c : message) {
        if (c == L'\r' || c == L'\n') c = L' ';
    }
    while (!message.empty() && (message.back() == L' ' || message.back() == L'.')) message.pop_back();
    if (message.empty()) return "error " + std::to_string(code);
    return Narrow(message);
}

bool CanWrite(Console& console, Stream stream) {
    const std::lock_guard<std::mutex> lock(console.mutex);
    return Usable(Destination(console, stream));
}

bool Write(Console& console, Stream stream, std::string_view text, std::string& error) {
    const std::lock_guard<std::mutex> lock(console.mutex);
    error.clear();
    const HANDLE handle = Destination(console, stream);
    if (!Usable(handle)) return false;
    DWORD mode = 0;
    if (GetConsoleMode(handle, &mode)) {
        // A console: in its own characters, whatever its code page.
        const std::wstring wide = Wide(WithReturns(text));
        DWORD written = 0;
        if (WriteConsoleW(handle, wide.data(), static_cast<DWORD>(wide.size()), &written, nullptr)) return true;
    } else {
        const std::string bytes = WithReturns(text);
        DWORD written = 0;
        if (WriteFile(handle, bytes.data(), static_cast<DWORD>(bytes.size()), &written, nullptr) &&
            written == bytes.size()) {
            return true;
        }
    }
    error = SystemMessage(GetLastError());
    return false;
}

void Complain(Console& console, const char* program, std::string_view line, bool box, HWND owner) {
    std::string error;
    if (Write(console, Stream::Error, std::string(program) + ": " + std::string(line) + "\n", error) || !box) return;
    if (!error.empty()) return;  // there is a standard error, and it cannot be written: nothing more to do
    MessageBoxW(owner, Wide(line).c_str(), Wide(program).c_str(), MB_OK | MB_ICONERROR);
}

int Tell(Console& console, const char* program, std::string_view text) {
    std::string error;
    if (Write(console, Stream::Output, text, error)) return 0;
    if (error.empty()) {
        MessageBoxW(nullptr, Wide(text).c_str(), Wide(program).c_str(), MB_OK | MB_ICONINFORMATION);
        return 0;
    }
    Complain(console, program, "cannot write to standard output: " + error, false);
    return 2;
}

}  // namespace tunnel::windows
