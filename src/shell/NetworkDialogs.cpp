/*
 * Lets the user edit the quote servers and the proxy settings, and measures the servers' speed to
 * pick the fastest. Both main dialogs hold their own server table, filled from storage on
 * construction, and share it with a SpeedTestRun that starts one thread per listed server. The
 * threads report through WM_USER_SPEED_RESULT to the dialog's window procedure, which passes each
 * result to the run; the run updates the table and the list and selects the best row. A timer in
 * each dialog ends a test that takes too long. The chosen row goes back to the caller through
 * selected, while speeds are saved only when the dialog closes with OK.
 */
#include "shell/NetworkDialogs.h"

#include "client/SpeedTest.h"
#include "foundation/FileHelpers.h"
#include "platform/Ini.h"
#include "platform/MessageBox.h"
#include "platform/Text.h"
#include "controls/FormLayout.h"
#include "shell/MFrame.h"

#include <cstdlib>
#include <cstring>

namespace {

TEdit* MakeEdit(TWinControl* parent, int x, int y, int w, int maxLength)
{
    TEdit* e = Make<TEdit>(parent, x, y, w, 22);
    e->SetMaxLength(maxLength);
    return e;
}

// Read afresh on each call; 16 seconds when the ini file has no entry.
int TestTimeoutSeconds() { return GetPrivateProfileInt("SpeedTest", "TestTimeout", 16, kSharedServerIni); }

// Loads the stored servers and their last speeds into the caller's table, then rebuilds the list
// so that row i shows table[i]. The speed test and the edit commands rely on this matching of rows
// and entries.
void FillList(TListBox* list, ServerEntry* table, SpeedTextStyle style)
{
    const int count = ReadServerList(table);
    ReadServerSpeeds(table, count);
    list->Clear();
    for (int i = 0; i < count; ++i)
        list->Items()->Add(SpeedText(table[i], style, count));
}

// Runs a dialog modally with the process-wide flag set.
template <class D>
bool RunSelecting(D& dialog, int& selected)
{
    // The row goes in before the dialog is shown and comes back however it was closed, so selected
    // can change even when the result is false.
    dialog.selected = selected;
    const int result = RunModal(dialog);
    selected = dialog.selected;
    return result == mrOk;
}

} // namespace

// --- one speed test ------------------------------------------------------

SpeedTestRun::SpeedTestRun(ServerEntry* table, TListBox* list, SpeedTextStyle style)
    : table_(table), list_(list), style_(style)
{
}

// The table and the list are borrowed from the dialog and must outlive the run; only the threads
// are owned here.
SpeedTestRun::~SpeedTestRun() { Stop(); }

// Rewrites the text of the existing rows without adding or removing any. The selection is read
// first and put back afterwards, so the rewriting cannot lose it.
void SpeedTestRun::RefreshTexts()
{
    const int count = ListedCount(table_);
    const int selected = list_->ItemIndex();
    for (int i = 0; i < count && i < list_->Count(); ++i)
        list_->Items()->SetStrings(i, SpeedText(table_[i], style_, count));
    list_->SetItemIndex(selected);
}

// Ends a run still going, resets the speeds to -1 and starts a thread per server, each given its
// table index to report with. Returns false, with nothing started, when the table is empty.
bool SpeedTestRun::Start(HWND window)
{
    Stop();
    const int count = ListedCount(table_);
    if (count == 0)
        return false;
    // 2000 ms is also the value that failures are clamped to, so a server must do better than that
    // to be selected.
    best_ = 2000;
    outstanding_ = count;
    for (int i = 0; i < count; ++i)
        table_[i].speed = -1;
    RefreshTexts();
    for (int i = 0; i < count; ++i) {
        threads_.push_back(std::make_unique<NetSpeedTestThread>(window, i, table_[i]));
        threads_.back()->Start();
    }
    running_ = true;
    return true;
}

