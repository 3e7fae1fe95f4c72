/*
 * Arranges a page's panes as a binary tree of rectangles and handles the splits, closes, zooms,
 * activations and border drags that change it. Each node holds a share of its parent's rectangle,
 * so a layout runs from the root downwards, storing rectangles that painting and hit testing read
 * back. Mouse and posted pane messages enter through WndProc, change the tree, and are followed by
 * a layout that moves the pane windows. A zoomed pane covers the client area while the tree keeps
 * its shape underneath. Opening or closing a page saves first, then frees the tree, then starts
 * again from a bare root.
 */
#include "pages/MultiViewMain.h"

#include "foundation/DisplaySettings.h"
#include "foundation/UserMessages.h"
#include "pages/FrameServices.h"
#include "pages/MVCmdBox.h"
#include "pages/PageCatalogue.h"
#include "platform/File.h"
#include "pages/ViewFactory.h"
#include "platform/Ini.h"
#include "platform/MessageBox.h"
#include "platform/Text.h"

#include <algorithm>
#include <cmath>

TTranspWnd* TMultiViewMain::TranspWnd = nullptr;

namespace {

// Least extent in pixels of one pane along the split axis. LayoutNode, DragTo and the limits in
// OnSplit have to agree on these numbers.
constexpr int kMinSlotWidth = 100, kMinSlotHeight = 50;

// Rounds halves up for extents of zero or more: 50.5 gives 51, 50.4 gives 50.
int Round(double x) { return static_cast<int>(x + 0.5); }

// Kinds 1 and 2 divide the parent's width and take its full height; 3 and 4 do the reverse.
bool Horizontal(int kind) { return kind == 1 || kind == 2; }

// A slot opened by a page-edge drag stays in this state until a layout with enforce fills or
// collapses it. A missing child gives false, so callers may pass null.
bool IsEmptySlot(const PaneNode* n) { return n && !n->Pane && !n->First && !n->Second; }

// Panes side by side (horizontal) or stacked in a subtree: counts add along
// the split's axis and take the larger across it.
int PanesAlong(const PaneNode* n, bool horizontal)
{
    if (!n)
        return 0;
    if (!n->First && !n->Second)
        return 1;
    // For one pane beside two stacked ones this gives 1 + max(1, 1) = 2 horizontally and max(1, 1
    // + 1) = 2 vertically.
    const int a = PanesAlong(n->First, horizontal), b = PanesAlong(n->Second, horizontal);
    // A node's SplitKind describes its place in its parent, so the axis of this node's own split
    // has to be read from a child.
    const PaneNode* child = n->First ? n->First : n->Second;
    return Horizontal(child->SplitKind) == horizontal ? a + b : std::max(a, b);
}

void FrameIn(HDC dc, const RECT& r, COLORREF color)
{
    HBRUSH b = CreateSolidBrush(color);
    FrameRect(dc, &r, b);
    DeleteObject(b);
}

RECT Inset(RECT r, int d) { return {r.left + d, r.top + d, r.right - d, r.bottom - d}; }

// The parent takes over the pane and children of the other child than
// leaving, whose node is freed; leaving is unhooked and returned.
PaneNode* TakeOverSibling(PaneNode* parent, PaneNode* leaving)
{
    // The parent keeps its own SplitKind, Ratio and rectangle, so whatever it takes over spreads
    // across the whole place the two children shared.
    PaneNode* other = leaving == parent->First ? parent->Second : parent->First;
    parent->First = parent->Second = nullptr;
    if (!other)
        return leaving;
    // The pane and the grandchildren point back at the node about to be deleted; these links must
    // be moved to the parent before the delete below.
    parent->Pane = other->Pane;
    if (parent->Pane)
        parent->Pane->Node = parent;
    parent->First = other->First;
    parent->Second = other->Second;
    for (PaneNode* c : {parent->First, parent->Second})
        if (c)
            c->Parent = parent;
    delete other;
    return leaving;
}

} // namespace

// ---- Construction and the page's life ------------------------------------------------

std::function<int(TPageMngr&)> TMultiViewMain::PageManagerHook;

