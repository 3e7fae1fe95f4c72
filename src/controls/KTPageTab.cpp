#include "controls/KTPageTab.h"

#include <algorithm>
#include <cstdlib>

TKTPageTab::TKTPageTab(TComponent* AOwner) : TCustomControl(AOwner), font_(new TFont), titles_(new TStringList)
{
    font_->SetCharset(DEFAULT_CHARSET);
    font_->SetColor(clWhite);
    font_->SetName("Tahoma");
    font_->SetSize(9);
    font_->SetStyle(fsBold);
    SetBounds(0, 0, 188, 24);
    TabStop = true;
}

TKTPageTab::~TKTPageTab() = default;

template <class F>
void TKTPageTab::WithCanvas(F draw)
{
    if (Canvas()->Handle()) {
        draw();
        return;
    }
    if (!HandleAllocated() || !IsWindowVisible(Handle()))
        return;
    HDC dc = GetDC(Handle());
    Canvas()->SetHandle(dc);
    draw();
    Canvas()->SetHandle(nullptr);
    ReleaseDC(Handle(), dc);
}

void TKTPageTab::SetColor(TColor c)
{
    if (c == color_)
        return;
    color_ = c;
    WithCanvas([this] { PaintTitles(); });
}

void TKTPageTab::SetFont(TFont* f)
{
    if (!f)
        return;
    font_->Assign(f);
    WithCanvas([this] {
        CalculateTitlesWidth();
        PaintTitles();
    });
}

void TKTPageTab::SetFontColor(TColor c)
{
    font_->SetColor(c);
    WithCanvas([this] { PaintTitles(); });
}

void TKTPageTab::SetActiveFontColor(TColor c)
{
    if (c == activeFontColor_)
        return;
    activeFontColor_ = c;
    if (active_ >= first_ && active_ < end_)
        WithCanvas([this] { PaintActiveTitle(); });
}

void TKTPageTab::SetBorderColor(TColor c)
{
    if (c == borderColor_)
        return;
    borderColor_ = c;
    WithCanvas([this] { Paint(); });
}

void TKTPageTab::SetArrowColor(TColor c)
{
    if (c == arrowColor_)
        return;
    arrowColor_ = c;
    WithCanvas([this] { PaintSpinButtons(); });
}

void TKTPageTab::SetButtonColor(TColor c)
{
    if (c == buttonColor_)
        return;
    buttonColor_ = c;
    WithCanvas([this] { Paint(); });
}

void TKTPageTab::SetActiveButtonColor(TColor c)
{
    if (c == activeButtonColor_)
        return;
    activeButtonColor_ = c;
    if (active_ >= first_ - 1 && active_ < end_)
        WithCanvas([this] { PaintActiveTitle(); });
}

void TKTPageTab::SetSlope(int s)
{
    if (s == slope_)
        return;
    slope_ = s;
    WithCanvas([this] {
        CalculateTabRects();
        PaintTitles();
    });
}

void TKTPageTab::SetTitles(TStrings* titles)
{
    if (!titles)
        return;
    // The strip has room for 128 titles: a longer list is cut there.
    titles_->BeginUpdate();
    titles_->Clear();
    for (int i = 0; i < titles->Count() && i < kMaxTitles; ++i)
        titles_->Add(titles->Strings(i));
    titles_->EndUpdate();
    first_ = end_ = active_ = 0;
    CalculateTitlesWidth();
    WithCanvas([this] { PaintTitles(); });
}

void TKTPageTab::ClearTitle()
{
    titles_->Clear();
    first_ = end_ = active_ = 0;
    CalculateTitlesWidth();
    WithCanvas([this] { PaintTitles(); });
}

void TKTPageTab::AddTitle(const char* title)
{
    if (!title || titles_->Count() >= kMaxTitles)
        return;
    titles_->Add(title);
    CalculateTitlesWidth();
    WithCanvas([this] { PaintTitles(); });
}

void TKTPageTab::ScrollActiveIntoView()
{
    int leftRight = leftSpin_.right, rightLeft = rightSpin_.left;
    int left = rightLeft - 2 * slope_;
    int j = active_;
    for (; j >= 0; --j) {
        left -= titleWidths_[j] + 4 * slope_;
        if (left < leftRight)
            break;
    }
    first_ = std::min(j + 1, active_);
}

void TKTPageTab::SetActiveTabItem(int index)
{
    if (index == active_ || index < 0 || index >= titles_->Count())
        return;
    active_ = index;
    CalculateTitlesWidth();
    if (active_ < first_)
        first_ = active_;
    else if (active_ >= end_)
        ScrollActiveIntoView();
    if (OnTitleChange)
        OnTitleChange(this, active_);
    CalculateTabRects();
    WithCanvas([this] { PaintTitles(); });
}

