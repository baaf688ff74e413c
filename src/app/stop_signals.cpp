#include "stop_signals.h"

#include <SDL.h>

#include <csignal>
#include <initializer_list>

namespace app {
namespace {

volatile std::sig_atomic_t caught = 0;

void NoteSignal(int signal) {
    caught = signal;
}

}  // namespace

void CatchStopSignals() {
    // SDL would turn these signals into its own quit event; the game reads them itself.
    SDL_SetHint(SDL_HINT_NO_SIGNAL_HANDLERS, "1");
    struct sigaction action {};
    action.sa_handler = NoteSignal;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART | SA_RESETHAND;
    for (int signal : {SIGINT, SIGTERM}) sigaction(signal, &action, nullptr);
}

int CaughtStopSignal() {
    return caught;
}

}  // namespace app
