/*
 * Builds the modal about box in code and fills in its picture, version and links. The constructor
 * creates the controls first and then loads the picture and version into them. Clicks on the
 * version or the site label both end in OpenAddress, which shows an error box when the address
 * cannot be opened.
 */
#include "shell/Righrbox.h"

#include "controls/FormLayout.h"
#include "controls/XPButton.h"
#include "platform/Crash.h"
#include "platform/File.h"
#include "platform/Ini.h"
#include "platform/MessageBox.h"
#include "shell/AboutBox.h"
#include "shell/Startup.h"

#include <cstdio>

namespace {

constexpr int kWidth = 396, kHeight = 268;
constexpr int kPictureHeight = 120;
constexpr const char* kUpdateNotes = "https://www.kesta.example/helponline5/sjsm/updatelog.htm#v";
constexpr const char* kSite = "https://www.kesta.example/";

// Gives a label the look of a link; the caller has to attach the click handler itself.
TLabel* LinkLabel(TWinControl* parent, int y, const std::string& text)
{
    TLabel* label = Make<TLabel>(parent, 16, y, kWidth - 40, 16);
    label->SetCaption(text);
    label->Font()->SetColor(clBlue);
    label->Font()->SetStyle(TFontStyles(fsUnderline));
    label->SetCursor(crHandPoint);
    return label;
}

}  // namespace

Trighrbox::Trighrbox(TComponent* owner) : TForm(owner)
{
    // The controls must exist before FormCreate, which writes to Image1 and Label10 without
    // checking them.
    BuildControls();
    FormCreate();
}

void Trighrbox::BuildControls()
{
    SetCaption(u8"关于"_gbk);
    SetBorderStyle(bsDialog);
    SetPosition(poOwnerFormCenter);
    SetBounds(0, 0, kWidth, kHeight);
    Image1 = Make<TImage>(this, 0, 0, ClientWidth(), kPictureHeight);
    Image1->Stretch = true;  // a deployer's picture fills the band too
    Make<TLabel>(this, 16, 132, 60, 16, u8"版本:");
    Label10 = LinkLabel(this, 132, "");
    // LinkLabel places its label at x = 16, where the caption to its left already stands, so it is
    // moved right and narrowed.
    Label10->SetLeft(60);
    Label10->SetWidth(200);
    ProductLabel = Make<TLabel>(this, 16, 156, kWidth - 40, 16);
    ProductLabel->SetCaption(ProductName());
    Label8 = LinkLabel(this, 180, kSite);
    OKButton = Make<TXPButton>(this, kWidth - 100, kHeight - 66, 75, 25, u8"确定");
    // Enter and Esc both press this button, so both close the box with mrOk.
    OKButton->Default = true;
    OKButton->Cancel = true;
    OKButton->ModalResult = mrOk;
    Label10->OnClick = Bind(this, &Trighrbox::Label10Click);
    Label8->OnClick = Bind(this, &Trighrbox::Label8Click);
}

void Trighrbox::FormCreate()
{
    // The picture a deployer puts beside the program wins over ours.
    if (!(FileAccess(".\\about.bmp", 0) && Image1->Picture()->LoadFromFile(".\\about.bmp")))
        Image1->Picture()->LoadFromFile(".\\skin\\about.bmp");
    // The packed number is taken apart by division: 50000022 gives 5, then 22 / 10000 = 0, then
    // 22, shown as 5.0.22.
    char version[40];
    std::snprintf(version, sizeof version, "%u.%u.%u", ProgramVersion / 10000000, ProgramVersion % 10000000 / 10000,
                  ProgramVersion % 10000);
    Label10->SetCaption(version);
}

void Trighrbox::Label10Click(TObject*)
{
    char base[512] = {};
    // An UpdateLog entry in the ini file replaces the built-in address. The version is appended as
    // the packed number, such as 50000022, not in the dotted form on the label.
    GetPrivateProfileString("UserInfo", "UpdateLog", kUpdateNotes, base, sizeof base, "..\\cfg\\UserSetting.ini");
    char address[600];
    std::snprintf(address, sizeof address, "%s%u", base, ProgramVersion);
    OpenAddress(address);
}

// The caption itself is opened, so the text shown and the address visited cannot differ.
void Trighrbox::Label8Click(TObject*) { OpenAddress(Label8->Caption()); }

void Trighrbox::OpenAddress(const std::string& address)
{
    // Only web addresses open, through the desktop's handler.
    if (!ShellOpenUrl(address))
        ShowBox(Handle(), u8"无法启动浏览器。  "_gbk, u8"错误", MB_ICONERROR);
}
