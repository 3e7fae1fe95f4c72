#include "shell/ClientRight.h"
#include "foundation/UserMessages.h"

#include "client/AccountLibrary.h"
#include "client/LocalRelay.h"
#include "client/WebNews.h"
#include "foundation/ConfigureMgr.h"
#include "marketdata/DataAccess.h"
#include "marketdata/MarketData.h"
#include "platform/File.h"
#include "platform/Ini.h"
#include "platform/MessageBox.h"
#include "platform/Text.h"
#include "platform/Time.h"
#include "controls/FormLayout.h"
#include "shell/LoginPictures.h"
#include "shell/MFrame.h"
#include "shell/NetworkDialogs.h"
#include "views/F10Source.h"

#include <cstdio>
#include <cstring>
#include <thread>
#include <vector>

uint8_t FallbackQueueExhausted = 1;

namespace {

const char8_t* const kDownloadSteps[] = {
    u8"提示: 更新市场设置", u8"提示: 更新mkinfo.cfg", u8"提示: 更新配置文件列表", u8"提示: 更新夏令时设置",
    u8"提示: 更新节假日设置", u8"提示: 更新非默认工作日设置", u8"提示: 更新国外期货设置", u8"提示: 更新外汇汇率",
    u8"提示: 更新沪深300指标权重", u8"提示: 更新市场显示列表", u8"提示: 更新市场扩展设置", u8"提示: 更新夜盘周末设置",
    u8"提示: 更新板块设置", u8"提示: 更新债券信息",
};

using LoginPictures::kFrameColor;
using LoginPictures::kLinkColor;
constexpr TColor kBodyColor = RGB(236, 243, 248);
constexpr int kWidth = 730, kHeight = 410, kBandHeight = 60;

// The picture shown when no skin file replaces it: a caption band on a light body.
void DrawBuiltInBackground(TBitmap* picture)
{
    picture->SetSize(kWidth, kHeight);
    TCanvas* c = picture->Canvas();
    c->Brush()->SetStyle(bsSolid);
    c->Brush()->SetColor(kBodyColor);
    c->FillRect(RECT{0, 0, kWidth, kHeight});
    c->Brush()->SetColor(kFrameColor);
    c->FillRect(RECT{0, 0, kWidth, kBandHeight});
    c->Brush()->SetColor(RGB(210, 210, 210));
    c->FillRect(RECT{0, kHeight - 46, kWidth, kHeight - 45});
    c->Font()->SetColor(RGB(255, 255, 255));
    c->Font()->SetSize(16);
    c->Brush()->SetStyle(bsClear);
    c->TextOut(24, 16, u8"连接至服务器"_gbk);
    // The left half, empty unless the server list is shown: the program's name.
    c->Font()->SetColor(kFrameColor);
    c->Font()->SetSize(40);
    c->TextOut(90, 150, u8"衡远"_gbk);
    c->Font()->SetColor(RGB(120, 140, 155));
    c->Font()->SetSize(12);
    c->TextOut(94, 230, u8"行情  ·  分析  ·  交易"_gbk);
}

// The borderless window's one-pixel frame, drawn over whatever picture is shown.
void DrawFrame(TBitmap* picture)
{
    TCanvas* c = picture->Canvas();
    c->Brush()->SetStyle(bsSolid);
    c->Brush()->SetColor(kFrameColor);
    c->FrameRect(RECT{0, 0, picture->Width(), picture->Height()});
}

// Loads a skin picture over target; a missing or empty file changes nothing.
bool LoadSkinPicture(const char* path, TBitmap* target)
{
    TBitmap loaded;
    if (!loaded.LoadFromFile(path) || loaded.Empty())
        return false;
    target->Assign(&loaded);
    return true;
}

// Replaces picture index of list by a skin file; the rest keep their place.
void LoadSkinListPicture(const std::string& path, TImageList* list, int index)
{
    TBitmap loaded;
    if (index >= list->Count() || !loaded.LoadFromFile(path) || loaded.Empty())
        return;
    std::vector<std::unique_ptr<TBitmap>> pictures;
    for (int i = 0; i < list->Count(); ++i) {
        pictures.push_back(std::make_unique<TBitmap>());
        list->GetBitmap(i, pictures.back().get());
    }
    pictures[index]->Assign(&loaded);
    pictures[index]->SetSize(list->Width(), list->Height()); // a wider one would take several places
    list->Clear();
    for (auto& p : pictures)
        list->Add(p.get());
}

bool FolderExists(const char* path)
{
    const uint32_t a = GetFileAttributes(path);
    return a != INVALID_FILE_ATTRIBUTES && (a & FILE_ATTRIBUTE_DIRECTORY);
}

std::string Cut(const std::string& text, size_t n) { return text.substr(0, n); }

void CopyText(char* field, size_t width, const std::string& text)
{
    std::memset(field, 0, width);
    std::memcpy(field, text.data(), std::min(text.size(), width - 1));
}

TButton* HiddenButton(TWinControl* parent, const char8_t* caption)
{
    TButton* b = Make<TButton>(parent, -100, -100, 10, 10, caption);
    b->SetVisible(false);
    return b;
}

} // namespace

