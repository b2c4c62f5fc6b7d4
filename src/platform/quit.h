// A request to end the player: SIGINT (Ctrl-C), SIGTERM, or a quit event (a key, the close box) read
// while the player waits on a helper process. The main thread sees it at its next check and ends as for
// any quit; where it cannot (blocked in the start-up dialog, or in long work of its own), the player ends
// shortly after anyway, with the same exit status, and its helpers with it.
#pragma once

namespace platform {

// Installs the handlers of SIGINT and SIGTERM and the guard that ends the process when the main thread
// does not end in time. Called once, early, from the main thread, before the video layer starts (which
// then leaves these signals to us).
void WatchQuitRequests();

// Asks the player to end. Safe in a signal handler.
void RequestQuit();
bool QuitRequested();

// A descriptor that becomes readable once a quit has been requested, for waits to include in their poll.
int QuitWakeDescriptor();

// What a long wait of the main thread calls every so often to notice a quit that arrives as a window
// event; it calls RequestQuit itself. Null: nothing to check.
void SetQuitCheck(void (*check)());
// Runs the check, if any (main thread only), and tells whether a quit has been requested.
bool CheckForQuit();

}  // namespace platform
