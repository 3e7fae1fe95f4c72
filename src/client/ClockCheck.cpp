#include "client/ClockCheck.h"

#include "foundation/ConfigureMgr.h"
#include "platform/MessageBox.h"
#include "platform/Text.h"

#include <cmath>
#include <cstdlib>
#include <mutex>

namespace {

constexpr int32_t kJdn1900 = 2415021; // Julian day number of 1900-01-01
constexpr double kFractionUnit = 4294967295.0;
constexpr int kChinaBiasMinutes = -480;
constexpr double kMinSkewSeconds = 300;
constexpr double kMaxSkewSeconds = 3600;
constexpr uint8_t kSettingKind = 4; // Setting.ini

int MachineZoneBias()
{
    SYSTEMTIME utc, local;
    GetSystemTime(&utc);
    GetLocalTime(&local);
    int64_t u = 0, l = 0;
    SystemTimeToFileTime(utc, &u);
    SystemTimeToFileTime(local, &l);
    // The two reads lie a moment apart: round to whole minutes.
    return -static_cast<int>(std::llround(double(l - u) / 60e6));
}

// The machine's zone and clock belong to its administrator: the program
// corrects only its own.
bool SetProgramZone() { return SetProcessTimeZone(-kChinaBiasMinutes); }

bool SetProgramClock(const SYSTEMTIME& utc)
{
    SYSTEMTIME now;
    GetSystemTime(&now);
    int64_t target = 0, current = 0;
    if (!SystemTimeToFileTime(utc, &target) || !SystemTimeToFileTime(now, &current))
        return false;
    SetProcessClockOffset(ProcessClockOffset() + target - current);
    return true;
}

std::mutex g_hostMutex;
ClockCheckHost g_host = DefaultClockCheckHost();

ClockCheckHost Host()
{
    std::lock_guard<std::mutex> lock(g_hostMutex);
    return g_host;
}

NtpTimestamp NowUtc()
{
    SYSTEMTIME st;
    GetSystemTime(&st);
    return NtpTimestamp::FromSystemTime(st);
}

// Sets the clock to now + offset; whether the system accepted it.
bool CorrectClock(const ClockCheckHost& host, double offset)
{
    return host.setSystemTime && host.setSystemTime(NowUtc().AddSeconds(offset).ToSystemTime());
}

uint32_t GetBe32(const uint8_t* p) { return uint32_t(p[0]) << 24 | uint32_t(p[1]) << 16 | uint32_t(p[2]) << 8 | p[3]; }

void PutBe32(uint8_t* p, uint32_t v)
{
    p[0] = uint8_t(v >> 24);
    p[1] = uint8_t(v >> 16);
    p[2] = uint8_t(v >> 8);
    p[3] = uint8_t(v);
}

} // namespace

int32_t JulianDayNumber(int year, int month, int day)
{
    if (month < 3) {
        --year;
        month += 12;
    }
    return (153 * month - 457) / 5 + (year / 100) * 146097 / 4 + (year % 100) * 1461 / 4 + day + 1721119;
}

void JulianDayToDate(int32_t jdn, int& year, int& month, int& day)
{
    int32_t j = jdn - 1721119;
    int32_t y = (4 * j - 1) / 146097;
    j = 4 * j - 1 - 146097 * y;
    int32_t d = j / 4;
    j = (4 * d + 3) / 1461;
    d = (4 * d + 3 - 1461 * j + 4) / 4;
    int32_t m = (5 * d - 3) / 153;
    d = (5 * d - 3 - 153 * m + 5) / 5;
    y = 100 * y + j;
    if (m < 10) {
        m += 3;
    } else {
        m -= 9;
        ++y;
    }
    year = y;
    month = m;
    day = d;
}

NtpTimestamp NtpTimestamp::FromSystemTime(const SYSTEMTIME& utc)
{
    const int64_t days = JulianDayNumber(utc.wYear, utc.wMonth, utc.wDay) - kJdn1900;
    const int64_t secs = ((days * 24 + utc.wHour) * 60 + utc.wMinute) * 60 + utc.wSecond;
    // round(ms * 2^32 / 1000), halves up
    const uint64_t frac = (uint64_t(utc.wMilliseconds) * (uint64_t(1) << 32) + 500) / 1000;
    return {uint32_t(secs), uint32_t(frac)};
}