std::string FieldText(const TXPImgEdit* edit)
{
    std::string text = edit->Text();
    while (!text.empty() && (text.back() == '\n' || text.back() == '\r'))
        text.pop_back();
    return text;
}

LoginThread::LoginThread(TClientRight* dialog) : dialog_(dialog) {}

LoginThread::~LoginThread()
{
    Cancel();
    Stop();
}

void LoginThread::Run()
{
    const HWND window = dialog_->Handle();
    const int relogin = dialog_->ReLoginMode();
    if (TMFrame::ConnectNormalClient(window, relogin, slot_) != 0)
        return;
    if (TMFrame::CreateRealDataClient(window, relogin, slot_)) {
        PostMessage(window, WM_USER_LOGIN_DONE, 0, 0);
        return;
    }
    slot_.DropAll();
    PostLoginFailure(window, nullptr, 2);
}

TClientRight::TClientRight(TComponent* owner, int relogin) : TForm(owner), relogin_(relogin)
{
    BuildControls();
    OnCreate = Bind(this, &TClientRight::FormCreate);
    OnShow = Bind(this, &TClientRight::FormShow);
    OnClose = Bind(this, &TClientRight::FormClose);
    DoCreate();
    Font()->SetColor(RGB(68, 68, 68));
    ListBox1->SetColor(RGB(255, 252, 209));
    for (TLabel* l : {LabelTest, LabelOption, LabelOffline, LabelQuit})
        l->Font()->SetColor(kLinkColor);
    ApplySkinFiles();
}

void TClientRight::ApplySkinFiles()
{
    bool replaced = LoadSkinPicture(".\\logo.bmp", Image2->Picture());
    if (FolderExists(".\\images\\login"))
        replaced = LoadSkinPicture(".\\images\\login\\Img1.bmp", Image2->Picture()) || replaced;
    if (replaced)
        DrawFrame(Image2->Picture());
    Image2->Invalidate();
    if (!FolderExists(".\\images\\login"))
        return;
    TImageList* const lists[] = {ImageList1, ImageList2, ImageList3, ImageList4, ImageList5, ImageList6};
    for (int k = 0; k < 6; ++k)
        for (int i = 0; i < lists[k]->Count(); ++i)
            LoadSkinListPicture(".\\images\\login\\ImgList" + std::to_string(k + 1) + "_" + std::to_string(i) + ".bmp",
                                lists[k], i);
    for (TWinControl* c : std::initializer_list<TWinControl*>{Edit1, Edit2, CheckBox1, CheckBox4, XPButton1, XPButton2,
                                                              XPButton3, XPButton4, XPButton5})
        c->Invalidate();
}

TClientRight::~TClientRight()
{
    StopLoginThread(false);
    // A failure posted just before the dialog went carries a text of its own.
    if (HandleAllocated())
        RemovePostedMessages(Handle(), WM_USER_LOGIN_FAILED,
                             [](const MSG& m) { delete[] reinterpret_cast<char*>(m.wParam); });
}

