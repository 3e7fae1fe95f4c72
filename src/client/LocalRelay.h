// The local relay of the account library: a one-shot listener on 127.0.0.1
// catches the library's one request line, and the terminal forwards it to
// the account server over a connection made as the quote link connects.
#pragma once

#include "platform/WinTypes.h"

#include <atomic>
#include <functional>
#include <memory>
#include <string>

struct RelayBlock {
    std::atomic<uint8_t> done{0};  // a whole line arrived
    char line[128] = {};           // at most 127 bytes ending in "\n", NUL-terminated
    std::atomic<int> port{0};      // the bound port, once listening
    std::atomic<int> error{0};     // 0 or the listener's failure number (1-6)
    int timeoutMs = 10000;         // longest wait for the connection and for the line
    int firstPort = 800;           // where the search for a free port begins
};

// The listener's thread procedure; arg is a std::shared_ptr<RelayBlock>*
// that it takes over. Serves exactly one connection from this machine and
// one line, each within the block's time-out.
unsigned LocalRelayListener(void* arg);

enum class RelayPurpose { Login, PasswordChange };

// The failure message of a relay step (1-6 listener, 6-9 forward; the
// forward's numbers are given as 106 to 109 to keep them apart).
std::string RelayFailureText(RelayPurpose purpose, int failure);

struct RelayAnswer {
    int code = 0;
    std::string text;
};

// Runs the relayed exchange: callLibrary(host, port) makes the account
// library send its line to the listener. On a failure its message is shown
// (owner owns the box) and false returned. Every wait is bounded by
// .\SERVER.INI [Option] RelayTimeout (ms, default 10000).
bool RelayAccountRequest(const std::function<void(const char* host, int port)>& callLibrary, RelayPurpose purpose,
                         HWND owner, RelayAnswer& answer);

// Splits "x|code|text|...": the code as a decimal (0 when it is not one) and
// the text, each field trimmed of blanks.
RelayAnswer ParseRelayAnswer(const std::string& line);
