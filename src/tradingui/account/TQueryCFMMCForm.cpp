/*
 * Logs the account in at the futures margin monitoring centre and shows its pages in an embedded
 * browser. Showing the form checks the configured address, posts the login fields with HttpClient
 * and loads the answer as HTML. Links clicked in a page are intercepted, resolved against the
 * page's address and fetched the same way, so web pages reach the browser through Fetch.
 */
#include "tradingui/account/TQueryCFMMCForm.h"

#include "foundation/ConfigureMgr.h"
#include "platform/Browser.h"
#include "platform/Crash.h"
#include "platform/HttpClient.h"
#include "platform/MessageBox.h"
#include "platform/Text.h"

#include <cctype>
#include <cstdio>
#include <cstring>

namespace {

constexpr int kWidth = 883, kHeight = 709;
constexpr const char* kDefaultUrl = "https://investorservice.cfmmc.com/loginByKey.do";
constexpr uint8_t kSettingIni = 4;

// The fields have a fixed size and may be full, with no terminating zero, so the length is bounded
// by size.
std::string FieldText(const char* field, size_t size)
{
    return std::string(field, strnlen(field, size));
}

// Form values are encoded: an '&' or '=' in a key must not split the fields.
std::string PercentEncoded(const std::string& s)
{
    static const char* const hex = "0123456789ABCDEF";
    std::string out;
    // The unsigned type matters: a byte above 127 would otherwise be negative and give a negative
    // index into hex. '&' is 0x26 and becomes "%26".
    for (unsigned char c : s) {
        if (std::isalnum(c) || c == '-' || c == '_' || c == '.' || c == '~') {
            out += char(c);
        } else {
            out += '%';
            out += hex[c >> 4];
            out += hex[c & 15];
        }
    }
    return out;
}

bool IsWeb(const std::string& url)
{
    return url.rfind("http://", 0) == 0 || url.rfind("https://", 0) == 0;
}

// A link of a fetched page against the page's address.
std::string Resolved(const std::string& page, const std::string& link)
{
    // Links that carry their own scheme, such as "mailto:", stay as they are, and so does every
    // link when the page itself has no web address.
    if (IsWeb(link) || !IsWeb(page) || link.find(':') != std::string::npos)
        return link;
    const size_t host = page.find('/', page.find("//") + 2);
    const std::string origin = page.substr(0, host);
    if (!link.empty() && link[0] == '/')
        return origin + link;
    const std::string path = host == std::string::npos ? "/" : page.substr(host, page.find_first_of("?#", host) - host);
    return origin + path.substr(0, path.rfind('/') + 1) + link;
}

} // namespace

// Plain http is accepted only for the local machine. The prefixes end in ':' or '/', so a longer
// host name that merely begins with the same digits does not match.
bool IsCfmmcAddressAllowed(const std::string& url)
{
    if (url.rfind("https://", 0) == 0)
        return true;
    for (const char* local : {"http://127.0.0.1:", "http://127.0.0.1/"})
        if (url.rfind(local, 0) == 0)
            return true;
    return false;
}

TQueryCFMMCForm::TQueryCFMMCForm(TComponent* owner, const uint8_t (&info)[52]) : TForm(owner)
{
    BuildControls();
    CppWebBrowser1->OnBeforeNavigate2 = Bind(this, &TQueryCFMMCForm::LinkClicked);
    OnShow = Bind(this, &TQueryCFMMCForm::FormShow);
    // The form keeps its own copy, so the caller's bytes need not outlive the constructor. info_
    // must not be larger than the 52 bytes passed in.
    std::memcpy(&info_, info, sizeof info_);
}

void TQueryCFMMCForm::BuildControls()
{
    SetCaption(u8"保证金监控中心"_gbk);
    SetBounds(0, 0, kWidth, kHeight);
    SetPosition(poScreenCenter);
    SetBorderIcons(biSystemMenu | biMinimize | biMaximize);
    Font()->SetName(u8"宋体"_gbk);
    Font()->SetHeight(-12);
    CppWebBrowser1 = new TWebBrowser(this);
    CppWebBrowser1->SetParent(this);
    CppWebBrowser1->SetAlign(alClient);
}

std::string TQueryCFMMCForm::LoginBody() const
{
    uint16_t v[4] = {};
    GetProgramFileVersion(v);
    char version[48];
    std::snprintf(version, sizeof version, "V%u.%u.%u", unsigned(v[0]), unsigned(v[1]), unsigned(v[2]));
    return "companyID=" + PercentEncoded(FieldText(info_.companyID, sizeof info_.companyID)) +
           "&userid=" + PercentEncoded(FieldText(info_.userid, sizeof info_.userid)) +
           "&keyid=" + std::to_string(info_.keyid) +
           "&passwd=" + PercentEncoded(FieldText(info_.passwd, sizeof info_.passwd)) +
           "&pcompinfo=KT&productinfo=VNR&productversion=" + version;
}

// Runs each time the form is shown, so showing it again logs in again.
void TQueryCFMMCForm::FormShow(TObject*)
{
    const std::string url = ConfigureMgr::Instance()->GetString(kSettingIni, "CFMMC", "URL", kDefaultUrl);
    if (!IsCfmmcAddressAllowed(url)) {
        ShowBox(Handle(), u8"监控中心地址不安全，请使用https地址。"_gbk, u8"错误", MB_ICONERROR);
        return;
    }
    const std::string body = LoginBody();
    Fetch(url, &body);
}

void TQueryCFMMCForm::Fetch(const std::string& url, const std::string* body)
{
    HttpClient client;
    HttpResponse answer;
    const bool ok = body ? client.Post(url, *body, "application/x-www-form-urlencoded", answer)
                         : client.Get(url, answer);
    if (!ok) {
        CppWebBrowser1->LoadHtml(u8"<html><body>"_gbk + u8"无法连接保证金监控中心。"_gbk + "</body></html>", url);
        return;
    }
    // The centre's pages are UTF-8 unless they say GBK.
    std::string type = answer.contentType + answer.body.substr(0, 1024);
    // Lower case lets "charset=GBK" match too. The header is searched together with the first 1024
    // bytes of the page, where a meta tag may name the charset.
    for (char& c : type)
        c = char(std::tolower(static_cast<unsigned char>(c)));
    const bool gbk = type.find("charset=gbk") != std::string::npos || type.find("charset=gb2312") != std::string::npos;
    CppWebBrowser1->LoadHtml(gbk ? answer.body : Utf8ToGbk(answer.body), url);
}

void TQueryCFMMCForm::LinkClicked(TObject*, const AnsiString& link, bool& cancel)
{
    const std::string url = Resolved(CppWebBrowser1->LocationURL(), link);
    if (!IsWeb(url))
        return; // local files: the browser opens them itself
    // Stops the browser's own navigation, since Fetch loads the page in its place.
    cancel = true;
    Fetch(url, nullptr);
}
