/*
 * Runs a news pane in one of two modes that the constructor picks: a browser filling the pane, or
 * a list with type tabs, a search box and a text reader that takes the list's place. All controls,
 * menus and handlers are made first in both modes; web mode then opens its address and returns,
 * while list mode goes on to fill tabs and search history. NewsMessageHooks passes the
 * application's messages to the open panes, which is how clicks and Esc inside the browser's own
 * windows reach the pane. Going back is posted to the page from both modes.
 */
#include "views/MsgForm.h"
#include "views/Panels.h"

#include "controls/FormLayout.h"
#include "controls/KTPageTab.h"
#include "controls/ModalFlags.h"
#include "controls/XPButton.h"
#include "controls/XPComboBox.h"
#include "foundation/ChartHelpers.h"
#include "foundation/ConfigureMgr.h"
#include "foundation/DisplaySettings.h"
#include "foundation/UserMessages.h"
#include "pages/FrameServices.h"
#include "pages/MultiViewMain.h"
#include "platform/Browser.h"
#include "platform/Text.h"
#include "views/InfoLinks.h"
#include "views/InfoText.h"
#include "views/PageFetcher.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>

namespace {

constexpr uint8_t kSettings = 4;     // Setting.ini
constexpr uint8_t kUserSettings = 7; // usersetting.ini
constexpr int kPanel1Height = 49;
constexpr int kTypeTabHeight = 22;
constexpr int kPanel2Width = 160;
constexpr int kPanel4Width = 20;
constexpr int kMaxZoomSteps = 10;
constexpr size_t kMaxSaveName = 259;
constexpr size_t kMaxAddress = 255;

} // namespace

// The application's message hook: one entry per open news pane, in front
// of the handler that was there before the first. A closing pane takes out
// its own entry, whatever the order in which panes close.
class NewsMessageHooks {
public:
    static void Add(TMsgForm* view)
    {
        // The earlier handler is saved for the first pane alone. Saving it again for a second pane
        // would store Dispatch itself as the previous handler, and Dispatch would then call itself
        // without end.
        if (Views().empty() && Application) {
            Previous() = Application->OnMessage;
            Application->OnMessage = &NewsMessageHooks::Dispatch;
        }
        Views().push_back(view);
    }
    static void Remove(TMsgForm* view)
    {
        auto& v = Views();
        v.erase(std::remove(v.begin(), v.end(), view), v.end());
        // The last pane to leave puts the saved handler back, so Dispatch does not stay installed
        // with nothing to serve.
        if (v.empty() && Application) {
            Application->OnMessage = Previous();
            Previous() = nullptr;
        }
    }

private:
    static std::vector<TMsgForm*>& Views()
    {
        static std::vector<TMsgForm*> views;
        return views;
    }
    static TMessageEvent& Previous()
    {
        static TMessageEvent previous;
        return previous;
    }
    static void Dispatch(MSG& msg, bool& handled)
    {
        // Walks a copy, so a pane that opens or closes while a message is handled cannot
        // invalidate the loop. A pane that returns false ends the walk: neither the later panes
        // nor the previous handler get the message.
        const std::vector<TMsgForm*> views = Views();
        for (TMsgForm* v : views)
            if (!v->AppMessage(msg, handled))
                return;
        if (Previous())
            Previous()(msg, handled);
    }
};

TMsgForm::TMsgForm(TMultiViewMain* page, int webPage, VIEW_ATTR_15* attr, MVCDATA_16* data, ViewHistory* history,
                   PaneNode* node)
    : TChildView(page, attr, data, history, node)
{
    // Must come before Attr.WebUrl is read below, as a pane opened without attributes works from
    // these defaults.
    if (!attr)
        MakeDefaultViewAttr(VIEW_NEWS, &Attr);
    records.resize(kMaxRecords);
    LoadNewsTypes();
    BuildControls();
    BuildMenus();
    WireHandlers();
    NewsMessageHooks::Add(this);

    const bool webNews = ConfigureMgr::Instance()->GetInt(kSettings, "News", "WebNews", 1) == 1;
    // webPage 0 asks for the address stored in Attr. With none stored it becomes 1, and the
    // WebNews setting alone decides the mode.
    if (webPage == 0 && !Attr.WebUrl[0])
        webPage = 1;
    ApplySettings();
    // With WebNews at 0, a pane with webPage 0 and a stored address still opens as a web page;
    // with no stored address it becomes a list. With WebNews at 1, also the value when the setting
    // is missing, the pane is a web page in either case.
    if (webNews || webPage == 0) {
        std::string address = WebNewsAddress();
        // The stored address wins over the configured one. strnlen bounds the read in case the
        // text fills the array without a closing zero.
        if (webPage == 0)
            address = std::string(Attr.WebUrl, strnlen(Attr.WebUrl, sizeof Attr.WebUrl));
        OpenWebMode(address);
        // Type tabs, search history and menu hotkeys belong to list mode and are not set up here.
        return;
    }
    BuildTypeTabs();
    LoadSearchHistory();
    UpdateMenuHotkeys();
}

