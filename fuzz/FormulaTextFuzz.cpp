// Formula text: the compiler, and a calculation over a few bars of what compiled.
#include "FuzzSupport.h"

#include "formula/KtIndex.h"
#include "marketdata/MarketFixture.h"

#include <vector>

std::vector<std::string> FuzzSeeds()
{
    return {
        "MA1:MA(C,5);MA2:MA(C,10);",
        "DIF:EMA(C,12)-EMA(C,26);DEA:EMA(DIF,9);MACD:(DIF-DEA)*2,COLORSTICK;",
        "X:IF(C>O,HHV(H,3),LLV(L,3));STICKLINE(C>O,O,C,2,0);DRAWTEXT(CROSS(C,X),L,'B');",
        "A:=SMA(C,IF(C>O,3,6),1);B:SAR(4,2,20);C1:\"SH600000$CLOSE\";",
    };
}

void FuzzSetUp() { LoadStandardMarkets(); }

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size > 4096)
        return 0;
    static std::vector<KLineBar> bars = [] {
        std::vector<KLineBar> b(40);
        for (size_t i = 0; i < b.size(); ++i) {
            b[i].time = MakeBarTime(2024, 2, 1) + uint32_t(i) * 0x800;
            b[i].open = int32_t(1000 + i * 3 % 17);
            b[i].close = int32_t(1000 + i * 5 % 23);
            b[i].high = std::max(b[i].open, b[i].close) + 5;
            b[i].low = std::min(b[i].open, b[i].close) - 5;
            b[i].volume = double(100 + i);
        }
        return b;
    }();
    const std::string text(reinterpret_cast<const char*>(data), size);
    CKtIndex k;
    if (k.Compile(text.c_str(), true))
        k.Calculate(nullptr, "600000", 8, 1, &Markets[fixture::kStocks]->names[1], bars.data(),
                    uint32_t(bars.size()), false, false);
    return 0;
}