SYSTEMTIME NtpTimestamp::ToSystemTime() const
{
    SYSTEMTIME st{};
    const uint32_t s = seconds;
    st.wSecond = uint16_t(s % 60);
    st.wMinute = uint16_t(s / 60 % 60);
    st.wHour = uint16_t(s / 3600 % 24);
    const int32_t days = int32_t(s / 86400);
    st.wDayOfWeek = uint16_t((days + kJdn1900 + 1) % 7);
    int y, m, d;
    JulianDayToDate(days + kJdn1900, y, m, d);
    st.wYear = uint16_t(y);
    st.wMonth = uint16_t(m);
    st.wDay = uint16_t(d);
    // A fraction within half a millisecond of the next second would round
    // to 1000, which no clock accepts.
    const unsigned ms = unsigned(fraction * 1000.0 / kFractionUnit + 0.5);
    st.wMilliseconds = uint16_t(ms > 999 ? 999 : ms);
    return st;
}

double NtpTimestamp::Difference(const NtpTimestamp& other) const
{
    const uint64_t a = Value(), b = other.Value();
    const uint64_t d = a >= b ? a - b : b - a;
    const double seconds = double(d >> 32) + double(d & 0xFFFFFFFFu) / kFractionUnit;
    return a >= b ? seconds : -seconds;
}

NtpTimestamp NtpTimestamp::AddSeconds(double amount) const
{
    const double magnitude = std::fabs(amount);
    const double whole = std::floor(magnitude);
    const uint64_t delta = uint64_t(whole) << 32 | uint32_t((magnitude - whole) * kFractionUnit);
    return FromValue(amount >= 0 ? Value() + delta : Value() - delta);
}

void NtpTimestamp::Put(uint8_t* out) const
{
    PutBe32(out, seconds);
    PutBe32(out + 4, fraction);
}

NtpTimestamp NtpTimestamp::Get(const uint8_t* in) { return {GetBe32(in), GetBe32(in + 4)}; }

bool CNtpSocket::Create()
{
    Close();
    handle_ = ws::socket(ws::SockType::Datagram);
    return handle_ != INVALID_SOCKET;
}

bool CNtpSocket::Connect(const char* host, uint16_t port)
{
    ws::SockAddr to;
    if (!host || !ws::ResolveIPv4(host, &to.ip))
        return false;
    to.port = port;
    return ws::connect(handle_, to) != SOCKET_ERROR;
}

bool CNtpSocket::Send(const void* data, int length) { return ws::send(handle_, data, length) == length; }

int CNtpSocket::WaitReadable(int timeoutMs) { return ws::WaitReadable(handle_, timeoutMs); }

int CNtpSocket::Receive(void* buffer, int size) { return ws::recv(handle_, buffer, size); }

void CNtpSocket::Close()
{
    if (handle_ != INVALID_SOCKET)
        ws::closesocket(handle_);
    handle_ = INVALID_SOCKET;
}

bool IsValidSntpReply(const uint8_t* reply, int length, const NtpTimestamp& sent)
{
    if (length < 48)
        return false;
    const int leap = reply[0] >> 6, mode = reply[0] & 7, stratum = reply[1];
    return mode == 4 && leap != 3 && stratum >= 1 && stratum <= 15 && NtpTimestamp::Get(reply + 24) == sent &&
           NtpTimestamp::Get(reply + 40).Value() != 0;
}

