#include "shell/AboutBox.h"

#include "controls/FormLayout.h"
#include "controls/XPButton.h"
#include "foundation/ChartHelpers.h"
#include "foundation/ConfigureMgr.h"
#include "platform/Ini.h"
#include "platform/Text.h"

#include <cstdio>
#include <cstring>

namespace {

constexpr int kWidth = 330, kHeight = 250;
constexpr int kBandHeight = 54;
constexpr int kLabelX = 30, kValueX = 100, kValueWidth = 200;
constexpr size_t kTextLimit = 511;

TLabel* ValueLabel(TWinControl* parent, int y, const char8_t* text)
{
    TLabel* label = Make<TLabel>(parent, kValueX, y, kValueWidth, 16, text);
    label->SetEnabled(false);
    return label;
}

// Cut before a double-byte character that does not fit whole.
std::string Cut(const std::string& text) { return CutGbk(text, kTextLimit); }

}  // namespace

std::string ProductName()
{
    return Cut(ConfigureMgr::Instance()->GetString(7, "UserInfo", "name", u8"岚川金融投资分析系统"_gbk));
}

TAboutBox::TAboutBox(TComponent* owner) : TForm(owner)
{
    BuildControls();
    OnPaint = Bind(this, &TAboutBox::FormPaint);
}

void TAboutBox::BuildControls()
{
    SetCaption(u8"用户信息"_gbk);
    SetBorderStyle(bsDialog);
    SetPosition(poOwnerFormCenter);
    SetBounds(0, 0, kWidth, kHeight);
    Label1 = Make<TLabel>(this, 16, 16, kWidth - 32, 24);
    Label1->Font()->SetHeight(-18);
    Label1->Font()->SetStyle(fsBold);
    Label1->SetVisible(false);  // FormPaint draws it smoothed on the white band
    Make<TLabel>(this, kLabelX, 70, 70, 16, u8"登录至:");
    Label9 = ValueLabel(this, 70, u8"未登录");
    Make<TLabel>(this, kLabelX, 94, 70, 16, u8"用户名:");
    Label7 = ValueLabel(this, 94, u8"－");
    Make<TLabel>(this, kLabelX, 118, 70, 16, u8"到期日:");
    Label8 = ValueLabel(this, 118, u8"－");
    auto* line = Make<TBevel>(this, 12, 146, kWidth - 30, 2);
    line->Shape = bsTopLine;
    Label3 = Make<TLabel>(this, kLabelX, 156, kWidth - 60, 16);
    Label5 = Make<TLabel>(this, kLabelX, 176, kWidth - 60, 16);
    OKButton = Make<TXPButton>(this, kWidth - 100, kHeight - 66, 75, 25, u8"确定");
    OKButton->Default = true;
    OKButton->Cancel = true;
    OKButton->ModalResult = mrOk;
}

void TAboutBox::ShowUserInfo()
{
    ConfigureMgr& config = *ConfigureMgr::Instance();
    Label1->SetCaption(ProductName());
    Label3->SetCaption(Cut(config.GetString(7, "UserInfo", "company", u8"岚川公司"_gbk)));
    Label5->SetCaption(Cut(config.GetString(7, "UserInfo", "telephone", "400-000-0000")));
    if (connectionState == 0)
        return;
    for (TLabel* value : {Label9, Label7, Label8})
        value->SetEnabled(true);
    Label7->SetCaption(std::string(userName, strnlen(userName, sizeof userName)));
    char server[64] = {};
    GetPrivateProfileString("Server", "dsActual", "", server, sizeof server, ".\\server.ini");
    Label9->SetCaption(server);
    char date[64];
    std::snprintf(date, sizeof date, u8"%04d年%02d月%02d日"_gbk.c_str(), expiryDate / 10000 % 10000,
                  expiryDate % 10000 / 100, expiryDate % 100);
    Label8->SetCaption(date);
}

void TAboutBox::FormPaint(TObject*)
{
    HDC dc = Canvas()->Handle();
    const RECT band{0, 0, ClientWidth(), kBandHeight};
    HBRUSH white = CreateSolidBrush(RGB(255, 255, 255));
    FillRect(dc, &band, white);
    DeleteObject(white);
    HPEN pen = CreatePen(PS_SOLID, 1, RGB(172, 168, 153));
    HGDIOBJ op = SelectObject(dc, pen);
    MoveToEx(dc, 0, 52, nullptr);
    LineTo(dc, ClientWidth(), 52);
    SelectObject(dc, op);
    DeleteObject(pen);
    const std::string& title = Label1->Caption();
    if (title.empty())
        return;
    TFont* f = Label1->Font();
    const TFontStyles style = f->Style();
    HFONT font = CreateFont(f->Height(), 0, 0, 0, style.Contains(fsBold) ? FW_BOLD : FW_NORMAL,
                            style.Contains(fsItalic), style.Contains(fsUnderline), style.Contains(fsStrikeOut),
                            f->Charset(), 0, 0, 0, FF_SWISS, f->Name().c_str());
    HGDIOBJ of = SelectObject(dc, font);
    SetBkMode(dc, TRANSPARENT);
    SetTextColor(dc, static_cast<COLORREF>(f->Color()));
    TextOutAntialiased(dc, Label1->Left(), Label1->Top(), title.c_str(), static_cast<int>(title.size()));
    SelectObject(dc, of);
    DeleteObject(font);
}
