// Menus built from settings: the six web menus and the user's own blocks.
#include "shell/MFrame.h"

#include "foundation/ConfigureMgr.h"
#include "foundation/HotKey.h"
#include "platform/File.h"
#include "platform/Ini.h"
#include "platform/Module.h"
#include "platform/Path.h"
#include "shell/FrameTrading.h"
#include "marketdata/BlockTree.h"
#include "marketdata/Blocks.h"
#include "marketdata/UserMarket.h"
#include "pages/MultiViewMain.h"
#include "pages/ViewAttr.h"
#include "platform/Crash.h"
#include "platform/MessageBox.h"
#include "platform/Text.h"
#include "views/Report.h"

#include <cstdio>
#include <cstring>

namespace {

constexpr int kUserSettings = 7;  // usersetting.ini
constexpr int kWebMenus = 6;
constexpr int kQuoteTable = 0x2001;

std::string WebSetting(const std::string& key, size_t limit)
{
    std::string value = ConfigureMgr::Instance()->GetString(kUserSettings, "Web", key.c_str(), "");
    return value.size() > limit ? value.substr(0, limit) : value;
}

// "caption:address"; a value that starts with an address ("https://...")
// is the address and its own caption.
bool SplitWebEntry(const std::string& value, std::string& caption, std::string& address)
{
    const size_t colon = value.find(':');
    if (colon != std::string::npos && value.compare(colon, 3, "://") == 0) {
        caption = address = value;
        return true;
    }
    caption = value.substr(0, colon);
    address = colon == std::string::npos ? "" : value.substr(colon + 1);
    return colon != std::string::npos;
}

}  // namespace

int TMFrame::WebMenuNumber(const TMenuItem* menu) const
{
    const TMenuItem* menus[kWebMenus] = {N92, N91, N90, N50, N93, N25};
    for (int i = 0; i < kWebMenus; ++i)
        if (menu && menus[i] == menu)
            return i + 1;
    return 0;
}

void TMFrame::BuildWebMenus()
{
    TMenuItem* menus[kWebMenus] = {N92, N91, N90, N50, N93, N25};
    for (TMenuItem* menu : menus) {
        menu->SetCaption("");
        menu->Visible = false;
        menu->Clear();
    }
    const std::string fallback = u8"网站"_gbk;
    for (int n = 1; n <= kWebMenus; ++n) {
        const std::string caption = ConfigureMgr::Instance()->GetString(
            kUserSettings, "Web", ("MenuName" + std::to_string(n)).c_str(), fallback.c_str());
        TMenuItem* menu = menus[n - 1];
        if (!caption.empty()) {
            menu->SetCaption(caption);
            menu->Visible = true;
            BuildWebMenu("Web", menu, true);
        }
        if (n == kWebMenus && !WebSetting("Wap", 255).empty()) {
            if (menu->Count() > 0)
                AddMenu(menu, u8"-");
            AddMenu(menu, u8"在线服务中心")->OnClick = [this](TObject*) { WebMenuClick(N50); };
        }
        // A menu that is a direct link needs no entries: hidden, its link could never be opened.
        const bool direct = !WebSetting("Wap" + std::to_string(n), 255).empty();
        if (menu->Visible && menu->Count() == 0 && !direct)
            menu->Visible = false;
        menu->OnClick = [this, menu](TObject*) { WebMenuClick(menu); };
        if (caption == fallback)
            break;
    }
    menuBar_.RecalcItemRects();
}

void TMFrame::BuildWebMenu(const char* prefix, TMenuItem* menu, bool)
{
    const int n = WebMenuNumber(menu);
    if (n == 0)
        return;
    for (int k = 1;; ++k) {
        char key[32];
        std::snprintf(key, sizeof key, "%s%d%d", prefix, n, k);
        const std::string value = WebSetting(key, 255);
        if (value.empty())
            return;
        std::string caption, address;
        SplitWebEntry(value, caption, address);
        auto* item = new TMenuItem(this);
        item->SetCaption(caption);
        item->SetTag(k - 1);
        item->OnClick = Bind(this, &TMFrame::WebClick);
        menu->Add(item);
    }
}

void TMFrame::WebClick(TObject* Sender)
{
    auto* item = dynamic_cast<TMenuItem*>(Sender);
    if (!item || !item->Parent())
        return;
    const int n = WebMenuNumber(item->Parent());
    char key[32];
    std::snprintf(key, sizeof key, "Web%d%d", n, static_cast<int>(item->Tag()) + 1);
    std::string caption, address;
    if (!SplitWebEntry(WebSetting(key, 511), caption, address))
        return;
    // Only web addresses open, through the desktop's handler.
    if (!ShellOpenUrl(address))
        ShowBox(Handle(), u8"无法启动浏览器。  "_gbk, u8"错误", MB_ICONERROR);
}

void TMFrame::WebMenuClick(TMenuItem* menu)
{
    const int n = WebMenuNumber(menu);
    const std::string address = n ? WebSetting("Wap" + std::to_string(n), 511) : "";
    if (address.empty())
        return;
    menu->Clear();  // from now on the item is a plain command
    if (!ShellOpenUrl(address))
        ShowBox(Handle(), u8"无法启动浏览器。  "_gbk, u8"错误", MB_ICONERROR);
}

