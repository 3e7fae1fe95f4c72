/*
 * Shows one of several notices in a single dialog that holds both a text box and a browser at the
 * same place. The constructor builds the controls, starts with the text box in view and lets the
 * kind letter choose the source. A text file may bring a link for the second button, while the
 * system message is opened in the browser through the page fetcher. The kind also steers closing:
 * an update notice turns into the system message at its first close.
 */
#include "views/SysMsgDlg.h"

#include "controls/FormLayout.h"
#include "controls/XPButton.h"
#include "controls/XPRichEdit.h"
#include "platform/Browser.h"
#include "platform/File.h"
#include "views/InfoLinks.h"
#include "views/MsgRecords.h"
#include "views/PageFetcher.h"

#include <cstring>
#include <random>

namespace {

// Lies beyond the 512-pixel client width, so a control moved there cannot be seen although it
// stays visible to the form.
constexpr int kOutOfView = 800;
constexpr int kButtonWidth = 75, kButtonHeight = 24, kButtonTop = 326;

} // namespace

TSysMsgDlg::TSysMsgDlg(TComponent* owner, char kind) : TForm(owner), kind_(kind)
{
    BuildControls();
    OnCloseQuery = Bind(this, &TSysMsgDlg::FormCloseQuery);
    XPButton2->OnClick = Bind(this, &TSysMsgDlg::XPButton2Click);
    XPRichEdit1->OnURLClick = [this](TObject*, const AnsiString& url) { OpenInfoLink(Handle(), url); };
    XPRichEdit1->SetAutoURLDetect(true);
    // This must come before the switch, because LoadSysMsgPage may bring the browser forward.
    ShowText();
    switch (kind_) {
    case 'a':
        if (!LoadSysMsgPage())
            kind_ = '0';
        break;
    case 'b': LoadText(".\\rtmsg.txt", true); break;
    case 'u': LoadText(".\\update.txt", true); break;
    case 'd': LoadText(".\\tradead.txt", true); break;
    default:
        LoadText(".\\notice.txt", false);
        // Without border icons, and with Esc no longer pressing Button1, the notice has to be
        // answered by the button itself or by Enter.
        SetBorderIcons(0);
        Button1->Cancel = false;
        Button1->SetCaption(u8"确定"_gbk);
        break;
    }
}

// Defined here, where TPageFetcher is a complete type; the header only declares it, and the
// unique_ptr needs the full class to delete it.
TSysMsgDlg::~TSysMsgDlg() = default;

void TSysMsgDlg::BuildControls()
{
    SetBorderStyle(bsDialog);
    SetBorderIcons(biSystemMenu);
    SetFormStyle(fsStayOnTop);
    SetPosition(poScreenCenter);
    SetClientWidth(kClientWidth);
    SetClientHeight(kClientHeight);
    Font()->SetName(u8"宋体"_gbk);
    Font()->SetHeight(-12);
    XPRichEdit1 = Make<TXPRichEdit>(this, 8, 9, 496, 312);
    XPRichEdit1->SetReadOnly(true);
    XPRichEdit1->ScrollBars = ssVertical;
    CppWebBrowser1 = Make<TWebBrowser>(this, 8, 8, 497, 313);
    fetcher = std::make_unique<TPageFetcher>(CppWebBrowser1);
    Button1 = Make<TXPButton>(this, kClientWidth - 8 - kButtonWidth, kButtonTop, kButtonWidth, kButtonHeight, u8"关闭");
    Button1->Default = true;
    Button1->Cancel = true;
    Button1->OnClick = [this](TObject*) { Close(); };
    // Left is 512 - 16 - 150 = 346, so the button ends at 421, 8 pixels before Button1 at 429.
    XPButton2 = Make<TXPButton>(this, kClientWidth - 16 - 2 * kButtonWidth, kButtonTop, kButtonWidth, kButtonHeight,
                                u8"查看");
    XPButton2->Hide();
}

void TSysMsgDlg::ShowText()
{
    XPRichEdit1->SetLeft(8);
    CppWebBrowser1->SetLeft(kOutOfView);
}

void TSysMsgDlg::ShowPage()
{
    XPRichEdit1->SetLeft(kOutOfView);
    CppWebBrowser1->SetLeft(8);
}

void TSysMsgDlg::LoadText(const char* path, bool withLink)
{
    std::string bytes;
    // A file that cannot be read leaves the text, the link and the button as they are.
    if (!ReadFileWhole(path, bytes))
        return;
    TStringList lines;
    lines.SetText(bytes);
    // Only a first line starting with "URL:" is taken as the link. It is removed from the shown
    // text even when nothing follows the prefix, in which case the button stays hidden.
    if (withLink && lines.Count() > 0 && lines[0].rfind("URL:", 0) == 0) {
        link_ = lines[0].substr(4, kMaxLink);
        lines.Delete(0);
        XPButton2->SetVisible(!link_.empty());
    }
    XPRichEdit1->Lines()->Assign(&lines);
}

bool TSysMsgDlg::LoadSysMsgPage()
{
    std::string bytes;
    if (!ReadFileWhole(".\\SYSMSG.TMP", bytes))
        return false;
    ShowPage();
    if (bytes.size() < sizeof(MsgTmpRecord))
        return false;
    MsgTmpRecord first;
    // Copied out because the byte buffer need not be aligned for the record.
    std::memcpy(&first, bytes.data(), sizeof first);
    const std::string path = MsgPagePath(first);
    const std::string server = NewsServerAddress();
    if (path.empty() || server.empty())
        return false;
    // A number of its own each time, so that no cache serves an old page.
    static std::minstd_rand random(std::random_device{}());
    fetcher->Open(MsgPageAddress(server, path) + "?temp=" + std::to_string(random() % 32768));
    return true;
}

void TSysMsgDlg::FormCloseQuery(TObject*, bool& canClose)
{
    if (kind_ != 'u')
        return;
    // The update notice is followed by the system message page.
    kind_ = 'a';
    link_.clear();
    XPButton2->Hide();
    SetCaption(u8"系统消息"_gbk);
    // The first close always stays: without a page the notice's text stays in view.
    canClose = false;
    // Neither value is 'u', so the next close goes through.
    kind_ = LoadSysMsgPage() ? '0' : 'a';
}

void TSysMsgDlg::XPButton2Click(TObject*) { OpenInfoLink(Handle(), link_); }
