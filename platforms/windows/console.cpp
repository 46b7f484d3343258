#include "windows/console.h"

#include "process/exit_codes.h"

namespace tunnel::windows {

namespace {

bool Usable(HANDLE handle) { return handle && handle != INVALID_HANDLE_VALUE && GetFileType(handle) != FILE_TYPE_UNKNOWN; }

HANDLE Given(DWORD which) {
    const HANDLE handle = GetStdHandle(which);
    return Usable(handle) ? handle : INVALID_HANDLE_VALUE;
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

DWORD WriteAll(HANDLE file, const void* bytes, std::size_t size) {
    const auto* next = static_cast<const char*>(bytes);
    while (size > 0) {
        const DWORD asked = size > 0x40000000 ? 0x40000000 : static_cast<DWORD>(size);
        DWORD written = 0;
        if (!WriteFile(file, next, asked, &written, nullptr)) return GetLastError();
        if (written == 0) return ERROR_DISK_FULL;
        next += written;
        size -= written;
    }
    return 0;
}

namespace {

// Writes to the handle, a console's in its own characters whatever its code page. False with
// `error` set to why.
bool WriteTo(HANDLE handle, std::string_view text, std::string& error) {
    DWORD mode = 0;
    DWORD written = 0;
    if (GetConsoleMode(handle, &mode)) {
        const std::wstring wide = Wide(WithReturns(text));
        if (WriteConsoleW(handle, wide.data(), static_cast<DWORD>(wide.size()), &written, nullptr)) return true;
        error = SystemMessage(GetLastError());
        return false;
    }
    const std::string bytes = WithReturns(text);
    const DWORD failure = WriteAll(handle, bytes.data(), bytes.size());
    if (failure == 0) return true;
    error = SystemMessage(failure);
    return false;
}

}  // namespace

bool Write(Console& console, Stream stream, std::string_view text, std::string& error) {
    const std::lock_guard<std::mutex> lock(console.mutex);
    error.clear();
    if (!console.looked) {
        console.looked = true;
        console.output = Given(STD_OUTPUT_HANDLE);
        console.error = Given(STD_ERROR_HANDLE);
    }
    const HANDLE own = stream == Stream::Output ? console.output : console.error;
    if (own != INVALID_HANDLE_VALUE) return WriteTo(own, text, error);
    if (console.noParentConsole) return false;
    if (!AttachConsole(ATTACH_PARENT_PROCESS)) {
        console.noParentConsole = true;
        return false;
    }
    const HANDLE screen = CreateFileW(L"CONOUT$", GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE,
                                      nullptr, OPEN_EXISTING, 0, nullptr);
    const bool written = screen != INVALID_HANDLE_VALUE && WriteTo(screen, text, error);
    if (screen != INVALID_HANDLE_VALUE) CloseHandle(screen);
    FreeConsole();
    return written;
}

void Complain(Console& console, const char* program, std::string_view line, bool box, HWND owner) {
    std::string error;
    if (Write(console, Stream::Error, std::string(program) + ": " + std::string(line) + "\n", error) || !box) return;
    if (!error.empty()) return;  // there is a standard error, and it cannot be written: nothing more to do
    MessageBoxW(owner, Wide(line).c_str(), Wide(program).c_str(), MB_OK | MB_ICONERROR);
}

void Say(Console& console, const char* program, std::string_view line) {
    std::string unwritten;
    Write(console, Stream::Error, std::string(program) + ": " + std::string(line) + "\n", unwritten);
}

int Tell(Console& console, const char* program, std::string_view text) {
    std::string error;
    if (Write(console, Stream::Output, text, error)) return 0;
    if (error.empty()) {
        MessageBoxW(nullptr, Wide(text).c_str(), Wide(program).c_str(), MB_OK | MB_ICONINFORMATION);
        return 0;
    }
    Complain(console, program, "cannot write to standard output: " + error, false);
    return kExitUsage;
}

}  // namespace tunnel::windows