void TMFrame::BuildCustomBlockMenu()
{
    const std::string caption = u8"自选板块"_gbk;
    if (N2->Count() > 0 && N2->Items(N2->Count() - 1)->Caption() == caption)
        delete N2->Items(N2->Count() - 1);
    TMenuItem* mine = AddMenu(N2, u8"自选板块");
    for (int i = 0; i < BlockCount; ++i) {
        const BlockRecord& block = BlockTable[i];
        if (!block.inUse || block.kind <= 4)
            continue;
        auto* item = new TMenuItem(this);
        item->SetCaption(std::string(block.name, strnlen(block.name, sizeof block.name)));
        item->SetTag(block.id);
        item->OnClick = Bind(this, &TMFrame::NClick);
        mine->Add(item);
    }
    if (mine->Count() == 0)
        delete mine;
}

void TMFrame::NClick(TObject* Sender)
{
    auto* item = dynamic_cast<TMenuItem*>(Sender);
    if (!item || !page_)
        return;
    OpenBlock(static_cast<uint16_t>(item->Tag()));
}

void TMFrame::OpenBlock(uint16_t id)
{
    if (TMultiViewChild* pane = page_->FindPaneByKind(kQuoteTable, true)) {
        pane->ActivatePane();
        auto* table = dynamic_cast<TReport*>(pane);
        if (table && !table->AddBlockTab(id, false) && table->TabCount >= kMaxReportTabs)
            ShowTooManyTabs(Handle());
        return;
    }
    TMultiViewChild* active = page_->ActivePane;
    if (!active)
        return;
    VIEW_ATTR_15 attr;
    MakeDefaultViewAttr(kQuoteTable, &attr);
    active->Data->BlockCount = 1;
    active->Data->CurrentBlock = 0;
    active->Data->Blocks[0] = id;
    page_->SwitchView(active->Node, &attr, true, 1, true);
}

void TMFrame::OnBlockTreeClick(TObject* Sender)
{
    auto* item = dynamic_cast<TMenuItem*>(Sender);
    CUserMarketBaseNode* node = item ? CBlockTreeMgr::NodeOfItem(item) : nullptr;
    if (!node || !page_)
        return;
    if (node->Type() == USERMKT_STOCK) {
        const STKPTR instrument = static_cast<CUserMarketStockNode*>(node)->GetStkPtr();
        if (instrument.IsValid())
            ShowTrendOf(instrument);
        return;
    }
    if (node->blockId >= 0)
        OpenBlock(static_cast<uint16_t>(node->blockId));
}

void TMFrame::BuildTradeMenu()
{
    while (MenuItem142->Count() > 2)
        delete MenuItem142->Items(MenuItem142->Count() - 1);
    const bool bound = TradeLibraryBound();
    for (int i = 0; i < 4; ++i) {
        char key[16], name[260] = {};
        std::snprintf(key, sizeof key, "Name%d", i);
        GetPrivateProfileString("CONSIGN", key, "", name, sizeof name, "..\\cfg\\Trading.ini");
        if (!name[0])
            continue;
        std::string caption = name;
        if (i == 0 || (i == 1 && !bound)) {
            // 第三方交易 (83) or 网上交易 (48) beside the name.
            const int command = i == 0 && !bound ? 48 : 83;
            char hotkey[32] = {};
            FormatHotkeyText(HotKeyTable[command - 1], hotkey, sizeof hotkey);
            caption.resize(std::max<size_t>(caption.size() + 1, 12), ' ');
            caption += hotkey;
        }
        auto* item = new TMenuItem(this);
        item->SetCaption(caption);
        item->SetTag(i + 1);
        item->OnClick = Bind(this, &TMFrame::MenuItem142Click);
        MenuItem142->Add(item);
    }
}

void TMFrame::MenuItem142Click(TObject* Sender)
{
    auto* item = dynamic_cast<TMenuItem*>(Sender);
    RunOrderProgram(item ? static_cast<int>(item->Tag()) - 1 : 0);
}

void TMFrame::RunOrderProgram(int n)
{
    if (n < 0)
        return;
    char key[16], path[260] = {}, name[64] = {};
    std::snprintf(key, sizeof key, "Exe%d", n);
    GetPrivateProfileString("CONSIGN", key, "", path, sizeof path, "..\\CFG\\TRADING.INI");
    std::snprintf(key, sizeof key, "Name%d", n);
    GetPrivateProfileString("CONSIGN", key, "", name, sizeof name, "..\\CFG\\TRADING.INI");
    if (!path[0])
        return;
    std::string full = OsPath(path);
    if (!full.empty() && full[0] != '/')
        full = GetWorkingFolder() + "/" + full;
    char text[400];
    if (full.empty() || full.size() >= 260) {
        std::snprintf(text, sizeof text, u8"无法运行下单程序 %s ，安装路径太深。  "_gbk.c_str(), name);
        ShowBox(Handle(), text, u8"错误", MB_ICONERROR | MB_TOPMOST);
        return;
    }
    // Started as the program file itself, in its own folder; no shell reads the path.
    const std::string program = path;
    const size_t slash = program.find_last_of("\\/");
    const std::string folder = slash == std::string::npos ? "." : program.substr(0, slash);
    ProcessHandle* process = FileAccess(program, 0) ? CreateProcess(program.c_str(), "", folder.c_str()) : nullptr;
    if (!process) {
        std::snprintf(text, sizeof text, u8"无法运行下单程序 %s 。  "_gbk.c_str(), name);
        ShowBox(Handle(), text, u8"错误", MB_ICONERROR | MB_TOPMOST);
        return;
    }
    CloseProcess(process);
}

void TMFrame::ShowIE(const char*, int) {}
