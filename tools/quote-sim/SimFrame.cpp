/*
 * Turns answers into framed bytes and cuts a received byte stream back into frames. EncodeAnswer
 * splits an answer, EncodeParts numbers the pieces and compresses those that shrink, and
 * EncodeFrame puts the header in front; FrameReader::Next reads the same layout back but leaves
 * the payload as sent. The Put and Get helpers fix the byte order for headers and payload fields
 * alike.
 */
#include "quote-sim/SimFrame.h"

#include "quote-sim/SimLzw.h"

namespace sim {

// Low byte first, with bits above the sixteenth dropped: 0x12345 goes out as 45 23.
void PutU16(std::string& s, uint32_t v)
{
    s.push_back(static_cast<char>(v & 0xFF));
    s.push_back(static_cast<char>((v >> 8) & 0xFF));
}

void PutU32(std::string& s, uint32_t v)
{
    PutU16(s, v & 0xFFFF);
    PutU16(s, v >> 16);
}

uint32_t GetU16(const std::string& s, size_t at)
{
    // The casts keep bytes from 0x80 up from sign-extending into the other bits; at() throws when
    // the string ends too early.
    return static_cast<uint8_t>(s.at(at)) | static_cast<uint8_t>(s.at(at + 1)) << 8;
}

uint32_t GetU32(const std::string& s, size_t at) { return GetU16(s, at) | GetU16(s, at + 2) << 16; }

void PutText(std::string& s, const std::string& text, size_t width)
{
    // Cutting at width - 1 leaves room for a closing NUL: with width 9, a 12-byte text keeps 8
    // bytes.
    std::string field = text.substr(0, width - 1);
    field.resize(width, '\0');
    s += field;
}

std::string GetText(const std::string& s, size_t at, size_t width)
{
    std::string field = s.substr(at, width);
    return field.substr(0, field.find('\0'));
}

size_t RequestPayloadSize(uint8_t command)
{
    switch (command) {
    case 3: return 46;   // login
    case 10: return 26;  // trend
    case 11: return 27;  // second ticks
    case 12: return 40;  // K-lines
    case 14: return 9;   // finance
    case 18: return 27;  // weights
    case 20: return 33;  // ticks
    case 30: return 40;  // password
    case 31: return 28;  // history trend
    case 34: return 6;   // trade codes
    case 51: return 14;  // code table
    case 60: return 8;   // market info
    case 70: return 4;   // version
    case 101: return 9;  // sorted list, then its entries
    case 111: return 7;  // block files: one entry or more
    case 113: return 4;  // block types
    case 114: return 9;  // block index
    case 120: return 12; // messages
    case 121: return 28; // bonds
    case 122: return 32; // server time
    case 123: return 24; // bond values
    case 206: return 48; // file
    default: return 0;
    }
}

std::string EncodeFrame(const Frame& frame)
{
    std::string out;
    out.push_back(static_cast<char>(frame.marker));
    out.push_back(static_cast<char>(frame.command));
    out.push_back(static_cast<char>(frame.partCount));
    out.push_back(static_cast<char>(frame.partIndex));
    PutU16(out, static_cast<uint32_t>(frame.payload.size()));
    PutU16(out, frame.sequence);
    out.push_back(static_cast<char>(frame.flags));
    out.push_back('\0');
    return out + frame.payload;
}

std::vector<std::string> EncodeAnswer(uint8_t command, const std::string& answer, bool compress, size_t maxPart)
{
    std::vector<std::string> pieces;
    // maxPart must be above 0, or the loop never advances. 20,000 bytes at 8,192 make parts of
    // 8,192, 8,192 and 3,616.
    for (size_t at = 0; at < answer.size(); at += maxPart)
        pieces.push_back(answer.substr(at, maxPart));
    // EncodeParts makes one frame per piece, so an empty answer needs one empty piece to be sent
    // at all.
    if (pieces.empty())
        pieces.emplace_back();
    return EncodeParts(command, pieces, compress);
}

std::vector<std::string> EncodeParts(uint8_t command, const std::vector<std::string>& pieces, bool compress)
{
    std::vector<std::string> frames;
    for (size_t i = 0; i < pieces.size(); ++i) {
        Frame f;
        f.command = command;
        // Count and index are one byte each, so at most 255 pieces can be numbered.
        f.partCount = static_cast<uint8_t>(pieces.size());
        f.partIndex = static_cast<uint8_t>(i);
        f.payload = pieces[i];
        if (compress) {
            // A part that coding would not shorten goes plain.
            auto packed = LzwEncode(pieces[i]);
            if (packed.size() < pieces[i].size()) {
                f.payload.assign(packed.begin(), packed.end());
                f.flags = kCompressedFlag;
            }
        }
        frames.push_back(EncodeFrame(f));
    }
    return frames;
}

std::optional<Frame> FrameReader::Next()
{
    if (failed_ || buffer_.size() < kHeaderSize)
        return std::nullopt;
    Frame f;
    f.marker = static_cast<uint8_t>(buffer_[0]);
    f.command = static_cast<uint8_t>(buffer_[1]);
    f.partCount = static_cast<uint8_t>(buffer_[2]);
    f.partIndex = static_cast<uint8_t>(buffer_[3]);
    const size_t length = GetU16(buffer_, 4);
    f.sequence = static_cast<uint16_t>(GetU16(buffer_, 6));
    f.flags = static_cast<uint8_t>(buffer_[8]);
    // Tested before waiting for the payload, so an oversized length fails at once. The index test
    // also rejects a part count of 0. Nothing clears failed_, so the reader stays stopped after a
    // bad header.
    if (f.marker != '&' || length > kMaxPayload || f.partIndex >= f.partCount) {
        failed_ = true;
        return std::nullopt;
    }
    // Nothing has been removed yet: the next call parses the same header again once more bytes are
    // in.
    if (buffer_.size() < kHeaderSize + length)
        return std::nullopt;
    f.payload = buffer_.substr(kHeaderSize, length);
    buffer_.erase(0, kHeaderSize + length);
    return f;
}

} // namespace sim
