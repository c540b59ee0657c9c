#pragma once
// The console event loop of the tool and Ctrl+C. Replies from the drum come as
// events that the MIDI stream posts, time-outs from wx timers: both need the
// loop to run while the tool waits.
namespace Cli {

// Counts SIGINT, SIGTERM and SIGHUP from now on, instead of ending the process.
void InstallInterruptHandler();
// How many times Ctrl+C was pressed.
int GetInterrupts();

// Handles what is due (timers, posted events), waiting at most a few milliseconds.
void RunEventsOnce();

} // namespace Cli
