// The simulator's side of the framing: a 10-byte header ('&', command, part
// count, part index, uint16 length, uint16 sequence, flags, 0) and a payload
// of at most 8,192 bytes. Written apart from the terminal's code on purpose.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace sim {

constexpr size_t kHeaderSize = 10;
constexpr size_t kMaxPayload = 8192;
constexpr uint8_t kCompressedFlag = 0x80;

struct Frame {
    uint8_t marker = '&';
    uint8_t command = 0;
    uint8_t partCount = 1;
    uint8_t partIndex = 0;
    uint16_t sequence = 0;
    uint8_t flags = 0;
    std::string payload;  // as sent: compressed when the flag is set
};

std::string EncodeFrame(const Frame& frame);

// Cuts an answer into frames of at most maxPart (up to 8,192) plain bytes each
// (parts counted in the header); with compress, each part whose LZW form is
// shorter goes LZW-coded.
// An empty answer is one frame with an empty payload.
std::vector<std::string> EncodeAnswer(uint8_t command, const std::string& answer, bool compress,
                                      size_t maxPart = kMaxPayload);
// Frames of an answer whose parts are already cut (each at most 8,192 bytes).
std::vector<std::string> EncodeParts(uint8_t command, const std::vector<std::string>& parts, bool compress);

// Pulls whole frames out of a byte stream, in order.
class FrameReader {
public:
    void Append(const char* data, size_t size) { buffer_.append(data, size); }
    // The next whole frame, or nothing while incomplete. A bad header sets Failed().
    std::optional<Frame> Next();
    bool Failed() const { return failed_; }

private:
    std::string buffer_;
    bool failed_ = false;
};

// Payload bytes of a request of the command as the client builds it (the
// least, for lists); 0 for commands the client sends no payload with or that
// the table does not know.
size_t RequestPayloadSize(uint8_t command);

// Little-endian helpers for building and reading payloads.
void PutU16(std::string& s, uint32_t v);
void PutU32(std::string& s, uint32_t v);
uint32_t GetU16(const std::string& s, size_t at);
uint32_t GetU32(const std::string& s, size_t at);
// A NUL-terminated text in a zero-filled field of width bytes.
void PutText(std::string& s, const std::string& text, size_t width);
std::string GetText(const std::string& s, size_t at, size_t width);

} // namespace sim
