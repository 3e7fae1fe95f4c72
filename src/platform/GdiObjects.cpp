// GDI objects (pens, brushes, fonts, bitmaps, regions), device contexts and
// their attributes, clipping and system colours.
#include "platform/App.h"
#include "platform/Gdi.h"
#include "platform/Text.h"
#include "platform/Win.h"
#include "platform/qt/GdiCore.h"
#include "platform/qt/WinCore.h"

#include <QFontMetrics>
#include <QPainter>
#include <QGuiApplication>

#include <algorithm>
#include <array>
#include <atomic>
#include <cstring>
#include <mutex>
#include <unordered_set>

namespace {

// Guards both sets of live handles and the moving of the slot counts. It is held just for the set
// operation: objects are built, destroyed and drawn with outside it.
std::mutex g_gdiMutex;
// Live handles, so that a stale or foreign one is refused instead of followed.
std::unordered_set<const void*> g_liveObjects;
std::unordered_set<const void*> g_liveDcs;
// A thread's recent look-ups, one slot per hash of the handle: painting
// asks about the same contexts, pens and fonts thousands of times in a row,
// and a chart's drawn lines each hold pens and fonts of their own. Letting a
// handle go moves its slot's count on, under the lock, which ends what every
// thread remembers in that slot and nowhere else: a paint that makes and
// deletes a pen forgets nothing of the others.
constexpr int kLiveBits = 10;
// The number of slots and the shift in SlotOf both come from kLiveBits, so the hash cannot run
// past the arrays: 10 bits give 1024 slots, numbered 0 to 1023.
constexpr size_t kLiveSlots = size_t(1) << kLiveBits;
// Shared by objects and contexts. Freeing a context also ends what is remembered of an object in
// the same slot, which costs one more locked look-up and no wrong answer.
std::atomic<uint64_t> g_slotGone[kLiveSlots];

// An entry counts when both its handle and its count match. A blank entry holds null and count 0,
// so a null handle would match a slot where nothing was freed yet: callers must refuse null before
// asking.
struct LiveMemo {
    const void* handles[kLiveSlots] = {};
    uint64_t gone[kLiveSlots] = {};
};
// Two memos, because an address noted as a live context must not pass as a live object. Each is
// filled from its own set alone.
thread_local LiveMemo t_objectMemo, t_dcMemo;

size_t SlotOf(const void* p)
{
    // Objects made one after another lie a few dozen bytes apart: a
    // multiplication spreads them over all the slots.
    const auto v = uint64_t(reinterpret_cast<uintptr_t>(p));
    // The shift is 64 - 10 = 54, which leaves the product's top ten bits, where the whole address
    // has had its effect.
    return size_t((v * 0x9E3779B97F4A7C15u) >> (64 - kLiveBits));
}

// Call it with the lock held and after the erase. The release pairs with the acquire in IsLive;
// under the lock, FindLive cannot note the new count for a handle that is about to be erased.
void LetGo(const void* p) { g_slotGone[SlotOf(p)].fetch_add(1, std::memory_order_release); }

void Track(const GdiObject* p)
{
    std::lock_guard<std::mutex> lock(g_gdiMutex);
    // No slot count moves here: the memos remember live handles and no refusals, so a new object
    // at a used address has no old answer to end.
    g_liveObjects.insert(p);
}

void Untrack(const GdiObject* p)
{
    std::lock_guard<std::mutex> lock(g_gdiMutex);
    g_liveObjects.erase(p);
    LetGo(p);
}

void TrackDc(const DcObject* p, bool live)
{
    std::lock_guard<std::mutex> lock(g_gdiMutex);
    if (live) {
        g_liveDcs.insert(p);
    } else {
        g_liveDcs.erase(p);
        LetGo(p);
    }
}

__attribute__((noinline)) bool FindLive(const std::unordered_set<const void*>& set, LiveMemo& memo, const void* p,
                                        size_t slot)
{
    std::lock_guard<std::mutex> lock(g_gdiMutex);
    // A refusal is not remembered, so a dead handle takes the lock at each ask. That lets a later
    // object at the same address be found at once.
    if (!set.count(p))
        return false;
    memo.handles[slot] = p;
    // Relaxed is enough, as the counts are moved under the lock held here.
    memo.gone[slot] = g_slotGone[slot].load(std::memory_order_relaxed);
    return true;
}

inline bool IsLive(const std::unordered_set<const void*>& set, LiveMemo& memo, const void* p)
{
    const size_t slot = SlotOf(p);
    // The lock-free way. If the slot was noted at count 5 and another handle of that slot is
    // freed, the count is 6: the test fails, FindLive finds p still in the set and notes it again
    // with 6.
    if (memo.handles[slot] == p && memo.gone[slot] == g_slotGone[slot].load(std::memory_order_acquire))
        return true;
    return FindLive(set, memo, p, slot);
}

template <class T>
T* Register(T* obj)
{
    // The set holds the address of the GdiObject base, while handles are made from the derived
    // pointer. Look-ups depend on the two being equal, so GdiObject has to stay at the start of
    // each object type.
    Track(static_cast<GdiObject*>(obj));
    return obj;
}

void FreeObject(GdiObject* obj)
{
    // Out of the set before the memory goes. The other way round, a new object could get the same
    // address and have its entry erased here.
    Untrack(obj);
    delete obj;
}

void Retain(GdiObject* obj)
{
    // One count for each holder: a context's current state, each of its saved states, and a memory
    // context for its bitmap. Stock objects are not counted, so Let must skip them as well.
    if (obj && !obj->stock)
        ++obj->selected;
}

// A deleted object that a context still held goes once the last one lets go.
void Let(GdiObject* obj)
{
    if (!obj || obj->stock)
        return;
    // Example: a pen held by two contexts has count 2, and DeleteObject just marks it. The first
    // context to let go brings it to 1, the second to 0, and it is freed here.
    if (--obj->selected <= 0 && obj->deletePending)
        FreeObject(obj);
}

void RetainState(const DcState& s, BitmapObject* bmp)
{
    // The bitmap comes separately because it belongs to the context and not to its DcState. Saved
    // states pass null for it, here and in LetState alike, so that the counts balance.
    Retain(s.pen);
    Retain(s.brush);
    Retain(s.font);
    Retain(bmp);
}

void LetState(const DcState& s, BitmapObject* bmp)
{
    // Each call may free its object, so the pointers in s must not be followed afterwards unless
    // something else still holds a reference.
    Let(s.pen);
    Let(s.brush);
    Let(s.font);
    Let(bmp);
}

PenObject* StockPen(COLORREF c, int style)
{
    auto* p = Register(new PenObject);
    // The stock mark takes the object out of reference counting and makes DeleteObject report
    // success without freeing it.
    p->stock = true;
    p->color = c;
    p->style = style;
    return p;
}

BrushObject* StockBrush(COLORREF c, UINT style)
{
    auto* b = Register(new BrushObject);
    b->stock = true;
    b->color = c;
    b->style = style;
    return b;
}

FontObject* StockFont(LONG height, LONG weight, const char* face, BYTE pitch)
{
    LOGFONT lf{};
    lf.lfHeight = height;
    lf.lfWeight = weight;
    lf.lfPitchAndFamily = pitch;
    std::strncpy(lf.lfFaceName, face, LF_FACESIZE - 1);
    // Made as an ordinary font, so that it gets its QFont and its place in the registry, and
    // turned into a stock object before anyone else has the handle.
    auto* f = static_cast<FontObject*>(ObjectOf(reinterpret_cast<HGDIOBJ>(CreateFontIndirect(&lf))));
    f->stock = true;
    return f;
}

BitmapObject* DefaultBitmap()
{
    // Stands for the bitmap of each memory context that has none selected. Such a context keeps a
    // null bitmap pointer, and SelectObject and GetCurrentObject report this shared object
    // instead.
    static BitmapObject* b = [] {
        auto* o = Register(new BitmapObject);
        o->stock = true;
        o->surface = NewSurface(1, 1);
        return o;
    }();
    return b;
}

struct Stock {
    // Indexed by the stock constants. Two of the twenty places get no object below and stay null,
    // which GetStockObject hands on as a null handle.
    std::array<GdiObject*, 20> objects{};
    Stock()
    {
        PlatformInit(0, nullptr);  // fonts need the application
        objects[WHITE_BRUSH] = StockBrush(RGB(255, 255, 255), BS_SOLID);
        objects[LTGRAY_BRUSH] = StockBrush(RGB(192, 192, 192), BS_SOLID);
        objects[GRAY_BRUSH] = StockBrush(RGB(128, 128, 128), BS_SOLID);
        objects[DKGRAY_BRUSH] = StockBrush(RGB(64, 64, 64), BS_SOLID);
        objects[BLACK_BRUSH] = StockBrush(RGB(0, 0, 0), BS_SOLID);
        objects[NULL_BRUSH] = StockBrush(0, BS_NULL);
        objects[WHITE_PEN] = StockPen(RGB(255, 255, 255), PS_SOLID);
        objects[BLACK_PEN] = StockPen(RGB(0, 0, 0), PS_SOLID);
        objects[NULL_PEN] = StockPen(0, PS_NULL);
        objects[OEM_FIXED_FONT] = StockFont(12, FW_NORMAL, "Fixedsys", FIXED_PITCH);
        objects[ANSI_FIXED_FONT] = StockFont(12, FW_NORMAL, "Courier New", FIXED_PITCH);
        objects[ANSI_VAR_FONT] = StockFont(12, FW_NORMAL, "Arial", VARIABLE_PITCH);
        objects[SYSTEM_FONT] = StockFont(-12, FW_NORMAL, "System", VARIABLE_PITCH);
        // The same object under two indices, so both give the same handle.
        objects[DEVICE_DEFAULT_FONT] = objects[SYSTEM_FONT];
        objects[SYSTEM_FIXED_FONT] = StockFont(12, FW_NORMAL, "Fixedsys", FIXED_PITCH);
        objects[DEFAULT_GUI_FONT] = StockFont(-12, FW_NORMAL, "\xCB\xCE\xCC\xE5", VARIABLE_PITCH);  // SimSun
        // The colour set by SetDCBrushColor is kept in each context's state and not in this
        // object, which all contexts share. The same holds for DC_PEN and SetDCPenColor.
        objects[DC_BRUSH] = StockBrush(RGB(255, 255, 255), BS_SOLID);
        objects[DC_PEN] = StockPen(RGB(0, 0, 0), PS_SOLID);
    }
};

Stock& Stocks()
{
    // Built at the first use, once even with several threads. Nothing the constructor calls may
    // come back to Stocks, since entering a static's initialisation again is undefined; creating
    // fonts must therefore not need a stock object.
    static Stock s;
    return s;
}

DcState DefaultState()
{
    DcState s;
    // These pointers are stored without Retain. That is right only because they are stock objects,
    // which the Let calls in FreeDc skip.
    s.pen = static_cast<PenObject*>(Stocks().objects[BLACK_PEN]);
    s.brush = static_cast<BrushObject*>(Stocks().objects[WHITE_BRUSH]);
    s.font = static_cast<FontObject*>(Stocks().objects[SYSTEM_FONT]);
    return s;
}

DcObject* NewDc(DcKind kind)
{
    auto* dc = new DcObject;
    dc->kind = kind;
    dc->s = DefaultState();
    TrackDc(dc, true);
    return dc;
}

// GetSysColor and GetSysColorBrush use the index as it is, so the order is part of the interface.
// The brush array there has a fixed 31 places and must grow along with this table.
const std::array<COLORREF, 31> kSysColors = {
    RGB(200, 200, 200), RGB(0, 0, 0), RGB(153, 180, 209), RGB(191, 205, 219),
    RGB(240, 240, 240), RGB(255, 255, 255), RGB(100, 100, 100), RGB(0, 0, 0),
    RGB(0, 0, 0), RGB(0, 0, 0), RGB(180, 180, 180), RGB(244, 247, 252),
    RGB(171, 171, 171), RGB(51, 153, 255), RGB(255, 255, 255), RGB(240, 240, 240),
    RGB(160, 160, 160), RGB(109, 109, 109), RGB(0, 0, 0), RGB(67, 78, 84),
    RGB(255, 255, 255), RGB(105, 105, 105), RGB(227, 227, 227), RGB(0, 0, 0),
    RGB(255, 255, 225), RGB(0, 0, 0), RGB(0, 102, 204), RGB(185, 209, 234),
    RGB(215, 228, 242), RGB(51, 153, 255), RGB(240, 240, 240),
};

QRegion RectRegion(int l, int t, int r, int b)
{
    // Right and bottom lie just outside the region: (10, 10, 30, 20) is 20 wide and 10 high. Edges
    // that meet or cross give an empty region.
    if (r <= l || b <= t)
        return QRegion();
    return QRegion(l, t, r - l, b - t);
}

int RegionKind(const QRegion& r)
{
    if (r.isEmpty())
        return NULLREGION;
    return r.rectCount() == 1 ? SIMPLEREGION : COMPLEXREGION;
}

// The clip as it stands, in device coordinates: the surface when none is set.
QRegion CurrentClip(DcObject* dc)
{
    if (dc->s.hasClip)
        return dc->s.clip;
    // Intersecting or excluding for the first time thus starts from the whole surface. Without a
    // surface the region is empty.
    return QRegion(0, 0, dc->surface ? dc->surface->Width() : 0, dc->surface ? dc->surface->Height() : 0);
}

QRect DeviceRect(DcObject* dc, int l, int t, int r, int b)
{
    // From logical to device coordinates by adding the origin: with origin (5, 5), the rectangle
    // (0, 0, 10, 10) starts at (5, 5) and stays 10 by 10. Crossed edges give an invalid QRect,
    // which callers test for.
    return QRect(l + dc->s.origin.x(), t + dc->s.origin.y(), r - l, b - t);
}

}  // namespace

