// Private to the platform layer: the GUI thread's message queue.
#pragma once

#include "platform/Win.h"

#include <QObject>

#include <functional>

// The object on the GUI thread that wakes the Qt loop for queued messages.
QObject* GuiDispatcher();
// Runs fn on the GUI thread after the events already queued.
void PostToGui(std::function<void()> fn);
// Nesting of our modal loops, so a waiting GetMessage keeps its messages.
void EnterModalLevel();
void LeaveModalLevel();
// A timer that fires while a GetMessage or PeekMessage loop of the current modal
// level pulls the queue is handed to that loop as WM_TIMER (once, until it is
// taken), as the window system queues it; false: deliver it at once.
bool QueueTimerForMessageLoop(HWND hwnd, UINT_PTR id, TIMERPROC proc);
// A killed timer's WM_TIMER still waiting in the queue goes with it.
void DropQueuedTimer(HWND hwnd, UINT_PTR id);
