// The runtime program's exit statuses (documented in --help and in the guide
// to running applications headless).
#pragma once

enum VekExitStatus : int {
    kExitEnded = 0,          // the application ended, or was stopped
    kExitFatal = 1,          // a fatal start-up error ("Fatal Error" box)
    kExitBadCommandLine = 2, // an unknown option, a missing value, a root that is no terminal root
    kExitAlreadyRunning = 3, // another runtime holds this terminal root
    kExitReboot = 4,         // the terminal was asked to reboot: the runtime ends instead
    kExitScriptError = 5,    // an error box ended the run (--fail-on-error)
    kExitCrash = 255,        // an exception escaped the message loop
};
