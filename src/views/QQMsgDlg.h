// The pop-up message window at the bottom right of the main frame: pages
// through the real-time messages of ".\RTMSG.TMP" (kind 2) or shows the
// slow-network notice (kind 3, with the box 今日不再提示).
#pragma once

#include "platform/Vcl.h"
#include "views/MsgRecords.h"

#include <memory>
#include <string>
#include <vector>

class TPageFetcher;
class TWebBrowser;
class TXPButton;
class TXPRichEdit;

class TQQMsgDlg : public TForm {
public:
    static constexpr int kClientWidth = 393, kClientHeight = 283;
    static constexpr COLORREF kBackground = RGB(231, 243, 248);

    // The frame places the window; the caller owns it.
    explicit TQQMsgDlg(TForm* frame);
    ~TQQMsgDlg() override;

    void SetKind(int kind);
    int Kind() const { return kind_; }
    bool Checked() const { return checked_; }
    int Current() const { return current_; }
    int MessageCount() const { return static_cast<int>(messages_.size()); }
    void ShowCurrent();
    void XPButton1Click(TObject* sender); // 下一条
    void XPButton2Click(TObject* sender); // 上一条
    // A click on the picture at a client point.
    void ClickPicture(int x, int y);
    // Places the window at the owner's bottom right corner.
    void FormCreate(TObject* sender);

    TImage* Image1 = nullptr;
    TWebBrowser* CppWebBrowser1 = nullptr;
    // Out of view; with kind -2 and NewsType.INI [OEMNEWS] PopOem a press
    // opens the news item its text names.
    TXPRichEdit* XPRichEdit1 = nullptr;
    TXPButton* XPButton1 = nullptr;
    TXPButton* XPButton2 = nullptr;
    TLabel* Label1 = nullptr;
    std::unique_ptr<TPageFetcher> fetcher;

    void WndProc(TMessage& m) override;

private:
    void BuildControls();
    void DrawPicture();
    void DrawCheckBox();
    void XPRichEdit1MouseDown(TObject* sender, TMouseButton button, TShiftState shift, int x, int y);
    void FormClose(TObject* sender, TCloseAction& action);

    TForm* frame_;
    std::vector<MsgTmpRecord> messages_;
    int current_ = -1;
    int kind_ = 0;
    bool checked_ = false;
    std::string detailLink_; // nothing fills it: the link area stays blank
};

// Today's local date as YYYYMMDD.
int TodayYmd();