// ---- Registry ------------------------------------------------------------------------

void RegisterGdiObject(GdiObject* obj) { Track(obj); }

DcObject* DcOf(HDC hdc)
{
    // The null test has to come first: a blank memo entry would match a null handle.
    if (!hdc || !IsLive(g_liveDcs, t_dcMemo, hdc))
        return nullptr;
    return reinterpret_cast<DcObject*>(hdc);
}

GdiObject* ObjectOf(HGDIOBJ obj)
{
    // Says that the object is live, not what kind it is: callers check kind before they cast to a
    // derived type.
    if (!obj || !IsLive(g_liveObjects, t_objectMemo, obj))
        return nullptr;
    return reinterpret_cast<GdiObject*>(obj);
}

std::shared_ptr<Surface> NewSurface(int width, int height)
{
    auto s = std::make_shared<Surface>();
    // A size of zero or less still gives a Surface, one with a null image, so the returned pointer
    // is never null.
    if (width > 0 && height > 0) {
        s->image = QImage(width, height, QImage::Format_RGB32);
        s->image.fill(0xFFFFFFFFu);
    }
    return s;
}

std::shared_ptr<Surface> NewSurfaceKeeping(const QImage& keep, int width, int height)
{
    if (width <= 0 || height <= 0 || keep.isNull())
        return NewSurface(width, height);
    // The row copy below takes four bytes a pixel in this one layout. An image of another format
    // is converted by painting it over the white surface.
    if (keep.format() != QImage::Format_RGB32) {
        auto s = NewSurface(width, height);
        QPainter p(&s->image);
        p.drawImage(0, 0, keep);
        return s;
    }
    // Rows are copied as they stand and only the part keep does not cover is
    // made white: a window grown or shrunk by a few pixels is not cleared
    // whole first.
    auto s = std::make_shared<Surface>();
    // The new image's pixels start undefined, so the loop must write each of them. Growing 100x50
    // to 120x60 copies 400 bytes and whitens 20 pixels in rows 0 to 49, and whitens all 120 pixels
    // in rows 50 to 59.
    s->image = QImage(width, height, QImage::Format_RGB32);
    const int kept = std::min(width, keep.width());
    const int keptRows = std::min(height, keep.height());
    for (int y = 0; y < height; ++y) {
        auto* row = reinterpret_cast<uint32_t*>(s->image.scanLine(y));
        int from = 0;
        if (y < keptRows) {
            std::memcpy(row, keep.constScanLine(y), static_cast<size_t>(kept) * 4);
            from = kept;
        }
        std::fill(row + from, row + width, 0xFFFFFFFFu);
    }
    return s;
}