int ReadSntpTime(int timeoutMs, const char* host, SntpResult& result, uint16_t port)
{
    CNtpSocket socket;
    if (!socket.Create() || !socket.Connect(host, port))
        return 0;
    uint8_t request[48] = {0x1B}; // leap 0, version 3, mode 3 (client)
    const NtpTimestamp sent = NowUtc();
    sent.Put(request + 40);
    if (!socket.Send(request, sizeof request))
        return 0;
    const int ready = socket.WaitReadable(timeoutMs);
    if (ready == 0)
        WSASetLastError(WSAETIMEDOUT);
    if (ready != 1)
        return 0;
    const NtpTimestamp destination = NowUtc();
    uint8_t reply[68];
    const int n = socket.Receive(reply, sizeof reply);
    if (n == SOCKET_ERROR)
        return 0;
    // A reply that does not answer this request would set the clock from
    // garbage: it is not believed.
    if (!IsValidSntpReply(reply, n, sent)) {
        WSASetLastError(WSAEINVAL);
        return 0;
    }
    result.originate = NtpTimestamp::Get(reply + 24);
    result.receive = NtpTimestamp::Get(reply + 32);
    result.transmit = NtpTimestamp::Get(reply + 40);
    result.destination = destination;
    result.offset =
        (result.receive.Difference(result.originate) + result.transmit.Difference(result.destination)) / 2;
    return 1;
}

ClockCheckHost DefaultClockCheckHost() { return {MachineZoneBias, SetProgramZone, SetProgramClock}; }

void SetClockCheckHost(const ClockCheckHost& host)
{
    // Missing functions keep the defaults.
    const ClockCheckHost defaults = DefaultClockCheckHost();
    std::lock_guard<std::mutex> lock(g_hostMutex);
    g_host = host;
    if (!g_host.zoneBiasMinutes)
        g_host.zoneBiasMinutes = defaults.zoneBiasMinutes;
    if (!g_host.setChinaTimeZone)
        g_host.setChinaTimeZone = defaults.setChinaTimeZone;
    if (!g_host.setSystemTime)
        g_host.setSystemTime = defaults.setSystemTime;
}

std::string TimeServerHost()
{
    return ConfigureMgr::Instance()->GetString(kSettingKind, "Parameter", "TimeServer", "pool.ntp.org");
}

uint16_t TimeServerPort()
{
    const int port = ConfigureMgr::Instance()->GetInt(kSettingKind, "Parameter", "TimeServerPort", kSntpPort);
    return port > 0 && port <= 65535 ? uint16_t(port) : kSntpPort;
}

int SetChinaTimeZone()
{
    const ClockCheckHost host = Host();
    return host.setChinaTimeZone && host.setChinaTimeZone() ? 1 : 0;
}

int CheckClockAtStartup()
{
    const ClockCheckHost host = Host();
    // The time server is asked before any question: a question then comes
    // with its answer known, and no wait for the server follows a Yes.
    SntpResult sntp;
    const bool answered = ReadSntpTime(kSntpTimeoutMs, TimeServerHost().c_str(), sntp, TimeServerPort()) == 1;

    if (host.zoneBiasMinutes() != kChinaBiasMinutes) {
        if (ShowBox(nullptr, u8"时区设置为东8区（北京）时，衡远才能正常运行。是否调整时区？  "_gbk, u8"提示",
                MB_YESNO | MB_ICONQUESTION) != IDYES)
            return 0;
        if (!SetChinaTimeZone()) {
            ShowBox(nullptr, u8"调整时区失败，衡远可能无法正常运行。  "_gbk, u8"警告", MB_ICONWARNING);
            return 0;
        }
        if (answered)
            CorrectClock(host, sntp.offset);
        ShowBox(nullptr, u8"衡远已按东8区（北京）时间运行，本机的时区设置未改变。  "_gbk, u8"提示", MB_ICONINFORMATION);
        return 0;
    }

    if (!answered)
        return 0;
    const double skew = std::fabs(sntp.offset);
    if (skew < kMinSkewSeconds || skew >= kMaxSkewSeconds)
        return 0;
    if (ShowBox(nullptr, u8"系统时间误差大于5分钟，衡远可能无法正常运行。是否自动调整？  "_gbk, u8"提示",
            MB_YESNO | MB_ICONQUESTION) != IDYES)
        return 0;
    if (CorrectClock(host, sntp.offset))
        ShowBox(nullptr, u8"衡远已按校正后的时间运行，本机的系统时间未改变。  "_gbk, u8"提示", MB_ICONINFORMATION);
    return 0;
}
