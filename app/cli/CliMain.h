// kestrix-cli: converts files with the program's profiles from the command line.
#pragma once

namespace kx::cli {

// The whole program; returns the exit status (0 every file completed, 1 a
// file failed or could not be read, 2 usage error, 130 stopped by a signal).
int RunCli(int argc, char** argv);

} // namespace kx::cli
