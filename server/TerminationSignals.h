// SIGTERM, SIGINT and SIGHUP, whichever thread takes them, make a descriptor readable and keep it so:
// every wait of the session watches it (the event loop and a box's loop through a notifier, a write
// waiting for room through poll), so a signal ends the session whatever it waits for.
#pragma once

namespace TerminationSignals {

// Installs the handlers and answers the descriptor to watch; -1 when no pipe could be made, and the
// signals then keep their default action.
int Install();

}  // namespace TerminationSignals
