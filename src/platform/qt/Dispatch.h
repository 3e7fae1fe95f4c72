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