void TClientRight::BuildControls()
{
    SetCaption(u8"连接至服务器"_gbk);
    SetBorderStyle(bsNone);
    SetPosition(poScreenCenter);
    SetBounds(0, 0, 730, 410);
    SetColor(kBodyColor);

    Image2 = Make<TImage>(this, 0, 0, kWidth, kHeight);
    DrawBuiltInBackground(Image2->Picture());
    DrawFrame(Image2->Picture());
    // The window has no caption bar: its picture moves it.
    Image2->OnMouseDown = [this](TObject*, TMouseButton button, TShiftState, int, int) {
        if (button != mbLeft)
            return;
        ReleaseCapture();
        SendMessage(Handle(), WM_NCLBUTTONDOWN, HTCAPTION, 0);
    };

    using namespace LoginPictures;
    ImageList1 = new TImageList(this);
    AddButtonPictures(ImageList1, bkLogin, kBodyColor);
    ImageList2 = new TImageList(this);
    AddCornerPictures(ImageList2, kFrameColor);
    ImageList3 = new TImageList(this);
    AddButtonPictures(ImageList3, bkPlain, kBodyColor);
    ImageList4 = new TImageList(this);
    AddButtonPictures(ImageList4, bkPlain, kBodyColor);
    ImageList5 = new TImageList(this);
    AddCheckPictures(ImageList5, kBodyColor);
    ImageList6 = new TImageList(this);
    AddEditPictures(ImageList6);

    // Their pictures carry the signs.
    XPButton4 = Make<TXPButton>(this, 664, 16, kCornerWidth, kCornerHeight);
    XPButton5 = Make<TXPButton>(this, 694, 16, kCornerWidth, kCornerHeight);

    ListBox1 = Make<TListBox>(this, 24, 84, 330, 240);
    ListBox1->SetItemHeight(16);
    ListBox1->SetVisible(false);
    LabelTest = Make<TLabel>(this, 24, 332, 40, 16, u8"测速");
    LabelOption = Make<TLabel>(this, 80, 332, 40, 16, u8"换台");
    LabelTest->SetVisible(false);
    LabelOption->SetVisible(false);

    Make<TLabel>(this, 400, 96, 60, 18, u8"用户名:");
    Edit1 = Make<TXPImgEdit>(this, 470, 92, kEditWidth, kEditHeight);
    Edit1->MaxLength = 15;
    Make<TLabel>(this, 400, 136, 60, 18, u8"密  码:");
    Edit2 = Make<TXPImgEdit>(this, 470, 132, kEditWidth, kEditHeight);
    Edit2->MaxLength = 11;
    Edit2->SetPasswordChar('*');
    for (TXPImgEdit* e : {Edit1, Edit2}) {
        e->SetImages(ImageList6);
        e->SetImageNormal(0);
        e->SetImageHover(1);
        e->SetImageDisable(2);
        e->SetImageEditting(3);
        e->SetClientRectTop(4);
    }

    CheckBox1 = Make<TXPCheckBox>(this, 470, 174, kCheckSize, kCheckSize);
    Label1 = Make<TLabel>(this, 492, 173, 160, 16, u8"记住登录名和密码");
    CheckBox4 = Make<TXPCheckBox>(this, 470, 198, kCheckSize, kCheckSize);
    Label2 = Make<TLabel>(this, 492, 197, 160, 16, u8"更新证券市场代码");
    for (TXPCheckBox* c : {CheckBox1, CheckBox4}) {
        // Unchecked normal and disabled are picture 0, the default index.
        c->SetImages(ImageList5);
        c->SetImage(TXPCheckBox::ciHover, 1);
        c->SetImage(TXPCheckBox::ciDown, 1);
        c->SetImage(TXPCheckBox::ciChecked, 2);
        c->SetImage(TXPCheckBox::ciCheckedHover, 3);
        c->SetImage(TXPCheckBox::ciCheckedDown, 3);
        c->SetImage(TXPCheckBox::ciCheckedDisable, 2);
    }

    XPButton1 = Make<TXPButton>(this, 400, 240, kButtonWidth, kButtonHeight, u8"登  录");
    XPButton1->Font()->SetColor(clWhite); // on the coloured picture
    XPButton2 = Make<TXPButton>(this, 500, 240, kButtonWidth, kButtonHeight, u8"脱机浏览");
    XPButton3 = Make<TXPButton>(this, 600, 240, kButtonWidth, kButtonHeight, u8"配  置");
    // Each list holds normal, hot and pressed; disabled shows the normal picture with grey text.
    const struct { TXPButton* button; TImageList* list; int first; } skinned[] = {
        {XPButton1, ImageList1, 0}, {XPButton2, ImageList3, 0}, {XPButton3, ImageList4, 0},
        {XPButton4, ImageList2, 0}, {XPButton5, ImageList2, 3}};
    for (auto s : skinned) {
        s.button->SetImages(s.list);
        s.button->SetImageNormal(s.first);
        s.button->SetImageHover(s.first + 1);
        s.button->SetImageDown(s.first + 2);
        s.button->SetImageDisable(s.first);
    }
    LabelOffline = Make<TLabel>(this, 560, 292, 60, 16, u8"脱机浏览");
    LabelQuit = Make<TLabel>(this, 640, 292, 60, 16, u8"退    出");
    for (TLabel* l : {LabelTest, LabelOption, LabelOffline, LabelQuit})
        l->SetLinkStyle(true);

    Label6 = Make<TLabel>(this, 24, 372, 680, 18);
    Label6->SetAutoSize(false);

    Button1 = HiddenButton(this, u8"联    机");
    Button2 = HiddenButton(this, u8"退    出");
    Button2->ModalResult = 2;
    Button3 = HiddenButton(this, u8"脱机浏览");
    Button3->ModalResult = 3;
    Button4 = HiddenButton(this, u8"配    置");
    Button5 = HiddenButton(this, u8"测    速");

    Timer1 = new TTimer(this);
    Timer1->SetEnabled(false);
    Timer2 = new TTimer(this);
    Timer2->SetEnabled(false);
    Timer3 = new TTimer(this);
    Timer3->SetEnabled(false);
    Timer3->SetInterval(250);
    Timer1->OnTimer = Bind(this, &TClientRight::Timer1Timer);
    Timer2->OnTimer = Bind(this, &TClientRight::Timer2Timer);
    Timer3->OnTimer = Bind(this, &TClientRight::Timer3Timer);

    XPButton1->OnClick = Bind(this, &TClientRight::LoginClick);
    Button1->OnClick = XPButton1->OnClick;
    XPButton2->OnClick = Bind(this, &TClientRight::OfflineClick);
    LabelOffline->OnClick = XPButton2->OnClick;
    XPButton3->OnClick = Bind(this, &TClientRight::NetworkClick);
    Button4->OnClick = XPButton3->OnClick;
    XPButton4->OnClick = Bind(this, &TClientRight::MinimizeClick);
    XPButton5->OnClick = Bind(this, &TClientRight::QuitClick);
    LabelQuit->OnClick = XPButton5->OnClick;
    LabelTest->OnClick = Bind(this, &TClientRight::SpeedTestClick);
    Button5->OnClick = LabelTest->OnClick;
    LabelOption->OnClick = Bind(this, &TClientRight::ChangeServerClick);
    Label1->OnClick = [this](TObject*) { CheckBox1->SetChecked(!CheckBox1->Checked()); };
    Label2->OnClick = [this](TObject*) { CheckBox4->SetChecked(!CheckBox4->Checked()); };
    CheckBox4->OnClick = Bind(this, &TClientRight::CheckBox4Click);
    for (TXPImgEdit* e : {Edit1, Edit2})
        e->OnKeyPress = [](TObject*, char& key) {
            if (key == '\r' || key == '\n' || key == '\t')
                key = 0; // a one-line field: Enter and Tab move on, they are no text
        };
    for (TXPImgEdit* e : {Edit1, Edit2})
        e->OnEnter = [e](TObject*) { e->SelectAll(); }; // typing replaces a remembered text
    Edit1->OnKeyDown = Bind(this, &TClientRight::Edit1KeyDown);
    Edit2->OnKeyDown = Bind(this, &TClientRight::EnterRunsLogin);
    ListBox1->OnKeyDown = Bind(this, &TClientRight::EnterRunsLogin);
}