// Takes one server's time and returns true only when it was the last one awaited. Results that
// arrive after Stop, or with an index outside the table, are dropped without being counted.
bool SpeedTestRun::Result(int ms, int index)
{
    if (!running_ || index < 0 || index >= ListedCount(table_))
        return false;
    // Negative times and those of 2000 ms or more all become 2000. So -1 in the table means not
    // answered yet, and 2000 means failed or too slow.
    if (ms < 0 || ms >= 2000)
        ms = 2000;
    table_[index].speed = ms;
    list_->Items()->SetStrings(index, SpeedText(table_[index], style_, ListedCount(table_)));
    --outstanding_;
    // Strictly less, so on a tie the earlier result keeps the selection. With 120, 80 and 80 ms
    // arriving in that order, the second server stays selected.
    if (ms < best_) {
        best_ = ms;
        list_->SetItemIndex(index);
    }
    if (outstanding_ > 0)
        return false;
    Stop();
    return true;
}

// Each thread is told to stop before any of them is destroyed. Calling this with no run active is
// harmless, since the thread list is then empty.
void SpeedTestRun::Stop()
{
    for (auto& t : threads_)
        t->Stop();
    threads_.clear();
    running_ = false;
}

// --- add / modify --------------------------------------------------------

TForm_AddSrv::TForm_AddSrv(TComponent* owner, bool modify) : TForm(owner)
{
    SetCaption(modify ? u8"修改服务器"_gbk : u8"新增服务器"_gbk);
    SetBorderStyle(bsDialog);
    SetPosition(poOwnerFormCenter);
    SetBounds(0, 0, 320, 230);
    Make<TLabel>(this, 16, 14, 280, 16, u8"服务器名称 ( 如: 电信主站 ):");
    EditName = MakeEdit(this, 16, 34, 286, 31);
    Make<TLabel>(this, 16, 66, 80, 16, u8"网络类型:");
    RadioTelecom = Make<TRadioButton>(this, 100, 64, 70, 20, u8"电信");
    RadioNetcom = Make<TRadioButton>(this, 180, 64, 70, 20, u8"网通");
    // Default for a new server; ModifyClick overrides it from the entry.
    RadioTelecom->SetChecked(true);
    Make<TLabel>(this, 16, 96, 90, 16, u8"服务器地址:");
    EditAddress = MakeEdit(this, 110, 92, 192, 253);
    Make<TLabel>(this, 16, 128, 90, 16, u8"服务器端口:");
    EditPort = MakeEdit(this, 110, 124, 80, 5);
    EditPort->SetText("13792");
    ButtonOk = Make<TButton>(this, 130, 186, 80, 26, u8"确定");
    ButtonOk->Default = true;
    // The button has no ModalResult of its own, so the form closes with OK only after OkClick has
    // checked the fields.
    ButtonOk->OnClick = Bind(this, &TForm_AddSrv::OkClick);
    ButtonCancel = Make<TButton>(this, 222, 186, 80, 26, u8"取消");
    ButtonCancel->Cancel = true;
    ButtonCancel->ModalResult = mrCancel;
}

void TForm_AddSrv::OkClick(TObject*)
{
    // Only the first missing field is reported, the name before the address, and the form stays
    // open.
    const char8_t* missing = EditName->Text().empty()      ? u8"服务器名称不能为空。  "
                          : EditAddress->Text().empty() ? u8"服务器地址不能为空。  "
                                                        : nullptr;
    if (missing) {
        ShowBox(Handle(), GbkLiteral(missing), u8"错误", MB_ICONERROR);
        return;
    }
    SetModalResult(mrOk);
}

// --- network settings ----------------------------------------------------