TMultiViewMain::TMultiViewMain(TWinControl* owner, int mode, const char* path) : TForm(owner)
{
    SetBorderStyle(bsNone);
    SetParent(owner);
    const std::string skin = Frame()->SkinIniPath();
    ActiveSubWndBorder = static_cast<COLORREF>(GetPrivateProfileInt("Color", "ActiveSubWndBorder", 0, skin.c_str()));
    SubWndBorder = static_cast<COLORREF>(GetPrivateProfileInt("Color", "SubWndBorder", 0, skin.c_str()));
    SubWndBorderInner = static_cast<COLORREF>(GetPrivateProfileInt("Color", "SubWndBorderInner", 0, skin.c_str()));
    // The root has to exist before the window is sized and shown below, since WM_SIZE runs a
    // layout. With no children yet, that layout places nothing.
    NewRoot();
    Mode = mode;
    // A null path becomes an empty one, which FormCreate takes as a request for the last page.
    PagePath = mode == PAGE_DEFAULT ? "Default" : (path ? path : "");
    ClearState();
    SetAlign(alClient);
    SetBounds(0, 0, owner->ClientWidth(), owner->ClientHeight());
    SetVisible(true);
    // The drag overlay is shared by all pages and lives beside them.
    HWND host = Frame()->ClientWindow() ? Frame()->ClientWindow() : owner->Handle();
    // The overlay is kept from page to page and made anew when its window is gone or belongs to
    // another host. IsWindow comes first so that GetParent is asked about a live handle.
    if (TranspWnd && (!IsWindow(TranspWnd->m_hWnd) || GetParent(TranspWnd->m_hWnd) != host)) {
        delete TranspWnd;
        TranspWnd = nullptr;
    }
    if (!TranspWnd) {
        TranspWnd = new TTranspWnd;
        TranspWnd->Create(0, WS_CHILD, 0, 0, 0, 0, host);
    }
}

// Frees the tree without saving it; the save on closing happens in FormClose, after which just a
// bare root is left here.
TMultiViewMain::~TMultiViewMain()
{
    FreeTree(Root);
    Root = nullptr;
}

void TMultiViewMain::CreateParams(TCreateParams& p)
{
    TForm::CreateParams(p);
    // WS_CLIPCHILDREN keeps the page's own painting out of the pane windows.
    p.Style = WS_CHILD | WS_CLIPCHILDREN | WS_CLIPSIBLINGS;
    p.ExStyle = 0;
    p.WndParent = Parent() ? Parent()->Handle() : nullptr;
}

// Replaces the pointer without freeing the old tree, so callers run FreeTree first. The root's
// kind and ratio place nothing, because LayoutPage sets its rectangle directly; the page's content
// hangs below it as First.
void TMultiViewMain::NewRoot()
{
    Root = new PaneNode;
    Root->SplitKind = 1;
    Root->Ratio = 1.0f;
}

// Drops the pointers into a tree that has been freed. Panes is not touched and is emptied
// separately by the callers.
void TMultiViewMain::ClearState()
{
    ActivePane = nullptr;
    ZoomedPane = nullptr;
    Dragging = false;
    DragEdge = EDGE_NONE;
    DragNode = nullptr;
    DragPos = 0;
}

void TMultiViewMain::FreeTree(PaneNode* node)
{
    if (!node)
        return;
    FreeTree(node->First);
    FreeTree(node->Second);
    if (node->Pane) {
        TMultiViewChild* pane = node->Pane;
        // The node lets go of the pane before the delete, so code running during the pane's
        // destruction finds no half-destroyed pane in the tree.
        node->Pane = nullptr;
        delete pane;
    }
    delete node;
}

// Unregisters the pane without deleting it or touching its node. A pane that is not in the list is
// no error.
void TMultiViewMain::RemovePane(TMultiViewChild* pane)
{
    for (int i = 0; i < Panes.GetSize(); ++i)
        if (Panes.GetAt(i) == pane) {
            Panes.RemoveAt(i);
            break;
        }
    if (ActivePane == pane)
        ActivePane = nullptr;
    if (ZoomedPane == pane)
        ZoomedPane = nullptr;
}

// Compares addresses without reading through the pointer, so WndProc can ask about a pane that may
// already be deleted.
bool TMultiViewMain::ContainsPane(TMultiViewChild* pane) const
{
    for (int i = 0; i < Panes.GetSize(); ++i)
        if (Panes.GetAt(i) == pane)
            return true;
    return false;
}

void TMultiViewMain::FormCreate()
{
    if (Mode == PAGE_NEW) {
        VIEW_ATTR_15 empty;
        empty.ViewKind = VIEW_EMPTY;
        if (TMultiViewChild* pane = SplitPane(Root, &empty, 1.0f, 0))
            pane->ActivatePane();
        return;
    }
    // A page named but not readable opens the default page, as a missing last page does.
    std::string path = "..\\CFG\\Default.ppg";
    // The path that was given goes before the last page, and both go before the default.
    // PAGE_DEFAULT skips this step and loads the default path directly.
    if (Mode == PAGE_OPEN) {
        const std::string named = !PagePath.empty() ? PagePath : LastPagePath();
        if (!named.empty() && FileAccess(named, 4))
            path = named;
    }
    LoadPage(path.c_str());
}