void TKTPageTab::CalculateSpinRects()
{
    int w = -font_->Height();
    int h = Height();
    leftSpin_ = RECT{0, 0, w, h};
    rightSpin_ = RECT{Width() - w, 0, Width(), h};
    int h2 = h / 2;
    int c = (leftSpin_.left + leftSpin_.right) / 2;
    int c2 = rightSpin_.right - (rightSpin_.right - rightSpin_.left) / 2;
    const POINT l[3] = {{c - 2, h2}, {c + 2, h2 - 4}, {c + 2, h2 + 4}};
    const POINT r[3] = {{c2 + 2, h2}, {c2 - 2, h2 - 4}, {c2 - 2, h2 + 4}};
    for (int i = 0; i < 3; ++i) {
        leftArrow_[i] = l[i];
        rightArrow_[i] = r[i];
        leftArrowDown_[i] = POINT{l[i].x - 1, l[i].y};
        rightArrowDown_[i] = POINT{r[i].x + 1, r[i].y};
    }
}

void TKTPageTab::BoundsChanged()
{
    TCustomControl::BoundsChanged();
    CalculateSpinRects();
    CalculateTabRects();
}

void TKTPageTab::Paint()
{
    Canvas()->Pen()->SetWidth(1);
    CalculateSpinRects();
    PaintSpinButtons();
    CalculateTitlesWidth();
    PaintTitles();
}

void TKTPageTab::PaintSpinButtons()
{
    TCanvas* c = Canvas();
    c->Pen()->SetColor(borderColor_);
    c->Brush()->SetStyle(bsSolid);
    c->Brush()->SetColor(buttonColor_);
    c->Rectangle(leftSpin_);
    c->Rectangle(rightSpin_);
    c->Pen()->SetColor(arrowColor_);
    c->Brush()->SetColor(arrowColor_);
    c->Polygon(pressed_ == 0 ? leftArrowDown_ : leftArrow_, 3);
    c->Polygon(pressed_ == 1 ? rightArrowDown_ : rightArrow_, 3);
}

void TKTPageTab::CalculateTitlesWidth()
{
    if (Canvas()->Handle()) {
        Canvas()->Font()->Assign(font_.get());
        for (int i = 0; i < titles_->Count(); ++i)
            titleWidths_[i] = Canvas()->TextWidth(titles_->Strings(i));
    } else {
        // Outside a paint: measure on a memory DC with the same font.
        HDC dc = CreateCompatibleDC(nullptr);
        HGDIOBJ old = SelectObject(dc, font_->Handle());
        for (int i = 0; i < titles_->Count(); ++i) {
            SIZE s{};
            const AnsiString& t = titles_->Strings(i);
            GetTextExtentPoint32(dc, t.c_str(), static_cast<int>(t.size()), &s);
            titleWidths_[i] = s.cx;
        }
        SelectObject(dc, old);
        DeleteDC(dc);
    }
    CalculateTabRects();
}

void TKTPageTab::CalculateTabRects()
{
    int leftRight = leftSpin_.right, rightLeft = rightSpin_.left, h = Height();
    end_ = titles_->Count();
    int x = leftRight + slope_;
    for (int i = first_ - 1; i < titles_->Count(); ++i) {
        if (i < 0)
            continue;
        if (i == first_ - 1) {
            titleRects_[i] = RECT{leftRight, 0, leftRight + slope_, h};
            continue;
        }
        RECT r{x, 0, x + titleWidths_[i] + 4 * slope_ + 8, h};
        if (r.right > rightLeft - slope_) {
            r.right = rightLeft - slope_;
            titleRects_[i] = r;
            end_ = i + 1;
            return;
        }
        titleRects_[i] = r;
        x = r.right;
    }
}

void TKTPageTab::Trapezoid(const RECT& r)
{
    const POINT p[4] = {{r.left - slope_, r.top}, {r.right + slope_, r.top}, {r.right - slope_, r.bottom},
                        {r.left + slope_, r.bottom}};
    Canvas()->Polygon(p, 4);
}

void TKTPageTab::PaintTitles()
{
    TCanvas* c = Canvas();
    int leftRight = leftSpin_.right, rightLeft = rightSpin_.left, h = Height();
    c->Brush()->SetStyle(bsSolid);
    c->Brush()->SetColor(color_);
    c->FillRect(RECT{leftRight, 0, rightLeft, h});
    c->Font()->Assign(font_.get());
    // Titles may not spill over the spin buttons.
    HDC dc = c->Handle();
    int saved = SaveDC(dc);
    IntersectClipRect(dc, leftRight, 0, rightLeft, h);
    for (int i = first_ - 1; i < end_; ++i) {
        if (i < 0 || i == active_)
            continue;
        c->Pen()->SetColor(borderColor_);
        c->Brush()->SetStyle(bsSolid);
        c->Brush()->SetColor(buttonColor_);
        if (i == first_ - 1) {
            if (slope_ != 0) {
                const POINT tri[3] = {{leftRight, 0}, {leftRight + 2 * slope_, 0}, {leftRight, h}};
                c->Polygon(tri, 3);
            }
            continue;
        }
        const RECT& r = titleRects_[i];
        Trapezoid(r);
        c->Brush()->SetStyle(bsClear);
        c->TextRect(r, r.left + 2 * slope_ + 4, r.top + (r.bottom - r.top - std::abs(font_->Height())) / 2,
                    titles_->Strings(i));
    }
    c->Brush()->SetStyle(bsSolid);
    RestoreDC(dc, saved);
    if (active_ >= first_ - 1 && active_ < end_)
        PaintActiveTitle();
}

