// Paths as the program writes them ("..\cfg\", ".\update\update.ini"): GBK
// text, backslashes, relative to the working folder, spelled in any case.
#pragma once

#include <string>
#include <string_view>

// The OS path (UTF-8, slashes) of a program path. Backslashes become slashes;
// when the path does not exist as spelled, each component that exists in
// another ASCII case is taken with its spelling on disk. Missing components
// keep their spelling, so files and folders can be created through the result.
// Every platform function that takes a path goes through this.
std::string OsPath(std::string_view path);
// The path as spelled, converted to the OS's text and separators without
// looking at the disk: what OsPath gives whenever that path exists.
std::string OsSpelling(std::string_view path);

// A name or path from the OS (UTF-8) as program text (GBK).
std::string ProgramText(std::string_view osText);

// The folder of the running executable, program text, ending in '/'.
std::string GetProgramFolder();

// The working folder, program text, without a trailing separator.
std::string GetWorkingFolder();
bool SetWorkingFolder(std::string_view path);

// The folder for temporary files, program text, ending in '/': the process's
// private folder once made, else $TMPDIR or /tmp.
std::string GetTempFolder();
// Makes a folder of this process's own (mode 0700) under $TMPDIR or /tmp, so
// that files named by number alone are neither shared with another terminal
// nor open to links planted in a shared folder. Folders left by terminals that
// ended without removing theirs are removed first. False when none can be made.
bool UsePrivateTempFolder();
void RemovePrivateTempFolder();

// The user's private data folder ($XDG_DATA_HOME or ~/.local/share, then
// "kesta"), made with mode 0700 when missing; program text ending in '/'.
// Empty when it cannot be made private.
std::string GetPrivateDataFolder();