void TMultiViewMain::FormResize()
{
    LayoutPage();
    Repaint();
}

void TMultiViewMain::OpenPage(const char* path, int mode)
{
    // Saving must come before FreeTree, as it needs the tree and its panes.
    if (mode != PAGE_NEW && Frame()->AutoSavePages())
        SavePage(SAVE_IN_PLACE);
    FreeTree(Root);
    Panes.RemoveAll();
    NewRoot();
    // PAGE_NEW passed to this method suppresses the save but is not kept: the mode ends up as
    // default or open, and FormCreate then loads by PagePath.
    Mode = mode == PAGE_DEFAULT ? PAGE_DEFAULT : PAGE_OPEN;
    PagePath = mode == PAGE_DEFAULT ? "Default" : (path ? path : "");
    ClearState();
    FormCreate();
    FormResize();
}

void TMultiViewMain::FormClose()
{
    if (Frame()->AutoSavePages())
        SavePage(SAVE_IN_PLACE);
    FreeTree(Root);
    Panes.RemoveAll();
    // A later WM_SIZE lays out whatever Root points at, so the freed root is replaced at once.
    NewRoot();
    ClearState();
}

// ---- Layout ---------------------------------------------------------------------------

void TMultiViewMain::PlacePane(TMultiViewChild* pane, int x, int y, int w, int h)
{
    // LayoutNode takes 5 off the node's extents, which would turn negative in a very small node.
    pane->SetBounds(x, y, std::max(w, 0), std::max(h, 0));
    pane->SetVisible(true);
    // Posted, so the view is initialised after the running layout has finished. Until Initialized
    // is set, a further placement posts the message again.
    if (!pane->Initialized)
        PostMessage(pane->Handle(), WM_PANE_INIT, 0, 0);
}

// Computes the node's rectangle from its parent's, which must be up to date, then goes down to the
// children. With move the pane windows follow; with enforce empty slots get a least size and a
// pane, or disappear. Drags pass false for both, so just the stored rectangles change.
void TMultiViewMain::LayoutNode(PaneNode* node, bool move, bool enforce)
{
    const PaneNode* p = node->Parent;
    if (p) {
        switch (node->SplitKind) {
        case 1:
            node->Left = p->Left, node->Top = p->Top, node->Width = Round(p->Width * node->Ratio), node->Height = p->Height;
            break;
        case 2:
            // Anchored at the parent's far edge so that rounding leaves no gap. With a parent
            // width of 101 and two halves, both children become 51 wide; the right one starts at
            // 50 and overlaps the left by one pixel.
            node->Width = Round(p->Width * node->Ratio), node->Left = p->Left + p->Width - node->Width, node->Top = p->Top,
            node->Height = p->Height;
            break;
        case 3:
            node->Left = p->Left, node->Width = p->Width, node->Top = p->Top, node->Height = Round(p->Height * node->Ratio);
            break;
        default:
            node->Left = p->Left, node->Width = p->Width, node->Height = Round(p->Height * node->Ratio),
            node->Top = p->Top + p->Height - node->Height;
            break;
        }
    }
    // Leaves room for the two-pixel frame of PaintFrames. A node at 0 with width 201 has its frame
    // on pixels 0 to 199 and its pane on 2 to 197.
    if (move && !ZoomedPane && node->Pane)
        PlacePane(node->Pane, node->Left + 2, node->Top + 2, node->Width - 5, node->Height - 5);
    if (enforce) {
        for (PaneNode* child : {node->Second, node->First}) {
            if (!IsEmptySlot(child))
                continue;
            const bool across = Horizontal(child->SplitKind);
            const int min = across ? kMinSlotWidth : kMinSlotHeight;
            const int extent = across ? node->Width : node->Height;
            // A slot with ratio 0.1 in a width of 400 would get 40 pixels, so it is raised to 0.25
            // and its sibling drops to 0.75. In a width of 180 two least sizes do not fit, and the
            // slot is removed.
            if (static_cast<int>(extent * child->Ratio) >= min)
                continue;
            if (extent < 2 * min) {
                CollapseSlot(node, child);
                // The collapse freed both children and gave this node new contents, so the loop
                // cannot go on with its old pointers and the node is laid out afresh.
                LayoutNode(node, move, enforce);
                return;
            }
            PaneNode* sibling = child == node->First ? node->Second : node->First;
            child->Ratio = static_cast<float>(min) / static_cast<float>(extent);
            if (sibling)
                sibling->Ratio = 1.0f - child->Ratio;
        }
    }
    for (PaneNode* child : {node->Second, node->First}) {
        if (!child)
            continue;
        // Filled before the recursion, so the new pane is placed in the same pass.
        if (enforce && IsEmptySlot(child))
            FillSlot(child);
        LayoutNode(child, move, enforce);
    }
}

