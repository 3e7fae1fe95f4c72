#include "client/ReLoginThread.h"

#include "client/NormalClnt.h"
#include "client/ServerLinks.h"
#include "client/ServerList.h"
#include "platform/Ini.h"
#include "platform/Time.h"
#include "platform/Win.h"

#include <cstring>

ReLoginThread::ReLoginThread(HWND frame, const char userName[16]) : frame_(frame)
{
    std::memcpy(userName_, userName, sizeof userName_);
    stepTimeoutMs_ = GetPrivateProfileInt("Option", "ReLoginStepTimeout", 5000, kSharedServerIni);
}

ReLoginThread::~ReLoginThread()
{
    Stop();
    DropNormal();
    DropReal();
}

bool ReLoginThread::Step()
{
    stepStarted_ = GetTickCount();
    inStep_ = true;
    return m_running != 0;
}

void ReLoginThread::DropNormal()
{
    MyLock guard(&lock_, 1);
    if (!normal_)
        return;
    normal_->Close();  // closed first: the destructor then tells nobody
    delete normal_;
    normal_ = nullptr;
}

void ReLoginThread::DropReal()
{
    MyLock guard(&lock_, 1);
    if (!real_)
        return;
    GetRealLinkOps().close(real_);
    GetRealLinkOps().destroy(real_);
    real_ = nullptr;
}

void ReLoginThread::Run()
{
    const bool ok = [this] {
        if (!Step())
            return false;
        {
            MyLock guard(&lock_, 1);
            normal_ = new TNormalClnt();
        }
        if (!Step() || normal_->ConnectAndLogin(nullptr) != 0 || !Step() || normal_->DownloadMarketDates(0) < 0 ||
            !Step() || !normal_->EnterAsyncMode()) {
            DropNormal();
            return false;
        }
        if (HasRealLinkOps()) {
            if (!Step())
                return false;
            {
                MyLock guard(&lock_, 1);
                real_ = GetRealLinkOps().create();
            }
            if (!real_)
                return false;
            if (!Step() || !GetRealLinkOps().connectAndLogin(real_, userName_)) {
                DropReal();
                return false;
            }
        }
        MyLock guard(&lock_, 1);
        if (!m_running)
            return false;
        ready_ = true;
        return true;
    }();
    inStep_ = false;
    PostMessage(frame_, ok ? WM_USER_LOGGED_IN : WM_USER_LOGIN_FAILED, 0, 0);
}

void ReLoginThread::Cancel()
{
    {
        MyLock guard(&lock_, 1);
        if (normal_)
            normal_->Close();
        if (real_)
            GetRealLinkOps().close(real_);
    }
    Stop();
}

bool ReLoginThread::TakeLinks()
{
    MyLock guard(&lock_, 1);
    if (!ready_ || g_pNormalClnt || g_pRealDataClnt)
        return false;
    g_pNormalClnt = normal_;
    g_pRealDataClnt = real_;
    normal_ = nullptr;
    real_ = nullptr;
    ready_ = false;
    return true;
}

bool ReLoginThread::CancelIfStepOverdue(uint32_t nowTick)
{
    if (!inStep_ || static_cast<int32_t>(nowTick - stepStarted_) < stepTimeoutMs_)
        return false;
    Cancel();
    return true;
}
