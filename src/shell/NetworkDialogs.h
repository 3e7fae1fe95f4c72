// The network settings dialog (server list, proxy, relay), the add/modify
// server dialog and the speed-test dialog.
#pragma once

#include "client/ServerList.h"
#include "platform/Vcl.h"

#include <memory>
#include <vector>

class NetSpeedTestThread;

// One speed test over a dialog's server table and list.
class SpeedTestRun {
public:
    SpeedTestRun(ServerEntry* table, TListBox* list, SpeedTextStyle style);
    ~SpeedTestRun();
    bool Running() const { return running_; }
    // Starts a test of every listed server; false when none is listed.
    bool Start(HWND window);
    // One result (WM_USER+1708); true when it was the last one.
    bool Result(int ms, int index);
    void Stop();
    void RefreshTexts();

private:
    ServerEntry* table_;
    TListBox* list_;
    SpeedTextStyle style_;
    std::vector<std::unique_ptr<NetSpeedTestThread>> threads_;
    int best_ = 2000;
    int outstanding_ = 0;
    bool running_ = false;
};

class TForm_AddSrv : public TForm {
public:
    TForm_AddSrv(TComponent* owner, bool modify);
    TEdit* EditName;
    TEdit* EditAddress;
    TEdit* EditPort;
    TRadioButton* RadioTelecom;
    TRadioButton* RadioNetcom;
    TButton* ButtonOk;
    TButton* ButtonCancel;

private:
    void OkClick(TObject*);
};

class TQuoteNetworkDlg : public TForm {
public:
    explicit TQuoteNetworkDlg(TComponent* owner);
    ~TQuoteNetworkDlg() override;
    void WndProc(TMessage& m) override;

    int selected = -1;  // from and back to the creator
    ServerEntry servers[kMaxServers];

    TListBox* ListBox1;
    TButton* ButtonAdd;
    TButton* ButtonModify;
    TButton* ButtonDelete;
    TButton* ButtonTest;
    TCheckBox* CheckUseProxy;
    TCheckBox* CheckRelay;
    TRadioButton* RadioHttp;
    TRadioButton* RadioSocks5;
    TRadioButton* RadioSocks4;
    TEdit* EditAddress;
    TEdit* EditPort;
    TCheckBox* CheckCert;
    TEdit* EditUser;
    TEdit* EditPassword;
    TButton* ButtonOk;
    TButton* ButtonCancel;
    TTimer* TimeOut;

    void AddClick(TObject*);
    void ModifyClick(TObject*);
    void DeleteClick(TObject*);
    void TestClick(TObject*);
    void OkClick(TObject*);
    void UpdateEnabled(TObject* = nullptr);
    SpeedTestRun& Test() { return *test_; }

private:
    void FormShow(TObject*);
    void FormClose(TObject*, TCloseAction&);
    void StopTest();
    std::unique_ptr<SpeedTestRun> test_;
};

class TSrvSpdTestDlg : public TForm {
public:
    explicit TSrvSpdTestDlg(TComponent* owner);
    ~TSrvSpdTestDlg() override;
    void WndProc(TMessage& m) override;

    int selected = -1;
    ServerEntry servers[kMaxServers];
    TListBox* ListBox1;
    TButton* ButtonStart;
    TButton* ButtonOk;
    TTimer* Timer1;
    SpeedTestRun& Test() { return *test_; }

private:
    void FormShow(TObject*);
    void FormClose(TObject*, TCloseAction&);
    void StartClick(TObject*);
    void Tick(TObject*);
    void StopTest();
    std::unique_ptr<SpeedTestRun> test_;
    int secondsLeft_ = 0;
};

// Shows the dialog modally with the selected server; true on OK, with the
// dialog's selection in selected.
bool ShowSpeedTestDialog(TComponent* owner, int& selected);
bool ShowNetworkDialog(TComponent* owner, int& selected);
