/*
 * Builds the pages of a simulated information site on top of HttpServer's prefix handlers. The
 * constructor routes requests to three methods: F10 answers with UTF-8 XML, while the news and
 * message pages go through Html and leave as GBK. F10 picks between the title list and a single
 * page, and the selected fault changes its answers at several points. Handlers run on session
 * threads, so the fault switch and the request counter are atomic.
 */
#include "testpeers/InfoSite.h"

#include "platform/Text.h"

#include <cstdlib>

namespace peers {

namespace {

// Works byte by byte, so multi-byte characters pass through whole, and so do the invalid bytes
// that a fault puts in.
std::string XmlEscape(const std::string& text)
{
    std::string out;
    for (char c : text) {
        switch (c) {
        case '<': out += "&lt;"; break;
        case '>': out += "&gt;"; break;
        case '&': out += "&amp;"; break;
        case '"': out += "&quot;"; break;
        default: out += c;
        }
    }
    return out;
}

HttpServer::Reply Html(const std::string& utf8Title, const std::string& utf8Body)
{
    // The page names gbk as its charset, so it must match the conversion done on return.
    const std::string page = "<html><head><meta http-equiv=\"Content-Type\" content=\"text/html; charset=gbk\">"
                             "<title>" + utf8Title + "</title></head><body>" + utf8Body + "</body></html>";
    return HttpServer::Reply{Utf8ToGbk(page)};
}

} // namespace

const char* const InfoSite::kTitles[8] = {"公司概况", "主要指标", "股东研究", "经营分析",
                                          "分红融资", "公司大事", "行业分析", "最新提示"};

InfoSite::InfoSite()
{
    // The handlers capture this, which holds because the destructor calls Stop, joining the
    // sessions before the members go.
    Handle("/MsgClient/", [this](const Request& r) { return F10(r); });
    Handle("/msg/", [this](const Request& r) { return Message(r); });
    // Matches every path that starts with a slash, but the longer prefixes above win over it.
    Handle("/", [this](const Request& r) { return WebNews(r); });
}

std::string InfoSite::PageText(const std::string& code, int page)
{
    // Pages count from 1. Any other number, such as the 0 that atoi gives for a missing "no", gets
    // the general title.
    const std::string title = page >= 1 && page <= 8 ? kTitles[page - 1] : "资料";
    std::string text = "【" + title + "】 " + code + "\n\n";
    for (int line = 1; line <= 12; ++line)
        text += "    第" + std::to_string(line) + "条：" + code + " 的" + title +
                "资料，数据由信息服务器模拟生成，仅供演示。\n";
    text += "\n详情请见 http://127.0.0.1/f10/" + code + "/" + std::to_string(page) + ".html\n";
    return text;
}

HttpServer::Reply InfoSite::F10(const Request& r)
{
    // Counted before any check, so requests without a code or answered with a fault count as well.
    ++f10Requests_;
    // A missing parameter reads as an empty string, the same as one sent without a value.
    auto get = [&](const char* name) {
        auto it = r.query.find(name);
        return it == r.query.end() ? std::string() : it->second;
    };
    const std::string code = get("code");
    if (code.empty())
        return Reply{"", 404};
    if (fault_ == Fault::NotXml)
        return Reply{"this is not an answer"};
    Reply reply = get("type") == "idx" ? TitleList(code) : Page(code, std::atoi(get("no").c_str()));
    // Content-Length still gives the whole size, so the client sees the connection end before the
    // body is complete.
    if (fault_ == Fault::CutBody)
        reply.cutAfter = reply.body.size() / 2;
    return reply;
}

HttpServer::Reply InfoSite::TitleList(const std::string& code) const
{
    // Read once, so that a switch during the loop cannot mix two kinds of fault in one list.
    const Fault fault = fault_;
    const int count = fault == Fault::FortyTitles ? 40 : 8;
    std::string xml = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\r\n<Indexes>\r\n";
    for (int i = 0; i < count; ++i) {
        // Only the first eight have fixed titles; the further ones of the long list are numbered
        // from 9 to 40.
        std::string title = i < 8 ? kTitles[i] : "附加资料" + std::to_string(i + 1);
        if (fault == Fault::LongTitles)
            while (title.size() < 500)
                title += "很长的标题";
        // Offset 3 lies just after the first character, which takes three bytes in UTF-8. FF never
        // occurs in UTF-8, and C3 lacks the continuation byte it needs.
        if (fault == Fault::InvalidUtf8)
            title.insert(3, "\xFF\xC3");
        xml += "  <Index ID=\"" + std::to_string(i + 1) + "\"><Title>" + XmlEscape(title) + "</Title></Index>\r\n";
    }
    xml += "</Indexes>\r\n";
    (void)code;
    return Reply{xml};
}

HttpServer::Reply InfoSite::Page(const std::string& code, int page) const
{
    std::string text = PageText(code, page);
    // 80 is a continuation byte with nothing before it, so the text is invalid from its first
    // byte.
    if (fault_ == Fault::InvalidUtf8)
        text.insert(0, "\x80\xFE");
    return Reply{"<?xml version=\"1.0\" encoding=\"UTF-8\"?>\r\n<News><Content>" + XmlEscape(text) +
                 "</Content></News>\r\n"};
}

HttpServer::Reply InfoSite::WebNews(const Request& r) const
{
    if (r.path == "/webnews.html") {
        // The probe keeps this answer as its server list: this site itself.
        const std::string self = "127.0.0.1:" + std::to_string(Port());
        return Reply{"[Group1]\r\ns1=" + self + "\r\n[Group2]\r\ns1=" + self + "\r\n"};
    }
    if (r.path.rfind("/news/", 0) == 0) {
        // 6 is the length of "/news/": in "/news/3.html" the dot is at 7, which leaves one
        // character, "3". Without a dot the rest of the path is taken.
        const std::string n = r.path.substr(6, r.path.find('.') - 6);
        return Html("新闻" + n, "<h3>模拟新闻 " + XmlEscape(n) + "</h3><p>本条新闻由信息服务器生成，仅供演示。</p>"
                                "<p><a href=\"/Index.html\">返回新闻首页</a></p>");
    }
    if (r.path != "/" && r.path.find("Index.html") == std::string::npos)
        return Reply{"<html>not here</html>", 404};
    std::string body = "<h2>资讯中心</h2><ul>";
    static const char* const kHeadlines[] = {"央行公开市场操作维持流动性合理充裕", "铜价震荡走高，库存继续下降",
                                             "股指期货主力合约小幅收涨", "白糖现货报价稳定，关注天气变化",
                                             "交易所调整部分合约保证金比例"};
    for (int i = 0; i < 5; ++i)
        body += "<li><a href=\"/news/" + std::to_string(i + 1) + ".html\">" + kHeadlines[i] + "</a></li>";
    body += "</ul><p><a href=\"https://www.example.org/\">外部链接</a></p>";
    return Html("资讯中心", body);
}

HttpServer::Reply InfoSite::Message(const Request& r) const
{
    // Cuts out the name between "/msg/" and the dot: "/msg/sys12.html" gives "sys12", and the page
    // then shows "12". The prefix decides the kind of message.
    const std::string name = r.path.substr(5, r.path.find('.') - 5);
    if (name.rfind("sys", 0) == 0)
        return Html("系统消息", "<h3>系统消息 " + XmlEscape(name.substr(3)) +
                                    "</h3><p>行情服务器运行正常。今晚交易结束后将进行例行维护，请提前做好安排。</p>");
    if (name.rfind("rt", 0) == 0)
        return Html("实时消息", "<h3>实时消息 " + XmlEscape(name.substr(2)) +
                                    "</h3><p>交易所发布最新通知，请关注相关合约的交易安排。</p>");
    return Reply{"<html>not here</html>", 404};
}

} // namespace peers
