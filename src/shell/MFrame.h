// What the main frame does around the login, before the rest of it exists:
// the login dialog, the connect routines the login thread runs, installing
// the logged-in links, and the re-login supervision.
#pragma once

#include "platform/Vcl.h"
#include "foundation/UserMessages.h"

#include <cstdint>
#include <memory>

class LinkSlot;
class ReLoginThread;
class TDataIO;
class TNormalClnt;

// The main frame's window while it exists; the links tell it of closes.
extern HWND MainFrameWindow;


// Posts WM_USER+1701 with a copy of text (a char array the receiver frees).
void PostLoginFailure(HWND window, const char* text, LPARAM code);

class TMFrame : public TForm {
public:
    explicit TMFrame(TComponent* owner);
    ~TMFrame() override;

    // Shows the login dialog; 1 when the program goes on (logged in or
    // offline), else 0.
    int Login(int relogin);

    // On the login thread: a new request link in slot, logged in, with the
    // version check and start-up downloads (re-login: the market dates).
    // 0, or the failure (posted to window as WM_USER+1701).
    static int ConnectNormalClient(HWND window, int relogin, LinkSlot& slot);
    // On the login thread after ConnectNormalClient: the market tables and
    // data centres (not at a re-login), the real-time link object, and the
    // request link made asynchronous. 1 on success, else 0.
    static int CreateRealDataClient(HWND dialog, int relogin, LinkSlot& slot);
    // On the GUI thread: the slot's links replace the process-wide pair.
    static void InstallLinks(LinkSlot& slot);
    // Closes and deletes the process-wide pair.
    static void DeleteLinks();

    // Re-login supervision: a new thread after the previous one is
    // cancelled; its steps are timed by the supervision timer.
    void StartReLogin();
    ReLoginThread* ReLogin() const { return reLogin_.get(); }

    const char* UserName() const { return userName_; }

    void WndProc(TMessage& m) override;

private:
    void StopReLogin();
    void SupervisionTick(TObject*);

    char userName_[16] = {};
    char password_[16] = {};
    std::unique_ptr<ReLoginThread> reLogin_;
    TTimer* supervision_;
};

// The market tables' owner from login (or offline browsing) to shutdown.
extern std::unique_ptr<TDataIO> g_DataIO;
