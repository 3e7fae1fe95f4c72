// The suite's rule for a cut text: only the last column and the last line of
// a list may stand half out of its window; a label at a panel's edge may not.
#include "FiguresFixture.h"

namespace {

// A text on a window 100 pixels wide and 60 high, its cell from (left, top).
DrawnText At(const char* text, int left, int top, int width = 40)
{
    static const int surface = 0;
    DrawnText t;
    t.surface = &surface;
    t.text = text;
    t.run = RECT{left, top, left + width, top + 14};
    t.visible = RECT{0, 0, 100, 60};
    return t;
}

TEST(CutRule, OnlyAListsLastColumnOrLineMayStandHalfOut)
{
    DrawnText lid = At("Lid", 5, 20);
    lid.covered = RECT{30, 20, 45, 34};
    const struct Case {
        const char* what;
        std::vector<DrawnText> texts;
        std::string cut;  // the text reported, or none
    } cases[] = {
        {"the last column of a row", {At("A", 0, 0), At("Last", 70, 0)}, ""},
        {"a label alone on its line", {At("A", 0, 0), At("Label", 70, 20)}, "Label"},
        {"the last line of a list", {At("A", 0, 0), At("Last", 0, 50)}, ""},
        {"a label alone in its column", {At("A", 50, 0), At("Label", 0, 50)}, "Label"},
        {"a label under a window", {lid}, "Lid"},
        {"a text beyond the window", {At("A", 0, 0), At("Beyond", 100, 0)}, ""},
        {"stars", {At("***", 0, 0)}, "***"},
        {"dots", {At("123...", 0, 0)}, "123..."},
    };
    for (const Case& c : cases) {
        figures::Painted p;
        p.texts = c.texts;
        const std::string cut = p.Cut();
        if (c.cut.empty())
            EXPECT_EQ(cut, "") << c.what;
        else
            EXPECT_EQ(cut.rfind("\"" + c.cut + "\"", 0), 0u) << c.what << ": " << cut;
    }
}

} // namespace