void TMultiViewMain::FillSlot(PaneNode* slot) { slot->Pane = new TMultiViewChild(this, nullptr, nullptr, slot); }

void TMultiViewMain::CollapseSlot(PaneNode* parent, PaneNode* slot)
{
    delete TakeOverSibling(parent, slot);
}

void TMultiViewMain::LayoutPage()
{
    if (!Root)
        return; // the window is being made
    Root->Left = 0;
    Root->Top = 0;
    // One more than the client, because PaintFrames ends a frame at Left + Width - 1: the
    // outermost frame then closes exactly on the client's last pixel.
    Root->Width = ClientWidth() + 1;
    Root->Height = ClientHeight() + 1;
    // Runs while a pane is zoomed too, keeping the hidden panes' rectangles current; LayoutNode
    // leaves the windows alone in that case.
    LayoutNode(Root, true, true);
    if (ZoomedPane)
        PlacePane(ZoomedPane, 2, 2, ClientWidth() - 4, ClientHeight() - 4);
}

// ---- Split, close, zoom, the active pane ----------------------------------------------------

TMultiViewChild* TMultiViewMain::SplitPane(PaneNode* node, VIEW_ATTR_15* attr, float ratio, int direction)
{
    auto makePane = [&](PaneNode* at) -> TMultiViewChild* {
        if (!attr || attr->ViewKind == VIEW_EMPTY)
            return new TMultiViewChild(this, nullptr, nullptr, at);
        return CreateView(this, attr, nullptr, nullptr, at, 1);
    };
    // Meant for the bare root: the first pane goes into a new node below it, so the root itself
    // holds no pane.
    if (!node->Pane) {
        auto* top = new PaneNode;
        top->Parent = node;
        top->SplitKind = 1;
        top->Ratio = ratio;
        node->First = top;
        top->Pane = makePane(top);
        LayoutNode(top, true, true);
        return top->Pane;
    }
    const bool below = direction == 1;
    // The split node stays in place as the inner node, so its parent's links and its own share
    // remain valid, and the old pane moves down into a new leaf. The ratio is the added pane's
    // share. No layout happens on this path; the caller has to run one.
    auto* keep = new PaneNode;
    auto* added = new PaneNode;
    keep->Parent = added->Parent = node;
    keep->SplitKind = below ? 3 : 1;
    added->SplitKind = below ? 4 : 2;
    keep->Ratio = 1.0f - ratio;
    added->Ratio = ratio;
    keep->Pane = node->Pane;
    keep->Pane->Node = keep;
    node->Pane = nullptr;
    node->First = keep;
    node->Second = added;
    added->Pane = makePane(added);
    return added->Pane;
}

void TMultiViewMain::OnSplit(TMultiViewChild* pane, int direction)
{
    if (ZoomedPane)
        return;
    PaneNode* node = pane->Node;
    // Each half must still hold a least size: 100 high splits into 50 and 50, 200 wide into 100
    // and 100.
    if ((direction == 1 && node->Height < 100) || (direction == 2 && node->Width < 200)) {
        ShowBox(Handle(), u8"已有窗口太小，无法切分。  "_gbk, u8"提示", MB_ICONERROR | MB_TOPMOST);
        return;
    }
    VIEW_ATTR_15 empty;
    empty.ViewKind = VIEW_EMPTY;
    SplitPane(node, &empty, 0.5f, direction);
    pane->ActivatePane();
    // The split node's outer rectangle has not changed, so laying out its subtree is enough.
    LayoutNode(node, true, true);
    Repaint();
}

void TMultiViewMain::ClosePane(TMultiViewChild* pane)
{
    PaneNode* node = pane->Node;
    PaneNode* parent = node->Parent;
    // A node directly below the root holds the page's last pane, which cannot be closed.
    if (!parent || parent == Root)
        return;
    TakeOverSibling(parent, node);
    // Read before the delete, together with the choice of the next pane, while the pane is still
    // registered.
    const bool wasActive = pane == ActivePane;
    const bool wasZoomed = pane == ZoomedPane;
    TMultiViewChild* next = nullptr;
    // The successor is the first other pane in list order, not the neighbour on the screen.
    if (wasActive && Panes.GetSize() > 1)
        next = Panes.GetAt(0) == pane ? Panes.GetAt(1) : Panes.GetAt(0);
    delete pane;
    delete node;
    if (next)
        SetActivePane(next);
    // Zooming had hidden the other panes, so the whole page is placed again. Otherwise the space
    // went to the sibling, and the parent's subtree is all that moves.
    if (wasZoomed)
        LayoutPage();
    else
        LayoutNode(parent, true, true);
    Repaint();
}

