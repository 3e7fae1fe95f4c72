// The login dialog and its login thread.
#pragma once

#include "client/ServerList.h"
#include "foundation/UserMessages.h"
#include "foundation/MyThread.h"
#include "controls/XPButton.h"
#include "controls/XPCheckBox.h"
#include "controls/XPImgEdit.h"
#include "platform/Vcl.h"
#include "client/LinkSlot.h"

#include <deque>
#include <memory>
#include <string>

class TClientRight;

class LoginThread : public MyThread {
public:
    explicit LoginThread(TClientRight* dialog);
    ~LoginThread() override;
    void Run() override;
    // Cuts the blocking call of the thread by closing its links' sockets;
    // the thread then reports the failure itself.
    void Cancel() { slot_.CloseSockets(); }
    LinkSlot& Slot() { return slot_; }

private:
    TClientRight* dialog_;
    LinkSlot slot_;
};

class TClientRight : public TForm {
public:
    TClientRight(TComponent* owner, int relogin);
    ~TClientRight() override;

    void WndProc(TMessage& m) override;

    // The user's actions, also reached through the visible controls.
    void LoginClick(TObject*);
    void OfflineClick(TObject*);
    void QuitClick(TObject*);
    void MinimizeClick(TObject*);
    void NetworkClick(TObject*);
    void SpeedTestClick(TObject*);
    void ChangeServerClick(TObject*);

    int ReLoginMode() const { return relogin_; }
    int Selected() const { return ListBox1->ItemIndex(); }
    void SelectServer(int index);
    const std::string& StatusText() const { return status_; }
    const std::deque<int>& FallbackQueue() const { return queue_; }

    TImage* Image2;
    TXPImgEdit* Edit1;
    TXPImgEdit* Edit2;
    TImageList* ImageList1; // the login button: normal, hot, pressed
    TImageList* ImageList2; // minimize 0-2 and quit 3-5, each normal, hot, pressed
    TImageList* ImageList3; // the offline button
    TImageList* ImageList4; // the network button
    TImageList* ImageList5; // the check boxes: plain, plain hot, checked, checked hot
    TImageList* ImageList6; // the edits: normal, hover, disabled, editing
    TXPCheckBox* CheckBox1;
    TLabel* Label1;
    TXPCheckBox* CheckBox4;
    TLabel* Label2;
    TXPButton* XPButton1;
    TXPButton* XPButton2;
    TXPButton* XPButton3;
    TXPButton* XPButton4;
    TXPButton* XPButton5;
    TListBox* ListBox1;
    TLabel* LabelTest;
    TLabel* LabelOption;
    TLabel* LabelOffline;
    TLabel* LabelQuit;
    TLabel* Label6;
    TTimer* Timer1;
    TTimer* Timer2;
    TTimer* Timer3;
    TButton* Button1;
    TButton* Button2;
    TButton* Button3;
    TButton* Button4;
    TButton* Button5;

private:
    void BuildControls();
    // Background pictures from .\logo.bmp and .\images\login\Img1.bmp, and
    // the lists' pictures from .\images\login\ImgList<k>_<i>.bmp, when present.
    void ApplySkinFiles();
    void FormCreate(TObject*);
    void FormShow(TObject*);
    void FormClose(TObject*, TCloseAction&);
    void ReadServers();
    void RefreshSpeedTexts();
    void RunLogin(bool automatic);
    bool VerifyAccount(const ServerEntry& entry);
    void StartLoginThread();
    void StopLoginThread(bool cancel);
    void NextServer();
    void KeepTypedAccount();
    void AllServersFailed();
    void SetBusy(bool busy);
    void ShowStatus(const std::string& text);
    void Timer1Timer(TObject*);
    void Timer2Timer(TObject*);
    void Timer3Timer(TObject*);
    void Edit1KeyDown(TObject*, WORD& key, TShiftState);
    void EnterRunsLogin(TObject*, WORD& key, TShiftState);
    void CheckBox4Click(TObject*);
    std::string ServerName(int index) const;

    ServerEntry servers_[kMaxServers];
    bool remember_ = false;
    char userName_[32] = {};
    char password_[32] = {};
    int startingServer_ = 0;
    std::string status_;
    int dots_ = 0;
    std::deque<int> queue_;
    std::unique_ptr<LoginThread> loginThread_;
    int relogin_;
};

// The one line of a login field, without the line end its text carries.
std::string FieldText(const TXPImgEdit* edit);

// Set until the manual change of server has gone through every server.
extern uint8_t FallbackQueueExhausted;
