// Screen capture: the frame dragged from either corner, the help panel that
// keeps out of the way, and saving exactly the inside of the frame.
#include "shell/SkinnedFrameFixture.h"

#include "platform/File.h"
#include "platform/Gdi.h"
#include "platform/VclDialogs.h"
#include "shell/CaptureDlg.h"
#include "support/Screenshot.h"

#include <filesystem>

// Drives a TCaptureDlg by calling its mouse, key and double-click handlers directly, then checks
// the selected frame, the saved picture and the modal result. A hook on the common dialogs plays
// the user at the save dialog and counts how often it is asked, while message boxes gather in
// boxes and are answered with answer. The hook and its count outlast a single save, so a test that
// saves twice sets saveDialogs back to 0 in between.
class CaptureDlgTest : public SkinnedFrameTest {
protected:
    void Drag(TCaptureDlg& dlg, int x0, int y0, int x1, int y1)
    {
        dlg.FormMouseDown(&dlg, mbLeft, TShiftState(), x0, y0);
        dlg.FormMouseMove(&dlg, TShiftState(ssLeft), (x0 + x1) / 2, (y0 + y1) / 2);
        dlg.FormMouseMove(&dlg, TShiftState(ssLeft), x1, y1);
        dlg.FormMouseUp(&dlg, mbLeft, TShiftState(), x1, y1);
    }
    // Answers the save dialog with name and filter, and counts the calls.
    void AnswerSave(const std::string& name, int filter, bool ok = true)
    {
        // The hook runs after AnswerSave has returned, so name and filter are copied in; the count
        // is reached through this and stays shared with the test.
        SetCommonDialogHook([=, this](TCommonDialog* d) {
            ++saveDialogs;
            auto* save = static_cast<TOpenDialog*>(d);
            save->FileName = dir.Path("bin/" + name);
            save->FilterIndex = filter;
            // The third call counts as Cancel whatever ok says, which ends a dialog that keeps
            // asking again after a refusal.
            return ok && saveDialogs < 3;
        });
    }
    void TearDown() override
    {
        // The hook holds a pointer to this fixture and must be gone before the fixture is.
        SetCommonDialogHook(nullptr);
        SkinnedFrameTest::TearDown();
    }
    static COLORREF PixelOf(HBITMAP bmp, int x, int y)
    {
        HDC mem = CreateCompatibleDC(nullptr);
        HGDIOBJ old = SelectObject(mem, bmp);
        const COLORREF c = GetPixel(mem, x, y);
        SelectObject(mem, old);
        DeleteDC(mem);
        return c;
    }
    int saveDialogs = 0;
};

