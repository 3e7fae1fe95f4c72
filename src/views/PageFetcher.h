// Shows web pages in an embedded browser, which shows local HTML only: a
// page of the site is fetched on a worker thread into a temporary file and
// handed to the browser on the GUI thread. Links within the site are
// fetched the same way; others open in the desktop's browser.
#pragma once

#include "platform/Browser.h"

#include <map>
#include <memory>
#include <string>
#include <thread>

class TPageFetcher {
public:
    explicit TPageFetcher(TWebBrowser* browser);
    // Waits for fetches still running (each bounded by its time-out).
    ~TPageFetcher();
    TPageFetcher(const TPageFetcher&) = delete;
    TPageFetcher& operator=(const TPageFetcher&) = delete;

    // Fetches an "http://host[:port]/path" address (GBK) and shows it; its
    // host becomes the site. Anything else shows a blank page. Only the
    // newest request is shown.
    void Open(const std::string& url);
    // Shows nothing.
    void Blank();
    const std::string& Site() const { return site_; }
    // The address last shown, "" when none.
    const std::string& Shown() const { return shown_; }
    // Fetches not yet shown.
    bool Busy() const { return pending_ > 0; }
    int Fetches() const { return serial_; }

    static constexpr uint32_t kTimeoutMs = 5000;

private:
    static LRESULT WindowProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam);
    void Fetched(int serial);
    void LinkClicked(const std::string& url, bool& cancel);

    TWebBrowser* browser_;
    HWND window_ = nullptr;
    std::map<int, std::thread> workers_; // by serial, joined once their page is in
    std::string site_;
    std::string wanted_; // the address of the newest fetch
    std::string shown_;
    std::string folder_;
    int serial_ = 0;
    int pending_ = 0;
};

// Splits "http://host[:port]/path" into "host[:port]" and "path" (no leading
// slash, the query kept); false for anything else.
bool SplitHttpAddress(const std::string& url, std::string& host, std::string& path);
