// 修改密码(&P): the login password changed through the account library,
// directly or through the local relay, or by the quote link.
#include "shell/MFrame.h"

#include "client/AccountLibrary.h"
#include "client/LocalRelay.h"
#include "client/NormalClnt.h"
#include "client/ServerLinks.h"
#include "controls/FormLayout.h"
#include "foundation/UserFolder.h"
#include "platform/Ini.h"
#include "platform/MessageBox.h"
#include "platform/Text.h"
#include "shell/ChangeDiag.h"
#include "client/ServerList.h"
#include "shell/MFrameSubscribe.h"

#include <cstring>

namespace {

// Lets a logged-in user change the login password and reports the outcome. N73Click collects the
// old and new passwords in a dialog and chooses the route: the quote link if the account library
// is not loaded, otherwise ChangePasswordThroughLibrary. There the ini settings decide between a
// direct ModifyAccountPW call and one made through the relay, and both leave a code and a text
// from which the closing message is chosen.
constexpr char kServerIni[] = ".\\SERVER.INI";

std::string Cut(const std::string& text, size_t size) { return text.substr(0, size); }

}  // namespace

void TMFrame::N73Click(TObject*)
{
    if (GetQuoteClientState() == 0) {
        ShowBox(Handle(), u8"登录成功后才能修改密码。  "_gbk, u8"提示", MB_ICONINFORMATION);
        return;
    }
    TChangeDiag dialog(this);
    std::memcpy(dialog.userName, userName_, sizeof userName_);
    std::memcpy(dialog.password, password_, sizeof password_);
    // The state is tested again because the connection can drop while the modal dialog is open.
    if (RunModal(dialog, true) != mrOk || GetQuoteClientState() == 0)
        return;
    const std::string oldPassword = Cut(dialog.EditCurrent->Text(), 31);
    const std::string newPassword = dialog.EditNew->Text();
    if (!IsAccountLibraryLoaded()) {
        // This route sends only the new password, cut to 15 bytes; the library route allows 31 for
        // each. No result is shown here.
        if (g_pNormalClnt)
            g_pNormalClnt->RequestChangePassword(Cut(newPassword, 15).c_str());
        return;
    }
    if (!HasModifyAccountPW()) {
        ShowBox(Handle(), u8"VEVovoverUza.dll 不正确，无法修改密码。  "_gbk, u8"错误", MB_ICONERROR);
        return;
    }
    ChangePasswordThroughLibrary(oldPassword, Cut(newPassword, 31));
}

void TMFrame::ChangePasswordThroughLibrary(const std::string& oldPassword, const std::string& newPassword)
{
    const std::string user = UserServerIniPath();
    char gc[16] = {};
    int gcPort = 0;
    if (GetPrivateProfileInt("ProxyServer", "VorezUze", 0, user.c_str()) != 0) {
        GetPrivateProfileString("Server", "GC", "", gc, sizeof gc, kServerIni);
        gcPort = GetPrivateProfileInt("Server", "GCPort", 0, kServerIni);
    }
    // Needs both a host and a port. Either this or UseProxy alone is enough to choose the relay.
    const bool greenChannel = gc[0] && gcPort != 0;
    const bool relay = greenChannel || GetPrivateProfileInt("ProxyServer", "UseProxy", 0, user.c_str()) != 0;
    int code = 0;
    std::string text;
    if (!relay) {
        char host[16] = {};
        GetPrivateProfileString("Server", "LoginServer", "", host, sizeof host, kServerIni);
        const int port = GetPrivateProfileInt("Server", "LoginPort", 0, kServerIni);
        code = ModifyAccountPW(text, userName_, oldPassword.c_str(), newPassword.c_str(), host, port);
    } else {
        RelayAnswer answer;
        // The callback drops the library's own text and return value, because on this route the
        // outcome is taken from answer.
        const auto call = [&](const char* host, int port) {
            std::string ignored;
            ModifyAccountPW(ignored, userName_, oldPassword.c_str(), newPassword.c_str(), host, port);
        };
        if (!RelayAccountRequest(call, RelayPurpose::PasswordChange, Handle(), answer))
            return;
        code = answer.code;
        text = answer.text;
    }
    // Negative means failure and positive success, both with the supplied text; 0 is success with
    // a fixed message.
    if (code < 0)
        ShowBox(Handle(), text, u8"修改密码失败", MB_ICONERROR);
    else if (code == 0)
        ShowBox(Handle(), u8"修改密码成功，下次登录请使用新密码。  "_gbk, u8"提示", MB_ICONINFORMATION);
    else
        ShowBox(Handle(), text, u8"修改密码成功", MB_ICONINFORMATION);
}