TMsgForm::~TMsgForm()
{
    // Comes first, so that no application message is passed to a pane whose parts are going away.
    NewsMessageHooks::Remove(this);
    // A later window may take a handle over: the marks of our fields go with us.
    for (TWinControl* field : {static_cast<TWinControl*>(NewsBrowserPanel), static_cast<TWinControl*>(ComboBox1)})
        if (field && field->HandleAllocated())
            ReleaseTextInput(field->Handle());
}

void TMsgForm::BuildControls()
{
    SetBorderStyle(bsNone);
    // Of the 49 pixels the type tabs take the top 22, which leaves 27 for the branch tabs and the
    // search box beside them.
    Panel1 = MakePanel(this, alTop, kPanel1Height);
    Panel3 = MakePanel(Panel1, alTop, kTypeTabHeight);
    Panel4 = MakePanel(Panel3, alRight, kPanel4Width);
    SearchPageTab = new TKTPageTab(Panel3);
    SearchPageTab->SetParent(Panel3);
    SearchPageTab->SetAlign(alClient);
    Panel2 = MakePanel(Panel1, alRight, kPanel2Width);
    ComboBox1 = Make<TXPComboBox>(Panel2, 2, 3, 100, 21);
    ComboBox1->DropDownCount = kHistory;
    XPButton1 = Make<TXPButton>(Panel2, 106, 2, 50, 23, u8"查找");
    BranchPageTab = new TKTPageTab(Panel1);
    BranchPageTab->SetParent(Panel1);
    BranchPageTab->SetAlign(alClient);
    BranchPageTab->Font()->SetName(u8"黑体"_gbk);
    BranchPageTab->Font()->SetStyle(fsBold);
    BranchPageTab->SetSlope(0);

    NewsList = new TListBox(this);
    NewsList->SetParent(this);
    NewsList->SetAlign(alClient);
    // Owner drawing with one fixed row height: NewsListDrawItem paints the rows, and ApplySettings
    // and Notify set the height.
    NewsList->Style = lbOwnerDrawFixed;

    NewsBrowserPanel = new TPanel(this);
    NewsBrowserPanel->SetParent(this);
    NewsBrowserPanel->BevelOuter = bvNone;
    // Hidden until OpenWebMode shows it. The panel has no alignment, so BoundsChanged has to size
    // it.
    NewsBrowserPanel->Hide();
    WebNewsBrowser = new TWebBrowser(NewsBrowserPanel);
    WebNewsBrowser->SetParent(NewsBrowserPanel);
    WebNewsBrowser->SetAlign(alClient);
    HINT = Make<TLabel>(NewsBrowserPanel, 0, 0, 240, 24);

    RichEdit1 = new TRichEdit(this);
    RichEdit1->SetParent(this);
    RichEdit1->SetAlign(alClient);
    RichEdit1->SetReadOnly(true);
    RichEdit1->ScrollBars = ssVertical;
    // Shares the client area with NewsList, so the two take turns; HideReader brings the list
    // back.
    RichEdit1->Hide();
}

