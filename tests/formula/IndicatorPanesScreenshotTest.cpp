// A K-line chart's panes painted by their indicators as the chart does it
// on every repaint (range, backgrounds, axis, lines), in the shipped colour
// scheme, saved as screenshots/indicator-panes.png for a person to look at.
#include <array>
#include <filesystem>

#include "formula/PaintFixture.h"
#include "marketdata/LinkRecords.h"
#include "foundation/UserFolder.h"
#include "platform/Ini.h"
#include "support/Screenshot.h"

namespace {

constexpr int kWidth = 1280, kHeight = 800, kAxisWidth = 72;

class IndicatorPanesTest : public PaintTest {
protected:
    IndicatorPanesTest()
    {
        // Goes before the colour scheme, font scheme and clrfont.ini are loaded, so that they find
        // the shipped settings; overwriting lets it replace files already in the folder.
        std::filesystem::copy(std::filesystem::path(KT_BUILD_DIR) / "cfg", dir.Cfg(),
                              std::filesystem::copy_options::recursive
                                  | std::filesystem::copy_options::overwrite_existing);
        UserFolder = "..\\user\\";
        LoadColorScheme(0);
        LoadFontScheme(0);
        KLineMode = GetPrivateProfileInt("Parameter", "KLineMode", 0, "..\\cfg\\clrfont.ini");
        AntiAlias = GetPrivateProfileInt("Parameter", "AntiAlias", 0, "..\\cfg\\clrfont.ini");
        instrument = MakeEntry("CU1009", 3, 0, 100);
        instrument.decimals = 2;
        Surface(kWidth, kHeight);
        // Needs the colour table that LoadColorScheme filled and the bitmap that Surface created,
        // so it follows both.
        Clear(ColorTable[0]);
        MakeMarket(240);
    }

    // A deterministic walk of daily bars in hundredths.
    void MakeMarket(int count)
    {
        std::vector<std::array<int32_t, 4>> ohlc;
        uint32_t seed = 12345;
        auto next = [&] {
            // Unsigned arithmetic wraps by definition, and bits 16 to 30 give 0 to 32767, so the
            // walk and the pixel counts taken from it repeat on every run.
            seed = seed * 1103515245u + 12345u;
            return int((seed >> 16) & 0x7FFF);
        };
        int32_t price = 352000;
        for (int i = 0; i < count; ++i) {
            const int32_t open = price + (next() % 900 - 450);
            // The draw spans -1450 to 1549; the drift of 120 changes sign every 30 bars, giving
            // rising and falling stretches and so candles of both directions.
            const int32_t close = open + (next() % 3000 - 1450) + (i % 60 < 30 ? 120 : -120);
            // The high starts from the upper end of the body and the low from the lower end, so a
            // bar always encloses its open and close.
            const int32_t high = std::max(open, close) + next() % 700;
            const int32_t low = std::min(open, close) - next() % 700;
            ohlc.push_back({close, open, high, low});
            price = close;
        }
        // Fills bars, which the volume loop then walks; the volumes carry on the same random
        // sequence.
        SetBars(ohlc);
        for (size_t i = 0; i < bars.size(); ++i)
            bars[i].volume = 20000 + next() % 60000 + (i % 17 == 0 ? 90000 : 0);
    }

    // One pane as the chart paints it: its range, then backgrounds, axis and lines.
    // The main pane gets the trade marks; the chart passes none to the others.
    void PaintPane(CKtIndex& k, RECT rect, const char* title, bool mainPane)
    {
        const bool followChain = mainPane;
        const uint32_t visible = 150;
        // The subtraction is unsigned, so there must be at least 150 bars. With 240 the pane
        // starts at index 90 and shows the last 150.
        KtIndexPane pane = Pane(rect, 0, 0, 5, 3, uint32_t(times.size()) - visible, visible);
        // The range found here scales both the axis and the lines. A failed assertion leaves only
        // this function, and the test goes on to the next pane.
        ASSERT_TRUE(k.GetValueRange(pane, pane.minimum, pane.maximum, followChain)) << title;
        k.DrawBackgrounds(dib.m_dc, code.c_str(), 7, 1, &instrument, pane, followChain);
        const RECT strip{rect.right, rect.top, rect.right + kAxisWidth, rect.bottom};
        k.DrawValueAxis(dib, rect, strip, pane.minimum, pane.maximum, pane.minimum, 0, false, false, 1.0);
        SetTextColor(dib.m_dc, ColorTable[12]);
        if (mainPane)
            k.Draw(dib, pane, 1.0, followChain, true, positions_, 4, orders_, 4, 3561.0);
        else
            k.Draw(dib, pane, 1.0, followChain, true);
        Frame(rect, title);
    }
    void Frame(RECT rect, const char* title)
    {
        HDC dc = dib.m_dc;
        HPEN pen = CreatePen(PS_SOLID, 1, ColorTable[3]);
        HGDIOBJ old = SelectObject(dc, pen);
        // A RECT's bottom is exclusive, so bottom - 1 is the pane's own last row; the line runs on
        // under the axis strip to the full width.
        MoveToEx(dc, rect.left, rect.bottom - 1, nullptr);
        LineTo(dc, kWidth, rect.bottom - 1);
        MoveToEx(dc, rect.right, rect.top, nullptr);
        LineTo(dc, rect.right, rect.bottom);
        // The pen has to be out of the device context before it is deleted.
        SelectObject(dc, old);
        DeleteObject(pen);
        SetBkMode(dc, TRANSPARENT);
        SetTextColor(dc, ColorTable[12]);
        const std::string text = Utf8ToGbk(title);
        TextOut(dc, rect.left + 4, rect.top + 2, text.c_str(), int(text.size()));
    }