void TClientRight::FormCreate(TObject*)
{
    ApplySkinFiles();
    // Loaded once; it stays for the life of the process.
    if (IsAccountLibraryLoaded() || LoadAccountLibrary())
        Label1->SetCaption(u8"保存用户名"_gbk);
    std::memset(servers_, 0, sizeof servers_);
    remember_ = false;
    std::memset(userName_, 0, sizeof userName_);
    std::memset(password_, 0, sizeof password_);
    CheckBox4->SetChecked(ConfigureMgr::Instance()->GetInt(4, "Parameter", "DownEach", 1) == 1);
    MoveUserSettings();
    const std::string user = UserServerIniPath();
    char name[64] = {};
    GetPrivateProfileString("Server", "UserName", "", name, sizeof name, user.c_str());
    CopyText(userName_, sizeof userName_, name);
    if (!IsAccountLibraryLoaded())
        CopyText(password_, sizeof password_, ReadUserSecret("Server", "Password", 31));
    remember_ = GetPrivateProfileInt("Server", "SavePass", 1, user.c_str()) != 0;
    ReadServers();
    int last = GetPrivateProfileInt("RIGHT", "lastindex", 0, kSharedServerIni);
    if (last >= ListBox1->Count() || last < 0)
        last = 0;
    SelectServer(last);
    RefreshSpeedTexts();
}

