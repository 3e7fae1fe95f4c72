#include "client/SpeedTest.h"

#include "client/NormalClnt.h"
#include "platform/Ini.h"
#include "platform/Time.h"
#include "platform/Win.h"

#include <algorithm>
#include <chrono>
#include <cstring>
#include <thread>

namespace {

// 100-ns units since 1601, as the time values of the request are compared.
int64_t Ticks100ns(const SYSTEMTIME& st)
{
    int64_t micros = 0;
    SystemTimeToFileTime(st, &micros);
    return micros * 10;
}

uint16_t U16At(const uint8_t* p) { return static_cast<uint16_t>(p[0] | p[1] << 8); }

} // namespace

int MeasureServerDelay(TNormalClnt& link, const ServerEntry& entry, int count, int intervalMs)
{
    if (count <= 0 || !link.IsOpen())
        return -1;
    if (link.ConnectGreenChannel(entry.address, entry.port, nullptr) != 0)
        return -1;
    uint32_t sum = 0; // wraps as the 32-bit signed sum it stands for
    for (int i = 0; i < count; ++i) {
        ServerRequest r{};
        r.kind = REQ_SERVER_TIME;
        if (!link.SendBlocking(r) || !link.ReadPartBlocking())
            return -1;
        if (link.CurrentHeader().command != CMD_SERVER_TIME || link.CurrentLength() < 32)
            return -1;
        const uint8_t* p = link.CurrentPayload();
        SYSTEMTIME sent{};
        sent.wYear = U16At(p);
        sent.wMonth = U16At(p + 2);
        sent.wDayOfWeek = U16At(p + 4);
        sent.wDay = U16At(p + 6);
        sent.wHour = U16At(p + 8);
        sent.wMinute = U16At(p + 10);
        sent.wSecond = U16At(p + 12);
        sent.wMilliseconds = U16At(p + 14);
        SYSTEMTIME now;
        GetSystemTime(&now);
        // Only the low 32 bits are subtracted: a gap beyond ~214 s wraps.
        sum += static_cast<uint32_t>(Ticks100ns(now)) - static_cast<uint32_t>(Ticks100ns(sent));
        for (int waited = 0; waited < intervalMs && link.IsOpen(); waited += 50)
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
        if (!link.IsOpen())
            return -1;
    }
    // A stored 0 means "never measured": a quick server counts 1 ms. A negative
    // mean (a server clock ahead, or the wrap) stays negative: a failed server.
    const int mean = static_cast<int32_t>(sum) / count / 10000;
    return mean == 0 ? 1 : mean;
}

NetSpeedTestThread::NetSpeedTestThread(HWND window, int index, const ServerEntry& entry)
    : link_(std::make_unique<TNormalClnt>()), window_(window), entry_(entry), index_(index)
{
    // Made here, so that a stop always finds the socket to close.
    link_->Create();
}

NetSpeedTestThread::~NetSpeedTestThread() { Stop(); }

void NetSpeedTestThread::Stop()
{
    link_->Close();
    MyThread::Stop();
}

void NetSpeedTestThread::Run()
{
    const int count = GetPrivateProfileInt("SpeedTest", "SpeedTestCount", 5, kSharedServerIni);
    const int interval = GetPrivateProfileInt("SpeedTest", "TestInterval", 1000, kSharedServerIni);
    const int result = MeasureServerDelay(*link_, entry_, count, interval);
    link_->Close();
    PostMessage(window_, WM_USER_SPEED_RESULT, static_cast<WPARAM>(result), index_);
}
