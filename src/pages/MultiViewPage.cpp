// Reading and writing a page container's page file.
#include "pages/MultiViewMain.h"

#include "controls/FormLayout.h"
#include "controls/ModalFlags.h"
#include "pages/FrameServices.h"
#include "pages/PageCatalogue.h"
#include "pages/PageFile.h"
#include "pages/PageMngr.h"
#include "pages/ViewFactory.h"
#include "platform/File.h"
#include "platform/MessageBox.h"
#include "platform/Text.h"

#include <cstring>

namespace {

bool HasViewClass(int kind)
{
    switch (kind) {
    case VIEW_TREND:
    case VIEW_KLINE:
    case VIEW_RANKING:
    case VIEW_REPORT:
    case VIEW_NEWS:
    case VIEW_F10:
    case VIEW_TSTYLE: return true;
    default: return false;
    }
}

// The name bytes an existing file holds; a rewrite keeps them.
std::string StoredName(const std::string& path)
{
    std::string name;
    const int h = FileOpen(path, kFileRead);
    if (h < 0)
        return name;
    char bytes[kPageNameSize] = {};
    if (FileSeek(h, 8, 0) == 8 && FileRead(h, bytes, sizeof bytes) == int64_t(sizeof bytes))
        name.assign(bytes, strnlen(bytes, sizeof bytes));
    FileClose(h);
    return name;
}

} // namespace

PaneNode* TMultiViewMain::BuildNode(PaneNode* parent, PageFileNode& stored)
{
    auto* node = new PaneNode;
    node->Parent = parent;
    node->SplitKind = stored.splitKind;
    node->Ratio = stored.ratio;
    if (stored.leaf) {
        MVCDATA_16* data = stored.data.release();
        if (HasViewClass(stored.attr->ViewKind))
            node->Pane = CreateView(this, stored.attr.get(), data, nullptr, node, 0);
        else
            node->Pane = new TMultiViewChild(this, data, nullptr, node);
        return node;
    }
    if (stored.first)
        node->First = BuildNode(node, *stored.first);
    if (stored.second)
        node->Second = BuildNode(node, *stored.second);
    return node;
}

void TMultiViewMain::MakeFallbackPage()
{
    PagePath = "Default";
    VIEW_ATTR_15 report;
    MakeDefaultViewAttr(VIEW_REPORT, &report);
    if (TMultiViewChild* pane = SplitPane(Root, &report, 1.0f, 0))
        pane->ActivatePane();
}

void TMultiViewMain::LoadPage(const char* path)
{
    PagePath = path ? path : "";
    PageFileContents contents;
    // A file that cannot be read or fails a check stays on disk as it is.
    if (ReadPageFile(PagePath, contents) != PageReadResult::Ok) {
        MakeFallbackPage();
        return;
    }
    Root->First = BuildNode(Root, *contents.top);
    LayoutPage();
    if (Panes.GetSize() > 0)
        Panes.GetAt(0)->ActivatePane();
}

void TMultiViewMain::WriteNode(PageFileWriter& writer, PaneNode* node, uint32_t at)
{
    if (node->Pane) {
        PrepareViewRecord(node->Pane);
        writer.AddLeafRecords(node->Pane->Attr, *node->Pane->Data);
        return;
    }
    int which = 1;
    for (PaneNode* child : {node->First, node->Second}) {
        if (child) {
            const uint32_t childAt = writer.AddNode(child->Pane != nullptr, child->SplitKind, child->Ratio);
            writer.SetChild(at, which, childAt);
            WriteNode(writer, child, childAt);
        }
        ++which;
    }
}

bool TMultiViewMain::WritePageFile(const std::string& path, const std::string& name)
{
    PaneNode* top = Root->First;
    if (!top)
        return false;
    PageFileWriter writer;
    const uint32_t at = writer.AddNode(top->Pane != nullptr, top->SplitKind, top->Ratio);
    WriteNode(writer, top, at);
    if (WriteFileAtomic(path, writer.Bytes(name)))
        return true;
    ShowBox(Frame()->FrameWindow(), u8"写文件失败，页面无法保存。  "_gbk, u8"错误", MB_ICONWARNING | MB_TOPMOST);
    return false;
}

bool TMultiViewMain::SaveAsNewPage()
{
    TPageMngr dialog(this);
    dialog.SetNaming();
    std::string path, name;
    bool full = false;
    // Written while the dialog is open, so that a failed write leaves it
    // open with the name typed.
    dialog.OnNamed = [&](const CPageData& named) {
        const int number = FreeUserPageNumber();
        if (PageCount >= kMaxCataloguePages || number < 0) {
            full = true;
            return true;
        }
        name = named.name;
        if (!WritePageFile(UserPagePath(number), name))
            return false;
        path = UserPagePath(number);
        return true;
    };
    int result;
    {
        ModalScope flags(true);
        result = PageManagerHook ? PageManagerHook(dialog) : RunModal(dialog, true);
    }
    if (result != mrOk)
        return false;
    if (full) {
        ShowBox(Frame()->FrameWindow(), u8"页面文件的数目已经达到上限，无法创建新页面。  "_gbk, u8"提示", MB_ICONERROR | MB_TOPMOST);
        return false;
    }
    if (path.empty())
        return false;
    AppendPage(name, path);
    SavePageIndex();
    WriteLastPagePath(path);
    PagePath = path;
    LoadPageIndex();
    Frame()->RebuildPageMenus(path.c_str());
    return true;
}

bool TMultiViewMain::SavePage(int mode)
{
    if (mode != SAVE_AS && !PagePath.empty()) {
        // The built-in and the shipped pages are never written.
        if (IsWriteProtectedPage(PagePath))
            return false;
        return WritePageFile(PagePath, StoredName(PagePath));
    }
    if (mode == SAVE_IN_PLACE)
        return false;
    return SaveAsNewPage();
}
