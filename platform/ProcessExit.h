// Whether the process is exiting, for the unload functions of libraries
// loaded by name.
//
// exit() first destroys the static objects of the program and of every
// library, and only then runs the libraries' unload functions: an unload
// function that called into another library at that point would meet it torn
// down. So such a function tears its library down fully when the library is
// unloaded, and leaves everything to the end of the process when it exits.
//
// WatchProcessExit arms the watch; call it once main has begun (the load
// function of a library loaded by name does): armed before, the watch would
// fire only after the unload functions. Thread-safe.
#pragma once

namespace Platform {

void WatchProcessExit();
[[nodiscard]] bool IsProcessExiting();

// Keeps what an unload function leaves at exit reachable until the process
// ends, so that a leak check does not take it for lost when its library is
// unloaded during exit.
void LeaveToProcessEnd(const void* object);

} // namespace Platform
