#include "engine/batch/stopsignals.h"

#include <csignal>

namespace {

volatile std::sig_atomic_t caughtSignal = 0;

const int stopSignals[] = {SIGINT, SIGTERM, SIGHUP};

extern "C" void noteStopSignal(int signal)
{
    if (caughtSignal == 0)
        caughtSignal = signal;
}

} // namespace

void catchStopSignals()
{
    struct sigaction action = {};
    action.sa_handler = noteStopSignal;
    sigemptyset(&action.sa_mask);
    // Restarted calls: a write or a wait that the signal interrupts goes on as if it had not come.
    action.sa_flags = SA_RESTART | SA_RESETHAND;
    for (const int signal : stopSignals)
        sigaction(signal, &action, nullptr);
}

int stopSignal()
{
    return caughtSignal;
}

const char *stopSignalName(int signal)
{
    switch (signal) {
    case SIGINT:
        return "SIGINT";
    case SIGTERM:
        return "SIGTERM";
    case SIGHUP:
        return "SIGHUP";
    }
    return "a signal";
}