void TMsgForm::BuildMenus()
{
    PopupMenu1 = new TPopupMenu(this);
    NMSGS2 = AddMenuItem(this, PopupMenu1->Items(), u8"联动(&S)", Bind(this, &TMsgForm::NMSGS2Click));
    NMSGS2->Visible = false;
    AddMenuItem(this, PopupMenu1->Items(), u8"后退        ESC", [this](TObject*) { PaneBack(); });
    AddMenuItem(this, PopupMenu1->Items(), "-");
    AddMenuItem(this, PopupMenu1->Items(), u8"打印(&P)", [this](TObject*) { Print(); });
    NewsList->SetPopupMenu(PopupMenu1);

    PopupMenu2 = new TPopupMenu(this);
    TMenuItem* reader = PopupMenu2->Items();
    AddMenuItem(this, reader, u8"后退        ESC", Bind(this, &TMsgForm::N8Click));
    AddMenuItem(this, reader, "-");
    AddMenuItem(this, reader, u8"复制(&C)", [this](TObject*) { CopyInfoText(RichEdit1); });
    AddMenuItem(this, reader, u8"另存为(&A)",
            [this](TObject*) { SaveInfoTextAs(this, *RichEdit1->Lines(), kMaxSaveName); });
    AddMenuItem(this, reader, "-");
    AddMenuItem(this, reader, u8"打印(&P)", [this](TObject*) { PrintInfoTextAsked(this, *RichEdit1->Lines()); });
    AddMenuItem(this, reader, u8"联动(&S)", Bind(this, &TMsgForm::NMSGS2Click))->Visible = false;
    RichEdit1->SetPopupMenu(PopupMenu2);

    PopupMenu3 = new TPopupMenu(this);
    NSelTypes = AddMenuItem(this, PopupMenu3->Items(), u8"新闻类型(&T)        Ctrl+A", Bind(this, &TMsgForm::NSelTypesClick));
    SearchPageTab->SetPopupMenu(PopupMenu3);
}

void TMsgForm::WireHandlers()
{
    SearchPageTab->OnTitleChange = Bind(this, &TMsgForm::SearchPageTabChange);
    BranchPageTab->OnTitleChange = Bind(this, &TMsgForm::BranchPageTabTitleChange);
    XPButton1->OnClick = Bind(this, &TMsgForm::XPButton1Click);
    ComboBox1->OnKeyDown = Bind(this, &TMsgForm::ComboBox1KeyDown);
    // Marks the box as the active text field while it has the focus; leaving it resets
    // TextInputActive, and the destructor releases the handle.
    ComboBox1->OnEnter = [this](TObject*) { MarkTextInput(ComboBox1->Handle()); };
    ComboBox1->OnExit = [](TObject*) { TextInputActive = 0; };
    ComboBox1->OnClick = [this](TObject*) {
        MarkTextInput(ComboBox1->Handle());
        ActivatePane();
    };
    NewsList->OnKeyDown = Bind(this, &TMsgForm::NewsListKeyDown);
    NewsList->OnDrawItem = Bind(this, &TMsgForm::NewsListDrawItem);
    NewsList->OnMouseDown = [this](TObject*, TMouseButton, TShiftState, int, int) { ActivatePane(); };
    RichEdit1->OnURLClick = Bind(this, &TMsgForm::ReaderLinkClicked);
    // Enter closes the reader just as Esc does.
    RichEdit1->OnKeyDown = [this](TObject*, WORD& key, TShiftState) {
        if (key == VK_ESCAPE || key == VK_RETURN)
            N8Click(nullptr);
    };
    OnKeyDown = [this](TObject*, WORD& key, TShiftState shift) {
        // Ctrl+A opens the type selection in list mode alone, since web mode builds no type tabs.
        if (key == 'A' && shift.Contains(ssCtrl) && !webMode)
            NSelTypesClick(nullptr);
        // The frame's 后退 sends Esc to the form itself when none of its
        // fields holds the focus, as after a click into the browser.
        if (key == VK_ESCAPE) {
            key = 0;
            PaneBack();
        }
    };
}

std::string TMsgForm::WebNewsAddress() const
{
    ConfigureMgr* settings = ConfigureMgr::Instance();
    std::string address = settings->GetString(kSettings, "News", "URL", "").substr(0, kMaxAddress);
    const std::string oem = settings->GetString(kUserSettings, "News", "OEM", "").substr(0, 31);
    // The OEM name is joined straight to the page name: "abc" adds "/Index/abcIndex.html" to the
    // configured address. Without an OEM name the address is used as configured.
    if (!oem.empty())
        address += "/Index/" + oem + "Index.html";
    return address;
}

void TMsgForm::OpenWebMode(const std::string& address)
{
    // Set before anything is shown, because AppMessage, WndProc and the Ctrl+A key all test it.
    webMode = true;
    webAddress = address;
    // An address without a web prefix gets one; an empty address stays empty.
    if (!webAddress.empty() && !IsWebAddress(webAddress))
        webAddress = "http://" + webAddress;
    Panel1->Hide();
    NewsList->Hide();
    NewsBrowserPanel->Show();
    HINT->SetCaption(u8"正在获取新闻，请稍候..."_gbk);
    HINT->BringToFront();
    fetcher = std::make_unique<TPageFetcher>(WebNewsBrowser);
    // Connected before Open, so a page that completes quickly still hides the waiting text.
    WebNewsBrowser->OnNavigateComplete2 = [this](TObject*, const AnsiString&) { HINT->Hide(); };
    fetcher->Open(webAddress);
    // Called by hand to give the panel its size now rather than at the next resize.
    BoundsChanged();
}

