/*
 * Turns the program's arguments, without the program name, into RuntimeOptions, and gives the text
 * that --help prints. Options are read from the front until "--" or the first argument that does
 * not start with "--". Everything after that point is joined into the runtime's own command line.
 * The first bad option stops parsing at once: Error is set, and Options keeps only what was read
 * before it.
 */
#include "app/RuntimeOptions.h"

RuntimeOptionsResult ParseRuntimeOptions(const std::vector<std::string>& arguments)
{
    RuntimeOptionsResult result;
    RuntimeOptions& options = result.Options;
    // Shared by both loops, so the second loop starts where the options ended.
    size_t i = 0;
    for (; i < arguments.size(); ++i) {
        const std::string& option = arguments[i];
        // "--" is dropped and ends the options, so "vek -- --root x" gives the command line
        // "--root x".
        if (option == "--") {
            ++i;
            break;
        }
        // A starts-with test: "-h" or a base folder ends the options without an error, so "vek -h"
        // gives the command line "-h".
        if (option.rfind("--", 0) != 0)
            break;
        // Help does not stop parsing, so a later unknown option is still an error; a repeated flag
        // just sets it again.
        if (option == "--help") {
            options.Help = true;
        } else if (option == "--manual-clock") {
            options.ManualClock = true;
        } else if (option == "--create") {
            options.Create = true;
        } else if (option == "--fail-on-error") {
            options.FailOnError = true;
        } else if (option == "--root" || option == "--presenter") {
            // The value is simply the next argument, so "--root --create" takes "--create" as the
            // folder. "--root" at the end, or followed by an empty argument, fails with "--root
            // needs a value".
            if (i + 1 >= arguments.size() || arguments[i + 1].empty()) {
                result.Error = option + " needs a value";
                return result;
            }
            // Pre-increment consumes the value, and the loop's own ++i then moves past it; a
            // repeated --root or --presenter keeps the last value.
            const std::string& value = arguments[++i];
            if (option == "--root") {
                options.Root = value;
            } else {
                options.Presenter = Ui::ParsePresenterKind(value);
                // An empty result from ParsePresenterKind means the name is unknown.
                if (!options.Presenter) {
                    result.Error = "unknown presenter \"" + value + "\" (headless or sdl)";
                    return result;
                }
            }
        } else {
            result.Error = "unknown option " + option;
            return result;
        }
    }
    // Joined with single blanks: ["--create", "a", "b"] gives "a b". Blanks inside one argument
    // are kept, so argument boundaries are lost.
    for (; i < arguments.size(); ++i) {
        if (!options.CommandLine.empty())
            options.CommandLine += ' ';
        options.CommandLine += arguments[i];
    }
    return result;
}

std::string RuntimeUsage()
{
    return "usage: vek [--root FOLDER] [--create] [--presenter headless|sdl] [--manual-clock]\n"
           "           [--fail-on-error] [--help] [BASE FOLDER]\n"
           "\n"
           "Runs the application of a terminal root: \"\\Program Files\\VEK\\System\\system.sys\" and the\n"
           "programs it calls, on the simulated terminal of that root.\n"
           "\n"
           "  --root FOLDER       the host folder that stands for the terminal's file system\n"
           "                      (default: VEK_ROOT, else the current folder); it must hold\n"
           "                      \"Program Files/VEK\" (the base folder)\n"
           "  --create            make FOLDER a terminal root when it is none yet (the base folder\n"
           "                      and its project folder are created)\n"
           "  --presenter KIND    headless: no window; the script runs to its end and the program\n"
           "                      exits with a status; screenshots and the window dump through\n"
           "                      the control channel (vekctl; docs/HEADLESS.md)\n"
           "                      sdl: a desktop window (PC keys are the terminal's keys, the\n"
           "                      mouse is the stylus, Insert scans a label)\n"
           "                      (default: VEK_PRESENTER, else sdl where a display exists)\n"
           "  --manual-clock      time stands still until the control channel advances it\n"
           "                      (tests: time-outs without waiting)\n"
           "  --fail-on-error     the first error box the runtime shows (a script error, a fatal\n"
           "                      error) ends the run at once with status 5 (1 for a fatal error)\n"
           "                      instead of waiting for the box to close (CI)\n"
           "  BASE FOLDER         the installation's base folder as a terminal path\n"
           "                      (default \"\\Program Files\\VEK\\\")\n"
           "\n"
           "A headless run also writes every box the runtime shows itself (script errors, missing\n"
           "components, fatal errors) to stderr: caption, message, program, line and tokens.\n"
           "\n"
           "Exit status: 0 the application ended (or was stopped), 1 a fatal start-up error\n"
           "(shown as \"Fatal Error\"; also a missing \"system.sys\"), 2 a bad command line (also a\n"
           "root that is no terminal root), 3 a runtime already runs on this terminal root, 4 the\n"
           "terminal was asked to reboot (the host is never rebooted), 5 an error box with\n"
           "--fail-on-error, 255 a crash.\n"
           "The log is \"\\My Documents\\Vek.log\" of the terminal root, messages shown to the user\n"
           "are in \"\\Program Files\\VEK\\log\\VekError001.log\".\n";
}