namespace {

void SwitchZoomButton(TMultiViewChild* pane, int from, int to)
{
    TMVCmdBox* box = pane->CmdBox;
    if (!box)
        return;
    // Recodes the matching button in place, so that its next press sends the opposite command.
    // Panes without a strip were skipped above.
    for (int i = 0; i < box->Count(); ++i)
        if (box->Code(i) == from)
            box->SetCode(i, to);
    box->Redraw();
}

} // namespace

void TMultiViewMain::ZoomPane(TMultiViewChild* pane, bool zoom)
{
    if (!zoom) {
        if (pane != ZoomedPane)
            return;
        RestoreZoom();
        return;
    }
    if (pane->Zoomed)
        return;
    // Zooming may pass straight from one pane to another. The former pane just loses its flag and
    // button state here and is hidden by the loop below.
    if (ZoomedPane) {
        ZoomedPane->Zoomed = false;
        SwitchZoomButton(ZoomedPane, CMD_RESTORE, CMD_ZOOM);
    }
    // Set before the activation below, because SetActivePane then frames the client area instead
    // of the pane's node.
    ZoomedPane = pane;
    pane->Zoomed = true;
    SwitchZoomButton(pane, CMD_ZOOM, CMD_RESTORE);
    for (int i = 0; i < Panes.GetSize(); ++i)
        if (Panes.GetAt(i) != pane)
            Panes.GetAt(i)->SetVisible(false);
    PlacePane(pane, 2, 2, ClientWidth() - 4, ClientHeight() - 4);
    if (!pane->Active)
        pane->ActivatePane();
    Repaint();
}

void TMultiViewMain::RestoreZoom()
{
    TMultiViewChild* pane = ZoomedPane;
    SwitchZoomButton(pane, CMD_RESTORE, CMD_ZOOM);
    pane->Zoomed = false;
    // Must be cleared before LayoutPage; LayoutNode moves no pane window while it is set.
    ZoomedPane = nullptr;
    for (int i = 0; i < Panes.GetSize(); ++i)
        Panes.GetAt(i)->SetVisible(true);
    LayoutPage();
    Repaint();
}

void TMultiViewMain::PaintFrames(HDC dc, TMultiViewChild* pane, bool active)
{
    const PaneNode* n = pane->Node;
    const RECT outer{n->Left, n->Top, n->Left + n->Width - 1, n->Top + n->Height - 1};
    if (active) {
        FrameIn(dc, outer, ActiveSubWndBorder);
        FrameIn(dc, Inset(outer, 1), ActiveSubWndBorder);
        return;
    }
    FrameIn(dc, outer, SubWndBorder);
    // The inner line of an inactive pane takes the page background, so its frame looks one pixel
    // thick; a report gets its own inner colour.
    FrameIn(dc, Inset(outer, 1), pane->Attr.ViewKind == VIEW_REPORT ? SubWndBorderInner : ColorTable[kPageBackground]);
}

void TMultiViewMain::SetActivePane(TMultiViewChild* pane)
{
    if (pane == ActivePane)
        return;
    // The frames are drawn directly so that the change shows at once; the Invalidate below asks
    // for the regular repaint. The old pane is told before the new one, each with its Active flag
    // already changed.
    HDC dc = ::GetDC(Handle());
    if (TMultiViewChild* old = ActivePane) {
        old->Active = false;
        old->PaneDeactivated();
        if (!ZoomedPane)
            PaintFrames(dc, old, false);
    }
    ActivePane = pane;
    pane->Active = true;
    pane->PaneActivated();
    if (ZoomedPane) {
        const RECT client = Inset(ClientRect(), 0);
        FrameIn(dc, client, ActiveSubWndBorder);
        FrameIn(dc, Inset(client, 1), ActiveSubWndBorder);
    } else {
        PaintFrames(dc, pane, true);
    }
    ::ReleaseDC(Handle(), dc);
    Invalidate();
    pane->SetVisible(true);
    pane->SetFocus();
}