void TClientRight::ReadServers()
{
    ListBox1->Clear();
    const int count = ReadServerList(servers_);
    ReadServerSpeeds(servers_, count);
    for (int i = 0; i < count; ++i)
        ListBox1->Items()->Add(servers_[i].name);
}

void TClientRight::RefreshSpeedTexts()
{
    const int count = ListBox1->Count();
    const int selected = ListBox1->ItemIndex();
    for (int i = 0; i < count; ++i)
        ListBox1->Items()->SetStrings(i, SpeedText(servers_[i], SpeedTextStyle::LoginList, count));
    ListBox1->SetItemIndex(selected);
}

void TClientRight::SelectServer(int i)
{
    if (i < 0 || i >= ListBox1->Count() || i > 31)
        return;
    ListBox1->SetItemIndex(i);
    CheckBox1->SetChecked(remember_);
    Edit1->SetText(CheckBox1->Checked() ? userName_ : "");
    Edit2->SetText(CheckBox1->Checked() && !IsAccountLibraryLoaded() ? password_ : "");
    Edit1->SelectAll();
}

std::string TClientRight::ServerName(int index) const
{
    return index >= 0 && index < kMaxServers ? servers_[index].name : "";
}

void TClientRight::FormShow(TObject*)
{
    const bool shown = ConfigureMgr::Instance()->GetInt(4, "Debug", "ShowServerList", 0) != 0;
    ListBox1->SetVisible(shown);
    LabelTest->SetVisible(shown);
    LabelOption->SetVisible(shown);
    Timer2->SetInterval(1);
    Timer2->SetEnabled(true);
    // Typing starts in the user name, or in the password when the name is remembered.
    SetActiveControl(FieldText(Edit1).empty() ? Edit1 : Edit2);
}

void TClientRight::Timer2Timer(TObject*)
{
    Timer2->SetInterval(65535);
    Timer2->SetEnabled(false);
    const int last = GetPrivateProfileInt("SpeedTest", "LastSpeedTestData", 0, kSharedServerIni);
    const int ask = GetPrivateProfileInt("SpeedTest", "AskSpeedTest", 1, kSharedServerIni);
    if (ask == 0 && last != 0)
        return;
    SYSTEMTIME now;
    GetLocalTime(&now);
    const int today = now.wYear * 10000 + now.wMonth * 100 + now.wDay;
    const int days = last == 0 ? -1 : DaysBetweenYmd(last, today);
    if (days < 0 || days > GetPrivateProfileInt("SpeedTest", "TestIntervalDays", 30, kSharedServerIni))
        SpeedTestClick(this);
}

void TClientRight::SpeedTestClick(TObject*)
{
    int selected = ListBox1->ItemIndex();
    if (!ShowSpeedTestDialog(this, selected))
        return;
    const int count = ReadServerList(servers_);
    ReadServerSpeeds(servers_, count);
    if (ListBox1->Count() > 0)
        SelectServer(selected);
    RefreshSpeedTexts();
    SYSTEMTIME now;
    GetLocalTime(&now);
    char date[16];
    std::snprintf(date, sizeof date, "%04d%02d%02d", now.wYear, now.wMonth, now.wDay);
    WritePrivateProfileString("SpeedTest", "LastSpeedTestData", date, kSharedServerIni);
}

