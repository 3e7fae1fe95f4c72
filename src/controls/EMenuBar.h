// The skinned menu bar of the main frame: the skin's left and right images
// with a colour blend between them, the main menu's top-level items as
// hot-tracked text buttons, the caption, and the minimize, maximize/restore
// and close buttons. A click on an item opens its sub-menu as a pop-up;
// dragging elsewhere moves the frame.
#pragma once

#include "foundation/EWnd.h"
#include "foundation/UserMessages.h"
#include "platform/Gdi.h"

#include <string>
#include <vector>

class TMainMenu;
class TMenuItem;

// The skin folder ".\skin\<CurSkinLayout>\<CurSkin>\", set by the bar's
// constructor from defui.ini [UI] Layout and Skin.
extern int CurSkinLayout;
extern int CurSkin;
// ".\skin\%i\%i\" of the current skin numbers, and a file in it.
std::string SkinFolder();
std::string SkinFile(const char* name);


class EMenuBar : public EWnd {
public:
    explicit EMenuBar(TMainMenu* menu);
    ~EMenuBar() override;

    LRESULT WindowProc(UINT msg, WPARAM wParam, LPARAM lParam) override;

    // At most 63 characters; repaints at once when the window exists.
    void SetCaption(const char* text);
    const char* Caption() const { return caption_; }
    // Lays the items out again after their visibility changed.
    void RecalcItemRects();
    void OnSize(int width, int height);
    int ItemFromPoint(int x, int y) const;
    int MenuIndexFromPoint(int x, int y) const;
    void Paint(HDC dc);

    int HotItem() const { return hot_; }
    int FittingItems() const { return fitting_; }
    const std::vector<RECT>& ItemRects() const { return rects_; }

    // Skin values, loaded by the frame's skin loader.
    HBITMAP leftImage = nullptr, rightImage = nullptr, minImage = nullptr, maxImage = nullptr,
            restoreImage = nullptr, closeImage = nullptr;
    COLORREF textColor = 0, specialColor = 0, hotBorderColor = 0, hotBackColor = RGB(215, 253, 198),
             captionColor = RGB(255, 0, 0);
    char fontName[32] = {};
    int fontSize = 12;
    char captionFontName[32] = {};
    int captionFontSize = 14;
    int captionFontStyle = 0;
    // Drops the cached background so that the next paint rebuilds it.
    void ResetBackground();

private:
    void MouseMove(WPARAM keys, int x, int y);
    void MouseLeave();
    void Press(int x, int y);
    void PressCaptionArea(int x, int y);
    // Opens the menu of bar item i, and its neighbours as Left and Right lead.
    void OpenMenus(int i, UINT flags);
    void DoubleClick(int x, int y);
    void PaintBackground(HDC dc, int w, int h);
    void PaintCaptionButtons(HDC dc, int w, int h);
    int PaintItems(HDC dc);
    void PaintCaption(HDC dc, int itemsEnd, int w, int h);
    void InvalidateItem(int index);
    void SetHot(int index);
    HWND Frame() const;
    int RightEdge() const;  // the right image's left edge
    HFONT MakeItemFont() const;

    TMainMenu* menu_;
    char caption_[64] = {};
    int hot_ = -1;
    int fitting_ = 0;
    POINT dragOrigin_{-1, -1};
    bool tracking_ = false;
    std::vector<RECT> rects_;
    HBITMAP background_ = nullptr;
    int backWidth_ = 0, backHeight_ = 0;  // the bitmap's size
    int contentWidth_ = 0, contentHeight_ = 0;  // the size its content was built for
};

// Fills popup with the visible children of parent, ids from id on, sub-menus
// first (depth first); the next free id.
int BuildPopupFromMenu(HMENU popup, TMenuItem* parent, int id);
// Fires the child of parent numbered id in BuildPopupFromMenu's order; 0 when
// found, else the next id after parent's items.
int ClickMenuItemById(TMenuItem* parent, int id, int counter);
