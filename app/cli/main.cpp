/*
 * Runs the command-line converter and exits with its returned status.
 */
#include "app/cli/CliMain.h"

int main(int argc, char** argv) {
    return kx::cli::RunCli(argc, argv);
}
