/*
 * Downloads http pages on worker threads and shows them in the embedded browser. Open starts a
 * numbered worker that saves the page to its own temporary file and posts the number to a window
 * that is never shown. WindowProc passes the number to Fetched, which joins the worker, reads and
 * deletes the file, and loads the page only if no newer one was asked for. Clicked links return
 * through LinkClicked, so pages of the same host take the same path again.
 */
#include "views/PageFetcher.h"

#include "client/WebNews.h"
#include "foundation/UserMessages.h"
#include "platform/File.h"
#include "platform/Path.h"
#include "platform/Text.h"
#include "views/InfoLinks.h"

#include <atomic>
#include <cctype>
#include <cstdlib>
#include <random>

namespace {

constexpr char kWindowClass[] = "KtPageFetcher";

void RegisterFetcherClass(WNDPROC proc)
{
    // The static makes this run once per process; later fetchers reuse the registered class.
    static const bool done = [proc] {
        WNDCLASS wc{};
        wc.lpfnWndProc = proc;
        wc.lpszClassName = kWindowClass;
        return RegisterClass(&wc) != 0;
    }();
    (void)done;
}

// A folder of this process for the fetched pages.
std::string FetchFolder()
{
    static const std::string folder = [] {
        // A random name: other processes of the program share the folder.
        std::random_device random;
        std::string f = GetTempFolder() + "kt-pages-" + std::to_string(random()) + std::to_string(random());
        CreateDirectory(f);
        return f + "/";
    }();
    return folder;
}

// The owner's address and the serial keep the files of several fetchers, and of several downloads
// by one fetcher, apart.
std::string TargetFile(const void* owner, int serial)
{
    return FetchFolder() + std::to_string(reinterpret_cast<uintptr_t>(owner)) + "-" + std::to_string(serial) +
           ".html";
}

std::string BlankPage() { return "<html><body></body></html>"; }

} // namespace

bool SplitHttpAddress(const std::string& url, std::string& host, std::string& path)
{
    if (url.size() < 8)
        return false;
    for (size_t i = 0; i < 7; ++i)
        if (std::tolower(static_cast<unsigned char>(url[i])) != "http://"[i])
            return false;
    const size_t slash = url.find('/', 7);
    host = url.substr(7, slash == std::string::npos ? std::string::npos : slash - 7);
    path = slash == std::string::npos ? std::string() : url.substr(slash + 1);
    if (host.empty())
        return false;
    for (unsigned char c : host + path)
        if (c <= 0x20 || c == 0x7F)
            return false;
    return true;
}

TPageFetcher::TPageFetcher(TWebBrowser* browser) : browser_(browser)
{
    RegisterFetcherClass(&TPageFetcher::WindowProc);
    window_ = CreateWindowEx(0, kWindowClass, "", 0, 0, 0, 0, 0, nullptr, nullptr, nullptr, nullptr);
    SetWindowLongPtr(window_, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(this));
    browser_->OnBeforeNavigate2 = [this](TObject*, const AnsiString& url, bool& cancel) { LinkClicked(url, cancel); };
}

TPageFetcher::~TPageFetcher()
{
    // Workers are joined before the window goes, since each posts to it as its last step. After
    // that none can still be writing, and the loop below removes files whose message was never
    // handled.
    for (auto& [serial, t] : workers_)
        if (t.joinable())
            t.join();
    SetWindowLongPtr(window_, GWLP_USERDATA, 0);
    DestroyWindow(window_);
    for (int s = 1; s <= serial_; ++s)
        DeleteFile(TargetFile(this, s));
}

void TPageFetcher::Blank()
{
    wanted_.clear();
    shown_.clear();
    browser_->LoadHtml(BlankPage(), "about:blank");
}

void TPageFetcher::Open(const std::string& url)
{
    std::string host, path;
    if (!SplitHttpAddress(url, host, path)) {
        Blank();
        return;
    }
    site_ = host;
    wanted_ = url;
    const int serial = ++serial_;
    ++pending_;
    const std::string target = TargetFile(this, serial);
    const HWND window = window_;
    // The worker gets copies and never touches this object. It posts even if the download fails;
    // Fetched finds that out when it can't read the file.
    workers_[serial] = std::thread([host, path, target, window, serial] {
        HttpGetToFile(host.c_str(), path.c_str(), target.c_str(), kTimeoutMs);
        PostMessage(window, WM_USER_PAGE_FETCHED, static_cast<WPARAM>(serial), 0);
    });
}

void TPageFetcher::Fetched(int serial)
{
    --pending_;
    // The worker posted its last word: it ends at once.
    if (auto it = workers_.find(serial); it != workers_.end()) {
        if (it->second.joinable())
            it->second.join();
        workers_.erase(it);
    }
    const std::string target = TargetFile(this, serial);
    std::string html;
    const bool got = ReadFileWhole(target, html);
    DeleteFile(target);
    // With 3 and 4 both running, the arrival of 3 is cleaned up but not shown, whichever ends
    // first; only 4 reaches the browser.
    if (serial != serial_)
        return; // a newer page was asked for meanwhile
    if (!got)
        html = BlankPage();
    shown_ = wanted_;
    browser_->LoadHtml(html, wanted_);
}

void TPageFetcher::LinkClicked(const std::string& url, bool& cancel)
{
    // The browser never follows a link itself: the same host is fetched by Open, and other
    // addresses go to OpenInfoLink.
    cancel = true;
    std::string host, path;
    if (SplitHttpAddress(url, host, path) && host == site_) {
        Open(url);
        return;
    }
    OpenInfoLink(browser_->Handle(), url);
}

LRESULT TPageFetcher::WindowProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam)
{
    auto* self = reinterpret_cast<TPageFetcher*>(GetWindowLongPtr(hwnd, GWLP_USERDATA));
    if (msg == WM_USER_PAGE_FETCHED && self) {
        self->Fetched(static_cast<int>(wParam));
        return 0;
    }
    return DefWindowProc(hwnd, msg, wParam, lParam);
}