void TMultiViewMain::Paint()
{
    HDC dc = Canvas()->Handle();
    const RECT client = ClientRect();
    HBRUSH back = CreateSolidBrush(ColorTable[kPageBackground]);
    // The background goes around the panes' frames, not under them: a
    // repaint that changes nothing then writes no pixel of the page.
    const int saved = SaveDC(dc);
    for (int i = 0; i < Panes.GetSize() && !ZoomedPane; ++i) {
        const PaneNode* n = Panes.GetAt(i)->Node;
        const int l = n->Left, t = n->Top, r = n->Left + n->Width - 1, b = n->Top + n->Height - 1;
        // Such a node has hardly any room between its opposite rims, so it is left in the
        // background fill and its frame is drawn over it.
        if (n->Width < 6 || n->Height < 6)
            continue;
        // Both frames' pixels (PaintFrames): the rim two pixels deep.
        ExcludeClipRect(dc, l, t, r, t + 2);
        ExcludeClipRect(dc, l, b - 2, r, b);
        ExcludeClipRect(dc, l, t + 2, l + 2, b - 2);
        ExcludeClipRect(dc, r - 2, t + 2, r, b - 2);
    }
    FillRect(dc, &client, back);
    // Lifts the clipping again; the frames drawn below lie in exactly the pixels that were
    // excluded.
    RestoreDC(dc, saved);
    DeleteObject(back);
    if (ZoomedPane) {
        FrameIn(dc, client, ActiveSubWndBorder);
        FrameIn(dc, Inset(client, 1), ActiveSubWndBorder);
        return;
    }
    for (int i = 0; i < Panes.GetSize(); ++i)
        PaintFrames(dc, Panes.GetAt(i), Panes.GetAt(i) == ActivePane);
}

// ---- Border drags ---------------------------------------------------------------------------

int TMultiViewMain::HitEdge(PaneNode* n, int x, int y, PaneNode*& hit)
{
    if (!n)
        return EDGE_NONE;
    // A node is tested before its children, so a border shared by several nested nodes goes to the
    // outermost one. At the page's rim that is the root, which DragTo takes as the start of a new
    // slot. In a corner, left and right win over top and bottom.
    const bool inHeight = y >= n->Top && y < n->Top + n->Height;
    const bool inWidth = x >= n->Left && x < n->Left + n->Width;
    int edge = EDGE_NONE;
    if (inHeight && x >= n->Left && x < n->Left + 2)
        edge = EDGE_LEFT;
    else if (inHeight && x >= n->Left + n->Width - 2 && x <= n->Left + n->Width - 1)
        edge = EDGE_RIGHT;
    else if (inWidth && y >= n->Top && y < n->Top + 2)
        edge = EDGE_TOP;
    else if (inWidth && y >= n->Top + n->Height - 2 && y <= n->Top + n->Height - 1)
        edge = EDGE_BOTTOM;
    if (edge != EDGE_NONE) {
        hit = n;
        return edge;
    }
    if (int e = HitEdge(n->First, x, y, hit))
        return e;
    return HitEdge(n->Second, x, y, hit);
}

void TMultiViewMain::MouseMove(int x, int y, bool leftDown)
{
    if (Dragging) {
        if (leftDown)
            DragTo(DragEdge <= EDGE_RIGHT ? x : y);
        return;
    }
    PaneNode* hit = nullptr;
    // While a pane is zoomed the tree's borders are not on the screen, so none can be hit.
    const int edge = ZoomedPane ? EDGE_NONE : HitEdge(Root, x, y, hit);
    SetCursor(edge == EDGE_LEFT || edge == EDGE_RIGHT ? crHSplit : edge != EDGE_NONE ? crVSplit : crDefault);
}

void TMultiViewMain::MouseDown(int x, int y)
{
    if (ZoomedPane)
        return;
    PaneNode* hit = nullptr;
    const int edge = HitEdge(Root, x, y, hit);
    if (edge == EDGE_NONE)
        return;
    // The overlay is a child of the host, not of the page, so the page's rectangle is converted to
    // host coordinates.
    POINT origin{0, 0};
    HWND host = GetParent(TranspWnd->m_hWnd);
    MapWindowPoints(Handle(), host, &origin, 1);
    TranspWnd->ShowOver(this, {origin.x, origin.y, origin.x + ClientWidth(), origin.y + ClientHeight()});
    const bool vertical = edge <= EDGE_RIGHT;
    DragPos = vertical ? x : y;
    if (vertical)
        TranspWnd->XorBar(true, DragPos, hit->Top, hit->Top + hit->Height);
    else
        TranspWnd->XorBar(false, DragPos, hit->Left, hit->Left + hit->Width);
    // With the capture, moves and the release still arrive when the mouse leaves the page.
    SetCapture(Handle());
    Dragging = true;
    DragEdge = edge;
    DragNode = hit;
}

