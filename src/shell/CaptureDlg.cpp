#include "shell/CaptureDlg.h"

#include "controls/FormLayout.h"
#include "foundation/ChartHelpers.h"
#include "platform/File.h"
#include "platform/MessageBox.h"
#include "platform/Module.h"
#include "platform/Path.h"
#include "platform/VclDialogs.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>

namespace {

constexpr int kEdgeTolerance = 4;
constexpr int kHelpWidth = 560, kHelpHeight = 60;

struct Format {
    const char8_t* filter;
    const char* extension;
};
// The platform's image writer takes PNG and JPG; BMP is written as 24 bits.
const Format kFormats[] = {
    {u8"PNG(*.PNG) 推荐选用的格式|*.png", ".png"}, {u8"JPG(*.JPG)|*.jpg", ".jpg"}, {u8"位图(*.BMP)|*.bmp", ".bmp"}};

bool EndsWithNoCase(const std::string& text, const std::string& end)
{
    return text.size() >= end.size() && EqualsNoCase(std::string_view(text).substr(text.size() - end.size()), end);
}

// A window as the platform composes it with its children, at its screen place.
void ComposeWindow(HDC mem, TWinControl* control)
{
    if (!control->HandleAllocated() || !control->Visible())
        return;
    const std::string file = GetTempFolder() + "kt-capture-" + std::to_string(GetCurrentProcessId()) + ".bmp";
    if (!SaveWindowImage(control->Handle(), file.c_str()))
        return;
    HBITMAP image = LoadBitmapFile(file.c_str());
    DeleteFile(file);
    if (!image)
        return;
    RECT r{};
    GetWindowRect(control->Handle(), &r);
    HDC src = CreateCompatibleDC(mem);
    HGDIOBJ old = SelectObject(src, image);
    BitBlt(mem, r.left, r.top, r.right - r.left, r.bottom - r.top, src, 0, 0, SRCCOPY);
    SelectObject(src, old);
    DeleteDC(src);
    DeleteObject(image);
}

// The program's own windows as they stand, over the screen's size.
HBITMAP ComposeScreen(TControl* owner)
{
    const int w = GetSystemMetrics(SM_CXSCREEN), h = GetSystemMetrics(SM_CYSCREEN);
    HDC screen = GetDC(nullptr);
    HBITMAP image = CreateCompatibleBitmap(screen, w, h);
    HDC mem = CreateCompatibleDC(screen);
    HGDIOBJ old = SelectObject(mem, image);
    PatBlt(mem, 0, 0, w, h, BLACKNESS);
    if (auto* form = dynamic_cast<TWinControl*>(owner))
        ComposeWindow(mem, form);
    SelectObject(mem, old);
    DeleteDC(mem);
    ReleaseDC(nullptr, screen);
    return image;
}

}  // namespace

TCaptureDlg::TCaptureDlg(TComponent* owner) : TForm(owner)
{
    BuildControls();
    screen_ = ComposeScreen(dynamic_cast<TControl*>(owner));
    FormCreate();
    OnPaint = Bind(this, &TCaptureDlg::FormPaint);
    OnMouseDown = Bind(this, &TCaptureDlg::FormMouseDown);
    OnMouseMove = Bind(this, &TCaptureDlg::FormMouseMove);
    OnMouseUp = Bind(this, &TCaptureDlg::FormMouseUp);
    OnKeyDown = Bind(this, &TCaptureDlg::FormKeyDown);
    OnDblClick = Bind(this, &TCaptureDlg::FormDblClick);
    KeyPreview = true;
}

TCaptureDlg::~TCaptureDlg() { DeleteObject(screen_); }

void TCaptureDlg::BuildControls()
{
    SetBorderStyle(bsNone);
    statPanel = Make<TPanel>(this, 0, 0, kHelpWidth, kHelpHeight);
    statPanel->SetColor(clHighlight);
    TLabel* labels[] = {
        Make<TLabel>(statPanel, 8, 4, kHelpWidth - 16, 16, u8"按下鼠标左键并移动，可选择截图范围。"),
        Make<TLabel>(statPanel, 8, 22, kHelpWidth - 16, 16,
                     u8"截图框出现后，拖动边框可调整其大小。双击鼠标左键保存图片，按下 “ESC”键或鼠标右键放弃。"),
        Make<TLabel>(statPanel, 8, 40, 120, 16, u8"当前鼠标位置：X="),
        pX = Make<TLabel>(statPanel, 128, 40, 50, 16),
        Make<TLabel>(statPanel, 180, 40, 24, 16, "Y="),
        pY = Make<TLabel>(statPanel, 204, 40, 50, 16),
    };
    // Dark text would be lost on the highlight colour.
    for (TLabel* l : labels)
        l->Font()->SetColor(clHighlightText);
}

