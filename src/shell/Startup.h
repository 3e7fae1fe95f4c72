// The program's start: the data side, the link services and the login.
#pragma once

// Points the server links at the platform's window messages and the
// program's arguments.
void InstallShellLinkServices(int argc, char** argv);

// The whole start of kesta; the process exit code.
int RunKesta(int argc, char** argv);
