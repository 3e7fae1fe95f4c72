// Short commands of the frame's menus that act on the page's panes or start
// a companion program.
#include "shell/MFrame.h"

#include "controls/FormLayout.h"
#include "pages/MultiViewMain.h"
#include "shell/CaptureDlg.h"
#include "platform/MessageBox.h"
#include "platform/Module.h"
#include "platform/Text.h"
#include "platform/Time.h"

void TMFrame::N11Click(TObject*)
{
    if (!N11)
        N11 = AddMenu(MenuSystem, "联动(&S)");
    N11->SetChecked(!N11->Checked());
    ForEachPane([this](TMultiViewChild* pane) { pane->Linked = N11->Checked(); });
}

void TMFrame::T1Click(TObject*) { T1->SetChecked(!T1->Checked()); }

void TMFrame::N24Click(TObject*)
{
    // The updater sits beside the program and is started by name, never by a shell.
    ProcessHandle* updater = CreateProcess(".\\update.exe", "update.exe -runbykest", nullptr);
    if (!updater) {
        ShowBox(Handle(), "无法启动更新程序，升级失败。  "_gbk, "提示", MB_ICONERROR);
        return;
    }
    CloseProcess(updater);
}

void TMFrame::N58Click(TObject*) { PostPaneContent(WM_PANE_SPLIT_BELOW); }

void TMFrame::N59Click(TObject*) { PostPaneContent(WM_PANE_SPLIT_RIGHT); }

void TMFrame::N57Click(TObject*) { PostPaneContent(WM_PANE_CLOSE); }

void TMFrame::N26Click(TObject* Sender) { ToolButton5Click(Sender); }

void TMFrame::F101Click(TObject*) { ExecuteCommand(46); }

void TMFrame::N161Click(TObject*)
{
    if (TMultiViewChild* pane = ActiveView())
        pane->Notify(NOTIFY_NEWS_MARKS, STKPTR(0, 0, 0), 0, 0);
}

void TMFrame::N71Click(TObject*)
{
    // Menus close and the frame repaints before its still image is taken.
    Sleep(500);
    Repaint();
    TCaptureDlg capture(this);
    RunModal(capture, true);
}
