// Private to the platform layer: surfaces, GDI objects and device contexts.
#pragma once

#include "platform/Gdi.h"
#include "platform/qt/SectionBits.h"

#include <QFont>
#include <QImage>
#include <QRegion>

#include <cstring>
#include <memory>
#include <vector>

// Writes a row of 32-bit pixels only when it differs: where most rows are
// the same, reading one costs less than writing it back.
inline void CopyRowIfChanged(uchar* to, const uchar* from, size_t bytes)
{
    if (std::memcmp(to, from, bytes) != 0)
        std::memcpy(to, from, bytes);
}

// Pixels a device context draws into. Window images and compatible bitmaps
// are 32-bit top-down; DIB sections are 24-bit BGR, usually bottom-up, and
// their memory is what the caller's bits pointer addresses.
struct Surface {
    QImage image;
    bool bottomUp = false;
    std::vector<uchar, SectionAllocator<uchar>> storage;  // owns a DIB section's bits

    // A window may show a section made for it (CreateWindowDIBSection) by
    // looking at the section's bits instead of holding a copy: what is drawn
    // in the section shows at once, and the window takes a copy of its own
    // before anything is drawn on it (SeparateSurface).
    bool windowRows = false;         // a section whose rows are as long as its window's
    HWND madeFor = nullptr;          // on such a section: the window it shows in, at the same place
    bool sharing = false;            // a window looking at a section's bits
    std::weak_ptr<Surface> shownBy;  // on a section: the window looking at it
    std::weak_ptr<Surface> looksAt;  // on a window: the section it looks at
    QImage spare;                    // on a window: its own buffer while it looks
    // A section whose bits pointer went to a caller that does not declare
    // its writes (MarkSectionWritten) may change without its image knowing.
    bool bitsOut = false;

    // A window may draw straight into its top-level window's backing store
    // (WindowStore.cpp): image is then a view of its area there, starting at
    // storeView. A window that looks at sections never does.
    const uchar* storeView = nullptr;
    bool looksAtSections = false;

    // The last copy into this image that wrote only the rows that differed
    // (BitBltChangedRows), by the two images' cacheKeys after it: while
    // neither has been written since, the same copy finds every row the same.
    struct SameRows {
        qint64 fromKey = 0;
        qint64 toKey = 0;
        QPoint shift;  // source point = this point - shift
        QRect area;
    } sameRows;

    Surface() = default;
    Surface(const Surface&) = delete;
    Surface& operator=(const Surface&) = delete;
    ~Surface();

    int Width() const { return image.width(); }
    int Height() const { return image.height(); }
    bool Is24() const { return image.format() == QImage::Format_BGR888; }
    int RowIndex(int y) const { return bottomUp ? image.height() - 1 - y : y; }
    uchar* Row(int y) { return image.scanLine(RowIndex(y)); }
    const uchar* Row(int y) const { return image.constScanLine(RowIndex(y)); }

    // 0x00RRGGBB of pixel x of a row, in either layout.
    static uint32_t GetIn(const uchar* row, int x, bool is24)
    {
        if (is24) {
            const uchar* p = row + x * 3;
            return p[0] | (p[1] << 8) | (p[2] << 16);  // B G R in memory
        }
        return reinterpret_cast<const uint32_t*>(row)[x] & 0xFFFFFF;
    }
    static void SetIn(uchar* row, int x, bool is24, uint32_t rgb)
    {
        if (is24) {
            uchar* p = row + x * 3;
            p[0] = rgb & 0xFF;
            p[1] = (rgb >> 8) & 0xFF;
            p[2] = (rgb >> 16) & 0xFF;
        } else {
            reinterpret_cast<uint32_t*>(row)[x] = 0xFF000000u | rgb;
        }
    }

    // 0x00RRGGBB at (x, y) counted from the top; the caller checks bounds.
    uint32_t Get(int x, int y) const { return GetIn(Row(y), x, Is24()); }
    void Set(int x, int y, uint32_t rgb) { SetIn(Row(y), x, Is24(), rgb); }
};

// 0x00RRGGBB (Qt order) from a COLORREF (0x00BBGGRR) and back.
inline uint32_t ToRgb(COLORREF c) { return ((c & 0xFF) << 16) | (c & 0xFF00) | ((c >> 16) & 0xFF); }
inline COLORREF ToColorRef(uint32_t rgb) { return ToRgb(rgb); }

enum class GdiKind { Pen, Brush, Font, Bitmap, Region };

struct GdiObject {
    explicit GdiObject(GdiKind k) : kind(k) {}
    virtual ~GdiObject() = default;
    GdiKind kind;
    bool stock = false;
    int selected = 0;  // device contexts holding it
    bool deletePending = false;  // DeleteObject while selected: freed when let go
};

struct PenObject : GdiObject {
    PenObject() : GdiObject(GdiKind::Pen) {}
    int style = PS_SOLID;
    int width = 1;
    COLORREF color = 0;
};

