// Answers on the request link: framing, decompression and the answer
// dispatch, with the standard market table loaded.
#include "FuzzSupport.h"
#include "ScriptedClient.h"

#include "client/ResponseDispatch.h"
#include "quote-sim/SimFrame.h"
#include "quote-sim/SimLzw.h"

namespace {

// Each input is the byte stream received by a new link, which one HandleReadable call takes
// through framing, expansion and dispatch. The seeds are whole frames, each with a different
// command, and the ticks answer is the packed one. Markets are loaded once in setup, so the market
// ids in answers can be looked up.
std::string AnswerFrame(uint8_t command, const std::string& payload, bool compress = false)
{
    sim::Frame f;
    f.command = command;
    f.payload = payload;
    // The flag and the packed payload go together: the flag tells the reader to expand the
    // payload.
    if (compress) {
        const std::vector<uint8_t> packed = sim::LzwEncode(payload);
        f.payload.assign(packed.begin(), packed.end());
        f.flags = sim::kCompressedFlag;
    }
    return sim::EncodeFrame(f);
}

} // namespace

std::vector<std::string> FuzzSeeds()
{
    // This prefix is 24 bytes: one zero byte, two for market 1000 (E8 03), and the code padded
    // with nulls to 21.
    const std::string code = SeedBytes().u8(0).u16(1000).text("600000", 21);
    return {
        AnswerFrame(CMD_HEARTBEAT, ""),
        AnswerFrame(CMD_ERROR, SeedBytes().u8(0).u16(0).text("refused", 20)),
        AnswerFrame(CMD_TICKS, SeedBytes().raw(code).u32(0).u32(2).raw(std::string(40, '\1')), true),
        AnswerFrame(CMD_TREND, SeedBytes().raw(code).u32(0).raw(std::string(60, '\2'))),
        AnswerFrame(CMD_KLINES, SeedBytes().u8(8).raw(code).u32(1).raw(std::string(46, '\3'))),
        AnswerFrame(CMD_CODE_TABLE, SeedBytes().u32(1).u16(1).u16(0).u16(1).u16(1).u16(1).text("600001", 52)),
        AnswerFrame(CMD_SORTED_LIST, SeedBytes().u32(0).u16(1).u16(1000).u16(1).raw(std::string(16, '\4'))),
    };
}

void FuzzSetUp() { LoadStandardMarkets(); }

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    ScriptedClient link;
    // The mode is set before any byte is read, so the answers arrive as on an asynchronous link.
    link.SetAsynchronous(true);
    link.Script(data, size);
    link.HandleReadable();
    return 0;
}