bool TMultiViewMain::StartOuterSlot(int d)
{
    // The left and top edges open a slot when dragged to larger coordinates, the right and bottom
    // ones to smaller.
    const bool inward = (DragEdge == EDGE_LEFT || DragEdge == EDGE_TOP) ? d > 0 : d < 0;
    PaneNode* oldTop = Root->First;
    if (!inward || !oldTop)
        return false;
    const bool horizontal = DragEdge <= EDGE_RIGHT;
    const int extent = horizontal ? oldTop->Width : oldTop->Height;
    if (extent <= 0)
        return false;
    // The copy supplies the rectangle of the new inner node, which then holds the old content and
    // the slot. Its pane pointer is cleared, as the pane stays with the old node.
    auto* top = new PaneNode(*oldTop);
    top->Pane = nullptr;
    top->Parent = Root;
    top->SplitKind = 1;
    top->Ratio = 1.0f;
    auto* slot = new PaneNode;
    slot->Parent = top;
    slot->SplitKind = DragEdge;
    // Dragging the left edge 60 pixels into a width of 800 gives the slot 0.075 and the old
    // content 0.925. DragEdge serves as SplitKind above because both number left, right, top and
    // bottom 1 to 4.
    slot->Ratio = std::min(1.0f, static_cast<float>(std::abs(d)) / static_cast<float>(extent));
    oldTop->Parent = top;
    static const int kOpposite[] = {0, 2, 1, 4, 3};
    oldTop->SplitKind = kOpposite[DragEdge];
    oldTop->Ratio = 1.0f - slot->Ratio;
    const bool slotFirst = DragEdge == EDGE_LEFT || DragEdge == EDGE_TOP;
    top->First = slotFirst ? slot : oldTop;
    top->Second = slotFirst ? oldTop : slot;
    Root->First = top;
    // Without enforce the slot stays empty and may be tiny until the mouse is released.
    LayoutNode(top, false, false);
    static const int kInnerEdge[] = {0, EDGE_RIGHT, EDGE_LEFT, EDGE_BOTTOM, EDGE_TOP};
    // The drag goes on with the border between slot and content: a drag begun at the page's left
    // edge continues as the slot's right edge.
    DragEdge = kInnerEdge[DragEdge];
    DragNode = slot;
    return true;
}

void TMultiViewMain::DragTo(int pos)
{
    int d = pos - DragPos;
    if (d == 0)
        return;
    const bool vertical = DragEdge <= EDGE_RIGHT;
    auto bar = [&](int at) {
        const PaneNode* n = DragNode;
        if (vertical)
            TranspWnd->XorBar(true, at, n->Top, n->Top + n->Height);
        else
            TranspWnd->XorBar(false, at, n->Left, n->Left + n->Width);
    };
    // StartOuterSlot makes the slot the dragged node, so this branch ends once a slot has been
    // opened.
    if (DragNode == Root) {
        if (!StartOuterSlot(d))
            return;
        // The bar spans the page, as the slot's inner edge does.
        bar(DragPos);
        bar(DragPos + d);
        DragPos += d;
        return;
    }
    PaneNode* n = DragNode;
    PaneNode* parent = n->Parent;
    const bool second = n == parent->Second;
    // The border has to lie between the two siblings: the left or top edge of the second, or the
    // right or bottom edge of the first.
    const bool movable = (DragEdge == EDGE_LEFT || DragEdge == EDGE_TOP) ? second : !second;
    if (!movable || Horizontal(n->SplitKind) != vertical || !parent->First || !parent->Second)
        return;
    PaneNode* first = parent->First;
    PaneNode* last = parent->Second;
    const int firstExtent = vertical ? first->Width : first->Height;
    const int lastExtent = vertical ? last->Width : last->Height;
    const int parentExtent = vertical ? parent->Width : parent->Height;
    const int unit = vertical ? kMinSlotWidth : kMinSlotHeight;
    // A new slot may be smaller while it is dragged: the release gives it
    // its least size or takes it away again.
    auto least = [&](const PaneNode* n) { return IsEmptySlot(n) ? 0 : unit * PanesAlong(n, vertical); };
    // With one pane in a first part of 300 and two side by side in a last part of 500, d may run
    // from 100 - 300 = -200 to 500 - 200 = 300. If neither part has room to spare, low exceeds
    // high and the border stays.
    const int low = least(first) - firstExtent;
    const int high = lastExtent - least(last);
    d = low > high ? 0 : std::clamp(d, low, high);
    if (d == 0 || parentExtent <= 0)
        return;
    // Worked out from the pixel extents: 300 + 50 in a parent of 800 gives 0.4375, leaving 0.5625
    // for the other.
    first->Ratio = static_cast<float>(firstExtent + d) / static_cast<float>(parentExtent);
    last->Ratio = 1.0f - first->Ratio;
    // Repeating the bar at its old place takes the XOR drawing away before it appears at the new
    // one.
    bar(DragPos);
    bar(DragPos + d);
    LayoutNode(first, false, false);
    LayoutNode(last, false, false);
    // Advances by the limited distance, so the bar stays with the border even when the mouse has
    // gone past the limit.
    DragPos += d;
}