TQuoteNetworkDlg::TQuoteNetworkDlg(TComponent* owner) : TForm(owner)
{
    SetCaption(u8"网络设置"_gbk);
    SetBorderStyle(bsDialog);
    SetPosition(poOwnerFormCenter);
    SetBounds(0, 0, 470, 420);
    // This local hides the member of the same name for the rest of the constructor, hence
    // this->servers for the table below.
    auto* servers = Make<TGroupBox>(this, 10, 8, 450, 180, u8" 行情服务器 ");
    ListBox1 = Make<TListBox>(servers, 10, 22, 330, 148);
    ButtonAdd = Make<TButton>(servers, 354, 22, 84, 26, u8"添加");
    ButtonModify = Make<TButton>(servers, 354, 56, 84, 26, u8"修改");
    ButtonDelete = Make<TButton>(servers, 354, 90, 84, 26, u8"删除");
    ButtonTest = Make<TButton>(servers, 354, 124, 84, 26, u8"测速");
    auto* proxy = Make<TGroupBox>(this, 10, 196, 450, 178, u8" 代理服务器 ");
    CheckUseProxy = Make<TCheckBox>(proxy, 10, 22, 140, 20, u8"使用代理服务器");
    CheckRelay = Make<TCheckBox>(proxy, 200, 22, 140, 20, u8"使用绿色通道");
    RadioHttp = Make<TRadioButton>(proxy, 10, 50, 80, 20, "HTTP");
    RadioSocks5 = Make<TRadioButton>(proxy, 100, 50, 90, 20, "SOCKS 5");
    RadioSocks4 = Make<TRadioButton>(proxy, 200, 50, 90, 20, "SOCKS 4");
    Make<TLabel>(proxy, 10, 82, 40, 16, u8"地址:");
    EditAddress = MakeEdit(proxy, 50, 78, 220, 253);
    Make<TLabel>(proxy, 290, 82, 40, 16, u8"端口:");
    EditPort = MakeEdit(proxy, 330, 78, 80, 5);
    CheckCert = Make<TCheckBox>(proxy, 10, 110, 160, 20, u8"代理需要身份验证");
    Make<TLabel>(proxy, 10, 142, 50, 16, u8"用户名:");
    EditUser = MakeEdit(proxy, 62, 138, 140, 32);
    Make<TLabel>(proxy, 220, 142, 40, 16, u8"密码:");
    EditPassword = MakeEdit(proxy, 262, 138, 140, 32);
    EditPassword->SetPasswordChar('*');
    ButtonOk = Make<TButton>(this, 280, 384, 84, 26, u8"确定");
    ButtonCancel = Make<TButton>(this, 376, 384, 84, 26, u8"取消");
    ButtonCancel->Cancel = true;
    ButtonCancel->ModalResult = mrCancel;
    TimeOut = new TTimer(this);
    TimeOut->SetEnabled(false);
    // Runs out when some servers have not answered in time; those keep the speed -1.
    TimeOut->OnTimer = [this](TObject*) { StopTest(); };

    ButtonAdd->OnClick = Bind(this, &TQuoteNetworkDlg::AddClick);
    ButtonModify->OnClick = Bind(this, &TQuoteNetworkDlg::ModifyClick);
    ButtonDelete->OnClick = Bind(this, &TQuoteNetworkDlg::DeleteClick);
    ButtonTest->OnClick = Bind(this, &TQuoteNetworkDlg::TestClick);
    ButtonOk->OnClick = Bind(this, &TQuoteNetworkDlg::OkClick);
    // SOCKS 4 is left out because it has a handler of its own, which also clears the
    // authentication box.
    for (TButtonControl* c : std::initializer_list<TButtonControl*>{CheckUseProxy, RadioHttp, RadioSocks5, CheckCert})
        c->OnClick = Bind(this, &TQuoteNetworkDlg::UpdateEnabled);
    RadioSocks4->OnClick = [this](TObject*) {
        CheckCert->SetChecked(false);
        UpdateEnabled();
    };
    OnShow = Bind(this, &TQuoteNetworkDlg::FormShow);
    OnClose = Bind(this, &TQuoteNetworkDlg::FormClose);

    test_ = std::make_unique<SpeedTestRun>(this->servers, ListBox1, SpeedTextStyle::NetworkList);
    TimeOut->SetInterval(static_cast<UINT>(TestTimeoutSeconds()) * 1000);
    FillList(ListBox1, this->servers, SpeedTextStyle::NetworkList);
    // The relay box is shown only if at least one server in the table has a relay host.
    CheckRelay->SetVisible(false);
    for (int i = 0; i < ListedCount(this->servers); ++i)
        if (this->servers[i].relayHost[0])
            CheckRelay->SetVisible(true);
    const std::string user = UserServerIniPath();
    char text[256];
    GetPrivateProfileString("ProxyServer", "Address", "", text, sizeof text, user.c_str());
    EditAddress->SetText(text);
    GetPrivateProfileString("ProxyServer", "UserName", "", text, sizeof text, user.c_str());
    EditUser->SetText(text);
    // The password goes through ReadUserSecret instead of the plain ini calls used for the other
    // fields.
    EditPassword->SetText(ReadUserSecret("ProxyServer", "Password", 32));
    EditPort->SetText(std::to_string(GetPrivateProfileInt("ProxyServer", "Port", 1080, user.c_str())));
    CheckCert->SetChecked(GetPrivateProfileInt("ProxyServer", "CertUser", 1, user.c_str()) != 0);
    // 0 is no proxy, 1 SOCKS 5, 2 SOCKS 4, and any other value HTTP. OkClick writes 3 for HTTP.
    const int useProxy = GetPrivateProfileInt("ProxyServer", "UseProxy", 0, user.c_str());
    CheckUseProxy->SetChecked(useProxy != 0);
    if (useProxy == 1)
        RadioSocks5->SetChecked(true);
    else if (useProxy == 2)
        RadioSocks4->SetChecked(true);
    else if (useProxy != 0)
        RadioHttp->SetChecked(true);
    CheckRelay->SetChecked(GetPrivateProfileInt("ProxyServer", "VorezUze", 0, user.c_str()) != 0);
    UpdateEnabled();
}

