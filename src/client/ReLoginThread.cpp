/*
 * Runs one login attempt for both server links on a worker thread and posts the outcome to the
 * frame window. The request link logs in first and the real-time link follows when its operations
 * are installed. Finished links wait in the slot until TakeLinks moves them into the global
 * pointers, and ready_, changed under the lock, tells whether they are there.
 */
#include "client/ReLoginThread.h"

#include "client/NormalClnt.h"
#include "client/ServerLinks.h"
#include "platform/Win.h"

#include <cstring>

ReLoginThread::ReLoginThread(HWND frame, const char userName[16]) : frame_(frame)
{
    std::memcpy(userName_, userName, sizeof userName_);
}

ReLoginThread::~ReLoginThread() { Stop(); }

void ReLoginThread::Run()
{
    const bool ok = [this] {
        if (!Step())
            return false;
        TNormalClnt* normal = links_.MakeNormal();
        if (!Step() || normal->ConnectAndLogin(nullptr) != 0 || !Step() || normal->DownloadMarketDates(0) < 0 ||
            !Step() || !normal->EnterAsyncMode()) {
            links_.DropNormal();
            return false;
        }
        if (HasRealLinkOps()) {
            if (!Step())
                return false;
            links_.SetReal(GetRealLinkOps().create());
            if (!links_.Real())
                return false;
            if (!Step() || !GetRealLinkOps().connectAndLogin(links_.Real(), userName_)) {
                links_.DropReal();
                return false;
            }
        }
        // The last look at m_running and the setting of ready_ share the lock that TakeLinks
        // holds, so it sees either no pair or a finished one.
        MyLock guard(&lock_, 1);
        if (!m_running)
            return false;
        ready_ = true;
        return true;
    }();
    PostMessage(frame_, ok ? WM_USER_LOGGED_IN : WM_USER_LOGIN_FAILED, 0, 0);
}

void ReLoginThread::Cancel()
{
    links_.CloseSockets();
    Stop();
}

bool ReLoginThread::TakeLinks()
{
    MyLock guard(&lock_, 1);
    if (!ready_ || g_pNormalClnt || g_pRealDataClnt)
        return false;
    links_.Take(g_pNormalClnt, g_pRealDataClnt);
    ready_ = false;
    return true;
}