void TMsgForm::BoundsChanged()
{
    TChildView::BoundsChanged();
    // The bounds can change before BuildControls has made the panel.
    if (!NewsBrowserPanel)
        return;
    NewsBrowserPanel->SetBounds(0, 0, ClientWidth(), ClientHeight());
    // Centres the label of 240 by 24: in a client area of 800 by 600 it stands at 280, 288.
    HINT->SetBounds(ClientWidth() / 2 - 120, ClientHeight() / 2 - 12, 240, 24);
}

void TMsgForm::ApplySettings()
{
    RichEdit1->SetColor(ColorTable[26]);
    ApplyInfoFont(RichEdit1->Font(), zoomSteps, ColorTable[45]);
    NewsList->SetColor(ColorTable[26]);
    ApplyInfoFont(NewsList->Font(), zoomSteps, ColorTable[27]);
    // The canvas gets the same font because the row height is measured on it. A text height of 16
    // gives 16 * 1.8 = 28.8, cut to 28.
    ApplyInfoFont(NewsList->Canvas()->Font(), zoomSteps, ColorTable[27]);
    NewsList->SetItemHeight(static_cast<int>(NewsList->Canvas()->TextHeight(u8"啊"_gbk) * 1.8));
    Panel2->SetColor(ColorTable[26]);
    Panel4->SetColor(ColorTable[26]);
    Panel1->SetColor(ColorTable[26]);
    Panel3->SetColor(ColorTable[26]);
    SetColor(ColorTable[26]);
    SearchPageTab->SetColor(ColorTable[26]);
    // Active and inactive type tabs use the same two colours, 56 and 57, with button and text
    // exchanged.
    SearchPageTab->SetActiveButtonColor(ColorTable[56]);
    SearchPageTab->SetActiveFontColor(ColorTable[57]);
    SearchPageTab->SetArrowColor(ColorTable[56]);
    SearchPageTab->SetButtonColor(ColorTable[57]);
    SearchPageTab->SetFontColor(ColorTable[56]);
    BranchPageTab->SetColor(ColorTable[26]);
    BranchPageTab->SetActiveButtonColor(ColorTable[26]);
    BranchPageTab->SetBorderColor(ColorTable[26]);
    BranchPageTab->SetButtonColor(ColorTable[26]);
    BranchPageTab->SetActiveFontColor(ColorTable[58]);
    BranchPageTab->SetArrowColor(ColorTable[59]);
    BranchPageTab->SetFontColor(ColorTable[59]);
    TChildView::ApplySettings();
}

int TMsgForm::Notify(int kind, STKPTR, int a, intptr_t)
{
    if (kind != NOTIFY_ZOOM)
        return 0;
    // Steps stay between 0 and kMaxZoomSteps. A value of 0, or a step beyond either end, returns
    // without applying the settings again.
    if (a >= 1 && zoomSteps < kMaxZoomSteps)
        ++zoomSteps;
    else if (a < 0 && zoomSteps > 0)
        --zoomSteps;
    else
        return 0;
    ApplySettings();
    // Has to follow ApplySettings, which loads the new font and sets a row height of its own. This
    // one replaces it: a text height of 20 gives 32 instead of 36.
    NewsList->SetItemHeight(NewsList->Canvas()->TextHeight(u8"证"_gbk) + 12);
    return 0;
}

void TMsgForm::Print()
{
    if (RichEdit1->Visible()) {
        PrintInfoTextAsked(this, *RichEdit1->Lines());
        return;
    }
    TStringList rows;
    // Prints the rows in view, not the whole list. With 12 rows, the top at 5 and 10 visible, the
    // end is min(12, 15) = 12, so rows 5 to 11 are printed. At least one row counts as visible
    // even in a very low pane.
    const int last = std::min(NewsList->Count(), NewsList->TopIndex() + std::max(1, NewsList->VisibleRowCount()));
    for (int i = NewsList->TopIndex(); i < last; ++i)
        rows.Add(NewsList->Items()->Strings(i));
    PrintInfoTextAsked(this, rows);
}

void TMsgForm::NewsListKeyDown(TObject*, WORD& key, TShiftState)
{
    if (key == VK_ESCAPE)
        PaneBack();
}