TQuoteNetworkDlg::~TQuoteNetworkDlg() { StopTest(); }

// The caller sets selected after construction, so the row can be applied only when the form is
// shown. An index outside the list is ignored.
void TQuoteNetworkDlg::FormShow(TObject*)
{
    if (selected >= 0 && selected < ListBox1->Count())
        ListBox1->SetItemIndex(selected);
}

// Derives the enabled state of the proxy fields from the boxes and radio buttons. Switching the
// proxy on with no kind chosen picks HTTP, so OkClick has a definite kind to save.
void TQuoteNetworkDlg::UpdateEnabled(TObject*)
{
    const bool proxy = CheckUseProxy->Checked();
    if (proxy && !RadioHttp->Checked() && !RadioSocks5->Checked() && !RadioSocks4->Checked())
        RadioHttp->SetChecked(true);
    for (TControl* c : std::initializer_list<TControl*>{RadioHttp, RadioSocks5, RadioSocks4, EditAddress, EditPort})
        c->SetEnabled(proxy);
    // SOCKS 4 takes no password, so authentication is disabled for it. The user name and password
    // need the box to be both enabled and checked.
    CheckCert->SetEnabled(proxy && !RadioSocks4->Checked());
    const bool cert = CheckCert->Enabled() && CheckCert->Checked();
    EditUser->SetEnabled(cert);
    EditPassword->SetEnabled(cert);
}