void TClientRight::NetworkClick(TObject*)
{
    int selected = ListBox1->ItemIndex();
    if (!ShowNetworkDialog(this, selected))
        return;
    ReadServers();
    if (ListBox1->Count() > 0)
        SelectServer(selected);
    RefreshSpeedTexts();
}

void TClientRight::CheckBox4Click(TObject*)
{
    ConfigureMgr::Instance()->WriteInt(4, "Parameter", "DownEach", CheckBox4->Checked() ? 1 : 0);
}

void TClientRight::Edit1KeyDown(TObject*, WORD& key, TShiftState)
{
    if (key != VK_RETURN)
        return;
    key = 0; // a one-line field takes no line break
    Edit2->SetFocus();
    Edit2->SelectAll();
}

void TClientRight::EnterRunsLogin(TObject* sender, WORD& key, TShiftState)
{
    if (key != VK_RETURN)
        return;
    if (sender != ListBox1)
        key = 0; // a one-line field takes no line break
    if (Button1->Enabled())
        LoginClick(this);
}

void TClientRight::LoginClick(TObject*) { RunLogin(false); }

void TClientRight::RunLogin(bool automatic)
{
    const int selected = ListBox1->ItemIndex();
    if (selected < 0 || selected > 31) {
        ShowBox(Handle(), u8"请先添加并选择服务器。  "_gbk, u8"提示", MB_ICONINFORMATION);
        return;
    }
    if (IsAccountLibraryLoaded() && !HasVerifyAccount()) {
        ShowBox(Handle(), u8"文件 VEVovoverUza.dll 不正确。  "_gbk, u8"提示", MB_ICONINFORMATION);
        return;
    }
    SetBusy(true);
    if (!automatic) {
        startingServer_ = selected;
        queue_ = BuildFallbackQueue(servers_, selected);
    }
    servers_[selected].tried = 1;
    WritePrivateProfileString("RIGHT", "lastindex", std::to_string(selected).c_str(), kSharedServerIni);
    std::thread([] { PickWebNewsServer(); }).detach();

    // The password is kept only when the user asks for it, and protected.
    remember_ = CheckBox1->Checked();
    const std::string user = UserServerIniPath();
    WritePrivateProfileString("Server", "SavePass", remember_ ? "1" : "0", user.c_str());
    CopyText(userName_, sizeof userName_, Cut(FieldText(Edit1), 31));
    CopyText(password_, sizeof password_, Cut(FieldText(Edit2), 31));
    WritePrivateProfileString("Server", "UserName", userName_, user.c_str());
    if (IsAccountLibraryLoaded() || !remember_)
        WritePrivateProfileString("Server", "Password", "", user.c_str());
    else
        WriteUserSecret("Server", "Password", password_);
    SetSessionPassword(IsAccountLibraryLoaded() ? "" : password_);

    const ServerEntry& e = servers_[selected];
    WritePrivateProfileString("Server", "Address", e.address, kSharedServerIni);
    WritePrivateProfileString("Server", "Port", std::to_string(e.port).c_str(), kSharedServerIni);
    WritePrivateProfileString("Server", "LoginServer", e.loginServer, kSharedServerIni);
    WritePrivateProfileString("Server", "LoginPort", std::to_string(e.loginPort).c_str(), kSharedServerIni);
    WritePrivateProfileString("Server", "GC", e.relayHost, kSharedServerIni);
    WritePrivateProfileString("Server", "GCPort", std::to_string(e.relayPort).c_str(), kSharedServerIni);
    ChooseF10Server(e.network);

    if (HasVerifyAccount() && !VerifyAccount(e)) {
        SetBusy(false);
        return;
    }
    StartLoginThread();
}