void TMultiViewMain::MouseUp()
{
    if (!Dragging)
        return;
    TranspWnd->Hide();
    // This layout settles the drag: pane windows move to the new rectangles, and a new slot is
    // filled, widened or collapsed. A collapse can free the dragged node, so DragNode is cleared
    // afterwards without being read.
    LayoutPage();
    Dragging = false;
    DragEdge = EDGE_NONE;
    DragNode = nullptr;
    ReleaseCapture();
    Repaint();
}

// ---- Messages ----------------------------------------------------------------------------

void TMultiViewMain::OnArrow(UINT msg, TMultiViewChild* pane)
{
    // Each chart gets its own keys: a K-line left and right with shift, a minute trend down and
    // up, a tick chart left and right without shift. Other kinds ignore the arrows.
    const bool back = msg == WM_PANE_ARROW_BACK;
    if (pane->Attr.ViewKind == VIEW_KLINE)
        pane->HandleArrowKey(back ? VK_LEFT : VK_RIGHT, true);
    else if (pane->Attr.ViewKind == VIEW_TREND && !pane->Attr.TickMode())
        pane->HandleArrowKey(back ? VK_DOWN : VK_UP, false);
    else if (pane->Attr.ViewKind == VIEW_TREND)
        pane->HandleArrowKey(back ? VK_LEFT : VK_RIGHT, false);
}

void TMultiViewMain::OnZoom(TMultiViewChild* pane, bool zoom)
{
    ZoomPane(pane, zoom);
    // Hidden panes stop asking for quotes; shown ones start again.
    if (HWND frame = Frame()->FrameWindow())
        PostMessage(frame, WM_FRAME_RESUBSCRIBE, 0, 0);
}

void TMultiViewMain::WndProc(TMessage& m)
{
    // Holds a pane for pane messages alone; for others the value is meaningless and must not be
    // used.
    auto* pane = reinterpret_cast<TMultiViewChild*>(m.LParam);
    // The range test relies on the WM_PANE values from zoom to forward arrow being consecutive;
    // the TSTYLE message is tested separately.
    const bool paneMessage = (m.Msg >= WM_PANE_ZOOM && m.Msg <= WM_PANE_ARROW_FORWARD) || m.Msg == WM_PANE_SHOW_TSTYLE;
    // A posted pane message may outlive its pane.
    if (paneMessage && !ContainsPane(pane)) {
        m.Result = 0;
        return;
    }
    switch (m.Msg) {
    // Paint covers the whole client itself, so erasing first would just flicker.
    case WM_ERASEBKGND: m.Result = 1; return;
    case WM_SYSCOMMAND:
        // Windows uses the low four bits of the command internally, hence the mask.
        if ((m.WParam & 0xFFF0) == SC_RESTORE || (m.WParam & 0xFFF0) == SC_MINIMIZE)
            return;
        break;
    case WM_KEYDOWN:
        if (ActivePane)
            PostMessage(ActivePane->Handle(), WM_KEYDOWN, m.WParam, m.LParam);
        break;
    // An exact comparison, so moves with Ctrl, Shift or another button also held do not drag.
    case WM_MOUSEMOVE: MouseMove(GET_X_LPARAM(m.LParam), GET_Y_LPARAM(m.LParam), m.WParam == MK_LBUTTON); break;
    case WM_LBUTTONDOWN: MouseDown(GET_X_LPARAM(m.LParam), GET_Y_LPARAM(m.LParam)); break;
    case WM_LBUTTONUP: MouseUp(); break;
    case WM_PANE_ZOOM:
    case WM_PANE_RESTORE: OnZoom(pane, m.Msg == WM_PANE_ZOOM); return;
    case WM_PANE_SPLIT_BELOW: OnSplit(pane, 1); return;
    case WM_PANE_SPLIT_RIGHT: OnSplit(pane, 2); return;
    case WM_PANE_CLOSE:
        if (pane != ZoomedPane)
            ClosePane(pane);
        return;
    case WM_PANE_SHOW_REPORT:
    case WM_PANE_SHOW_TICK:
    case WM_PANE_SHOW_TREND:
    case WM_PANE_SHOW_KLINE:
    case WM_PANE_SHOW_F10:
    case WM_PANE_SHOW_NEWS:
    case WM_PANE_SHOW_WEB:
    case WM_PANE_SHOW_TSTYLE: OnShowKind(m.Msg, m.WParam, pane); return;
    case WM_PANE_BACK: GoBack(pane); return;
    case WM_PANE_ARROW_BACK:
    case WM_PANE_ARROW_FORWARD: OnArrow(m.Msg, pane); return;
    case WM_SIZE:
        // The base class handles the new size before the layout reads the client extents.
        TForm::WndProc(m);
        FormResize();
        return;
    default: break;
    }
    TForm::WndProc(m);
}