// Inserts the new server above the selected row, or at the top if none is selected. A full table
// refuses before the form opens.
void TQuoteNetworkDlg::AddClick(TObject*)
{
    const int count = ListedCount(servers);
    if (count >= kMaxServers)
        return;
    const int at = ListBox1->ItemIndex() >= 0 ? ListBox1->ItemIndex() : 0;
    TForm_AddSrv add(this, false);
    const int result = RunModal(add);
    if (result != mrOk)
        return;
    // Copied now, because the shift and the reset below overwrite this slot.
    const ServerEntry before = servers[at];
    // Moves the entries from at one place down, and the last slot drops out. If kMaxServers were
    // 10 and at 2, the 7 entries 2 to 8 would move to 3 to 9.
    std::memmove(&servers[at + 1], &servers[at], sizeof(ServerEntry) * (kMaxServers - 1 - at));
    ServerEntry& e = servers[at];
    e = ServerEntry{};
    CopyAnsiToBuffer(add.EditName->Text(), e.name, sizeof e.name);
    CopyAnsiToBuffer(add.EditAddress->Text(), e.address, sizeof e.address);
    e.port = static_cast<uint16_t>(std::atoi(add.EditPort->Text().c_str()));
    e.network = add.RadioTelecom->Checked() ? 1 : 2;
    // The form does not ask for login server and relay, so the new entry inherits them from the
    // one it pushed down. With an empty table there is none to inherit from and they stay zero.
    if (at < count) {
        std::memcpy(e.loginServer, before.loginServer, sizeof e.loginServer);
        e.loginPort = before.loginPort;
        std::memcpy(e.relayHost, before.relayHost, sizeof e.relayHost);
        e.relayPort = before.relayPort;
    }
    ListBox1->Items()->Insert(at, e.name);
    // Keeps the list from outgrowing the table.
    while (ListBox1->Count() > kMaxServers)
        ListBox1->Items()->Delete(kMaxServers);
    ListBox1->SetItemIndex(at);
}

// Edits the selected entry through the add form. The entry changes only on OK, and its login
// server and relay are left as they were.
void TQuoteNetworkDlg::ModifyClick(TObject*)
{
    const int i = ListBox1->ItemIndex();
    if (i < 0 || i >= ListedCount(servers))
        return;
    ServerEntry& e = servers[i];
    TForm_AddSrv edit(this, true);
    edit.EditName->SetText(e.name);
    edit.EditAddress->SetText(e.address);
    edit.EditPort->SetText(std::to_string(e.port));
    (e.network == 2 ? edit.RadioNetcom : edit.RadioTelecom)->SetChecked(true);
    if (RunModal(edit) != mrOk)
        return;
    CopyAnsiToBuffer(edit.EditName->Text(), e.name, sizeof e.name);
    CopyAnsiToBuffer(edit.EditAddress->Text(), e.address, sizeof e.address);
    e.port = static_cast<uint16_t>(std::atoi(edit.EditPort->Text().c_str()));
    e.network = edit.RadioTelecom->Checked() ? 1 : 2;
    ListBox1->Items()->SetStrings(i, e.name);
    ListBox1->SetItemIndex(i);
}

void TQuoteNetworkDlg::DeleteClick(TObject*)
{
    const int i = ListBox1->ItemIndex();
    if (i < 0 || i >= ListedCount(servers))
        return;
    if (ShowBox(Handle(), u8"删除选中的服务器？  "_gbk, u8"提示", MB_ICONQUESTION | MB_YESNO) != IDYES)
        return;
    // Closes the gap by moving the later entries up, then clears the last slot, which would
    // otherwise remain as a duplicate.
    std::memmove(&servers[i], &servers[i + 1], sizeof(ServerEntry) * (kMaxServers - 1 - i));
    servers[kMaxServers - 1] = ServerEntry{};
    ListBox1->Items()->Delete(i);
    // The entry that moved up becomes selected; after deleting the last row the selection returns
    // to the top. Deleting row 3 of 4 leaves 3 rows, so row 0 is chosen.
    ListBox1->SetItemIndex(i < ListBox1->Count() ? i : 0);
}

// The button both starts and stops the test. The timer and the caption change only once a run has
// really started, so an empty table leaves them alone.
void TQuoteNetworkDlg::TestClick(TObject*)
{
    if (test_->Running()) {
        StopTest();
        return;
    }
    if (!test_->Start(Handle()))
        return;
    TimeOut->SetEnabled(true);
    ButtonTest->SetCaption(u8"停止"_gbk);
}

