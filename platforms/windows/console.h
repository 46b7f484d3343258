// Where a Windows program's lines go. A GUI program has no console of its own: its lines go to its
// standard output and error when whoever started it gave it those (a pipe, a file, a terminal
// under Wine), else to the console of the process it was started from (AttachConsole), as a
// command-line program's would. It stays attached only while it writes a line, so that Ctrl+C in
// that console, meant for the shell, does not end it. Started from Explorer it has neither: an
// error, the help and the version are then a message box, and other lines go nowhere.
#pragma once

#include <windows.h>

#include <mutex>
#include <string>
#include <string_view>

namespace tunnel::windows {

enum class Stream { Output, Error };

struct Console {
    std::mutex mutex;  // the engine's thread reports failures, the window's thread the rest
    // The standard output and error the program was given, looked at before any AttachConsole
    // (which may set them to the console's, gone again after FreeConsole); INVALID_HANDLE_VALUE
    // for none.
    bool looked = false;
    HANDLE output = INVALID_HANDLE_VALUE;
    HANDLE error = INVALID_HANDLE_VALUE;
    bool noParentConsole = false;  // AttachConsole failed once: the process that started it has none
};

// Writes text (UTF-8, lines ending in \n) to the stream, or the parent's console. False, with
// `error` set to why, when it could not be written; false with `error` empty when there is nowhere
// to write.
bool Write(Console& console, Stream stream, std::string_view text, std::string& error);

// "program: line" on standard error; where there is none, a message box with the line (owned by
// `owner`, if any) when `box` is set.
void Complain(Console& console, const char* program, std::string_view line, bool box = true, HWND owner = nullptr);
// "program: line" on standard error, where there is one: what the program has to say (a file saved).
void Say(Console& console, const char* program, std::string_view line);

// --help and --version: the text on standard output, or in a message box where there is none. The
// exit code: 0, or kExitUsage after a line on standard error when the text could not be written.
int Tell(Console& console, const char* program, std::string_view text);

// UTF-8 and UTF-16, for the system's wide functions.
std::wstring Wide(std::string_view text);
std::string Narrow(std::wstring_view text);

// Writes all the bytes to the file, call after call; 0 when they are written, else the error code.
// A call that writes only some of them and says nothing is wrong (WriteFile on a disk that fills
// up, as Wine has it) is followed by another for the rest, which gives the reason; one that
// writes none of them and says nothing is ERROR_DISK_FULL.
DWORD WriteAll(HANDLE file, const void* bytes, std::size_t size);

// The system's message for an error code, on one line, without its full stop.
std::string SystemMessage(DWORD code);

}  // namespace tunnel::windows
