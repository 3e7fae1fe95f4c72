// Where the keyboard is: the focus follows a click into a box, leaves a box
// that is hidden or destroyed, and a pane's text-input mark lapses with it.
#include "ControlTest.h"

#include "controls/ModalFlags.h"
#include "controls/MsgDrawGrid.h"
#include "controls/XPEdit.h"

namespace {

class KeyboardFocusTest : public ControlTest {
protected:
    void TearDown() override
    {
        TextInputActive = 0;
        TextInputWindow = nullptr;
        ControlTest::TearDown();
    }
};

TEST_F(KeyboardFocusTest, ABoxThatIsHiddenOrDestroyedWithTheFocusHandsItToItsForm)
{
    auto* shown = Put(new TXPEdit(form.get()), 10, 10, 100, 22);
    shown->SetFocus();
    ASSERT_EQ(GetFocus(), shown->Handle());
    shown->Hide();
    EXPECT_EQ(GetFocus(), form->Handle());

    auto* panel = Put(new TPanel(form.get()), 10, 40, 200, 60);
    auto* inner = new TXPEdit(panel);
    inner->SetParent(panel);
    inner->SetBounds(5, 5, 100, 22);
    Settle();
    inner->SetFocus();
    ASSERT_EQ(GetFocus(), inner->Handle());
    panel->Hide();  // the box's container
    EXPECT_EQ(GetFocus(), form->Handle());

    auto* gone = Put(new TXPEdit(form.get()), 10, 110, 100, 22);
    gone->SetFocus();
    delete gone;
    EXPECT_EQ(GetFocus(), form->Handle());
}

TEST_F(KeyboardFocusTest, AGridTakesTheFocusWhenClickedEvenWhenItsHandlerSwallowsTheClick)
{
    auto* edit = Put(new TXPEdit(form.get()), 10, 10, 100, 22);
    auto* grid = Put(new TMsgDrawGrid(form.get()), 10, 50, 300, 150);
    grid->OnLButtonDown = [](TObject*, int, int, bool* handled) { *handled = true; };
    edit->SetFocus();
    Mouse(grid, WM_LBUTTONDOWN, 100, 60, MK_LBUTTON);
    Mouse(grid, WM_LBUTTONUP, 100, 60);
    EXPECT_EQ(GetFocus(), grid->Handle());
}

TEST_F(KeyboardFocusTest, ATextInputMarkHoldsOnlyWhileTheFocusIsInsideItsWindow)
{
    auto* field = Put(new TXPEdit(form.get()), 10, 10, 100, 22);
    auto* other = Put(new TXPEdit(form.get()), 10, 50, 100, 22);
    field->SetFocus();
    MarkTextInput(field->Handle());
    EXPECT_TRUE(TextInputHeld());
    EXPECT_FALSE(TextInputHeld(other->Handle()));  // outside the active pane
    EXPECT_EQ(TextInputActive, 0);

    MarkTextInput(field->Handle());
    other->SetFocus();
    EXPECT_FALSE(TextInputHeld());
    EXPECT_EQ(TextInputActive, 0);

    // A mark without a window is the caller's to clear.
    TextInputActive = 1;
    TextInputWindow = nullptr;
    EXPECT_TRUE(TextInputHeld());
}

} // namespace
