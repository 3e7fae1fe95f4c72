/*
 * Checks the platform's dialogs and data exchange without a person at the screen. A callback set
 * as a hook plays the user: Execute hands it the dialog and BeginTextDrag the drop point, and its
 * answer decides how the call ends. Both hook tests put the former hook back at the end, because
 * their lambdas refer to local variables. Printing is judged by reading the finished PDF as bytes,
 * the clipboard by reading back what was put there. The last test runs without the GuiTest fixture
 * and so starts the platform itself.
 */
#include "platform/App.h"
// Common dialogs through their seam, printing to PDF, the clipboard and
// text dragged between windows.
#include "support/GuiTest.h"
#include "support/TempFolder.h"

#include "platform/Clipboard.h"
#include "platform/Printer.h"
#include "platform/Text.h"
#include "platform/Vcl.h"
#include "platform/VclDialogs.h"

#include <fstream>
#include <sstream>
#include <string>

namespace {

using VclDialogs = GuiTest;

TEST_F(VclDialogs, SeamAnswersEachKindOfDialog)
{
    TForm form(nullptr);
    std::vector<TDialogKind> seen;
    auto old = SetCommonDialogHook([&](TCommonDialog* d) {
        seen.push_back(d->Kind());
        switch (d->Kind()) {
        case TDialogKind::Open: {
            // Kind() tells which class the dialog is, so each case may cast down to it.
            auto* o = static_cast<TOpenDialog*>(d);
            EXPECT_EQ(o->Filter, u8"公式|*.txt|All|*.*"_gbk);
            o->FileName = u8"/tmp/公式.txt"_gbk;
            return true;
        }
        // False is the answer of a user who cancels, and Execute passes it on.
        case TDialogKind::Save: return false;
        case TDialogKind::Color: static_cast<TColorDialog*>(d)->Color = clRed; return true;
        case TDialogKind::Font: static_cast<TFontDialog*>(d)->Font()->SetStyle(fsBold); return true;
        case TDialogKind::Print: static_cast<TPrintDialog*>(d)->Copies = 2; return true;
        }
        return false;
    });
    TOpenDialog open(&form);
    open.Filter = u8"公式|*.txt|All|*.*"_gbk;
    EXPECT_TRUE(open.Execute());
    EXPECT_EQ(open.FileName, u8"/tmp/公式.txt"_gbk);
    TSaveDialog save(&form);
    EXPECT_FALSE(save.Execute());
    TColorDialog color(&form);
    EXPECT_TRUE(color.Execute());
    EXPECT_EQ(color.Color, clRed);
    TFontDialog font(&form);
    EXPECT_TRUE(font.Execute());
    EXPECT_TRUE(font.Font()->Style().Contains(fsBold));
    TPrintDialog print(&form);
    EXPECT_TRUE(print.Execute());
    EXPECT_EQ(print.Copies, 2);
    SetCommonDialogHook(old);
    EXPECT_EQ(seen.size(), 5u);
}

TEST_F(VclDialogs, PrinterWritesEveryPageToPdf)
{
    TempFolder folder;
    TPrinter printer;
    std::string file = folder.Path("report.pdf");
    printer.SetOutputFile(file);
    printer.Title = u8"成交回报"_gbk;
    int w = printer.PageWidth(), h = printer.PageHeight();
    EXPECT_GT(h, w);  // portrait A4
    EXPECT_NEAR(w, 1240 - 150, 200);
    ASSERT_TRUE(printer.BeginDoc());
    EXPECT_TRUE(printer.Printing());
    // A negative height asks for the height of the characters, without the leading that a positive
    // one includes.
    printer.Canvas()->Font()->SetHeight(-40);
    printer.Canvas()->TextOut(100, 100, u8"第一页"_gbk);
    printer.NewPage();
    EXPECT_EQ(printer.PageNumber(), 2);
    printer.Canvas()->Rectangle(100, 100, 400, 300);
    ASSERT_TRUE(printer.EndDoc());
    EXPECT_FALSE(printer.Printing());

    std::ifstream in(file, std::ios::binary);
    std::stringstream data;
    data << in.rdbuf();
    std::string pdf = data.str();
    ASSERT_EQ(pdf.substr(0, 5), "%PDF-");
    size_t pages = 0;
    // The line feed in the search text keeps the page tree's "/Type /Pages" from being counted as
    // a page.
    for (size_t at = pdf.find("/Type /Page\n"); at != std::string::npos; at = pdf.find("/Type /Page\n", at + 1))
        ++pages;
    EXPECT_EQ(pages, 2u);
}

TEST_F(VclDialogs, ClipboardKeepsGbkText)
{
    Clipboard()->SetAsText(u8"SHFE,rb2405 螺纹钢"_gbk);
    EXPECT_TRUE(Clipboard()->HasFormat(CF_TEXT));
    EXPECT_EQ(Clipboard()->AsText(), u8"SHFE,rb2405 螺纹钢"_gbk);
    Clipboard()->Clear();
    EXPECT_FALSE(Clipboard()->HasFormat(CF_TEXT));
}

TEST_F(VclDialogs, TextDragsToTheTargetThatTakesIt)
{
    TestWindow from, to, other;
    from.Create();
    to.Create();
    other.Create();
    std::string dropped;
    POINT where{};
    // The first callback decides whether the text is accepted, the second receives it with the
    // drop point.
    RegisterTextDropTarget(to.hwnd, {[](const AnsiString& text, POINT) { return text.find(',') != AnsiString::npos; },
                                     [&](const AnsiString& text, POINT p) {
                                         dropped = text;
                                         where = p;
                                     }});
    // The hook reads this variable by reference, so assigning it sends the next drag to another
    // window without setting a new hook.
    HWND target = to.hwnd;
    auto old = SetTextDragHook([&](POINT& p) {
        p = POINT{12, 34};
        return target;
    });
    EXPECT_TRUE(BeginTextDrag(from.hwnd, "1,600000"));
    EXPECT_EQ(dropped, "1,600000");
    EXPECT_EQ(where.x, 12);
    EXPECT_FALSE(BeginTextDrag(from.hwnd, "no comma"));  // the target refuses it
    target = other.hwnd;  // not a target at all
    EXPECT_FALSE(BeginTextDrag(from.hwnd, "1,600001"));
    RevokeTextDropTarget(to.hwnd);
    target = to.hwnd;
    EXPECT_FALSE(BeginTextDrag(from.hwnd, "1,600002"));
    SetTextDragHook(old);
    // The three refused drags must have left the text of the first one alone.
    EXPECT_EQ(dropped, "1,600000");
}

}  // namespace

TEST(PlatformDialogs, QtsOwnDialogsSpeakChinese)
{
    PlatformInit(0, nullptr);
    // The save and print dialogs take their texts from Qt's translations.
    EXPECT_EQ(GbkToUtf8(PlatformDialogText("QFileDialog", "&Save")), "保存(&S)");
    EXPECT_NE(PlatformDialogText("QPrintDialog", "Print"), "Print");
}