// The common end for the timeout, the button, the last result, OK, closing and destruction. It may
// run more than once for the same test.
void TQuoteNetworkDlg::StopTest()
{
    TimeOut->SetEnabled(false);
    if (test_)
        test_->Stop();
    ButtonTest->SetCaption(u8"测速"_gbk);
}

void TQuoteNetworkDlg::WndProc(TMessage& m)
{
    // WParam carries the time in ms and LParam the server's index. After the last result the run
    // has already stopped itself; StopTest then resets the timer and the button.
    if (m.Msg == WM_USER_SPEED_RESULT) {
        if (test_->Result(static_cast<int>(m.WParam), static_cast<int>(m.LParam)))
            StopTest();
        return;
    }
    TForm::WndProc(m);
}

void TQuoteNetworkDlg::OkClick(TObject*)
{
    // The test ends before the table is written, so no later result can change it.
    StopTest();
    WriteServerList(servers);
    const std::string user = UserServerIniPath();
    WritePrivateProfileString("ProxyServer", "VorezUze", CheckRelay->Checked() ? "1" : "0", user.c_str());
    // With the proxy off only the switch is written, so the address, user and other details saved
    // earlier are there again when it is turned back on.
    if (!CheckUseProxy->Checked()) {
        WritePrivateProfileString("ProxyServer", "UseProxy", "0", user.c_str());
    } else {
        const char* kind = RadioSocks5->Checked() ? "1" : RadioSocks4->Checked() ? "2" : "3";
        WritePrivateProfileString("ProxyServer", "UseProxy", kind, user.c_str());
        WritePrivateProfileString("ProxyServer", "Address", EditAddress->Text().substr(0, 127).c_str(), user.c_str());
        WritePrivateProfileString("ProxyServer", "UserName", EditUser->Text().substr(0, 127).c_str(), user.c_str());
        WriteUserSecret("ProxyServer", "Password", EditPassword->Text().substr(0, 127));
        // The text passes through a number, so an empty port is stored as 0 and "1080x" as 1080.
        WritePrivateProfileString("ProxyServer", "Port", std::to_string(std::atoi(EditPort->Text().c_str())).c_str(),
                                  user.c_str());
        WritePrivateProfileString("ProxyServer", "CertUser", CheckCert->Checked() ? "1" : "0", user.c_str());
    }
    SetModalResult(mrOk);
}

void TQuoteNetworkDlg::FormClose(TObject*, TCloseAction&)
{
    StopTest();
    // Recorded on cancel too; RunSelecting hands it to the caller.
    selected = ListBox1->ItemIndex();
    if (ModalResult() == mrOk)
        WriteServerSpeeds(servers);
}

// --- speed test ----------------------------------------------------------

