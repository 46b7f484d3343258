#include "sdl/signal_keystrokes.h"

#include <signal.h>

#include <cstddef>
#include <iterator>

namespace tunnel::sdl {

namespace {

constexpr int kSignals[] = {SIGHUP, SIGINT, SIGTERM};

// A handler gets no data of ours: where it counts, and what it counts into before the main
// program's keystrokes exist.
std::atomic<int> earlyKeystrokes{0};
std::atomic<std::atomic<int>*> keystrokeCount{&earlyKeystrokes};
// Which of kSignals have the handler (the others were ignored at the start).
bool handled[std::size(kSignals)] = {};

extern "C" void CountKeystroke(int) { keystrokeCount.load()->fetch_add(1); }

void InstallHandlers(int, char**, char**) {
    for (std::size_t i = 0; i < std::size(kSignals); ++i) {
        struct sigaction previous {};
        if (sigaction(kSignals[i], nullptr, &previous) != 0 || previous.sa_handler != SIG_DFL) continue;
        struct sigaction action {};
        action.sa_handler = CountKeystroke;
        sigemptyset(&action.sa_mask);
        action.sa_flags = SA_RESTART;
        handled[i] = sigaction(kSignals[i], &action, nullptr) == 0;
    }
}

// The program's first code: the executable's pre-initialisers run once the dynamic loader has
// mapped and relocated the libraries, before any constructor (the libraries' ones, the C++
// runtime's) and before main.
[[gnu::section(".preinit_array"), gnu::used]] void (*installHandlers)(int, char**, char**) = InstallHandlers;

// The signals held off the calling thread while the count moves, so that none is counted into the
// count being left after it has been read.
class SignalsHeld {
public:
    SignalsHeld() {
        sigset_t held;
        sigemptyset(&held);
        for (const int signal : kSignals) sigaddset(&held, signal);
        pthread_sigmask(SIG_BLOCK, &held, &previous_);
    }
    ~SignalsHeld() { pthread_sigmask(SIG_SETMASK, &previous_, nullptr); }
    SignalsHeld(const SignalsHeld&) = delete;
    SignalsHeld& operator=(const SignalsHeld&) = delete;

private:
    sigset_t previous_;
};

}  // namespace

void SendSignalsTo(std::atomic<int>* keystrokes) {
    const SignalsHeld held;
    std::atomic<int>* const next = keystrokes ? keystrokes : &earlyKeystrokes;
    std::atomic<int>* const last = keystrokeCount.exchange(next);
    if (last != next) next->fetch_add(last->exchange(0));
}

bool SignalWaiting() { return keystrokeCount.load()->load() > 0; }

void DefaultSignals() {
    for (std::size_t i = 0; i < std::size(kSignals); ++i) {
        if (!handled[i]) continue;
        struct sigaction action {};
        action.sa_handler = SIG_DFL;
        sigemptyset(&action.sa_mask);
        sigaction(kSignals[i], &action, nullptr);
    }
}

}  // namespace tunnel::sdl