TEST_F(CaptureDlgTest, DragsFromEitherCornerGiveTheSameFrameAndAClickGivesNone)
{
    TCaptureDlg a(frame.get()), b(frame.get()), c(frame.get());
    Drag(a, 300, 200, 100, 50);
    Drag(b, 100, 50, 300, 200);
    ASSERT_TRUE(a.HasSelection());
    const RECT ra = a.Selection(), rb = b.Selection();
    EXPECT_EQ((std::vector<int>{ra.left, ra.top, ra.right, ra.bottom}), (std::vector<int>{100, 50, 300, 200}));
    EXPECT_EQ((std::vector<int>{rb.left, rb.top, rb.right, rb.bottom}), (std::vector<int>{100, 50, 300, 200}));

    // Dragging the bottom edge moves only that edge.
    a.FormMouseMove(&a, TShiftState(), 200, 201);
    // The press is one pixel below the edge at 200 and halfway between the sides, so it takes hold
    // of the edge and starts no new frame.
    a.FormMouseDown(&a, mbLeft, TShiftState(), 200, 201);
    a.FormMouseMove(&a, TShiftState(ssLeft), 200, 260);
    a.FormMouseUp(&a, mbLeft, TShiftState(), 200, 260);
    EXPECT_EQ(a.Selection().bottom, 260);
    EXPECT_EQ(a.Selection().top, 50);

    c.FormMouseDown(&c, mbLeft, TShiftState(), 40, 40);
    c.FormMouseUp(&c, mbLeft, TShiftState(), 40, 40);
    EXPECT_FALSE(c.HasSelection());
    AnswerSave("never", 1);
    c.FormDblClick(&c);
    EXPECT_FALSE(c.statPanel->Visible());
    EXPECT_EQ(saveDialogs, 0);

    // The help panel moves away from the mouse and back only from the far quarter.
    const int w = c.Width(), h = c.Height();
    c.FormMouseMove(&c, TShiftState(), 10, 10);
    EXPECT_EQ(c.HelpPosition(), 1);
    // One pixel left of the middle is still outside the far quarter, although y is already past
    // half the height.
    c.FormMouseMove(&c, TShiftState(), w / 2 - 1, h / 2 + 10);
    EXPECT_EQ(c.HelpPosition(), 1);
    c.FormMouseMove(&c, TShiftState(), w - 5, h - 5);
    EXPECT_EQ(c.HelpPosition(), 0);

    WORD esc = VK_ESCAPE;
    c.FormKeyDown(&c, esc, TShiftState());
    EXPECT_EQ(c.ModalResult(), mrCancel);
    b.FormMouseDown(&b, mbRight, TShiftState(), 5, 5);
    EXPECT_EQ(b.ModalResult(), mrCancel);
}

TEST_F(CaptureDlgTest, SavesExactlyTheInsideAsPngOrBmp)
{
    TCaptureDlg dlg(frame.get());
    dlg.Show();
    Pump();
    EXPECT_FALSE(SaveScreenshot(dlg.Handle(), "screen-capture").empty());
    Drag(dlg, 20, 30, 220, 130);
    AnswerSave("shot", 1);  // PNG, typed without an extension
    dlg.FormDblClick(&dlg);
    EXPECT_EQ(dlg.ModalResult(), mrOk);
    ASSERT_TRUE(std::filesystem::exists(dir.Path("bin/shot.png")));
    // One file, plus the skin folder where there is one: no extensionless shot and no temporary
    // file is left beside the picture.
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir.Path("bin")), {}),
              static_cast<long>(std::filesystem::exists(dir.Path("bin/skin")) ? 2 : 1));
    TBitmap saved;
    ASSERT_TRUE(saved.LoadFromFile(dir.Path("bin/shot.png")));
    // The frame's own lines are left out: between 20 and 220 lie columns 21 to 219, which makes
    // 199, and between 30 and 130 lie 99 rows.
    EXPECT_EQ(saved.Width(), 199);
    EXPECT_EQ(saved.Height(), 99);
    // First, middle and last pixel: (198, 98) of the file must match (219, 129) of the screen
    // image, so a shift by one would show.
    for (POINT p : {POINT{0, 0}, POINT{100, 50}, POINT{198, 98}})
        EXPECT_EQ(PixelOf(saved.Handle(), p.x, p.y), PixelOf(dlg.ScreenImage(), 21 + p.x, 31 + p.y));

    // The bitmap filter and a name that already ends in .bmp: exactly that name.
    TCaptureDlg second(frame.get());
    Drag(second, 10, 10, 60, 40);
    saveDialogs = 0;
    AnswerSave("pic.BMP", 3);
    second.FormDblClick(&second);
    TBitmap bmp;
    ASSERT_TRUE(bmp.LoadFromFile(dir.Path("bin/pic.BMP")));
    EXPECT_EQ(bmp.Width(), 49);
    EXPECT_EQ(bmp.Height(), 29);
}