void TCaptureDlg::FormCreate()
{
    SetBounds(0, 0, GetSystemMetrics(SM_CXSCREEN), GetSystemMetrics(SM_CYSCREEN));
    SetCursor(crCross);
    statPanel->SetBounds(0, 0, kHelpWidth, kHelpHeight);
    helpAt_ = 0;
}

void TCaptureDlg::FormPaint(TObject*)
{
    HDC dc = Canvas()->Handle();
    HDC mem = CreateCompatibleDC(dc);
    HGDIOBJ old = SelectObject(mem, screen_);
    BitBlt(dc, 0, 0, Width(), Height(), mem, 0, 0, SRCCOPY);
    SelectObject(mem, old);
    DeleteDC(mem);
    if (!pressed_ && !selected_)
        return;
    // The outline inverts what lies beneath, so it shows on any picture.
    const int oldRop = SetROP2(dc, R2_NOTXORPEN);
    HGDIOBJ brush = SelectObject(dc, GetStockObject(NULL_BRUSH));
    const int r = selected_ ? right_ : dragX_, b = selected_ ? bottom_ : dragY_;
    Rectangle(dc, std::min(left_, r), std::min(top_, b), std::max(left_, r) + 1, std::max(top_, b) + 1);
    SelectObject(dc, brush);
    SetROP2(dc, oldRop);
}

void TCaptureDlg::Normalise()
{
    if (left_ > right_)
        std::swap(left_, right_);
    if (top_ > bottom_)
        std::swap(top_, bottom_);
}

void TCaptureDlg::FormMouseDown(TObject*, TMouseButton button, TShiftState, int x, int y)
{
    if (button == mbRight) {
        SetModalResult(mrCancel);
        return;
    }
    if (button != mbLeft)
        return;
    pressed_ = true;
    if (!selected_) {
        left_ = dragX_ = x;
        top_ = dragY_ = y;
    }
}

void TCaptureDlg::FormMouseMove(TObject*, TShiftState shift, int x, int y)
{
    const int w = Width(), h = Height();
    if (helpAt_ == 0 && x < w / 2 && y < h / 2) {
        statPanel->SetBounds(w - statPanel->Width(), h - statPanel->Height(), statPanel->Width(), statPanel->Height());
        helpAt_ = 1;
    } else if (helpAt_ == 1 && x > w / 2 && y > h / 2) {
        statPanel->SetBounds(0, 0, statPanel->Width(), statPanel->Height());
        helpAt_ = 0;
    }
    pX->SetCaption(std::to_string(x));
    pY->SetCaption(std::to_string(y));
    if (selected_) {
        const bool across = left_ < x && x < right_, along = top_ < y && y < bottom_;
        if (across && std::abs(y - top_) <= kEdgeTolerance) {
            edge_ = 0;
            SetCursor(crSizeNS);
        } else if (across && std::abs(y - bottom_) <= kEdgeTolerance) {
            edge_ = 1;
            SetCursor(crSizeNS);
        } else if (std::abs(x - left_) <= kEdgeTolerance && along) {
            edge_ = 2;
            SetCursor(crSizeWE);
        } else if (std::abs(x - right_) <= kEdgeTolerance && along) {
            edge_ = 3;
            SetCursor(crSizeWE);
        } else {
            SetCursor(across && along ? crSizeAll : crCross);
        }
    }
    if (!shift.Contains(ssLeft) || !pressed_)
        return;
    if (!selected_) {
        dragX_ = x;
        dragY_ = y;
    } else {
        Normalise();
        (edge_ == 0 ? top_ : edge_ == 1 ? bottom_ : edge_ == 2 ? left_ : right_) = edge_ < 2 ? y : x;
    }
    Invalidate();
}

void TCaptureDlg::FormMouseUp(TObject*, TMouseButton button, TShiftState, int x, int y)
{
    SetCursor(crCross);
    if (button != mbLeft || !pressed_)
        return;
    pressed_ = false;
    if (x == left_ && y == top_)
        return;
    if (!selected_) {
        right_ = x;
        bottom_ = y;
        selected_ = true;
        Normalise();
    }
    Invalidate();
}

