#include "interrupt.h"

#include <signal.h>

#include <csignal>
#include <cstdlib>

namespace tunnel::capture {

namespace {

volatile std::sig_atomic_t pendingSignal = 0;
bool brokenPipeIgnored = false;

constexpr int kCaught[] = {SIGINT, SIGTERM, SIGHUP};

extern "C" void NoteSignal(int signal) {
    if (pendingSignal == 0) pendingSignal = signal;
}

bool Ignored(int signal) {
    struct sigaction current {};
    return sigaction(signal, nullptr, &current) == 0 && current.sa_handler == SIG_IGN;
}

}  // namespace

void CatchInterrupts() {
    struct sigaction action {};
    action.sa_handler = NoteSignal;
    sigemptyset(&action.sa_mask);
    action.sa_flags = 0;  // no SA_RESTART: a write blocked on a pipe returns with EINTR
    for (int signal : kCaught) {
        if (!Ignored(signal)) sigaction(signal, &action, nullptr);
    }
    brokenPipeIgnored = Ignored(SIGPIPE);
    struct sigaction ignore {};
    ignore.sa_handler = SIG_IGN;
    sigemptyset(&ignore.sa_mask);
    sigaction(SIGPIPE, &ignore, nullptr);
    sigaction(SIGXFSZ, &ignore, nullptr);
}

int PendingInterrupt() { return pendingSignal; }

bool BrokenPipeEndsQuietly() { return !brokenPipeIgnored; }

void HoldInterrupts() {
    sigset_t set;
    sigemptyset(&set);
    for (int signal : kCaught) sigaddset(&set, signal);
    sigprocmask(SIG_BLOCK, &set, nullptr);
}

void EndWithSignal(int signal) {
    struct sigaction action {};
    action.sa_handler = SIG_DFL;
    sigemptyset(&action.sa_mask);
    sigaction(signal, &action, nullptr);
    sigset_t set;
    sigemptyset(&set);
    sigaddset(&set, signal);
    sigprocmask(SIG_UNBLOCK, &set, nullptr);
    raise(signal);
    _Exit(128 + signal);
}

}  // namespace tunnel::capture
