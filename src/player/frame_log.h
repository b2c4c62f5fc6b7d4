// The player's frame log, for measuring: when the environment variable PLAYER_FRAME_LOG names a file,
// the main loop records every frame it runs (its start, the walk, the present, the device's counters of
// the frame) and writes them to that file, with the start-up time and a summary, when the player ends.
// Off when the variable is unset.
#pragma once

// Opens the log if PLAYER_FRAME_LOG asks for one; every other call does nothing while it is closed.
void OpenFrameLog();
// The start-up dialog has been answered: start-up time is counted from here.
void LogDialogAnswered();
// Start-up is over and the clock starts: the presents counted in the summary are those made from here.
void LogClockStarted();
// Seconds on the log's steady clock, for the start of a frame.
double FrameLogNow();
// One frame of the main loop has run; `started` is FrameLogNow() before RenderFrame.
void LogFrame(double started);
// The main loop has ended (a key, the window closed, or the demo's time over).
void LogLoopEnded();
// The window has been taken off the screen, after the main loop ended.
void LogWindowHidden();
// Writes the log file and closes the log (before the device goes away: it reads the shown count).
void CloseFrameLog();
