/*
 * Shows a Win32-style message box through Qt and answers with the Win32 id of the chosen button.
 * MessageBox is the way in: a hook, when set, answers in place of the box; otherwise the box runs
 * directly on the GUI thread, or is posted there while the calling worker blocks. Texts are GBK
 * until the moment Qt takes them.
 */
#include "platform/MessageBox.h"
#include "platform/Text.h"
#include "platform/Win.h"
#include "platform/qt/Dispatch.h"
#include "platform/qt/WinCore.h"

#include <QApplication>
#include <QMessageBox>
#include <QPushButton>

#include <condition_variable>
#include <mutex>
#include <vector>

namespace {

std::mutex g_hookMutex;
MessageBoxHook g_hook;

QString Q(LPCSTR gbk) { return QString::fromStdString(GbkToUtf8(gbk ? gbk : "")); }

struct ButtonSpec {
    QMessageBox::StandardButton button;
    int id;
};

// The order matters: the default-button bits of the type index into this list. It is never empty,
// since an unknown type gets OK alone, and ShowBox relies on that.
std::vector<ButtonSpec> ButtonsOf(UINT type)
{
    switch (type & MB_TYPEMASK) {
    case MB_OKCANCEL: return {{QMessageBox::Ok, IDOK}, {QMessageBox::Cancel, IDCANCEL}};
    case MB_ABORTRETRYIGNORE:
        return {{QMessageBox::Abort, IDABORT}, {QMessageBox::Retry, IDRETRY}, {QMessageBox::Ignore, IDIGNORE}};
    case MB_YESNOCANCEL: return {{QMessageBox::Yes, IDYES}, {QMessageBox::No, IDNO}, {QMessageBox::Cancel, IDCANCEL}};
    case MB_YESNO: return {{QMessageBox::Yes, IDYES}, {QMessageBox::No, IDNO}};
    case MB_RETRYCANCEL: return {{QMessageBox::Retry, IDRETRY}, {QMessageBox::Cancel, IDCANCEL}};
    default: return {{QMessageBox::Ok, IDOK}};
    }
}

QMessageBox::Icon IconOf(UINT type)
{
    switch (type & MB_ICONMASK) {
    case MB_ICONERROR: return QMessageBox::Critical;
    case MB_ICONQUESTION: return QMessageBox::Question;
    case MB_ICONWARNING: return QMessageBox::Warning;
    case MB_ICONINFORMATION: return QMessageBox::Information;
    default: return QMessageBox::NoIcon;
    }
}

int ShowBox(HWND owner, const std::string& text, const std::string& caption, UINT type)
{
    QWidget* parent = WidgetOf(owner);
    QMessageBox box(IconOf(type), Q(caption.c_str()), Q(text.c_str()), QMessageBox::NoButton, parent);
    std::vector<ButtonSpec> buttons = ButtonsOf(type);
    for (const ButtonSpec& b : buttons)
        box.addButton(b.button)->setText(Q(MessageBoxButtonText(b.id).c_str()));
    // MB_DEFBUTTON2 is 0x100, so the shift gives 1: No in a Yes/No box. An index past the end,
    // such as MB_DEFBUTTON3 with two buttons, falls back to the first.
    size_t def = ((type & MB_DEFMASK) >> 8);
    box.setDefaultButton(buttons[def < buttons.size() ? def : 0].button);
    if (type & (MB_TOPMOST | MB_SYSTEMMODAL))
        box.setWindowFlag(Qt::WindowStaysOnTopHint, true);
    EnterModalLevel();
    box.exec();
    LeaveModalLevel();
    QAbstractButton* clicked = box.clickedButton();
    for (const ButtonSpec& b : buttons)
        if (clicked && box.standardButton(clicked) == b.button)
            return b.id;
    // Closed without a button: Cancel when there is one, else the only answer.
    for (const ButtonSpec& b : buttons)
        if (b.id == IDCANCEL)
            return IDCANCEL;
    // With several buttons and no Cancel among them, as in MB_YESNO, the caller can get an id it
    // offered no button for.
    return buttons.size() == 1 ? buttons[0].id : IDCANCEL;
}

}  // namespace

std::string MessageBoxButtonText(int id)
{
    switch (id) {
    case IDOK: return u8"确定"_gbk;
    case IDCANCEL: return u8"取消"_gbk;
    case IDABORT: return u8"中止(&A)"_gbk;
    case IDRETRY: return u8"重试(&R)"_gbk;
    case IDIGNORE: return u8"忽略(&I)"_gbk;
    case IDYES: return u8"是(&Y)"_gbk;
    case IDNO: return u8"否(&N)"_gbk;
    default: return {};
    }
}

MessageBoxHook SetMessageBoxHook(MessageBoxHook hook)
{
    std::lock_guard<std::mutex> lock(g_hookMutex);
    MessageBoxHook old = std::move(g_hook);
    g_hook = std::move(hook);
    return old;
}

int MessageBox(HWND owner, LPCSTR text, LPCSTR caption, UINT type)
{
    MessageBoxCall call{owner, text ? text : "", caption ? caption : "", type};
    MessageBoxHook hook;
    {
        std::lock_guard<std::mutex> lock(g_hookMutex);
        // Copied so that the hook runs with the mutex released; a hook that calls MessageBox or
        // SetMessageBoxHook would otherwise deadlock.
        hook = g_hook;
    }
    if (hook)
        return hook(call);
    if (!QApplication::instance())
        return 0;
    if (IsGuiThread())
        return ShowBox(call.owner, call.text, call.caption, call.type);
    // From a worker: the GUI thread shows it; the worker waits for the answer.
    std::mutex m;
    std::condition_variable cv;
    bool done = false;
    int result = 0;
    // The lambda uses this stack frame by reference, so the worker must not return before done is
    // set. Notifying under the lock keeps cv alive until the call is over.
    PostToGui([&] {
        int r = ShowBox(call.owner, call.text, call.caption, call.type);
        std::lock_guard<std::mutex> lock(m);
        result = r;
        done = true;
        cv.notify_all();
    });
    std::unique_lock<std::mutex> lock(m);
    cv.wait(lock, [&] { return done; });
    return result;
}

// Going through MessageBox keeps the hook and the thread hand-over in force for this overload too.
int ShowBox(HWND owner, const std::string& text, const char8_t* caption, UINT type)
{
    return MessageBox(owner, text.c_str(), GbkLiteral(caption).c_str(), type | MB_TOPMOST);
}
