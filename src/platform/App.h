// Start of the GUI: the application object and the main message loop.
#pragma once

#include <string>

#include <functional>

// Creates the application object on the calling thread, which becomes the
// GUI thread. Safe to call again: later calls do nothing. Creating a window
// or a drawing object makes it too, when nobody called it before.
void PlatformInit(int argc, char** argv);
bool PlatformReady();
// In a build with the leak checker: the leaks are looked for now, and not
// again at exit. Nothing otherwise.
void CheckLeaksBeforeExit();
// A text of the platform's own dialogs (file, print) as they show it, in
// GBK: Chinese where the system's Qt translations are installed.
std::string PlatformDialogText(const char* context, const char* source);
// Runs the message loop until PostQuitMessage; returns its exit code.
int RunMessageLoop();
// Runs a nested (modal) loop until done() is true or the application quits;
// posted messages, timers and other windows stay alive meanwhile.
// Returns false when the loop ended because of PostQuitMessage.
bool RunModalLoop(const std::function<bool()>& done);
// Whether a key or mouse message waits in the GUI thread's queue: long work
// on that thread gives way to it. Any thread.
bool InputWaiting();

// Makes an icon file (".ico", program path) the icon of every window of the
// application; false when it cannot be read.
bool SetApplicationIcon(const char* iconFile);