    LinkPositionRecord positions_[4] = {};
    LinkOrderRecord orders_[4] = {};
};

TEST_F(IndicatorPanesTest, MainVolumeMacdAndDrawingPanes)
{
    positions_[0].side = '0';
    positions_[0].volume = 2;
    // Bars in hundredths times ten give thousandths: 352000 becomes 3520000. Index 200 of 240 lies
    // inside the visible range.
    positions_[0].price = int32_t(bars[bars.size() - 40].close * 10);
    positions_[0].multiplier = 5;
    orders_[0].side = '1';
    orders_[0].offsetFlag = '3';
    orders_[0].volume = 1;
    // 3000 thousandths put the order 3.00 above the last bar's high.
    orders_[0].price = int32_t(bars.back().high * 10 + 3000);

    const int right = kWidth - kAxisWidth;
    CKtIndex k, ma, vol, macd, draws;
    Compute(k, "K:CLOSE,KSTICK;");
    k.flags = 2;
    Compute(ma, "MA5:MA(CLOSE,5);MA10:MA(CLOSE,10);MA20:MA(CLOSE,20);MA60:MA(CLOSE,60);");
    ma.flags = 1;
    k.next = &ma;
    Compute(vol, "VOLUME:VOL,VOLSTICK;MA1:MA(VOL,5);MA2:MA(VOL,10);");
    Compute(macd, "DIF:EMA(CLOSE,12)-EMA(CLOSE,26);DEA:EMA(DIF,9);MACD:(DIF-DEA)*2,COLORSTICK;");
    // Converted as a whole because DRAWTEXT holds Chinese text. BARPOS counts from 1, so the view
    // covers 91 to 240 and the single bars picked here, 170 to 215, are all in it.
    Compute(draws, Utf8ToGbk(
            "DRAWGBK(1,1052688,4202512,0);"
            "M:MA(C,10),LINETHICK2;"
            "FILLRGN(1,MA(C,10)+10,MA(C,10)-10),COLOR204020;"
            "DRAWICON(CROSS(C,MA(C,10)),L-5,1);DRAWICON(CROSS(MA(C,10),C),H+5,2);"
            "DRAWTEXT(BARPOS=215,H+6,'突破'),VALIGN2,COLOR00FFFF;"
            "DRAWNUMBER(BARPOS=170,L-4,C,2),VALIGN0,COLORFFFF00;"
            "STICKLINE(BARPOS>225,C,O,2,0),COLOR0080FF;"
            "POLYLINE(MOD(BARPOS,25)=0,C),COLORFF80FF;"
            "DRAWSL(BARPOS=200,C,0.3,0,2),COLOR80FF80;"
            "VERTLINE(BARPOS=180),COLOR808080;"
            "PARTLINE(C>MA(C,10),MA(C,10)+12),CIRCLEDOT,COLOR00C0FF;"));
    PaintPane(k, RECT{0, 0, right, 380}, "K线 MA5 MA10 MA20 MA60", true);
    PaintPane(vol, RECT{0, 380, right, 520}, "VOL 成交量", false);
    PaintPane(macd, RECT{0, 520, right, 660}, "MACD 平滑异同平均线", false);
    PaintPane(draws, RECT{0, 660, right, kHeight}, "绘图函数", false);
    // ma is a local destroyed before k, so the link is cut while both still exist.
    k.next = nullptr;

    // The main pane shows candles of both directions, the MACD pane sticks of both signs.
    EXPECT_GT(Count(ColorTable[2] & 0xFFFFFF, RECT{0, 17, right, 380}), 500);
    // The mask keeps only the red, green and blue bytes. Counting starts 17 pixels below the
    // pane's top, leaving out the title row.
    EXPECT_GT(Count(ColorTable[1] & 0xFFFFFF, RECT{0, 17, right, 380}), 500);
    EXPECT_GT(Count(ColorTable[2] & 0xFFFFFF, RECT{0, 537, right, 660}), 50);
    EXPECT_GT(Count(ColorTable[1] & 0xFFFFFF, RECT{0, 537, right, 660}), 50);
    EXPECT_GT(Count(RGB(230, 30, 30), RECT{0, 677, right, kHeight}), 0);  // an icon from cfg

    const std::string file = SaveScreenshot(dib.m_bitmap, "indicator-panes");
    // Stops here on an empty name, since file_size throws for a file that does not exist.
    ASSERT_FALSE(file.empty());
    EXPECT_GT(std::filesystem::file_size(file), 20000u);
}

} // namespace
