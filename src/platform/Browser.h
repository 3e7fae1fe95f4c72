// A simple embedded browser: local HTML files and HTML the program fetched,
// with history and link clicks. Texts and URLs are GBK.
#pragma once

#include "platform/VclControls.h"

#include <functional>

typedef std::function<void(TObject* Sender, const AnsiString& URL, bool& Cancel)> TBeforeNavigateEvent;
typedef std::function<void(TObject* Sender, const AnsiString& URL)> TNavigateEvent;

class TWebBrowser : public TWinControl {
public:
    explicit TWebBrowser(TComponent* AOwner);
    ~TWebBrowser() override;
    // A local file (a path or a file: URL). Other URLs only raise
    // OnBeforeNavigate2: the program fetches them and calls LoadHtml.
    void Navigate(const AnsiString& url);
    // Shows HTML as the page at url (relative links resolve against it).
    void LoadHtml(const AnsiString& html, const AnsiString& url);
    void GoBack();
    void GoForward();
    bool CanGoBack() const { return current_ > 0; }
    bool CanGoForward() const { return current_ + 1 < static_cast<int>(history_.size()); }
    AnsiString LocationURL() const;
    // The page's text without markup.
    AnsiString DocumentText() const;
    // A link was clicked (or Navigate called): Cancel stops it.
    TBeforeNavigateEvent OnBeforeNavigate2;
    TNavigateEvent OnNavigateComplete2;

protected:
    void CreateWnd() override;

private:
    struct Page {
        AnsiString url;
        AnsiString html;  // empty: load the file at url
        bool fromFile;
    };
    void Show();
    void Open(Page page);
    void LinkClicked(const AnsiString& url);
    std::vector<Page> history_;
    int current_ = -1;
};
