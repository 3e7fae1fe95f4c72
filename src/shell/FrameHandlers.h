// The frame's menu and button handlers reached by name, for the command
// table, the keys and the keyboard wizard.
#pragma once

class TMFrame;

// Runs the handler named handler; false when no handler has that name yet.
bool DispatchFrameHandler(TMFrame* frame, const char* handler, int tag);

// Frees the system-message dialog and the pop-up message window.
void DeleteMessageWindows();