HDC NewWindowDc(HWND hwnd, const std::shared_ptr<Surface>& surface, DcKind kind, const QRegion& clip)
{
    DcObject* dc = NewDc(kind);
    dc->hwnd = hwnd;
    dc->surface = surface;
    // An empty clip means no clip, not a context that draws nowhere. BeginPaint, which needs the
    // latter, sets hasClip itself.
    if (!clip.isEmpty()) {
        dc->s.hasClip = true;
        dc->s.clip = clip;
    }
    return reinterpret_cast<HDC>(dc);
}

void FreeDc(DcObject* dc)
{
    // Objects deleted while this context held them may be freed here. Saved states pass no bitmap,
    // because SaveDC took no reference to one.
    LetState(dc->s, dc->bitmap);
    for (const DcState& s : dc->saved)
        LetState(s, nullptr);
    TrackDc(dc, false);
    delete dc;
}

// ---- Objects -------------------------------------------------------------------------

HGDIOBJ GetStockObject(int index)
{
    if (index < 0 || index >= static_cast<int>(Stocks().objects.size()))
        return nullptr;
    return reinterpret_cast<HGDIOBJ>(Stocks().objects[index]);
}

HPEN CreatePen(int style, int width, COLORREF color)
{
    auto* p = Register(new PenObject);
    // The low four bits hold the style, so any flags above them are dropped: 0x12 becomes 2.
    // Negative widths become 0, and the colour keeps its 24 bits.
    p->style = style & 0xF;
    p->width = std::max(width, 0);
    p->color = color & 0xFFFFFF;
    return reinterpret_cast<HPEN>(p);
}

