// The information server on loopback: the F10 title lists and pages of any
// instrument code (UTF-8 XML, text made here), the web-news site and the
// pages of the server's system and real-time messages (GBK HTML). A switch
// makes it give one kind of bad answer, for tests.
#pragma once

#include "testpeers/HttpServer.h"

#include <atomic>

namespace peers {

class InfoSite : public HttpServer {
public:
    enum class Fault {
        None,
        NotXml,      // answers that are no XML at all
        FortyTitles, // 40 titles in the list
        LongTitles,  // titles of 500 bytes
        InvalidUtf8, // bytes that are no UTF-8 inside the texts
        CutBody,     // the connection closes halfway through the body
    };

    InfoSite();
    ~InfoSite() override { Stop(); }

    void SetFault(Fault fault) { fault_ = fault; }
    // How many F10 requests (title lists and pages) arrived.
    int F10Requests() const { return f10Requests_; }

    // The titles of the list, in order, and the text of a page (UTF-8).
    static const char* const kTitles[8];
    static std::string PageText(const std::string& code, int page);

private:
    Reply F10(const Request& r);
    Reply TitleList(const std::string& code) const;
    Reply Page(const std::string& code, int page) const;
    Reply WebNews(const Request& r) const;
    Reply Message(const Request& r) const;

    std::atomic<Fault> fault_{Fault::None};
    std::atomic<int> f10Requests_{0};
};

} // namespace peers
