/*
 * Lets the user sort news types into a chosen and an available list and hands the chosen ones back
 * as a filter. The constructor builds the controls, wires the clicks and then fills both lists
 * from the ini file according to the stored filter. Each list box has a vector of type ids beside
 * it, and the two must stay in step, index by index. Moves go through one routine that updates
 * both pairs. Nothing is saved here: the caller reads ChosenFilter and Changed.
 */
#include "views/SelNewsTypes.h"

#include "controls/FormLayout.h"
#include "controls/XPButton.h"
#include "controls/XPListBox.h"
#include "platform/Ini.h"

#include <cstdio>

namespace {

constexpr int kClientWidth = 420, kClientHeight = 300;
constexpr int kListWidth = 150, kListHeight = 240, kListTop = 30;
constexpr int kButtonWidth = 80, kButtonHeight = 24;

} // namespace

TSelNewsTypes::TSelNewsTypes(TComponent* owner) : TForm(owner)
{
    BuildControls();
    ListBox1->OnDblClick = Bind(this, &TSelNewsTypes::Button2Click);
    ListBox2->OnDblClick = Bind(this, &TSelNewsTypes::Button1Click);
    Button1->OnClick = Bind(this, &TSelNewsTypes::Button1Click);
    Button2->OnClick = Bind(this, &TSelNewsTypes::Button2Click);
    // Must come last, since it adds to the list boxes made in BuildControls.
    LoadTypes();
}

void TSelNewsTypes::BuildControls()
{
    SetCaption(u8"选择新闻类型"_gbk);
    SetBorderStyle(bsSingle);
    SetBorderIcons(biSystemMenu);
    SetPosition(poScreenCenter);
    SetClientWidth(kClientWidth);
    SetClientHeight(kClientHeight);
    const int right = kClientWidth - 12 - kListWidth;
    Label1 = Make<TLabel>(this, 12, 10, kListWidth, 16, u8"已选择的类型:");
    ListBox1 = Make<TXPListBox>(this, 12, kListTop, kListWidth, kListHeight);
    Label2 = Make<TLabel>(this, right, 10, kListWidth, 16, u8"可供选择的类型:");
    ListBox2 = Make<TXPListBox>(this, right, kListTop, kListWidth, kListHeight);
    const int middle = (kClientWidth - kButtonWidth) / 2;
    Button1 = Make<TXPButton>(this, middle, 80, kButtonWidth, kButtonHeight, u8"添加 <-");
    Button2 = Make<TXPButton>(this, middle, 120, kButtonWidth, kButtonHeight, u8"删除 ->");
    const int bottom = kListTop + kListHeight - kButtonHeight;
    Button3 = Make<TXPButton>(this, middle, bottom - 34, kButtonWidth, kButtonHeight, u8"确定");
    // OK and Cancel have no click handler; their ModalResult ends the dialog, and Enter and Esc
    // reach them through Default and Cancel.
    Button3->Default = true;
    Button3->ModalResult = mrOk;
    Button4 = Make<TXPButton>(this, middle, bottom, kButtonWidth, kButtonHeight, u8"取消");
    Button4->Cancel = true;
    Button4->ModalResult = mrCancel;
}

void TSelNewsTypes::LoadTypes()
{
    const NewsTypeFilter filter = ReadNewsTypeFilter();
    // OEMNEWS entries come before NEWSTYPE ones in both lists. Ids start at 1 and include
    // kMaxNewsType.
    for (const char* section : {"OEMNEWS", "NEWSTYPE"})
        for (int t = 1; t <= kMaxNewsType; ++t) {
            char key[16], name[256];
            std::snprintf(key, sizeof key, "ID%d", t);
            GetPrivateProfileString(section, key, "", name, sizeof name, kNewsTypeIni);
            // A key absent from the ini file comes back as the empty default, so gaps in the
            // numbering are skipped.
            if (!name[0])
                continue;
            const bool chosen = filter.Has(t);
            (chosen ? ListBox1 : ListBox2)->Items()->Add(name);
            (chosen ? chosenIds_ : availableIds_).push_back(t);
        }
    if (ListBox1->Count())
        ListBox1->SetItemIndex(0);
    if (ListBox2->Count())
        ListBox2->SetItemIndex(0);
}

// Text and id are appended to one side and erased at the same index on the other. This pairing
// relies on items staying in insertion order, so a self-sorting list box would break it.
void TSelNewsTypes::Move(TXPListBox* from, std::vector<int>& fromIds, TXPListBox* to, std::vector<int>& toIds)
{
    if (from->Count() == 0)
        return;
    // With nothing selected the index is -1, and the first entry is moved instead.
    const int i = std::max(0, from->ItemIndex());
    to->Items()->Add(from->Items()->Strings(i));
    toIds.push_back(fromIds[static_cast<size_t>(i)]);
    from->Items()->Delete(i);
    fromIds.erase(fromIds.begin() + i);
    // Selects the entry above the one removed: after moving 3, entry 2; after moving 0, the new
    // first one.
    if (from->Count())
        from->SetItemIndex(std::max(0, i - 1));
    // Stays set even if the type is moved back, so it reports that something was moved, not that
    // the filter differs.
    changed_ = true;
}

void TSelNewsTypes::Button1Click(TObject*) { Move(ListBox2, availableIds_, ListBox1, chosenIds_); }

void TSelNewsTypes::Button2Click(TObject*) { Move(ListBox1, chosenIds_, ListBox2, availableIds_); }

NewsTypeFilter TSelNewsTypes::ChosenFilter() const
{
    // Built from the ids alone; the order of the chosen list has no effect on the filter.
    NewsTypeFilter f;
    for (int t : chosenIds_)
        f.Set(t);
    return f;
}
