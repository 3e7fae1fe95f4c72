// The small strip of glyph buttons in a pane's top-right corner: close,
// zoom/restore, split, the chart arrows, the information panel and the
// period menu. A click activates the pane and posts the button's message.
#pragma once

#include "foundation/EWnd.h"

class TMultiViewChild;

enum CmdBoxCode {
    CMD_GAP = -1, CMD_CLOSE = 0, CMD_ZOOM = 1, CMD_RESTORE = 2, CMD_SPLIT_BELOW = 3, CMD_SPLIT_RIGHT = 4,
    CMD_LEFT = 5, CMD_RIGHT = 6, CMD_INFO = 7, CMD_PERIOD = 8,
};

class TMVCmdBox : public EWnd {
public:
    static constexpr int kHeight = 14;
    static constexpr int kMaxButtons = 8;

    TMVCmdBox(TMultiViewChild* pane, const int* codes, int count);
    ~TMVCmdBox() override;

    LRESULT WindowProc(UINT msg, WPARAM wParam, LPARAM lParam) override;

    void MoveTo(int x, int y);
    void UpdateColors();
    void RenderButtons();
    void Redraw();
    // Posts the message of button index; screenPoint is the button's bottom-left corner.
    void RunButton(int index, LPARAM screenPoint);

    int StripWidth() const { return strip_.right; }
    int Count() const { return count_; }
    int Code(int index) const { return codes_[index]; }
    // The page container turns zoom (1) into restore (2) and back.
    void SetCode(int index, int code) { codes_[index] = code; }
    int Hot() const { return hot_; }
    COLORREF GlyphColor() const { return glyph_; }
    static int ButtonWidth(int code) { return code == CMD_PERIOD ? 31 : 17; }

private:
    int ButtonAt(int x) const;
    void DrawGlyph(HDC dc, int x, int code);

    TMultiViewChild* pane_;
    int hot_ = -1;
    int codes_[kMaxButtons] = {};
    int count_ = 0;
    RECT strip_{};
    bool tracking_ = false;
    HBITMAP bitmap_ = nullptr;
    COLORREF background_ = 0, glyph_ = 0, hotColor_ = 0x3F96FF;
};