HPEN CreatePenIndirect(const LOGPEN* lp)
{
    return lp ? CreatePen(static_cast<int>(lp->lopnStyle), lp->lopnWidth.x, lp->lopnColor) : nullptr;
}

HBRUSH CreateSolidBrush(COLORREF color)
{
    auto* b = Register(new BrushObject);
    b->color = color & 0xFFFFFF;
    return reinterpret_cast<HBRUSH>(b);
}

HBRUSH CreateHatchBrush(int hatch, COLORREF color)
{
    auto* b = Register(new BrushObject);
    b->style = BS_HATCHED;
    b->hatch = std::clamp(hatch, 0, static_cast<int>(HS_DIAGCROSS));
    b->color = color & 0xFFFFFF;
    return reinterpret_cast<HBRUSH>(b);
}

HBRUSH CreateBrushIndirect(const LOGBRUSH* lb)
{
    if (!lb)
        return nullptr;
    // This is the shared stock brush and not a new one; a caller that deletes it as its own gets
    // success and nothing is freed.
    if (lb->lbStyle == BS_NULL)
        return reinterpret_cast<HBRUSH>(GetStockObject(NULL_BRUSH));
    if (lb->lbStyle == BS_HATCHED)
        return CreateHatchBrush(static_cast<int>(lb->lbHatch), lb->lbColor);
    return CreateSolidBrush(lb->lbColor);
}

HFONT CreateFontIndirect(const LOGFONT* lf)
{
    if (!lf)
        return nullptr;
    auto* f = Register(new FontObject);
    f->logFont = *lf;
    // The caller's name may fill the whole array without an end, so the last byte is made the
    // terminator before the name is read.
    f->logFont.lfFaceName[LF_FACESIZE - 1] = 0;
    f->font = MakeQFont(f->logFont);
    return reinterpret_cast<HFONT>(f);
}

HFONT CreateFont(int height, int width, int escapement, int orientation, int weight, DWORD italic,
                 DWORD underline, DWORD strikeOut, DWORD charSet, DWORD outPrecision,
                 DWORD clipPrecision, DWORD quality, DWORD pitchAndFamily, LPCSTR faceName)
{
    LOGFONT lf{};
    lf.lfHeight = height;
    lf.lfWidth = width;
    lf.lfEscapement = escapement;
    lf.lfOrientation = orientation;
    lf.lfWeight = weight;
    // Compared with 0 before narrowing: a flag passed as 0x100 would lose its set bit in the cast
    // to BYTE and read as false.
    lf.lfItalic = static_cast<BYTE>(italic != 0);
    lf.lfUnderline = static_cast<BYTE>(underline != 0);
    lf.lfStrikeOut = static_cast<BYTE>(strikeOut != 0);
    lf.lfCharSet = static_cast<BYTE>(charSet);
    lf.lfOutPrecision = static_cast<BYTE>(outPrecision);
    lf.lfClipPrecision = static_cast<BYTE>(clipPrecision);
    lf.lfQuality = static_cast<BYTE>(quality);
    lf.lfPitchAndFamily = static_cast<BYTE>(pitchAndFamily);
    if (faceName)
        std::strncpy(lf.lfFaceName, faceName, LF_FACESIZE - 1);
    return CreateFontIndirect(&lf);
}

HBITMAP CreateCompatibleBitmap(HDC, int width, int height)
{
    if (width < 0 || height < 0)
        return nullptr;
    auto* b = Register(new BitmapObject);
    // A zero width or height becomes 1, so the bitmap has a real pixel to draw on; negative sizes
    // were refused above.
    b->surface = NewSurface(std::max(width, 1), std::max(height, 1));
    b->surface->image.fill(0xFF000000u);  // new bitmaps start black
    return reinterpret_cast<HBITMAP>(b);
}

HBITMAP CreateBitmap(int width, int height, UINT, UINT bitsPerPixel, const void* bits)
{
    HBITMAP h = CreateCompatibleBitmap(nullptr, width, height);
    // Without 32-bit pixels to read, the bitmap stays black, as CreateCompatibleBitmap made it.
    if (!h || !bits || bitsPerPixel != 32)
        return h;
    auto* b = static_cast<BitmapObject*>(ObjectOf(reinterpret_cast<HGDIOBJ>(h)));
    // The source rows follow one another without padding: pixel (x, y) is at y * width + x, so (2,
    // 1) of a bitmap 10 wide is entry 12. The top byte of each is masked off.
    const auto* src = static_cast<const uint32_t*>(bits);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
            b->surface->Set(x, y, src[y * width + x] & 0xFFFFFF);
    return h;
}

