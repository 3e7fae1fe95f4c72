// A small HTTP client for the few places that post a form or fetch a page.
// Calls block the caller but keep the GUI's messages running, and end
// after their time-out.
#pragma once

#include <memory>
#include <string>

struct HttpResponse {
    int status = 0;          // 0 when no answer came
    std::string body;        // bytes as sent
    std::string contentType; // the Content-Type header
    std::string error;       // why no answer came (UTF-8)
};

class HttpClient {
public:
    HttpClient();
    ~HttpClient();
    HttpClient(const HttpClient&) = delete;
    HttpClient& operator=(const HttpClient&) = delete;

    // Never served from or stored in a cache. True when an answer came.
    bool Post(const std::string& url, const std::string& body, const std::string& contentType, HttpResponse& out,
              int timeoutMs = 15000);
    bool Get(const std::string& url, HttpResponse& out, int timeoutMs = 15000);

private:
    struct Impl;
    bool Run(bool post, const std::string& url, const std::string& body, const std::string& contentType,
             HttpResponse& out, int timeoutMs);
    std::unique_ptr<Impl> impl_;
};