TColor TKTPageTab::ShadeColor(TColor color, int percent, bool lighten)
{
    percent = std::clamp(percent, 0, 100);
    COLORREF c = ColorToRGB(color);
    auto shade = [&](int v) { return lighten ? v + percent * (255 - v) / 100 : v - v * percent / 100; };
    return static_cast<TColor>(RGB(shade(GetRValue(c)), shade(GetGValue(c)), shade(GetBValue(c))));
}

void TKTPageTab::PaintActiveTitle()
{
    if (active_ < first_ - 1 || active_ >= end_ || active_ >= titles_->Count())
        return;
    TCanvas* c = Canvas();
    int leftRight = leftSpin_.right, h = Height();
    HDC dc = c->Handle();
    int saved = SaveDC(dc);
    IntersectClipRect(dc, leftRight, 0, rightSpin_.left, h);
    c->Pen()->SetColor(activeButtonColor_);
    c->Brush()->SetStyle(bsSolid);
    c->Brush()->SetColor(activeButtonColor_);
    if (active_ == first_ - 1) {
        const POINT tri[3] = {{leftRight, 0}, {leftRight + 2 * slope_, 0}, {leftRight, h}};
        c->Polygon(tri, 3);
        RestoreDC(dc, saved);
        return;
    }
    const RECT& r = titleRects_[active_];
    Trapezoid(r);
    if (slope_ == 0) {
        int mid = (r.top + r.bottom) / 2, span = r.bottom - r.top;
        for (int y = r.top + 1; y < r.bottom; ++y) {
            int percent = (y <= mid ? mid - y : y - mid) * 80 / span;
            c->Pen()->SetColor(ShadeColor(buttonColor_, percent, true));
            c->MoveTo(r.left, y);
            c->LineTo(r.right, y);
        }
    }
    c->Font()->Assign(font_.get());
    c->Font()->SetColor(activeFontColor_);
    c->Brush()->SetStyle(bsClear);
    c->TextRect(r, r.left + (r.right - r.left - titleWidths_[active_]) / 2,
                r.top + (r.bottom - r.top - std::abs(font_->Height())) / 2, titles_->Strings(active_));
    c->Brush()->SetStyle(bsSolid);
    RestoreDC(dc, saved);
}

void TKTPageTab::MouseDown(TMouseButton b, TShiftState s, int x, int y)
{
    TCustomControl::MouseDown(b, s, x, y);
    if (b != mbLeft)
        return;
    auto in = [x, y](const RECT& r) { return x >= r.left && x < r.right && y >= r.top && y < r.bottom; };
    int rightLeft = rightSpin_.left;
    if (in(leftSpin_)) {
        pressed_ = 0;
        WithCanvas([this] { PaintSpinButtons(); });
        if (first_ > 0) {
            --first_;
            CalculateTabRects();
            WithCanvas([this] { PaintTitles(); });
        }
        return;
    }
    if (in(rightSpin_)) {
        pressed_ = 1;
        WithCanvas([this] { PaintSpinButtons(); });
        int last = end_ - 1;
        if (last >= 0 && titleRects_[last].left + titleWidths_[last] + 9 * slope_ > rightLeft) {
            ++first_;
            CalculateTabRects();
            WithCanvas([this] { PaintTitles(); });
        }
        return;
    }
    for (int i = std::max(0, first_ - 1); i < end_; ++i) {
        if (!in(titleRects_[i]) || i == active_)
            continue;
        active_ = i;
        if (i == first_ - 1)
            first_ = i;
        else if (i == end_ - 1 && titleRects_[i].left + titleWidths_[i] + 5 * slope_ > rightLeft)
            ScrollActiveIntoView();
        CalculateTabRects();
        WithCanvas([this] { PaintTitles(); });
        if (OnTitleChange)
            OnTitleChange(this, active_);
        return;
    }
}

void TKTPageTab::MouseUp(TMouseButton b, TShiftState s, int x, int y)
{
    TCustomControl::MouseUp(b, s, x, y);
    pressed_ = 255;
    WithCanvas([this] { PaintSpinButtons(); });
}

void TKTPageTab::WndProc(TMessage& m)
{
    if (m.Msg == WM_KEYDOWN && (m.WParam == VK_LEFT || m.WParam == VK_RIGHT)) {
        int last = end_ - 1;
        if (m.WParam == VK_LEFT && first_ > 0)
            --first_;
        else if (m.WParam == VK_RIGHT && last >= 0
                 && titleRects_[last].left + titleWidths_[last] + 5 * slope_ > rightSpin_.left)
            ++first_;
        CalculateTabRects();
        WithCanvas([this] { PaintTitles(); });
    }
    TCustomControl::WndProc(m);
    if (m.Msg == WM_GETDLGCODE)
        m.Result = 1;  // DLGC_WANTARROWS
}