TEST_F(CaptureDlgTest, AnExistingPictureIsKeptUnlessTheUserSaysYes)
{
    dir.Write("bin/old.bmp", "keep me");
    TCaptureDlg dlg(frame.get());
    Drag(dlg, 10, 10, 60, 40);
    answer = IDNO;
    AnswerSave("old", 3);  // asked again after No; the third answer is Cancel
    dlg.FormDblClick(&dlg);
    EXPECT_EQ(saveDialogs, 3);
    EXPECT_EQ(boxes.size(), 2u);
    EXPECT_EQ(dir.Read("bin/old.bmp"), "keep me");
    EXPECT_TRUE(dlg.HasSelection());  // the capture stays open

    answer = IDYES;
    // The count stands at 3 here, and without the reset the hook would cancel the first new
    // dialog.
    saveDialogs = 0;
    dlg.FormDblClick(&dlg);
    EXPECT_EQ(dlg.ModalResult(), mrOk);
    TBitmap bmp;
    ASSERT_TRUE(bmp.LoadFromFile(dir.Path("bin/old.bmp")));
    EXPECT_EQ(bmp.Width(), 49);
}

TEST_F(CaptureDlgTest, AReadOnlyPictureIsNeverChosen)
{
    dir.Write("bin/locked.bmp", "keep me");
    ASSERT_TRUE(SetFileAttributes(dir.Path("bin/locked.bmp"), FILE_ATTRIBUTE_READONLY));
    TCaptureDlg dlg(frame.get());
    Drag(dlg, 10, 10, 60, 40);
    // With Yes as the ready answer, a mere overwrite question would let the file be replaced.
    answer = IDYES;
    AnswerSave("locked", 3); // asked again after each refusal; the third answer is Cancel
    dlg.FormDblClick(&dlg);
    // Cleared before the checks, since a failed ASSERT returns at once and a read-only file
    // resists deletion.
    SetFileAttributes(dir.Path("bin/locked.bmp"), FILE_ATTRIBUTE_NORMAL);
    EXPECT_EQ(saveDialogs, 3);
    ASSERT_EQ(boxes.size(), 2u);
    EXPECT_NE(boxes[0].find("只读"), std::string::npos) << boxes[0];
    EXPECT_EQ(dir.Read("bin/locked.bmp"), "keep me");
    EXPECT_TRUE(dlg.HasSelection());
}

TEST_F(CaptureDlgTest, TheHelpPanelIsReadableOnTheHighlightColour)
{
    TCaptureDlg dlg(frame.get());
    dlg.Show();
    // A visible window may still be unpainted; an empty update rectangle means that its painting
    // is done and the pixel below can be read.
    GuiTest::PumpUntil([&] { return IsWindowVisible(dlg.statPanel->Handle()) && !GetUpdateRect(dlg.statPanel->Handle(), nullptr, FALSE); }, 5000);
    SaveScreenshot(dlg.statPanel->Handle(), "capture-help-panel");
    HDC dc = GetDC(dlg.statPanel->Handle());
    EXPECT_EQ(GetPixel(dc, dlg.statPanel->Width() - 3, 2), GetSysColor(COLOR_HIGHLIGHT));
    ReleaseDC(dlg.statPanel->Handle(), dc);
    dlg.Hide();
}

namespace {
// A capture whose picture cannot be made, as when memory runs out.
class NoMemoryCapture : public TCaptureDlg {
public:
    using TCaptureDlg::TCaptureDlg;
    HBITMAP CopyArea(int, int) override { return nullptr; }
};
}  // namespace

TEST_F(CaptureDlgTest, APictureThatCannotBeMadeIsReportedBeforeANameIsAskedAndTheCaptureStaysOpen)
{
    NoMemoryCapture dlg(frame.get());
    Drag(dlg, 10, 10, 60, 40);
    // The hook is installed although it must not be called, so that a dialog opened by mistake is
    // counted.
    AnswerSave("shot", 3);
    dlg.FormDblClick(&dlg);
    EXPECT_EQ(boxes, std::vector<std::string>{"内存不足，无法保存图片。  "});
    EXPECT_EQ(saveDialogs, 0);
    EXPECT_FALSE(std::filesystem::exists(dir.Path("bin/shot.bmp")));
    EXPECT_TRUE(dlg.HasSelection());
    EXPECT_NE(dlg.ModalResult(), mrOk);
}
