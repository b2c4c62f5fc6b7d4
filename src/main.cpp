// The demo player: a start-up dialog, then the embedded production in real time.
#include "runtime/engine_state.h"

int main() { return PlayerMain(); }