bool TClientRight::VerifyAccount(const ServerEntry& e)
{
    const std::string user = UserServerIniPath();
    const bool relay = GetPrivateProfileInt("ProxyServer", "VorezUze", 0, user.c_str()) != 0 && e.relayHost[0] &&
                       e.relayPort != 0;
    const bool proxy = GetPrivateProfileInt("ProxyServer", "UseProxy", 0, user.c_str()) != 0;
    int code = 0;
    std::string text;
    if (!relay && !proxy) {
        char host[16] = {};
        GetPrivateProfileString("Server", "LoginServer", "", host, sizeof host, kSharedServerIni);
        const int port = GetPrivateProfileInt("Server", "LoginPort", 0, kSharedServerIni);
        code = ::VerifyAccount(text, userName_, password_, host, port);
    } else {
        RelayAnswer answer;
        const auto call = [this](const char* host, int port) {
            std::string ignored;
            ::VerifyAccount(ignored, userName_, password_, host, port);
        };
        if (!RelayAccountRequest(call, RelayPurpose::Login, Handle(), answer))
            return false;
        code = answer.code;
        text = answer.text;
    }
    if (code < 0) {
        ShowBox(Handle(), text, u8"登录失败", MB_ICONERROR);
        return false;
    }
    if (code > 0)
        ShowBox(Handle(), text, u8"提示", MB_ICONINFORMATION);
    return true;
}

void TClientRight::StartLoginThread()
{
    Timer3->SetEnabled(true);
    StopLoginThread(true);
    loginThread_ = std::make_unique<LoginThread>(this);
    loginThread_->Start();
}

void TClientRight::StopLoginThread(bool cancel)
{
    if (!loginThread_)
        return;
    if (cancel)
        loginThread_->Cancel();
    loginThread_->Stop();
    loginThread_.reset();
}

void TClientRight::WndProc(TMessage& m)
{
    switch (m.Msg) {
    case WM_USER_LOGIN_FAILED: {
        char* text = reinterpret_cast<char*>(m.WParam);
        // A failure ends the attempt: its time-out must not cut the next one.
        Timer1->SetEnabled(false);
        StopLoginThread(false);
        Timer3->SetEnabled(false);
        status_ = text ? u8"提示: "_gbk + text : u8"提示: 出错"_gbk;
        delete[] text;
        SetBusy(false);
        BringToFront();
        if (m.LParam == 2)
            PostMessage(Handle(), WM_USER_NEXT_SERVER, 0, 0);
        return;
    }
    case WM_USER_LOAD_PROGRESS: {
        const int market = static_cast<int>(m.LParam & 0xFF);
        const char* name = market < MarketCount ? MarketInfoTable[market].name : "";
        ShowStatus(u8"提示: 同步 "_gbk + name + u8" 信息"_gbk);
        return;
    }
    case WM_USER_LOGIN_DONE:
        Timer3->SetEnabled(false);
        Timer1->SetEnabled(false);
        if (loginThread_) {
            loginThread_->Stop();
            TMFrame::InstallLinks(loginThread_->Slot());
            loginThread_.reset();
        }
        SetModalResult(mrOk);
        return;
    case WM_USER_CONNECTING: {
        Timer1->SetInterval(GetPrivateProfileInt("Option", "LoginTimeout", 5000, kSharedServerIni));
        Timer1->SetEnabled(true);
        const std::string name = ServerName(ListBox1->ItemIndex());
        ShowStatus(u8"尝试连接服务器 "_gbk + name + (m.WParam ? u8" 的缓存IP"_gbk : std::string()));
        return;
    }
    case WM_USER_REDIRECTED:
        ShowStatus(u8"提示: 服务器连接中"_gbk);
        return;
    case WM_USER_VERSION_CHECK:
        ShowStatus(m.WParam == 0 ? u8"提示: 检查版本信息"_gbk : u8"提示: 版本需要升级"_gbk);
        if (m.WParam == 2)
            ShowBox(Owner() ? static_cast<TWinControl*>(Owner())->Handle() : nullptr,
                    u8"客户端软件已更新，但无法启动自动升级程序。请稍后手动下载更新。  "_gbk, u8"提示", MB_ICONERROR);
        return;
    case WM_USER_DOWNLOAD_STEP: {
        const int step = static_cast<int>(m.LParam);
        if (step >= 0 && step < 14)
            ShowStatus(GbkLiteral(kDownloadSteps[step]));
        else
            ShowStatus(u8"提示: 更新配置文件 "_gbk + std::to_string(step - 14));
        return;
    }
    case WM_USER_LOGGED_IN:
        Timer1->SetEnabled(false);
        return;
    case WM_USER_NEXT_SERVER:
        NextServer();
        return;
    case WM_USER_DATACENTER_PROGRESS:
        if (m.WParam == 0)
            ShowStatus(u8"提示: 开始数据初始化"_gbk);
        else if (m.WParam == 1)
            ShowStatus(u8"提示: 初始化期权数据"_gbk);
        return;
    default:
        break;
    }
    TForm::WndProc(m);
}

