// "保证金监控中心": logs the investor in to the margin-monitoring centre's
// statement service by key and shows its pages.
#pragma once

#include "platform/Vcl.h"

#include <cstdint>
#include <string>

class TWebBrowser;

#pragma pack(push, 1)
struct CFMMCLoginInfo {
    char companyID[11];
    char userid[13];
    int32_t keyid;
    char passwd[24];
};
#pragma pack(pop)
static_assert(sizeof(CFMMCLoginInfo) == 52);

class TQueryCFMMCForm : public TForm {
public:
    TQueryCFMMCForm(TComponent* owner, const uint8_t (&info)[52]);

    // Posts the login form to the configured address and shows the answer.
    void FormShow(TObject* sender);
    // The form body, values percent-encoded.
    std::string LoginBody() const;

    TWebBrowser* CppWebBrowser1 = nullptr;

private:
    void BuildControls();
    void Fetch(const std::string& url, const std::string* body);
    void LinkClicked(TObject* sender, const AnsiString& url, bool& cancel);

    CFMMCLoginInfo info_{};
};

// Only https, or http to this machine, carries the key.
bool IsCfmmcAddressAllowed(const std::string& url);
