/*
 * Runs a borderless pop-up whose title strip, close box, check box and link are painted into one
 * image, while the browser, buttons and position label are real controls. The constructor builds
 * them, reads the message records and shows the first; the buttons then move current_ and call
 * ShowCurrent, which hands the page address to the fetcher. Clicks on the image reach
 * ClickPicture, which compares them with fixed areas, so painting and hit test have to change
 * together. SetKind comes after construction and decides whether the check box is offered and
 * whether closing stores its state.
 */
#include "views/QQMsgDlg.h"

#include "controls/FormLayout.h"
#include "controls/XPButton.h"
#include "controls/XPRichEdit.h"
#include "pages/FrameServices.h"
#include "platform/Ini.h"
#include "foundation/ConfigureMgr.h"
#include "platform/Browser.h"
#include "platform/Text.h"
#include "platform/Time.h"
#include "views/InfoLinks.h"
#include "views/NewsTypes.h"
#include "views/PageFetcher.h"

#include <algorithm>
#include <cstdio>

namespace {

constexpr uint8_t kSettings = 4; // Setting.ini
// A left position beyond the 393 pixels of the client area: the control exists and keeps its state
// but cannot be seen.
constexpr int kOutOfView = 1100;
constexpr size_t kMaxNewsTitle = 255;
constexpr int kCaptionHeight = 21;
constexpr int kCaptionDragWidth = 366;
// Right and bottom are exclusive, as GDI takes them, so ClickPicture tests this box up to x 390
// and y 19.
constexpr RECT kCloseBox{369, 0, 391, 20};
constexpr RECT kCheckArea{7, 261, 95, 274};
constexpr RECT kCheckBox{8, 262, 20, 274};
constexpr RECT kLinkArea{312, 262, 383, 274};
constexpr COLORREF kTitleBlue = RGB(46, 104, 170);
constexpr COLORREF kFrame = RGB(127, 157, 185);
constexpr COLORREF kCheckGreen = RGB(33, 161, 33);

void Fill(HDC dc, RECT r, COLORREF c)
{
    HBRUSH b = CreateSolidBrush(c);
    FillRect(dc, &r, b);
    DeleteObject(b);
}

void Outline(HDC dc, RECT r, COLORREF c)
{
    HBRUSH b = CreateSolidBrush(c);
    FrameRect(dc, &r, b);
    DeleteObject(b);
}

void PictureText(HDC dc, const char8_t* utf8, RECT r, COLORREF c, UINT format, bool underline = false, bool bold = false)
{
    HFONT font = CreateFont(-12, 0, 0, 0, bold ? FW_BOLD : FW_NORMAL, 0, underline, 0, DEFAULT_CHARSET, 0, 0, 0,
                            FF_SWISS, u8"宋体"_gbk.c_str());
    HGDIOBJ old = SelectObject(dc, font);
    SetBkMode(dc, TRANSPARENT);
    SetTextColor(dc, c);
    DrawText(dc, GbkLiteral(utf8).c_str(), -1, &r, format | DT_SINGLELINE | DT_NOPREFIX);
    // The old font goes back into the DC first, since a GDI object must not be deleted while it is
    // selected.
    SelectObject(dc, old);
    DeleteObject(font);
}

} // namespace

// The digits run from year to day, so a later date is also the larger number; the comparisons with
// Networkblocked rest on this.
int TodayYmd()
{
    SYSTEMTIME t;
    GetLocalTime(&t);
    return t.wYear * 10000 + t.wMonth * 100 + t.wDay;
}

TQQMsgDlg::TQQMsgDlg(TForm* frame) : TForm(nullptr), frame_(frame)
{
    BuildControls();
    OnClose = Bind(this, &TQQMsgDlg::FormClose);
    OnCreate = Bind(this, &TQQMsgDlg::FormCreate);
    XPButton1->OnClick = Bind(this, &TQQMsgDlg::XPButton1Click);
    XPButton2->OnClick = Bind(this, &TQQMsgDlg::XPButton2Click);
    Image1->OnMouseDown = [this](TObject*, TMouseButton b, TShiftState, int x, int y) {
        if (b == mbLeft)
            ClickPicture(x, y);
    };
    // The stored number is the last day on which the notice is held back. Today or a later day
    // ticks the box; a missing entry reads as 0 and leaves it clear.
    checked_ = ConfigureMgr::Instance()->GetInt(kSettings, "Parameter", "Networkblocked", 0) >= TodayYmd();
    messages_ = ReadMsgRecords(".\\RTMSG.TMP");
    current_ = messages_.empty() ? -1 : 0;
    ShowCurrent();
}

TQQMsgDlg::~TQQMsgDlg() = default;