HGDIOBJ SelectObject(HDC hdc, HGDIOBJ obj)
{
    DcObject* dc = DcOf(hdc);
    GdiObject* o = ObjectOf(obj);
    if (!dc || !o)
        return nullptr;
    GdiObject* old = nullptr;
    switch (o->kind) {
    case GdiKind::Pen:
        old = dc->s.pen;
        dc->s.pen = static_cast<PenObject*>(o);
        break;
    case GdiKind::Brush:
        old = dc->s.brush;
        dc->s.brush = static_cast<BrushObject*>(o);
        break;
    case GdiKind::Font:
        old = dc->s.font;
        dc->s.font = static_cast<FontObject*>(o);
        break;
    case GdiKind::Bitmap: {
        // Other contexts draw on a window's or the screen's surface, which a bitmap must not
        // replace. Returning here leaves the reference counts untouched.
        if (dc->kind != DcKind::Memory)
            return nullptr;
        // Gives the caller something to select back later, even when no bitmap was selected
        // before.
        old = dc->bitmap ? dc->bitmap : DefaultBitmap();
        dc->bitmap = static_cast<BitmapObject*>(o);
        dc->surface = dc->bitmap->surface;
        dc->s.hasClip = false;  // selecting a bitmap resets the clip, as in GDI
        dc->s.clip = QRegion();
        break;
    }
    // A region is copied into the clip and not held, so no reference is taken and the caller may
    // delete it at once. The result is the region's kind as a number, not an earlier object.
    case GdiKind::Region: {
        SelectClipRgn(hdc, reinterpret_cast<HRGN>(obj));
        return reinterpret_cast<HGDIOBJ>(static_cast<uintptr_t>(RegionKind(static_cast<RegionObject*>(o)->region)));
    }
    }
    // Retain comes before Let. When the object already selected is selected again after
    // DeleteObject, its count may be 1; letting go first would bring it to 0 and free it while the
    // context still points to it.
    Retain(o);
    Let(old);
    return reinterpret_cast<HGDIOBJ>(old);
}

BOOL DeleteObject(HGDIOBJ obj)
{
    GdiObject* o = ObjectOf(obj);
    if (!o)
        return FALSE;
    if (o->stock)
        return TRUE;
    // The handle stays live while a context holds the object, so ObjectOf still finds it. Let
    // frees it when the count reaches 0.
    if (o->selected > 0) {
        o->deletePending = true;
        return TRUE;
    }
    FreeObject(o);
    return TRUE;
}

DWORD GetObjectType(HGDIOBJ obj)
{
    // Contexts are kept in a set of their own, so they have to be looked for apart from the
    // objects.
    if (DcOf(reinterpret_cast<HDC>(obj)))
        return reinterpret_cast<DcObject*>(obj)->kind == DcKind::Memory ? OBJ_MEMDC : OBJ_DC;
    GdiObject* o = ObjectOf(obj);
    if (!o)
        return 0;
    switch (o->kind) {
    case GdiKind::Pen: return OBJ_PEN;
    case GdiKind::Brush: return OBJ_BRUSH;
    case GdiKind::Font: return OBJ_FONT;
    case GdiKind::Bitmap: return OBJ_BITMAP;
    case GdiKind::Region: return OBJ_REGION;
    }
    return 0;
}

int GetObject(HGDIOBJ obj, int size, void* out)
{
    GdiObject* o = ObjectOf(obj);
    if (!o)
        return 0;
    switch (o->kind) {
    case GdiKind::Pen: {
        auto* p = static_cast<PenObject*>(o);
        LOGPEN lp{static_cast<UINT>(p->style), {p->width, 0}, p->color};
        if (out && size >= static_cast<int>(sizeof lp))
            std::memcpy(out, &lp, sizeof lp);
        // The size needed is returned even when out is null or too small, in which case nothing is
        // copied: a caller can ask for the size first. The other kinds with a structure do the
        // same.
        return sizeof lp;
    }
    case GdiKind::Brush: {
        auto* b = static_cast<BrushObject*>(o);
        LOGBRUSH lb{b->style, b->color, static_cast<uintptr_t>(b->hatch)};
        if (out && size >= static_cast<int>(sizeof lb))
            std::memcpy(out, &lb, sizeof lb);
        return sizeof lb;
    }
    case GdiKind::Font: {
        auto* f = static_cast<FontObject*>(o);
        if (out && size >= static_cast<int>(sizeof(LOGFONT)))
            std::memcpy(out, &f->logFont, sizeof(LOGFONT));
        return sizeof(LOGFONT);
    }
    case GdiKind::Bitmap: {
        auto* b = static_cast<BitmapObject*>(o);
        const Surface& s = *b->surface;
        BITMAP bm{0, s.Width(), s.Height(), 0, 1, 0, nullptr};
        if (b->dib) {
            bm.bmBitsPixel = 24;
            // Rows are padded to whole groups of four bytes. A width of 5 has 120 bits: (120 + 31)
            // / 32 is 4, times 4 gives 16 bytes for 15 bytes of pixels.
            bm.bmWidthBytes = ((s.Width() * 24 + 31) / 32) * 4;
            bm.bmBits = b->surface->storage.data();
        } else {
            bm.bmBitsPixel = 32;
            bm.bmWidthBytes = s.Width() * 4;
        }
        // bitsOut records that the caller now has a pointer to the section's pixels. It is set
        // just when the structure was really copied out and its pointer is not null.
        if (out && size >= static_cast<int>(sizeof bm)) {
            std::memcpy(out, &bm, sizeof bm);
            if (bm.bmBits)
                b->surface->bitsOut = true;
        }
        return sizeof bm;
    }
    case GdiKind::Region:
        return 0;
    }
    return 0;
}

