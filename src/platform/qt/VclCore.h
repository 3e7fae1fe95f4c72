// Private to the platform layer: the Qt side of the VCL-shaped controls.
#pragma once

#include "platform/VclControls.h"

#include <QMargins>
#include <QObject>
#include <QPalette>
#include <QPointer>
#include <QString>
#include <QWidget>

#include <functional>

QString QStr(const AnsiString& gbk);
AnsiString AStr(const QString& s);
QFont QFontOf(TFont* font);
QColor QColorOf(TColor color);
// Sets role to c while the control is enabled; a disabled one keeps the
// style's grey, as a disabled control is drawn.
void SetEnabledColor(QPalette& palette, QPalette::ColorRole role, const QColor& c);
TShiftState ShiftOf(Qt::KeyboardModifiers mods);

// The Qt widget a windowed control works through, filling its client area.
// Keys typed into it pass the VCL key events first (which may eat them).
struct TWinControlPeer {
    TWinControl* owner = nullptr;
    QPointer<QWidget> inner;
    QObject* keyFilter = nullptr;
    QMargins margins;  // pixels of the client area left round the widget
    bool hidden = false;  // the control paints itself instead
    // The widget's own left-button presses also raise the control's mouse
    // events and its click (an edit's OnClick), as a press on its window would.
    bool relayClicks = false;
    static void RelayClick(TWinControl* control, QObject* watched, QEvent* e);
};

// Puts w inside the control's window. With mouseThrough the control's own
// window gets the mouse (buttons, check boxes: the VCL decides what a click
// does); otherwise w handles it (edits select text with it).
void AttachInner(TWinControl* control, TWinControlPeer* peer, QWidget* w, bool mouseThrough);
// Sends a key the control's window got as a message on to its Qt widget.
void ForwardKey(QWidget* w, UINT msg, WPARAM wParam);
// True while a forwarded key is on its way (keys the widget ignores come back up).
bool ForwardingKey();
// True while a mouse message of a window goes on to its Qt widget.
bool ForwardingMouse();

class QScrollBar;
// A scroll bar along a self-drawn control's right (or bottom) edge.
struct TScrollPeer {
    QPointer<QScrollBar> bar;
};
// Makes the bar inside the control's window; onScroll gets each new value.
void MakeScrollBar(TWinControl* control, TScrollPeer* peer, bool vertical, std::function<void(int)> onScroll);
// Makes a bar that scrolls its control as a window's own bar does: each use
// sends the control WM_VSCROLL or WM_HSCROLL (SB_ code, position), a drag
// ends with SB_THUMBPOSITION and every use with SB_ENDSCROLL; the control
// moves in its handler and places the bar.
void MakeMessageScrollBar(TWinControl* control, TScrollPeer* peer, bool vertical);
// A scroll message's thumb position: the bar's own while it is dragged (no
// 16-bit limit), else the message's.
int ScrollMessagePos(const TScrollPeer* peer, WPARAM wParam);
// Places the bar and sets its range; hides it when max <= 0.
void PlaceScrollBar(TScrollPeer* peer, const QRect& where, int max, int page, int value);
constexpr int kScrollBarSize = 16;