void TClientRight::AllServersFailed()
{
    ShowStatus(u8"所有服务器的连接尝试均已失败"_gbk);
    ShowBox(Handle(), u8"无法连接服务器，请检查网络。如需使用交易系统，请点击“脱机浏览”。  "_gbk, u8"错误", MB_ICONERROR);
    SetBusy(false);
}

void TClientRight::NextServer()
{
    if (GetPrivateProfileInt("Option", "AutoChangeServer", 1, kSharedServerIni) == 0 &&
        ShowBox(Handle(), u8"登录失败，是否尝试其它服务器？"_gbk, u8"错误", MB_ICONQUESTION | MB_YESNO) != IDYES) {
        AllServersFailed();
        return;
    }
    if (queue_.empty()) {
        SelectServer(startingServer_);
        KeepTypedAccount();
        AllServersFailed();
        return;
    }
    const int next = queue_.front();
    queue_.pop_front();
    SelectServer(next);
    KeepTypedAccount();
    ShowStatus(u8"尝试连接服务器 "_gbk + ServerName(next));
    RunLogin(true);
}

// Selecting a server refills the edits from the store, which is empty when
// the account is not remembered: the automatic change goes on with the one typed.
void TClientRight::KeepTypedAccount()
{
    Edit1->SetText(userName_);
    Edit2->SetText(password_);
    Edit1->SelectAll();
}

void TClientRight::ChangeServerClick(TObject*)
{
    if (queue_.empty() && FallbackQueueExhausted) {
        startingServer_ = ListBox1->ItemIndex();
        queue_ = BuildFallbackQueue(servers_, startingServer_);
        FallbackQueueExhausted = 0;
    }
    if (!queue_.empty()) {
        SelectServer(queue_.front());
        queue_.pop_front();
        return;
    }
    SelectServer(startingServer_);
    FallbackQueueExhausted = 1;
    ShowBox(Handle(), u8"最后一台服务器"_gbk, u8"信息", MB_OK);
}

void TClientRight::Timer1Timer(TObject*)
{
    Timer1->SetEnabled(false);
    if (loginThread_)
        loginThread_->Cancel();
    ShowStatus(u8"连接服务器超时"_gbk);
}

void TClientRight::SetBusy(bool busy)
{
    dots_ = 0;
    Timer3->SetEnabled(busy);
    for (TControl* c : std::initializer_list<TControl*>{Button1, Button3, Button4, XPButton1, XPButton2, XPButton3,
                                                         XPButton4, CheckBox1, CheckBox4})
        c->SetEnabled(!busy);
    Edit1->SetReadOnly(busy);
    Edit2->SetReadOnly(busy);
    ShowStatus(status_);
    if (Edit1->CanFocus())
        Edit1->SetFocus();
    Edit1->SelectAll();
}

void TClientRight::ShowStatus(const std::string& text)
{
    status_ = text;
    Label6->SetCaption(status_ + std::string(dots_, '.'));
    Label6->Update();
}

void TClientRight::Timer3Timer(TObject*)
{
    dots_ = dots_ % 3 + 1;
    ShowStatus(status_);
}

void TClientRight::OfflineClick(TObject*)
{
    SetModalResult(relogin_ ? 2 : Button3->Enabled() ? 3 : 2);
}

void TClientRight::QuitClick(TObject*) { SetModalResult(2); }

void TClientRight::MinimizeClick(TObject*)
{
    if (!relogin_)
        Application->Minimize();
}

void TClientRight::FormClose(TObject*, TCloseAction&)
{
    Timer1->SetEnabled(false);
    Timer3->SetEnabled(false);
    StopLoginThread(ModalResult() == 2);
}