HGDIOBJ GetCurrentObject(HDC hdc, UINT type)
{
    DcObject* dc = DcOf(hdc);
    if (!dc)
        return nullptr;
    switch (type) {
    case OBJ_PEN: return reinterpret_cast<HGDIOBJ>(dc->s.pen);
    case OBJ_BRUSH: return reinterpret_cast<HGDIOBJ>(dc->s.brush);
    case OBJ_FONT: return reinterpret_cast<HGDIOBJ>(dc->s.font);
    // No reference is taken for the caller, here or for the other kinds: the handle lasts as long
    // as the object does.
    case OBJ_BITMAP: return reinterpret_cast<HGDIOBJ>(dc->bitmap ? dc->bitmap : DefaultBitmap());
    default: return nullptr;
    }
}

BOOL GetBitmapDimensionEx(HBITMAP bmp, SIZE* size)
{
    GdiObject* o = ObjectOf(reinterpret_cast<HGDIOBJ>(bmp));
    if (!o || o->kind != GdiKind::Bitmap || !size)
        return FALSE;
    auto* b = static_cast<BitmapObject*>(o);
    *size = SIZE{b->surface->Width(), b->surface->Height()};
    return TRUE;
}

// ---- Device contexts ---------------------------------------------------------------------

HDC GetDC(HWND hwnd)
{
    if (!hwnd) {
        // The screen: good for measuring and as a template for compatible objects.
        static std::shared_ptr<Surface> screen = NewSurface(1, 1);
        // The null window is what marks this context as the screen's: GetDeviceCaps then answers
        // with the screen's size and not that of this 1x1 surface.
        return NewWindowDc(nullptr, screen, DcKind::Window, QRegion());
    }
    auto w = FindWindowData(hwnd);
    if (!w)
        return nullptr;
    return NewWindowDc(hwnd, SurfaceOf(*w), DcKind::Window, QRegion());
}

HDC GetWindowDC(HWND hwnd) { return GetDC(hwnd); }

int ReleaseDC(HWND, HDC hdc)
{
    DcObject* dc = DcOf(hdc);
    // Memory contexts are refused and stay alive; they go through DeleteDC.
    if (!dc || dc->kind == DcKind::Memory)
        return 0;
    // A context from GetDC does not record where it drew, so the whole widget is updated. This
    // comes before FreeDc because it reads the context's window.
    if (QWidget* widget = WidgetOf(dc->hwnd))
        widget->update();
    FreeDc(dc);
    return 1;
}

HDC BeginPaint(HWND hwnd, PAINTSTRUCT* ps)
{
    auto w = FindWindowData(hwnd);
    if (!w || !ps)
        return nullptr;
    std::memset(ps, 0, sizeof *ps);
    SurfaceOf(*w);
    // The pending area is taken and cleared before any message is sent. What is added to it while
    // the window paints then belongs to the next paint and is not lost.
    QRegion region = w->update;
    bool erase = w->eraseNeeded;
    w->update = QRegion();
    w->eraseNeeded = false;
    w->inPaint = true;
    w->beganPaint = true;
    // Taken before the child windows are cut out, so rcPaint may be larger than the area the clip
    // lets through.
    QRect b = region.boundingRect();
    // The child windows cover their part of the client: nothing painted there shows.
    if (!region.isEmpty())
        region -= ChildWindowsArea(*w);
    HDC hdc = NewWindowDc(hwnd, w->surface, DcKind::Paint, region.isEmpty() ? QRegion(0, 0, 0, 0) : region);
    DcOf(hdc)->paintArea = region;
    // NewWindowDc takes an empty region as no clip at all, so the flag is set here, before the
    // erase message below can hand the context to the window's code.
    if (region.isEmpty()) {
        // Nothing to repaint: the context draws nowhere.
        DcOf(hdc)->s.hasClip = true;
    }
    ps->hdc = hdc;
    // QRect's right and bottom are the last pixels inside, RECT's are the first outside, hence the
    // + 1: 20 columns from 10 on end at 29 in the one and at 30 in the other.
    ps->rcPaint = b.isEmpty() ? RECT{0, 0, 0, 0} : RECT{b.left(), b.top(), b.right() + 1, b.bottom() + 1};
    ps->fErase = TRUE;
    if (erase)
        ps->fErase = DeliverMessage(hwnd, WM_ERASEBKGND, reinterpret_cast<WPARAM>(hdc), 0) ? FALSE : TRUE;
    return hdc;
}

BOOL EndPaint(HWND hwnd, const PAINTSTRUCT* ps)
{
    DcObject* dc = ps ? DcOf(ps->hdc) : nullptr;
    if (auto w = FindWindowData(hwnd)) {
        w->inPaint = false;
        // Qt composes again only what the paint could have changed.
        if (w->widget && (!dc || dc->kind != DcKind::Paint || dc->paintWidened))
            w->widget->update();
        else if (w->widget && !dc->paintArea.isEmpty())
            w->widget->update(dc->paintArea);
    }
    // Freed last, as the update above reads the context's paintArea. A null or dead context is let
    // pass, and the window still leaves its painting state.
    if (dc)
        FreeDc(dc);
    return TRUE;
}

HDC CreateCompatibleDC(HDC)
{
    DcObject* dc = NewDc(DcKind::Memory);
    // Draws on the shared 1x1 surface until a bitmap is selected; dc->bitmap stays null until
    // then.
    dc->surface = DefaultBitmap()->surface;
    return reinterpret_cast<HDC>(dc);
}

BOOL DeleteDC(HDC hdc)
{
    DcObject* dc = DcOf(hdc);
    if (!dc)
        return FALSE;
    FreeDc(dc);
    return TRUE;
}

