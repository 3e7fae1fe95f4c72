// The ring of data requests of the asynchronous request link: at most 15 in
// flight, unanswered ones dropped after 20 seconds, duplicates of queued,
// in-flight or just-answered requests refused or merged.
#pragma once

#include "client/WireProtocol.h"

#include <cstdint>

class TNormalClnt;

constexpr int kRequestRingSize = 256;
constexpr int kMaxRequestsInFlight = 15;
constexpr uint32_t kRequestTimeoutMs = 20000;
constexpr uint32_t kRecentAnswerMs = 1000;

struct RequestRingType {
    ServerRequest slots[kRequestRingSize];
    uint8_t historyStart;     // oldest answered slot kept for repeats
    uint8_t firstOutstanding; // oldest slot sent and not answered
    uint8_t nextToSend;       // oldest queued slot
    uint8_t end;              // next free slot
    int32_t count;            // in flight plus queued
};
extern RequestRingType RequestRing;

// The link that sends the ring's requests; null while none is logged in.
extern TNormalClnt* CurrentRequestLink;
// Milliseconds since start; tests replace it to move time on.
extern uint32_t (*RequestRingClock)();

void QueueRequest(const ServerRequest& request);
void SendPendingRequests();
void CompleteRequest(const FrameHeader& answer);
void ResetRequestQueue();
bool IsNewRequest(const ServerRequest& request);
bool IsTickRequestPending(const char* code, int market, uint32_t held);
// Queued or in flight only, without the answers of the last second.
bool IsTickRequestOnItsWay(const char* code, int market, uint32_t held);
// A tick request refused as a repeat of an answer under a second old: the
// market may trade meanwhile, so it is asked again once that second is over.
void DeferRepeatedTicks(int market, int instrument, void* window);
bool IsTrendRequestPending(const char* code, int market);
bool IsSecondTickRequestPending(const char* code, int market);
bool IsKLineRequestPending(const char* code, int market, int period);
// A market's day files were deleted for a new day: the trend and tick answers
// that filled them no longer make a new day's request a repeat.
void ForgetDayAnswers(int market);
// The market traded past what an instrument's tick answers brought: they no
// longer make a request from the same tick a repeat.
void ForgetTickAnswers(const char* code, int market);
// A forced K-line request that met one on its way for the same file: asked
// again once that one is answered, which may not hold the bars it wants.
void DeferForcedKLines(const char* code, int market, int period, void* window);
bool TakeDeferredKLines(const char* code, int market, int period, void*& window);
// The reply mode of the oldest kind-22 request in flight, or -1.
int FindSortedListRequest(void** window, uint32_t* tag);

// The answer command the ring expects for a kind, or 0 for kinds it refuses.
uint8_t ExpectedAnswer(uint8_t kind);
// A kind-22 request owns its instrument list (new[]); this frees it.
void FreeSortedList(ServerRequest& request);
