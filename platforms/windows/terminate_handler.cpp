// What ends a Windows program that an exception escapes (only running out of memory in the
// window's or the options' strings can throw one): a line naming the exception on standard error,
// where there is one, and the end, as abort() has it.
//
// This replaces libstdc++'s own handler for it, __gnu_cxx::__verbose_terminate_handler, which
// would print the same with the type's name demangled and so links in the demangler and a printf:
// some 70 KB, a quarter of each program.
#include <windows.h>

#include <cstdlib>
#include <cstring>
#include <exception>

namespace __gnu_cxx {

void __verbose_terminate_handler() {
    const char* what = "terminate called";
    try {
        if (std::current_exception()) throw;
    } catch (const std::exception& exception) {
        what = exception.what();
    } catch (...) {
        what = "terminate called after an exception of an unknown type";
    }
    const HANDLE error = GetStdHandle(STD_ERROR_HANDLE);
    if (error && error != INVALID_HANDLE_VALUE) {
        DWORD written = 0;
        WriteFile(error, what, static_cast<DWORD>(std::strlen(what)), &written, nullptr);
        WriteFile(error, "\r\n", 2, &written, nullptr);
    }
    std::abort();
}

}  // namespace __gnu_cxx
