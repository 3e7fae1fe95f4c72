// Rich edits and the embedded browser.
#include "support/GuiTest.h"
#include "support/TempFolder.h"

#include "platform/Text.h"
#include "platform/Vcl.h"

#include <fstream>
#include <string>
#include <vector>

namespace {

using VclRichText = GuiTest;

// Sends a left press and release straight to the window's procedure. SendMessage returns once the
// message is handled, so a click handler has run by the time this returns. x and y are client
// coordinates, and the real pointer does not move.
void Press(HWND h, int x, int y)
{
    SendMessage(h, WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(x, y));
    SendMessage(h, WM_LBUTTONUP, 0, MAKELPARAM(x, y));
}

void WriteFile(const std::string& name, const std::string& text)
{
    // Binary mode keeps the bytes as given, "\r\n" and GBK text included. The stream is a
    // temporary that closes at the end of this statement, so a control can load the file at once.
    std::ofstream(name, std::ios::binary) << text;
}

TEST_F(VclRichText, RichEditDetectsLinksAndFormatsParagraphs)
{
    TForm form(nullptr);
    auto* rich = new TRichEdit(&form);
    rich->SetParent(&form);
    rich->SetBounds(0, 0, 300, 200);
    rich->SetReadOnly(true);
    rich->SetAutoURLDetect(true);
    form.Show();
    // The space ends the link: the click further down must report the address without the Chinese
    // word behind it.
    rich->Lines()->Add(u8"http://127.0.0.1/news 公告"_gbk);
    rich->Lines()->Add(u8"第二段"_gbk);
    EXPECT_EQ(rich->Lines()->Count(), 2);
    std::vector<std::string> clicked;
    rich->OnURLClick = [&](TObject*, const AnsiString& url) { clicked.push_back(url); };
    Press(rich->Handle(), 12, 10);  // on the link at the start of the first line
    EXPECT_EQ(clicked, std::vector<std::string>{"http://127.0.0.1/news"});
    // y = 190 still lies inside the control's 200 rows, so the press does reach it and finds no
    // link there.
    Press(rich->Handle(), 12, 190);  // below the text: no link
    EXPECT_EQ(clicked.size(), 1u);

    // Paragraph() works on the paragraph that holds the selection, so the caret goes to the first
    // one before its format is set.
    rich->SetSelStart(0);
    rich->Paragraph()->SetAlignment(taCenter);
    rich->Paragraph()->SetFirstIndent(20);
    rich->Paragraph()->SetLeftIndent(8);
    EXPECT_EQ(rich->Paragraph()->Alignment(), taCenter);
    EXPECT_EQ(rich->Paragraph()->FirstIndent(), 20);
    EXPECT_EQ(rich->Paragraph()->LeftIndent(), 8);
    rich->SetSelStart(rich->Text().size());  // the second paragraph kept its format
    EXPECT_EQ(rich->Paragraph()->Alignment(), taLeftJustify);

    TempFolder folder;
    WriteFile(folder.Path("a.txt"), "one\r\n" + u8"两"_gbk + "\r\n");
    EXPECT_TRUE(rich->LoadFromFile(folder.Path("a.txt")));
    EXPECT_EQ(rich->Lines()->Strings(1), u8"两"_gbk);
    // A missing file is reported through the return value, with no exception to catch.
    EXPECT_FALSE(rich->LoadFromFile(folder.Path("missing.txt")));
}

// The user's presses on a read-only text reach the control's mouse events
// once each, also a press the text leaves (the right button), which comes
// back up to the control's window.
TEST_F(VclRichText, PressesOnTheTextReachTheControlOnce)
{
    TForm form(nullptr);
    form.SetBounds(100, 100, 300, 200);
    auto* rich = new TRichEdit(&form);
    rich->SetParent(&form);
    rich->SetBounds(10, 10, 200, 120);
    rich->SetReadOnly(true);
    rich->Lines()->Add("line one");
    rich->Lines()->Add("line two");
    form.Show();
    DrawPending(form.Handle());
    std::vector<TMouseButton> downs;
    rich->OnMouseDown = [&](TObject*, TMouseButton b, TShiftState, int, int) { downs.push_back(b); };
    const struct {
        DWORD down, up;
    } presses[] = {{MOUSEEVENTF_LEFTDOWN, MOUSEEVENTF_LEFTUP}, {MOUSEEVENTF_RIGHTDOWN, MOUSEEVENTF_RIGHTUP}};
    int x = 20;
    for (const auto& p : presses) {
        POINT at{x, 90}; // below the text
        x += 40;         // never a double click
        // SetCursorPos takes screen coordinates, so the client point is mapped first. Unlike
        // Press, these events go through the real pointer, which is why the form must be shown.
        ClientToScreen(rich->Handle(), &at);
        SetCursorPos(at.x, at.y);
        mouse_event(MOUSEEVENTF_MOVE, 0, 0, 0, 0);
        mouse_event(p.down, 0, 0, 0, 0);
        mouse_event(p.up, 0, 0, 0, 0);
    }
    // The exact list checks order and number together: a right press reported twice would give
    // three entries.
    EXPECT_EQ(downs, (std::vector<TMouseButton>{mbLeft, mbRight}));
}

TEST_F(VclRichText, BrowserNavigatesFollowsLinksAndKeepsHistory)
{
    TempFolder folder;
    WriteFile(folder.Path("one.html"), "<html><body><a href=\"two.html\">NEXT</a> 第一页</body></html>");
    WriteFile(folder.Path("two.html"), "<html><body><p>page two</p></body></html>");
    TForm form(nullptr);
    auto* web = new TWebBrowser(&form);
    web->SetParent(&form);
    web->SetBounds(0, 0, 300, 200);
    form.Show();
    std::vector<std::string> asked;
    bool cancelHttp = true;
    web->OnBeforeNavigate2 = [&](TObject*, const AnsiString& url, bool& cancel) {
        asked.push_back(url);
        cancel = cancelHttp && url.rfind("http", 0) == 0;
    };
    web->Navigate(folder.Path("one.html"));
    EXPECT_NE(web->DocumentText().find(u8"第一页"_gbk), std::string::npos);
    Press(web->Handle(), 12, 12);  // the link
    EXPECT_NE(web->DocumentText().find("page two"), std::string::npos);
    // One question for Navigate and one for the followed link. It is an ASSERT because asked[1] is
    // read next.
    ASSERT_EQ(asked.size(), 2u);
    EXPECT_NE(asked[1].find("two.html"), std::string::npos);
    EXPECT_TRUE(web->CanGoBack());
    web->GoBack();
    EXPECT_NE(web->DocumentText().find(u8"第一页"_gbk), std::string::npos);
    web->GoForward();
    EXPECT_NE(web->LocationURL().find("two.html"), std::string::npos);
    EXPECT_FALSE(web->CanGoForward());

    // A page the program fetched itself.
    web->LoadHtml(u8"<p>资讯 <a href=\"http://127.0.0.1/x\">more</a></p>"_gbk, "http://127.0.0.1/news");
    // The location is the address handed over with the HTML, although nothing was loaded from
    // there.
    EXPECT_EQ(web->LocationURL(), "http://127.0.0.1/news");
    EXPECT_NE(web->DocumentText().find(u8"资讯"_gbk), std::string::npos);
    web->Navigate("http://127.0.0.1/x");
    EXPECT_EQ(web->LocationURL(), "http://127.0.0.1/news");  // the handler cancelled it
    web->GoBack();
    // Going back lands on page two, so LoadHtml added a history entry and the cancelled Navigate
    // added none.
    EXPECT_NE(web->DocumentText().find("page two"), std::string::npos);
}

}  // namespace
