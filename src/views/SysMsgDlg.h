// The system message dialog: a text file of the program's folder (welcome
// and update notice, trading notice, disclaimer) or the page of the
// server's system message.
#pragma once

#include "platform/Vcl.h"

#include <memory>
#include <string>

class TPageFetcher;
class TWebBrowser;
class TXPButton;
class TXPRichEdit;

class TSysMsgDlg : public TForm {
public:
    static constexpr int kClientWidth = 512, kClientHeight = 356;
    static constexpr size_t kMaxLink = 511;

    // kind: 'a' system message page, 'b' rtmsg.txt, 'u' update.txt,
    // 'd' tradead.txt, any other notice.txt (the disclaimer).
    TSysMsgDlg(TComponent* owner, char kind);
    ~TSysMsgDlg() override;

    char Kind() const { return kind_; }
    const std::string& Link() const { return link_; }
    bool LoadSysMsgPage();

    TXPRichEdit* XPRichEdit1 = nullptr;
    TWebBrowser* CppWebBrowser1 = nullptr;
    TXPButton* Button1 = nullptr;
    TXPButton* XPButton2 = nullptr;
    std::unique_ptr<TPageFetcher> fetcher;

private:
    void BuildControls();
    void LoadText(const char* path, bool withLink);
    void ShowText();
    void ShowPage();
    void FormCloseQuery(TObject* sender, bool& canClose);
    void XPButton2Click(TObject* sender);

    char kind_;
    std::string link_;
};
