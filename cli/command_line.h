// The command-line front end of kiv:
//
//   kiv freq FILE [--csv PATH] [-o PLOT]   frequency characteristic
//            [--points N] [--log] [--phase]   a shaped sweep, phase and group delay
//   kiv wave FILE [--csv PATH] [-o PLOT]   waveform response
//   kiv check FILE...                      errors and warnings only
//   kiv --help | --version
//
// Without --csv or -o the CSV goes to standard output. Messages and
// warnings go to standard error. Exit status: 0 done, 1 after a failure (and
// after a malformed circuit file), 2 for a wrong command line, 3 when check
// found warnings and no errors.
#pragma once

namespace kiv {

constexpr int EXIT_COMMAND_FAILED = 1;
constexpr int EXIT_USAGE = 2;
constexpr int EXIT_CHECK_WARNINGS = 3;

// True when the arguments ask for the command line rather than the window.
bool WantsCommandLine(int argc);

// Runs the command the arguments name and returns the exit status. Loads
// the Qt half of kiv only when a picture has to be rendered.
int RunCommandLine(int& argc, char** argv);

}  // namespace kiv