int SaveDC(HDC hdc)
{
    DcObject* dc = DcOf(hdc);
    if (!dc)
        return 0;
    // The saved copy holds references of its own, so a pen deleted after SaveDC lasts until the
    // state is restored or dropped. The returned depth, 1 for the first save, is the number
    // RestoreDC takes.
    RetainState(dc->s, nullptr);
    dc->saved.push_back(dc->s);
    return static_cast<int>(dc->saved.size());
}

BOOL RestoreDC(HDC hdc, int saved)
{
    DcObject* dc = DcOf(hdc);
    if (!dc)
        return FALSE;
    int count = static_cast<int>(dc->saved.size());
    // With three states saved, -1 gives 3 - 1 = 2, the latest, and 1 gives 0, the first. Passing 0
    // gives -1 and is refused.
    int index = saved < 0 ? count + saved : saved - 1;  // zero-based position
    if (index < 0 || index >= count)
        return FALSE;
    // Lets go of the current state's objects before their pointers are overwritten. One that the
    // saved state also uses survives through the reference that state holds.
    LetState(dc->s, nullptr);
    dc->s = dc->saved[index];
    // The restored state keeps the references it took when saved.
    for (int i = index + 1; i < count; ++i)
        LetState(dc->saved[i], nullptr);
    // Drops the restored state along with all saved after it: going back to 1 of three leaves none
    // saved.
    dc->saved.resize(index);
    return TRUE;
}

int GetDeviceCaps(HDC hdc, int index)
{
    // A null or dead handle is no error here: it is answered as the screen.
    DcObject* dc = DcOf(hdc);
    // The screen's context (GetDC of no window) measures the screen.
    bool screen = !dc || (dc->kind == DcKind::Window && !dc->hwnd) || !dc->surface;
    switch (index) {
    case HORZRES: return screen ? GetSystemMetrics(SM_CXSCREEN) : dc->surface->Width();
    case VERTRES: return screen ? GetSystemMetrics(SM_CYSCREEN) : dc->surface->Height();
    case BITSPIXEL: return 32;
    case PLANES: return 1;
    case LOGPIXELSX:
    case LOGPIXELSY: return 96;
    default: return 0;
    }
}

BOOL SetViewportOrgEx(HDC hdc, int x, int y, POINT* old)
{
    DcObject* dc = DcOf(hdc);
    if (!dc)
        return FALSE;
    if (old)
        *old = POINT{dc->s.origin.x(), dc->s.origin.y()};
    dc->s.origin = QPoint(x, y);
    return TRUE;
}

BOOL OffsetViewportOrgEx(HDC hdc, int dx, int dy, POINT* old)
{
    DcObject* dc = DcOf(hdc);
    if (!dc)
        return FALSE;
    // Going through the setter makes old report the origin before the move: from (10, 5), an
    // offset of (3, 0) stores (13, 5) and reports (10, 5).
    return SetViewportOrgEx(hdc, dc->s.origin.x() + dx, dc->s.origin.y() + dy, old);
}

BOOL GetViewportOrgEx(HDC hdc, POINT* org)
{
    DcObject* dc = DcOf(hdc);
    if (!dc || !org)
        return FALSE;
    *org = POINT{dc->s.origin.x(), dc->s.origin.y()};
    return TRUE;
}

BOOL SetWindowOrgEx(HDC hdc, int x, int y, POINT* old)
{
    DcObject* dc = DcOf(hdc);
    if (!dc)
        return FALSE;
    if (old)
        *old = POINT{-dc->s.origin.x(), -dc->s.origin.y()};
    // Kept negated in the same field that the viewport functions use, as drawing adds that field.
    // After SetWindowOrgEx(10, 20) the origin is (-10, -20), and logical (10, 20) lands on device
    // (0, 0).
    dc->s.origin = QPoint(-x, -y);
    return TRUE;
}

// ---- Attributes -----------------------------------------------------------------------------

#define KT_DC_ATTRIBUTE(Setter, Getter, Type, field, none)                     \
    Type Setter(HDC hdc, Type value)                                            \
    {                                                                           \
        DcObject* dc = DcOf(hdc);                                               \
        if (!dc)                                                                \
            return none;                                                        \
        Type old = dc->s.field;                                                 \
        dc->s.field = value;                                                    \
        return old;                                                             \
    }                                                                           \
    Type Getter(HDC hdc)                                                        \
    {                                                                           \
        DcObject* dc = DcOf(hdc);                                               \
        return dc ? dc->s.field : none;                                         \
    }

// Each line makes a setter that returns the old value and a getter. The last argument answers for
// a dead context; the colours use CLR_INVALID, because 0 is a real colour, black.
KT_DC_ATTRIBUTE(SetROP2, GetROP2, int, rop2, 0)
KT_DC_ATTRIBUTE(SetBkMode, GetBkMode, int, bkMode, 0)
KT_DC_ATTRIBUTE(SetBkColor, GetBkColor, COLORREF, bkColor, CLR_INVALID)
KT_DC_ATTRIBUTE(SetTextColor, GetTextColor, COLORREF, textColor, CLR_INVALID)
KT_DC_ATTRIBUTE(SetTextAlign, GetTextAlign, UINT, textAlign, 0)
#undef KT_DC_ATTRIBUTE

COLORREF SetDCBrushColor(HDC hdc, COLORREF color)
{
    DcObject* dc = DcOf(hdc);
    if (!dc)
        return CLR_INVALID;
    COLORREF old = dc->s.dcBrushColor;
    // Being part of the state, the colour is saved and restored with SaveDC and RestoreDC.
    dc->s.dcBrushColor = color;
    return old;
}

COLORREF SetDCPenColor(HDC hdc, COLORREF color)
{
    DcObject* dc = DcOf(hdc);
    if (!dc)
        return CLR_INVALID;
    COLORREF old = dc->s.dcPenColor;
    dc->s.dcPenColor = color;
    return old;
}

