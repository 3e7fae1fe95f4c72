#include "pages/PageMngr.h"

#include "controls/FormLayout.h"
#include "controls/XPButton.h"
#include "controls/XPEdit.h"
#include "controls/XPListBox.h"
#include "pages/PageFile.h"
#include "platform/File.h"
#include "platform/MessageBox.h"
#include "platform/Text.h"

#include <cstdio>
#include <cstring>

namespace {

constexpr int kWidth = 300, kHeight = 290;
constexpr int kButtonX = 212, kButtonW = 72, kButtonH = 24;
// 确定 and 取消 below the list; the manager moves the first to x 144 as 删除.
constexpr int kRowY = 254, kRowW = 64, kOkX = 148, kCancelX = 220;

} // namespace

TPageMngr::TPageMngr(TComponent* owner) : TForm(owner)
{
    BuildControls();
    WireHandlers();
    LoadList();
}

void TPageMngr::BuildControls()
{
    SetCaption(u8"页面管理"_gbk);
    SetBorderStyle(bsDialog);
    SetPosition(poScreenCenter);
    SetClientWidth(kWidth);
    SetClientHeight(kHeight);
    Make<TLabel>(this, 12, 14, 80, 16, u8"页面名称:");
    Edit1 = Make<TXPEdit>(this, 12, 34, 188, 22);
    Edit1->SetMaxLength(10);
    Make<TLabel>(this, 12, 66, 100, 16, u8"已保存的页面:");
    ListBox1 = Make<TXPListBox>(this, 12, 86, 188, 156);
    XPButton1 = Make<TXPButton>(this, kButtonX, 86, kButtonW, kButtonH, u8"上移");
    XPButton2 = Make<TXPButton>(this, kButtonX, 118, kButtonW, kButtonH, u8"下移");
    Button1 = Make<TXPButton>(this, kOkX, kRowY, kRowW, kButtonH, u8"确定");
    Button1->Default = true;
    Button2 = Make<TXPButton>(this, kCancelX, kRowY, kRowW, kButtonH, u8"取消");
    Button2->Cancel = true;
    Button2->ModalResult = mrCancel;
}

void TPageMngr::WireHandlers()
{
    Button1->OnClick = [this](TObject*) { Button1Click(); };
    ListBox1->OnClick = [this](TObject*) { ListClick(); };
    XPButton1->OnClick = [this](TObject*) { MoveUpClick(); };
    XPButton2->OnClick = [this](TObject*) { MoveDownClick(); };
}

void TPageMngr::LoadList()
{
    ListBox1->Items()->Clear();
    for (int i = 0; i < PageCount; ++i)
        ListBox1->Items()->Add(PageList[i].name);
}

void TPageMngr::SetManaging(const char* shownPath)
{
    Button1->SetCaption(u8"删除"_gbk);
    Button1->Default = false;
    Button2->SetCaption(u8"关闭"_gbk);
    Button2->Default = true;
    Edit1->SetEnabled(false);
    std::snprintf(ShownPath, sizeof ShownPath, "%s", shownPath ? shownPath : "");
}

void TPageMngr::SetNaming()
{
    XPButton1->SetVisible(false);
    XPButton2->SetVisible(false);
}

bool TPageMngr::Managing() const { return Button1->Caption().rfind(u8"删除"_gbk, 0) == 0; }

void TPageMngr::Refuse(const char8_t* text, const char8_t* caption, UINT icon)
{
    ShowBox(Handle(), GbkLiteral(text), caption, MB_OK | icon);
    SetModalResult(mrNone);
    if (Edit1->Enabled() && Visible())
        Edit1->SetFocus();
}

void TPageMngr::Button1Click()
{
    if (Managing()) {
        const int i = ListBox1->ItemIndex();
        if (i < 0 || i >= PageCount)
            return;
        const std::string path = PageList[i].path;
        if (IsSystemPagePath(path)) {
            ShowBox(Handle(), u8"不允许删除系统页面。  "_gbk, u8"提示", MB_OK | MB_ICONINFORMATION);
            return;
        }
        if (EqualsNoCase(path, ShownPath)) {
            ShowBox(Handle(), u8"您不能删除当前正在使用的页面。  "_gbk, u8"提示", MB_OK | MB_ICONINFORMATION);
            return;
        }
        char text[160];
        std::snprintf(text, sizeof text, u8"确定删除页面 %s 吗？  "_gbk.c_str(), PageList[i].name);
        if (ShowBox(Handle(), text, u8"确认", MB_YESNO | MB_ICONQUESTION) != IDYES)
            return;
        // The catalogue only holds page files of the two page folders.
        if (IsCataloguePagePath(path))
            DeleteFile(path);
        RemovePage(i);
        ListBox1->Items()->Delete(i);
        Changed = true;
        return;
    }
    const std::string name = Edit1->Text();
    if (name.empty()) {
        Refuse(u8"请指定页面文件的名称。  ", u8"未命名", MB_ICONWARNING);
        return;
    }
    std::memset(&Result, 0, sizeof Result);
    std::memcpy(Result.name, name.data(), std::min(name.size(), sizeof Result.name - 1));
    for (int i = 0; i < ListBox1->Items()->Count(); ++i)
        if (ListBox1->Items()->Strings(i) == Result.name) {
            Refuse(u8"同名页面已存在，请使用其它名称。  ", u8"提示", MB_ICONINFORMATION);
            return;
        }
    if (OnNamed && !OnNamed(Result)) {
        SetModalResult(mrNone);
        return;
    }
    SetModalResult(mrOk);
}

void TPageMngr::ListClick()
{
    const int i = ListBox1->ItemIndex();
    if (i < 0 || i >= PageCount)
        return;
    Edit1->SetText(PageList[i].name);
    if (Edit1->Enabled() && Visible())
        Edit1->SetFocus();
}

void TPageMngr::MoveUpClick()
{
    const int i = ListBox1->ItemIndex();
    if (i <= 0 || i >= PageCount)
        return;
    SwapPages(i, i - 1);
    ListBox1->Items()->SetStrings(i, PageList[i].name);
    ListBox1->Items()->SetStrings(i - 1, PageList[i - 1].name);
    ListBox1->SetItemIndex(i - 1);
    Changed = true;
}

void TPageMngr::MoveDownClick()
{
    const int i = ListBox1->ItemIndex();
    if (i < 0 || i >= PageCount - 1)
        return;
    SwapPages(i, i + 1);
    ListBox1->Items()->SetStrings(i, PageList[i].name);
    ListBox1->Items()->SetStrings(i + 1, PageList[i + 1].name);
    ListBox1->SetItemIndex(i + 1);
    Changed = true;
}
