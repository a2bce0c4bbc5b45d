#ifndef KESTRIN_STOPSIGNALS_H
#define KESTRIN_STOPSIGNALS_H

// SIGINT, SIGTERM and SIGHUP as a request to stop a batch: no further file is handed out, the files being
// written are finished (so that no copy is left half written and no temporary file stays behind), and the
// command closes with its summary and report.

// Catches the three signals from now on. Each is caught once: the same signal again ends the program as it
// would have without this.
void catchStopSignals();

// The signal that asked the batch to stop, or 0 when none did.
int stopSignal();

// The name of a stop signal ("SIGINT").
const char *stopSignalName(int signal);

#endif // KESTRIN_STOPSIGNALS_H