TSrvSpdTestDlg::TSrvSpdTestDlg(TComponent* owner) : TForm(owner)
{
    SetCaption(u8"服务器测速"_gbk);
    SetBorderStyle(bsDialog);
    // No close box in the title bar, so with both buttons disabled during a test the user has to
    // wait for its end.
    SetBorderIcons(0);
    SetPosition(poOwnerFormCenter);
    SetBounds(0, 0, 430, 330);
    ListBox1 = Make<TListBox>(this, 10, 10, 410, 200);
    const char8_t* notes[] = {u8"测试需要", u8"８", u8"秒钟左右，系统会自动选择最优的行情服务器！",
                           u8"用户也可以通过登录界面中的“配置”按钮随时进行自动优选或", u8"者手动选择。"};
    // The first three notes form one sentence on a single row, placed side by side at these x
    // positions; the other two get rows of their own.
    const int xs[] = {10, 66, 84};
    for (int i = 0; i < 3; ++i)
        Make<TLabel>(this, xs[i], 218, 330, 16, notes[i])->Font()->SetColor(RGB(255, 0, 0));
    Make<TLabel>(this, 10, 238, 410, 16, notes[3])->Font()->SetColor(RGB(255, 0, 0));
    Make<TLabel>(this, 10, 258, 410, 16, notes[4])->Font()->SetColor(RGB(255, 0, 0));
    ButtonStart = Make<TButton>(this, 220, 290, 96, 28, u8"开始测速");
    ButtonOk = Make<TButton>(this, 324, 290, 96, 28, u8"确定");
    ButtonOk->ModalResult = mrOk;
    Timer1 = new TTimer(this);
    Timer1->SetEnabled(false);
    Timer1->SetInterval(1000);
    Timer1->OnTimer = Bind(this, &TSrvSpdTestDlg::Tick);
    ButtonStart->OnClick = Bind(this, &TSrvSpdTestDlg::StartClick);
    OnShow = Bind(this, &TSrvSpdTestDlg::FormShow);
    OnClose = Bind(this, &TSrvSpdTestDlg::FormClose);
    test_ = std::make_unique<SpeedTestRun>(servers, ListBox1, SpeedTextStyle::SpeedTestList);
    FillList(ListBox1, servers, SpeedTextStyle::SpeedTestList);
}

TSrvSpdTestDlg::~TSrvSpdTestDlg() { StopTest(); }

void TSrvSpdTestDlg::FormShow(TObject*)
{
    if (selected >= 0 && selected < ListBox1->Count())
        ListBox1->SetItemIndex(selected);
    // The test starts by itself, after the caller's row has been selected.
    StartClick(this);
}

// StopTest first brings the buttons back to their idle state. If there is no server to test, they
// stay that way and the dialog can still be closed.
void TSrvSpdTestDlg::StartClick(TObject*)
{
    StopTest();
    if (!test_->Start(Handle()))
        return;
    secondsLeft_ = TestTimeoutSeconds();
    ButtonStart->SetEnabled(false);
    ButtonOk->SetEnabled(false);
    ButtonOk->SetCaption(u8"确定("_gbk + std::to_string(secondsLeft_) + ")");
    Timer1->SetEnabled(true);
}

// Runs once a second. Starting from 16, the caption counts down from 15 to 1 and the sixteenth
// tick ends the test.
void TSrvSpdTestDlg::Tick(TObject*)
{
    if (--secondsLeft_ > 0)
        ButtonOk->SetCaption(u8"确定("_gbk + std::to_string(secondsLeft_) + ")");
    else
        StopTest();
}

// Also called from the destructor, and when nothing is running. Enabling OK again is what lets the
// user leave after a test.
void TSrvSpdTestDlg::StopTest()
{
    Timer1->SetEnabled(false);
    if (test_)
        test_->Stop();
    ButtonOk->SetCaption(u8"确定"_gbk);
    ButtonOk->SetEnabled(true);
    ButtonStart->SetEnabled(true);
}

void TSrvSpdTestDlg::WndProc(TMessage& m)
{
    if (m.Msg == WM_USER_SPEED_RESULT) {
        if (test_->Result(static_cast<int>(m.WParam), static_cast<int>(m.LParam)))
            StopTest();
        return;
    }
    TForm::WndProc(m);
}

// Unlike the network dialog, this one saves only the measured speeds, since the server list cannot
// be edited here.
void TSrvSpdTestDlg::FormClose(TObject*, TCloseAction&)
{
    StopTest();
    selected = ListBox1->ItemIndex();
    if (ModalResult() == mrOk)
        WriteServerSpeeds(servers);
}

// True only if closed with OK. A selected outside the list, such as -1, preselects nothing.
bool ShowSpeedTestDialog(TComponent* owner, int& selected)
{
    TSrvSpdTestDlg dialog(owner);
    return RunSelecting(dialog, selected);
}

bool ShowNetworkDialog(TComponent* owner, int& selected)
{
    TQuoteNetworkDlg dialog(owner);
    return RunSelecting(dialog, selected);
}
