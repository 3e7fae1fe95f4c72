// Private to the platform layer: the Qt side of the VCL-shaped controls.
#pragma once

#include "platform/VclControls.h"

#include <QObject>
#include <QPointer>
#include <QString>
#include <QWidget>

QString QStr(const AnsiString& gbk);
AnsiString AStr(const QString& s);
QFont QFontOf(TFont* font);
QColor QColorOf(TColor color);
TShiftState ShiftOf(Qt::KeyboardModifiers mods);

// The Qt widget a windowed control works through, filling its client area.
// Keys typed into it pass the VCL key events first (which may eat them).
struct TWinControlPeer {
    TWinControl* owner = nullptr;
    QPointer<QWidget> inner;
    QObject* keyFilter = nullptr;
};

// Puts w inside the control's window. With mouseThrough the control's own
// window gets the mouse (buttons, check boxes: the VCL decides what a click
// does); otherwise w handles it (edits select text with it).
void AttachInner(TWinControl* control, TWinControlPeer* peer, QWidget* w, bool mouseThrough);
// Sends a key the control's window got as a message on to its Qt widget.
void ForwardKey(QWidget* w, UINT msg, WPARAM wParam);
// True while a forwarded key is on its way (keys the widget ignores come back up).
bool ForwardingKey();