void TMsgForm::NewsListDrawItem(TWinControl*, int index, RECT rect, TOwnerDrawState state)
{
    TCanvas* canvas = NewsList->Canvas();
    HDC dc = canvas->Handle();
    // The list's standard item drawing: the system's highlight for the
    // selected row, the text at the row's top, 2 pixels in.
    const bool selected = state.Contains(odSelected);
    HBRUSH back = CreateSolidBrush(selected ? GetSysColor(COLOR_HIGHLIGHT) : ColorTable[26]);
    FillRect(dc, &rect, back);
    DeleteObject(back);
    // The row is already filled, so the text must not paint a background of its own.
    SetBkMode(dc, TRANSPARENT);
    SetTextColor(dc, selected ? GetSysColor(COLOR_HIGHLIGHTTEXT) : ColorTable[27]);
    HGDIOBJ old = SelectObject(dc, NewsList->Font()->Handle());
    const AnsiString& text = NewsList->Items()->Strings(index);
    TextOut(dc, rect.left + 2, rect.top, text.c_str(), static_cast<int>(text.size()));
    // Gives the canvas its own font back, since the list's font was selected behind its back
    // through the raw handle.
    SelectObject(dc, old);
}

void TMsgForm::ComboBox1KeyDown(TObject*, WORD& key, TShiftState)
{
    if (key == VK_RETURN)
        XPButton1Click(nullptr);
}

void TMsgForm::MouseDown(TMouseButton button, TShiftState shift, int x, int y)
{
    TChildView::MouseDown(button, shift, x, y);
    ActivatePane();
}

void TMsgForm::ClearList()
{
    // Rows and ids are emptied together, so that a row cannot be matched with an id from the
    // previous list.
    NewsList->Clear();
    rowIds.clear();
}

void TMsgForm::HideReader()
{
    // Without a visible reader nothing changes. This keeps web mode intact, where the list is
    // hidden too and must not come up over the browser.
    if (!RichEdit1->Visible())
        return;
    RichEdit1->Hide();
    NewsList->Show();
}

// Posted, so the key or menu handler that asked for it finishes before the page acts on this pane.
void TMsgForm::PaneBack() { PostMessage(Page->Handle(), WM_PANE_BACK, 0, reinterpret_cast<LPARAM>(this)); }

void TMsgForm::ReaderLinkClicked(TObject*, const AnsiString& url) { OpenInfoLink(Handle(), url); }

void TMsgForm::NMSGS2Click(TObject*) { ToggleLinked(); }

bool TMsgForm::AppMessage(MSG& msg, bool& handled)
{
    // Returning true passes the message on. List mode needs no hook, as its own controls report
    // their keys and clicks.
    if (!webMode || !msg.hwnd)
        return true;
    const HWND panel = NewsBrowserPanel->Handle();
    // The browser creates child windows of its own, so descendants of the panel count as well as
    // the panel itself.
    if (msg.hwnd != panel && !IsChild(panel, msg.hwnd))
        return true;
    switch (msg.message) {
    // Marking the message handled keeps it from being dispatched, so the browser never sees the
    // press; focus and pane activation, which a normal click would bring, are therefore done here.
    case WM_RBUTTONDOWN:
    case WM_RBUTTONDBLCLK:
        // No browser menu.
        handled = true;
        ::SetFocus(msg.hwnd);
        ActivatePane();
        MarkTextInput(panel);
        return false;
    // The same focus and activation, but true lets the click go on to the browser, so links keep
    // working.
    case WM_LBUTTONDOWN:
    case WM_LBUTTONDBLCLK:
        ::SetFocus(msg.hwnd);
        ActivatePane();
        MarkTextInput(panel);
        return true;
    case WM_KEYDOWN:
        if (msg.wParam != VK_ESCAPE)
            return true;
        PaneBack();
        return false; // on to the browser, past the older hooks
    default: return true;
    }
}

void TMsgForm::WndProc(TMessage& m)
{
    // The two parameters go to SelectNews as integers, and the base class does not see this
    // message.
    if (m.Msg == WM_USER_NEWS_SELECT) {
        SelectNews(static_cast<int>(m.WParam), static_cast<int>(m.LParam));
        return;
    }
    // The base class handles the message first; in web mode the browser panel is then marked as
    // the active text field again.
    if (m.Msg == WM_ACTIVATE || m.Msg == WM_SETFOCUS) {
        TChildView::WndProc(m);
        if (webMode)
            MarkTextInput(NewsBrowserPanel->Handle());
        return;
    }
    TChildView::WndProc(m);
}
