// The runtime program's command line.
//
//   vek [--root FOLDER] [--create] [--presenter headless|sdl] [--manual-clock] [--fail-on-error]
//       [--help] [BASE FOLDER]
//
// Options come first; what follows them (joined with single blanks) is the
// runtime's own command line, which names the base folder of the
// installation when it is not empty. The terminal root is the option's,
// else VEK_ROOT, else the current folder (Platform::GetTerminalRoot).
//
// Parsing only: nothing here touches the process.
#pragma once

#include "platform/ui/PresenterChoice.h"

#include <optional>
#include <string>
#include <vector>

struct RuntimeOptions {
    std::optional<std::string> Root;               // host folder
    std::optional<Ui::PresenterKind> Presenter;    // none: VEK_PRESENTER, then the display
    bool ManualClock = false;                      // time moves only on the control channel's "advance"
    bool Create = false;                           // a root without the base folder is made a terminal root
    bool FailOnError = false;                      // the first error box ends the run (kExitScriptError)
    bool Help = false;
    std::string CommandLine;                       // the runtime's own command line (may be empty)
};

struct RuntimeOptionsResult {
    RuntimeOptions Options;
    std::string Error; // empty when the command line is good
};

[[nodiscard]] RuntimeOptionsResult ParseRuntimeOptions(const std::vector<std::string>& arguments);

// The text --help prints.
[[nodiscard]] std::string RuntimeUsage();