struct BrushObject : GdiObject {
    BrushObject() : GdiObject(GdiKind::Brush) {}
    UINT style = BS_SOLID;
    int hatch = 0;
    COLORREF color = 0;
};

struct FontObject : GdiObject {
    FontObject() : GdiObject(GdiKind::Font) {}
    LOGFONT logFont{};
    QFont font;
    // Filled on first use by the text code: the font's metrics and the key
    // its drawn runs are kept under.
    int ascent = -1;
    int descent = 0;
    int runKey = 0;
};

struct BitmapObject : GdiObject {
    BitmapObject() : GdiObject(GdiKind::Bitmap) {}
    std::shared_ptr<Surface> surface;
    bool dib = false;
};

struct RegionObject : GdiObject {
    RegionObject() : GdiObject(GdiKind::Region) {}
    QRegion region;
};

struct DcState {
    PenObject* pen = nullptr;
    BrushObject* brush = nullptr;
    FontObject* font = nullptr;
    COLORREF textColor = 0;
    COLORREF bkColor = 0xFFFFFF;
    COLORREF dcBrushColor = 0xFFFFFF;
    COLORREF dcPenColor = 0;
    int bkMode = OPAQUE;
    int rop2 = R2_COPYPEN;
    UINT textAlign = TA_LEFT | TA_TOP;
    POINT current{0, 0};
    QPoint origin;  // device = logical + origin
    bool hasClip = false;
    QRegion clip;  // device coordinates, when hasClip
};

enum class DcKind { Window, Paint, Memory };

struct DcObject {
    DcKind kind = DcKind::Memory;
    HWND hwnd = nullptr;
    std::shared_ptr<Surface> surface;
    BitmapObject* bitmap = nullptr;  // selected into a memory context
    DcState s;
    std::vector<DcState> saved;
    int stylePos = 0;  // where a styled pen's dash pattern stands along a polyline
    // A paint context: the area BeginPaint let it draw, and whether a clip
    // selected since reaches beyond it.
    QRegion paintArea;
    bool paintWidened = false;
};

// Where a context may draw: its surface cut by its clip, in device pixels.
struct DrawTarget {
    Surface* s = nullptr;
    QRect bounds;
    QRegion region;
    bool complex = false;  // the clip is more than one rectangle

    bool Ok() const { return s && !bounds.isEmpty(); }
    bool In(int x, int y) const { return bounds.contains(x, y) && (!complex || region.contains(QPoint(x, y))); }
    // The rectangles of r that lie inside the clip.
    std::vector<QRect> Cut(const QRect& r) const;
    // Calls fn with each of them; a plain clip allocates nothing.
    template <class Fn> void EachPiece(const QRect& r, Fn fn) const
    {
        if (!complex) {
            const QRect piece = r & bounds;
            if (!piece.isEmpty())
                fn(piece);
            return;
        }
        for (const QRect& piece : Cut(r))
            fn(piece);
    }
};

DrawTarget TargetOf(DcObject* dc);
// Gives a window looking at a section's bits a copy of its own: of all of
// them, or only of keep when the caller is about to write the rest.
void SeparateSurface(Surface& window);
void SeparateSurface(Surface& window, const QRegion& keep);
// Gives a window drawing into its top-level window's store an image of its
// own again, with the same pixels.
void LeaveStore(Surface& window);
// Lets go of what a going window knows of its pixels in the store.
void ForgetComposed(const Surface& window);
uint32_t ApplyRop2(int rop2, uint32_t pen, uint32_t dst);
COLORREF PenColorOf(const DcObject* dc);
COLORREF BrushColorOf(const DcObject* dc, const BrushObject* brush);
// Fills device rectangle r with a brush (solid or hatched), through rop2.
void FillWithBrush(DcObject* dc, const DrawTarget& t, const QRect& r, const BrushObject* brush, int rop2);
// Blends colour rgb into the surface where the mask (premultiplied ARGB with
// coverage in alpha, or Alpha8) is set; the mask's top-left sits at device point at.
void BlendMask(const DrawTarget& t, const QImage& mask, QPoint at, uint32_t rgb);

DcObject* DcOf(HDC hdc);
// Makes a new object's handle known, so that the API accepts it.
void RegisterGdiObject(GdiObject* obj);
GdiObject* ObjectOf(HGDIOBJ obj);
// A device context over a window's backing image.
HDC NewWindowDc(HWND hwnd, const std::shared_ptr<Surface>& surface, DcKind kind, const QRegion& clip);
void FreeDc(DcObject* dc);
std::shared_ptr<Surface> NewSurface(int width, int height);
// A white surface of the new size with what keep shows at its top left.
std::shared_ptr<Surface> NewSurfaceKeeping(const QImage& keep, int width, int height);
// The font Qt draws a LOGFONT with.
QFont MakeQFont(const LOGFONT& lf);
QString ToQString(const char* gbk, int length);
bool SaveSurface(const Surface& s, const QString& fileName);
