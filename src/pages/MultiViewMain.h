// The page container: one child form filling the main frame's client area,
// holding a binary tree of split nodes whose leaves each hold one pane.
//
// How the shell uses it:
//   - construct it with the frame's client control as owner (mode 0 the
//     given or last page, 1 a new page with one empty pane, 2 the built-in
//     "Default" page), then FormCreate() reads the page and FormResize()
//     lays it out; OpenPage() replaces the page in the same container;
//   - the frame reaches the panes through Panes, ActivePane and ZoomedPane,
//     and calls SwitchView, FindPaneByKind, ShowInLinkedPanes and SavePage;
//   - panes, command strips and frame commands post the pane messages of
//     foundation/UserMessages.h (WM_PANE_*) with the pane in lParam;
//   - closing (FormClose or delete) saves the page when automatic saving is
//     on and frees every node, pane, view history and data record.
// Upward calls go through FrameServices (pages/FrameServices.h).
#pragma once

#include "foundation/EArray.h"
#include "pages/MultiViewChild.h"
#include "pages/TranspWnd.h"
#include "platform/Vcl.h"

#include <string>

// A node of a page's split tree. SplitKind says which share of the parent's
// rectangle the node takes: 1 left, 2 right, 3 top, 4 bottom; Ratio is that
// share (siblings add up to 1).
struct PaneNode {
    PaneNode* Parent = nullptr;
    PaneNode* First = nullptr;
    PaneNode* Second = nullptr;
    TMultiViewChild* Pane = nullptr; // leaves only
    int32_t Left = 0, Top = 0, Width = 0, Height = 0;
    int32_t SplitKind = 1;
    float Ratio = 1.0f;
};

enum PageMode { PAGE_OPEN = 0, PAGE_NEW = 1, PAGE_DEFAULT = 2 };
enum DragEdgeKind { EDGE_NONE = 0, EDGE_LEFT = 1, EDGE_RIGHT = 2, EDGE_TOP = 3, EDGE_BOTTOM = 4 };
enum SaveMode { SAVE_NORMAL = 0, SAVE_AS = 1, SAVE_IN_PLACE = 2 };

class TMultiViewMain : public TForm {
public:
    TMultiViewMain(TWinControl* owner, int mode, const char* path);
    ~TMultiViewMain() override;

    void FormCreate();
    void FormResize();
    // Saves first (automatic saving, mode not 1), then builds the page anew.
    void OpenPage(const char* path, int mode);
    // Saves when automatic saving is on and frees the tree.
    void FormClose();

    void LayoutPage();
    void LayoutNode(PaneNode* node, bool move, bool enforce);
    // A new pane for attr beside node's pane (direction 1 below, 2 right), or
    // the first pane of an empty page when node holds none.
    TMultiViewChild* SplitPane(PaneNode* node, VIEW_ATTR_15* attr, float ratio, int direction);
    void ClosePane(TMultiViewChild* pane);
    void ZoomPane(TMultiViewChild* pane, bool zoom);
    void SetActivePane(TMultiViewChild* pane);

    // View switching and the view history.
    TChildView* SwitchView(PaneNode* node, VIEW_ATTR_15* attr, bool activateFrame, int newsMode, bool saveState);
    void GoBack(TMultiViewChild* pane);
    TMultiViewChild* FindPaneByKind(short kind, bool any);
    bool ShowInLinkedPanes(VIEW_ATTR_15* attr, bool zoom);
    // Stores the pane's current view state into its data record.
    void PrepareViewRecord(TMultiViewChild* pane);

    // Page files. LoadPage falls back to the "Default" page; SavePage returns
    // true when a file was written.
    void LoadPage(const char* path);
    bool SavePage(int mode);
    // The page manager run of "save as": the test seam answers it.
    static std::function<int(class TPageMngr&)> PageManagerHook;

    void RemovePane(TMultiViewChild* pane);
    void WndProc(TMessage& m) override;

    PaneNode* Root = nullptr;
    int Mode = PAGE_OPEN;
    std::string PagePath;
    EArray<TMultiViewChild*> Panes{20};
    TMultiViewChild* ActivePane = nullptr;
    TMultiViewChild* ZoomedPane = nullptr;
    bool Dragging = false;
    int DragEdge = EDGE_NONE;
    PaneNode* DragNode = nullptr;
    int DragPos = 0;
    COLORREF ActiveSubWndBorder = 0, SubWndBorder = 0, SubWndBorderInner = 0;

    static TTranspWnd* TranspWnd;

protected:
    void CreateParams(TCreateParams& params) override;
    void Paint() override;
    // Paint fills the whole client with the page's background first.
    RECT PaintCovers() const override { return ClientRect(); }

private:
    void FreeTree(PaneNode* node);
    void NewRoot();
    void ClearState();
    void MakeFallbackPage();
    PaneNode* BuildNode(PaneNode* parent, struct PageFileNode& stored);
    void WriteNode(class PageFileWriter& writer, PaneNode* node, uint32_t at);
    bool WritePageFile(const std::string& path, const std::string& name);
    bool SaveAsNewPage();
    void PaintFrames(HDC dc, TMultiViewChild* pane, bool active);
    void RestoreZoom();
    void OnSplit(TMultiViewChild* pane, int direction);
    void OnZoom(TMultiViewChild* pane, bool zoom);
    void OnShowKind(UINT msg, WPARAM wParam, TMultiViewChild* pane);
    // The web-page address dialog; false when the command is to be dropped,
    // else url is what was typed (empty: nothing new).
    bool AskWebAddress(TMultiViewChild* pane, std::string& url);
    // The instrument list of the pane's view into a record for a chart or F10 view.
    void HandOverList(TMultiViewChild* pane, VIEW_ATTR_15& attr);
    void OnArrow(UINT msg, TMultiViewChild* pane);
    void CollapseSlot(PaneNode* parent, PaneNode* slot);
    void FillSlot(PaneNode* slot);
    void PlacePane(TMultiViewChild* pane, int x, int y, int w, int h);
    int HitEdge(PaneNode* node, int x, int y, PaneNode*& hit);
    void MouseMove(int x, int y, bool leftDown);
    void MouseDown(int x, int y);
    void MouseUp();
    void DragTo(int pos);
    bool StartOuterSlot(int distance);
    bool ContainsPane(TMultiViewChild* pane) const;
    bool webDialogOpen_ = false;
};
