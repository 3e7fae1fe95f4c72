// The fatal-error dialog: tells the user that the program must close and
// where the crash report is. Shown at most once, in a process of its own.
#pragma once

#include "platform/Vcl.h"

class TXPButton;

class TGlobalErrRptDlg : public TForm {
public:
    explicit TGlobalErrRptDlg(TComponent* owner);
    void SetReportPath(const std::string& path);

    TLabel* Label1;
    TLabel* Label2;
    TMemo* Memo1;  // the report's path
    TLabel* Label3;
    TXPButton* XPButton1;  // sending reports is not offered: stays disabled
    TXPButton* XPButton2;

    // Ends the dialog with OK.
    void XPButton2Click(TObject* Sender);
};

extern TGlobalErrRptDlg* GlobalErrRptDlg;
