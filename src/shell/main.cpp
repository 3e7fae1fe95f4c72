/*
 * Hands the command line to RunKesta and returns its exit code.
 */
#include "shell/Startup.h"

int main(int argc, char** argv) { return RunKesta(argc, argv); }