void TCaptureDlg::FormKeyDown(TObject*, WORD& key, TShiftState)
{
    if (key == VK_ESCAPE)
        SetModalResult(mrCancel);
}

bool TCaptureDlg::ChooseFile(std::string& path)
{
    TSaveDialog dialog(this);
    dialog.Title = u8"保存图片"_gbk;
    dialog.InitialDir = ".\\";
    dialog.Options = ofEnableSizing | ofPathMustExist | ofNoChangeDir | ofHideReadOnly;
    std::string filter;
    for (const Format& f : kFormats)
        filter += (filter.empty() ? "" : "|") + GbkLiteral(f.filter);
    dialog.Filter = filter;
    dialog.FilterIndex = 1;
    for (;;) {
        if (!dialog.Execute())
            return false;
        const int index = std::clamp(dialog.FilterIndex, 1, static_cast<int>(std::size(kFormats))) - 1;
        path = dialog.FileName;
        if (!EndsWithNoCase(path, kFormats[index].extension))
            path += kFormats[index].extension;
        if (!FileAccess(path, 0))
            return true;
        char text[400];
        // As the system's dialog does when told to return no read-only file: say so and ask again.
        const uint32_t attributes = GetFileAttributes(path);
        if (attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_READONLY)) {
            std::snprintf(text, sizeof text, u8"文件 %s 为只读文件，请换一个文件名。  "_gbk.c_str(), path.c_str());
            ShowBox(Handle(), text, u8"保存图片", MB_OK | MB_ICONWARNING);
            continue;
        }
        std::snprintf(text, sizeof text, u8"文件 %s 已存在，覆盖吗？  "_gbk.c_str(), path.c_str());
        if (ShowBox(Handle(), text, u8"确认", MB_YESNO) == IDYES)
            return true;  // the old picture stays until the new one is written
    }
}

bool TCaptureDlg::SavePicture(const TBitmap& area, const std::string& path)
{
    const std::string temp = path + ".~" + std::to_string(GetCurrentProcessId());
    const std::string bitmap = temp + ".bmp";
    if (!area.SaveToFile(bitmap)) {
        ShowBox(Handle(), u8"无法写入文件，保存图片失败。  "_gbk, u8"提示", MB_OK);
        return false;
    }
    bool ok = true;
    if (EndsWithNoCase(path, ".bmp")) {
        ok = MoveFile(bitmap, path);
    } else {
        const std::string converted = temp + path.substr(path.size() - 4);
        ok = ConvertBitmapFile(bitmap.c_str(), converted.c_str()) && MoveFile(converted, path);
        DeleteFile(bitmap);
        if (!ok) {
            DeleteFile(converted);
            ShowBox(Handle(), u8"保存图片失败。  "_gbk, u8"提示", MB_OK);
            return false;
        }
    }
    if (!ok)
        ShowBox(Handle(), u8"无法写入文件，保存图片失败。  "_gbk, u8"提示", MB_OK);
    return ok;
}

void TCaptureDlg::FormDblClick(TObject*)
{
    statPanel->SetVisible(false);
    Repaint();
    if (!selected_)
        return;
    if (right_ - left_ - 1 <= 0 || bottom_ - top_ - 1 <= 0)
        return;
    TBitmap area;
    area.SetHandle(CopyArea(right_ - left_ - 1, bottom_ - top_ - 1));
    if (area.Empty()) {
        ShowBox(Handle(), u8"内存不足，无法保存图片。  "_gbk, u8"错误", MB_OK);
        return;
    }
    std::string path;
    if (!ChooseFile(path))
        return;
    SavePicture(area, path);
    selected_ = false;
    SetModalResult(mrOk);
}

HBITMAP TCaptureDlg::CopyArea(int w, int h)
{
    HDC form = Canvas()->Handle();
    HBITMAP area = CreateCompatibleBitmap(form, w, h);
    if (!area)
        return nullptr;
    HDC to = CreateCompatibleDC(form), from = CreateCompatibleDC(form);
    HGDIOBJ oldTo = SelectObject(to, area), oldFrom = SelectObject(from, screen_);
    // From the still image: the outline drawn over it is never part of the picture.
    BitBlt(to, 0, 0, w, h, from, left_ + 1, top_ + 1, SRCCOPY);
    SelectObject(to, oldTo);
    SelectObject(from, oldFrom);
    DeleteDC(to);
    DeleteDC(from);
    return area;
}