void TQQMsgDlg::BuildControls()
{
    SetBorderStyle(bsNone);
    SetBorderIcons(0);
    SetFormStyle(fsStayOnTop);
    SetClientWidth(kClientWidth);
    SetClientHeight(kClientHeight);
    Image1 = Make<TImage>(this, 0, 0, kClientWidth, kClientHeight);
    Image1->Picture()->SetSize(kClientWidth - 2, kClientHeight - 1);
    DrawPicture();
    CppWebBrowser1 = Make<TWebBrowser>(this, 8, 31, 377, 226);
    // The fetcher is given the browser to show its pages in, so the browser has to be made first.
    fetcher = std::make_unique<TPageFetcher>(CppWebBrowser1);
    XPRichEdit1 = Make<TXPRichEdit>(this, kOutOfView, 31, 377, 226);
    XPRichEdit1->SetReadOnly(true);
    XPRichEdit1->SetAutoURLDetect(true);
    XPRichEdit1->OnURLClick = [this](TObject*, const AnsiString& url) { OpenInfoLink(Handle(), url); };
    XPRichEdit1->OnMouseDown = Bind(this, &TQQMsgDlg::XPRichEdit1MouseDown);
    XPButton2 = Make<TXPButton>(this, 190, 259, 65, 20, u8"上一条");
    XPButton1 = Make<TXPButton>(this, 320, 259, 65, 20, u8"下一条");
    Label1 = Make<TLabel>(this, 255, 262, 65, 16);
    Label1->SetColor(kBackground);
}

// The window's picture: title strip with the info mark and close box, the
// message frame, the check box and the detail link.
void TQQMsgDlg::DrawPicture()
{
    HDC dc = Image1->Picture()->Canvas()->Handle();
    const int w = Image1->Picture()->Width(), h = Image1->Picture()->Height();
    Fill(dc, RECT{0, 0, w, h}, kBackground);
    for (int y = 0; y < kCaptionHeight; ++y) {
        // The strip lightens downwards: shade is 0 in the top line and 60 * 20 / 21 = 57 in the
        // last, which ends at RGB(103, 161, 227).
        const int shade = 60 * y / kCaptionHeight;
        Fill(dc, RECT{0, y, w, y + 1}, RGB(46 + shade, 104 + shade, 170 + shade));
    }
    // The info mark: a white disc with a blue "i".
    HBRUSH white = CreateSolidBrush(RGB(255, 255, 255));
    HGDIOBJ oldBrush = SelectObject(dc, white);
    HPEN pen = CreatePen(PS_SOLID, 1, RGB(255, 255, 255));
    HGDIOBJ oldPen = SelectObject(dc, pen);
    Ellipse(dc, 5, 3, 20, 18);
    SelectObject(dc, oldPen);
    SelectObject(dc, oldBrush);
    DeleteObject(pen);
    DeleteObject(white);
    PictureText(dc, u8"i", RECT{5, 3, 20, 18}, kTitleBlue, DT_CENTER | DT_VCENTER, false, true);
    PictureText(dc, u8"系统通告", RECT{26, 0, 200, kCaptionHeight}, RGB(255, 255, 255), DT_LEFT | DT_VCENTER, false, true);
    Outline(dc, RECT{kCloseBox.left + 2, kCloseBox.top + 3, kCloseBox.right - 3, kCloseBox.bottom - 2},
            RGB(255, 255, 255));
    PictureText(dc, u8"×", kCloseBox, RGB(255, 255, 255), DT_CENTER | DT_VCENTER, false, true);
    Outline(dc, RECT{0, 0, w, h}, kTitleBlue);
    Outline(dc, RECT{5, 29, w - 5, 259}, kFrame);
    DrawCheckBox();
    PictureText(dc, u8"查看详细信息", kLinkArea, RGB(0, 0, 200), DT_LEFT | DT_VCENTER, true);
}

// Paints the area from the background up, so one call serves for ticking and for clearing. Only
// the picture changes; the caller has to invalidate Image1 to bring it to the screen.
void TQQMsgDlg::DrawCheckBox()
{
    HDC dc = Image1->Picture()->Canvas()->Handle();
    Fill(dc, kCheckArea, kBackground);
    Fill(dc, kCheckBox, RGB(255, 255, 255));
    Outline(dc, kCheckBox, RGB(28, 81, 128));
    PictureText(dc, u8"今日不再提示", RECT{23, 261, 95, 275}, RGB(0, 0, 0), DT_LEFT | DT_VCENTER);
    if (!checked_)
        return;
    // The tick as single pixels in picture coordinates, not relative to kCheckBox: moving the box
    // means moving these too.
    static const POINT kMark[] = {{16, 264}, {15, 265}, {16, 265}, {10, 266}, {14, 266}, {15, 266}, {16, 266},
                                  {10, 267}, {11, 267}, {13, 267}, {14, 267}, {15, 267}, {10, 268}, {11, 268},
                                  {12, 268}, {13, 268}, {14, 268}, {11, 269}, {12, 269}, {13, 269}, {12, 270}};
    for (const POINT& p : kMark)
        SetPixel(dc, p.x, p.y, kCheckGreen);
}

// The constructor has already run ShowCurrent with kind_ still 0, which wiped the check box from
// the picture; kind 3 therefore has to paint it anew.
void TQQMsgDlg::SetKind(int kind)
{
    kind_ = kind;
    // Only the slow-network notice offers the box: the picture shows it again.
    if (kind_ == 3) {
        DrawCheckBox();
        Image1->Invalidate();
    }
}