// ---- Regions and clipping ----------------------------------------------------------------------

HRGN CreateRectRgn(int left, int top, int right, int bottom)
{
    auto* r = Register(new RegionObject);
    r->region = RectRegion(left, top, right, bottom);
    return reinterpret_cast<HRGN>(r);
}

HRGN CreateRectRgnIndirect(const RECT* rc)
{
    return rc ? CreateRectRgn(rc->left, rc->top, rc->right, rc->bottom) : nullptr;
}

static RegionObject* RegionOf(HRGN h)
{
    GdiObject* o = ObjectOf(reinterpret_cast<HGDIOBJ>(h));
    // A live handle of another kind gives null as well, so callers can use the result without
    // checking the kind.
    return o && o->kind == GdiKind::Region ? static_cast<RegionObject*>(o) : nullptr;
}

int CombineRgn(HRGN dest, HRGN a, HRGN b, int mode)
{
    RegionObject* d = RegionOf(dest);
    RegionObject* ra = RegionOf(a);
    // A copy does not use b, which may then be null: a stands in for it, so that the test below
    // does not refuse the call.
    RegionObject* rb = mode == RGN_COPY ? ra : RegionOf(b);
    if (!d || !ra || !rb)
        return ERROR;
    switch (mode) {
    case RGN_AND: d->region = ra->region & rb->region; break;
    case RGN_OR: d->region = ra->region | rb->region; break;
    case RGN_XOR: d->region = ra->region ^ rb->region; break;
    case RGN_DIFF: d->region = ra->region - rb->region; break;
    case RGN_COPY: d->region = ra->region; break;
    default: return ERROR;
    }
    return RegionKind(d->region);
}

BOOL PtInRegion(HRGN rgn, int x, int y)
{
    RegionObject* r = RegionOf(rgn);
    return r && r->region.contains(QPoint(x, y));
}

int GetRgnBox(HRGN rgn, RECT* rc)
{
    RegionObject* r = RegionOf(rgn);
    if (!r || !rc)
        return ERROR;
    QRect b = r->region.boundingRect();
    *rc = b.isEmpty() ? RECT{0, 0, 0, 0} : RECT{b.left(), b.top(), b.right() + 1, b.bottom() + 1};
    return RegionKind(r->region);
}

int SelectClipRgn(HDC hdc, HRGN rgn)
{
    DcObject* dc = DcOf(hdc);
    if (!dc)
        return ERROR;
    if (!rgn) {
        dc->s.hasClip = false;
        dc->s.clip = QRegion();
        // With the clip gone, a paint can reach beyond the area it began with, so EndPaint has to
        // update the whole widget.
        dc->paintWidened = dc->kind == DcKind::Paint;
        return SIMPLEREGION;
    }
    RegionObject* r = RegionOf(rgn);
    // Unlike a null region, a dead handle changes nothing: the clip stays as it was.
    if (!r)
        return ERROR;
    // Region coordinates are device coordinates.
    if (dc->kind == DcKind::Paint && !(r->region - dc->paintArea).isEmpty())
        dc->paintWidened = true;
    dc->s.hasClip = true;
    dc->s.clip = r->region;
    return RegionKind(dc->s.clip);
}

int IntersectClipRect(HDC hdc, int left, int top, int right, int bottom)
{
    DcObject* dc = DcOf(hdc);
    if (!dc)
        return ERROR;
    QRect r = DeviceRect(dc, left, top, right, bottom);
    // An empty or crossed rectangle leaves an empty clip. Intersecting can only shrink what may be
    // drawn on, so paintWidened needs no change here.
    dc->s.clip = CurrentClip(dc) & (r.isValid() ? QRegion(r) : QRegion());
    // Set after CurrentClip has read it: set earlier, a context without a clip would start from
    // its empty clip and not from the whole surface.
    dc->s.hasClip = true;
    return RegionKind(dc->s.clip);
}

int ExcludeClipRect(HDC hdc, int left, int top, int right, int bottom)
{
    DcObject* dc = DcOf(hdc);
    if (!dc)
        return ERROR;
    QRect r = DeviceRect(dc, left, top, right, bottom);
    // An empty or crossed rectangle takes nothing away, but the clip still becomes an explicit
    // one, the whole surface when none was set.
    dc->s.clip = CurrentClip(dc) - (r.isValid() ? QRegion(r) : QRegion());
    dc->s.hasClip = true;
    return RegionKind(dc->s.clip);
}

int GetClipBox(HDC hdc, RECT* rc)
{
    DcObject* dc = DcOf(hdc);
    if (!dc || !rc)
        return ERROR;
    QRegion clip = CurrentClip(dc);
    // The clip is kept in device coordinates and the caller gets logical ones: with origin (10,
    // 10), a clip from 10 to 50 is reported as 0 to 40.
    QRect b = clip.boundingRect().translated(-dc->s.origin);
    *rc = b.isEmpty() ? RECT{0, 0, 0, 0} : RECT{b.left(), b.top(), b.right() + 1, b.bottom() + 1};
    return RegionKind(clip);
}

// ---- System colours -------------------------------------------------------------------------------

DWORD GetSysColor(int index)
{
    if (index < 0 || index >= static_cast<int>(kSysColors.size()))
        return 0;
    return kSysColors[index];
}

HBRUSH GetSysColorBrush(int index)
{
    static std::array<BrushObject*, 31> brushes{};
    if (index < 0 || index >= static_cast<int>(brushes.size()))
        return nullptr;
    // Made at the first request and kept, so each index gives the same handle from then on. As
    // stock objects they outlast a caller's DeleteObject.
    if (!brushes[index])
        brushes[index] = StockBrush(kSysColors[index], BS_SOLID);
    return reinterpret_cast<HBRUSH>(brushes[index]);
}
