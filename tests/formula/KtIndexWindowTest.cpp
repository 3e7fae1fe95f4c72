// Formula and notes taken from the editor's text windows.
#include "formula/KtIndex.h"
#include "platform/Text.h"
#include "support/GuiTest.h"

namespace {

using KtIndexWindowTest = GuiTest;

// Runs four compiles on one CKtIndex, so whatever an earlier text leaves in the object is there
// when the next is read.
TEST_F(KtIndexWindowTest, CompilesTheWindowText)
{
    TestWindow edit;
    edit.Create();
    CKtIndex k;
    std::strcpy(k.name, "KEEP");

    SetWindowText(edit.hwnd, "");
    EXPECT_FALSE(k.CompileFromWindow(edit.hwnd, true));
    // A text of nothing, or of only a comment and a line break, gets this message. The empty one
    // is refused with the name still in place.
    EXPECT_EQ(GbkToUtf8(k.errorText), "指标公式不能为空。");
    EXPECT_STREQ(k.name, "KEEP");

    SetWindowText(edit.hwnd, " {blank}\r\n");
    EXPECT_FALSE(k.CompileFromWindow(edit.hwnd, true));
    EXPECT_EQ(GbkToUtf8(k.errorText), "指标公式不能为空。");

    SetWindowText(edit.hwnd, "ma5:ma(close,5);\r\nrefline:50");
    ASSERT_TRUE(k.CompileFromWindow(edit.hwnd, true)) << GbkToUtf8(k.errorText);
    EXPECT_STREQ(k.Formula(), "MA5:MA(CLOSE,5);\r\nREFLINE:50");
    EXPECT_EQ(k.refLineCount, 1u);

    SetWindowText(edit.hwnd, "X:C;\r\nY:ZZ");
    EXPECT_FALSE(k.CompileFromWindow(edit.hwnd, true));
    // Positions count both bytes of the line break: Y is at 6, its colon at 7 and the unknown ZZ
    // at 8.
    EXPECT_EQ(k.errorPos, 8);
    EXPECT_STREQ(k.name, "");
}

TEST_F(KtIndexWindowTest, NotesTakeTheWindowTextEvenWhenEmpty)
{
    TestWindow edit;
    edit.Create();
    CKtIndex k;
    SetWindowText(edit.hwnd, "usage");
    k.SetNotesFromWindow(edit.hwnd);
    EXPECT_STREQ(k.Notes(), "usage");
    EXPECT_GE(k.notes.Size(), 4096u);
    SetWindowText(edit.hwnd, "");
    // The window's empty text replaces "usage", whereas SetNotes("") below changes nothing.
    k.SetNotesFromWindow(edit.hwnd);
    EXPECT_STREQ(k.Notes(), "");
    k.SetNotes("");   // an empty text leaves the notes alone
    k.SetNotes("kept");
    k.SetNotes(nullptr);
    EXPECT_STREQ(k.Notes(), "kept");
}

} // namespace