void TQQMsgDlg::ShowCurrent()
{
    HDC dc = Image1->Picture()->Canvas()->Handle();
    if (kind_ != 3)
        Fill(dc, kCheckArea, kBackground);
    if (detailLink_.empty())
        Fill(dc, kLinkArea, kBackground);
    Image1->Invalidate();
    XPRichEdit1->SetLeft(kOutOfView);
    CppWebBrowser1->SetLeft(6);
    const std::string server = NewsServerAddress();
    // Without a server address or a current record the browser is blanked, so no page of an
    // earlier message stays up.
    if (!server.empty() && current_ >= 0 && current_ < MessageCount())
        fetcher->Open(MsgPageAddress(server, MsgPagePath(messages_[static_cast<size_t>(current_)])));
    else
        fetcher->Blank();
    XPButton1->SetEnabled(current_ + 1 < MessageCount());
    XPButton2->SetEnabled(current_ > 0);
    char position[32];
    // With no records current_ is -1 and the label reads "0/0".
    std::snprintf(position, sizeof position, "%d/%d", current_ + 1, MessageCount());
    Label1->SetCaption(position);
    const int width = Canvas()->TextWidth(position);
    const int left = XPButton2->Left() + XPButton2->Width(), right = XPButton1->Left();
    // Centres the label in the gap between the buttons. With the gap from 255 to 320 and a text 20
    // wide, left is 255 + 45 / 2 = 277.
    Label1->SetBounds(left + (right - left - width) / 2, 262, width, 16);
}

// Tests the bound itself, since it is public and can be called while the button is disabled.
void TQQMsgDlg::XPButton1Click(TObject*)
{
    if (current_ + 1 >= MessageCount())
        return;
    ++current_;
    ShowCurrent();
}

void TQQMsgDlg::XPButton2Click(TObject*)
{
    if (current_ <= 0)
        return;
    --current_;
    ShowCurrent();
}

void TQQMsgDlg::ClickPicture(int x, int y)
{
    if (x >= 369 && x <= 390 && y >= 0 && y <= 19) {
        Close();
        return;
    }
    // The hit area reaches a few pixels above and below the painted link; with no link set the
    // click falls through.
    if (x >= 312 && x <= 382 && y >= 258 && y <= 277 && !detailLink_.empty()) {
        OpenInfoLink(Handle(), detailLink_);
        return;
    }
    if (kind_ == 3 && x >= 7 && x <= 94 && y >= 261 && y <= 273) {
        // Only the member and the picture change here. The setting is written in FormClose, so
        // ticking and clearing again before closing stores nothing.
        checked_ = !checked_;
        DrawCheckBox();
        Image1->Invalidate();
    }
}

void TQQMsgDlg::XPRichEdit1MouseDown(TObject*, TMouseButton button, TShiftState, int, int)
{
    if (button != mbLeft || kind_ != -2 || GetPrivateProfileInt("OEMNEWS", "PopOem", 0, kNewsTypeIni) == 0)
        return;
    // The box ends its last line; a title has none.
    std::string title = XPRichEdit1->Text();
    while (!title.empty() && (title.back() == '\n' || title.back() == '\r'))
        title.pop_back();
    // Taking the smaller size means resize can only cut, never pad with zero bytes.
    title.resize(std::min(title.size(), kMaxNewsTitle));
    Frame()->ShowNewsItem(title.c_str());
    // Closed once the box has done with the press.
    PostMessage(Handle(), WM_CLOSE, 0, 0);
}

// Puts the window inside the frame's bottom right corner: a frame with right 1000 and bottom 700
// gives a right edge of 999 and a bottom edge of 684. Without a frame the position is left as it
// is.
void TQQMsgDlg::FormCreate(TObject*)
{
    if (!frame_)
        return;
    const RECT r = frame_->BoundsRect();
    SetBounds(r.right - 1 - Width(), r.bottom - 16 - Height(), Width(), Height());
}

void TQQMsgDlg::FormClose(TObject*, TCloseAction&)
{
    // Writes only when the stored day lies before today, so a later day already in the settings is
    // not pulled back.
    if (kind_ == 3 && checked_ &&
        ConfigureMgr::Instance()->GetInt(kSettings, "Parameter", "Networkblocked", 0) < TodayYmd())
        ConfigureMgr::Instance()->WriteInt(kSettings, "Parameter", "Networkblocked", TodayYmd());
}

void TQQMsgDlg::WndProc(TMessage& m)
{
    if (m.Msg == WM_NCHITTEST) {
        const POINT p = ScreenToClient(POINT{GET_X_LPARAM(m.LParam), GET_Y_LPARAM(m.LParam)});
        // HTCAPTION makes Windows drag the form by its painted strip, which a borderless window
        // would not offer. The strip ends at x 366, so the close box from 369 on stays client area
        // and still gets its clicks.
        m.Result = p.x <= kCaptionDragWidth && p.y <= kCaptionHeight && p.y >= 0 ? HTCAPTION : HTCLIENT;
        return;
    }
    TForm::WndProc(m);
}
