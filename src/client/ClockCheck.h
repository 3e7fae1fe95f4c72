// The start-up clock check: the machine should run on UTC+8 with a correct
// clock. A thread asks a time server over SNTP and offers to correct the
// zone and the clock; its only outputs are message boxes and the corrections
// accepted. The machine's zone and clock are never changed: the program puts
// its own zone on UTC+8 and corrects its own clock.
#pragma once

#include "platform/Socket.h"
#include "platform/Time.h"

#include <cstdint>
#include <string>

// An NTP time: seconds since 1900-01-01 00:00 UTC and a fraction in units of
// 2^-32 s; big-endian on the wire, seconds first.
struct NtpTimestamp {
    uint32_t seconds = 0;
    uint32_t fraction = 0;

    uint64_t Value() const { return uint64_t(seconds) << 32 | fraction; }
    static NtpTimestamp FromValue(uint64_t v) { return {uint32_t(v >> 32), uint32_t(v)}; }
    static NtpTimestamp FromSystemTime(const SYSTEMTIME& utc);
    SYSTEMTIME ToSystemTime() const;
    // this - other in seconds.
    double Difference(const NtpTimestamp& other) const;
    NtpTimestamp AddSeconds(double seconds) const;
    // The 8 bytes on the wire.
    void Put(uint8_t* out) const;
    static NtpTimestamp Get(const uint8_t* in);

    bool operator==(const NtpTimestamp&) const = default;
};

// Julian day number of a Gregorian date, and back.
int32_t JulianDayNumber(int year, int month, int day);
void JulianDayToDate(int32_t jdn, int& year, int& month, int& day);

struct SntpResult {
    NtpTimestamp originate; // T1: our request's transmit time, echoed
    NtpTimestamp receive; // T2
    NtpTimestamp transmit; // T3
    NtpTimestamp destination; // T4: when the reply could be read
    double offset = 0; // seconds to add to the local clock
};

// A UDP socket to one time server.
class CNtpSocket {
public:
    CNtpSocket() = default;
    ~CNtpSocket() { Close(); }
    CNtpSocket(const CNtpSocket&) = delete;
    CNtpSocket& operator=(const CNtpSocket&) = delete;

    bool Create();
    // host: a dotted address or a name that is looked up.
    bool Connect(const char* host, uint16_t port);
    bool Send(const void* data, int length);
    // 1 readable, 0 timed out, SOCKET_ERROR on failure.
    int WaitReadable(int timeoutMs);
    int Receive(void* buffer, int size);
    void Close();

private:
    SOCKET handle_ = INVALID_SOCKET;
};

constexpr int kSntpTimeoutMs = 5000;
constexpr uint16_t kSntpPort = 123;

// One SNTP exchange. 1 with the result filled; 0 with the socket error in
// WSAGetLastError (WSAETIMEDOUT when no reply came in time, WSAEINVAL for a
// reply that is not a valid server answer to this request).
int ReadSntpTime(int timeoutMs, const char* host, SntpResult& result, uint16_t port = kSntpPort);

// Whether a reply of length bytes answers the request sent at sent: a server
// reply (mode 4), synchronised (no alarm), from a server of stratum 1 to 15
// (0 is a kiss-of-death), echoing our transmit time, with a transmit time.
bool IsValidSntpReply(const uint8_t* reply, int length, const NtpTimestamp& sent);

// What the check needs of the machine. The default host reads the zone from
// the platform's clocks and sets the program's own zone and clock offset. The
// questions and notices are the platform's message boxes, which the worker
// thread of the check may show: the GUI thread runs them while it waits.
struct ClockCheckHost {
    int (*zoneBiasMinutes)(); // UTC = local time + bias
    bool (*setChinaTimeZone)();
    bool (*setSystemTime)(const SYSTEMTIME& utc);
};
ClockCheckHost DefaultClockCheckHost();
void SetClockCheckHost(const ClockCheckHost& host);

// The time server: Setting.ini [Parameter] TimeServer and TimeServerPort.
std::string TimeServerHost();
uint16_t TimeServerPort();

int SetChinaTimeZone();

// The thread procedure; returns 0.
int CheckClockAtStartup();
