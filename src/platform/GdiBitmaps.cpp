// DIB sections, bitmap files and saving images.
#include "platform/Gdi.h"
#include "platform/Text.h"
#include "platform/qt/GdiCore.h"
#include "platform/qt/WinCore.h"

#include <QFile>
#include <QFileInfo>
#include <QImage>

#include "platform/Memory.h"
#include "platform/Path.h"

#include <algorithm>
#include <cstring>
#include <new>

namespace {

// Below this a section keeps to the heap: a huge page would mostly sit empty.
bool OnHugePages(size_t bytes) { return HugePageSize() != 0 && bytes >= 2 * HugePageSize(); }

} // namespace

void* AllocateSectionBits(size_t bytes)
{
    if (!OnHugePages(bytes))
        return ::operator new(bytes);
    void* bits = MapHugePages(bytes);
    if (bits == nullptr)
        throw std::bad_alloc();
    return bits;
}

void FreeSectionBits(void* bits, size_t bytes)
{
    if (!OnHugePages(bytes))
        ::operator delete(bits);
    else
        UnmapHugePages(bits, bytes);
}

namespace {

int Stride(int width, int bits) { return ((width * bits + 31) / 32) * 4; }

// Bitmap files are found as every program path is: in any ASCII case.
QString PathOf(LPCSTR name) { return QString::fromStdString(OsPath(name ? name : "")); }

// A top-down 32-bit copy of a surface.
QImage ToImage(const Surface& s)
{
    if (!s.Is24() && !s.bottomUp)
        return s.image.copy();
    QImage img(s.Width(), s.Height(), QImage::Format_RGB32);
    for (int y = 0; y < s.Height(); ++y) {
        auto* row = reinterpret_cast<QRgb*>(img.scanLine(y));
        for (int x = 0; x < s.Width(); ++x)
            row[x] = 0xFF000000u | s.Get(x, y);
    }
    return img;
}

template <class T>
void Put(std::string& out, T v)
{
    out.append(reinterpret_cast<const char*>(&v), sizeof v);
}

bool WriteBmp(const Surface& s, const QString& fileName)
{
    const int w = s.Width(), h = s.Height();
    const int stride = Stride(w, 24);
    std::string out;
    BITMAPFILEHEADER fh{0x4D42, static_cast<DWORD>(14 + 40 + stride * h), 0, 0, 14 + 40};
    BITMAPINFOHEADER ih{40, w, h, 1, 24, BI_RGB, static_cast<DWORD>(stride * h), 3780, 3780, 0, 0};
    Put(out, fh);
    Put(out, ih);
    std::string row(stride, '\0');
    for (int y = h - 1; y >= 0; --y) {  // bottom row first
        for (int x = 0; x < w; ++x) {
            uint32_t rgb = s.Get(x, y);
            row[x * 3] = static_cast<char>(rgb & 0xFF);
            row[x * 3 + 1] = static_cast<char>((rgb >> 8) & 0xFF);
            row[x * 3 + 2] = static_cast<char>((rgb >> 16) & 0xFF);
        }
        out += row;
    }
    QFile f(fileName);
    if (!f.open(QIODevice::WriteOnly | QIODevice::Truncate))
        return false;
    return f.write(out.data(), static_cast<qint64>(out.size())) == static_cast<qint64>(out.size());
}

BitmapObject* BitmapOf(HBITMAP h)
{
    GdiObject* o = ObjectOf(reinterpret_cast<HGDIOBJ>(h));
    return o && o->kind == GdiKind::Bitmap ? static_cast<BitmapObject*>(o) : nullptr;
}

}  // namespace

bool SaveSurface(const Surface& s, const QString& fileName)
{
    if (s.image.isNull())
        return false;
    if (QFileInfo(fileName).suffix().compare(QStringLiteral("bmp"), Qt::CaseInsensitive) == 0)
        return WriteBmp(s, fileName);
    // A top-down 32-bit image is written as it stands; only other layouts need a copy.
    if (!s.Is24() && !s.bottomUp)
        return s.image.save(fileName);
    return ToImage(s).save(fileName);
}

HBITMAP CreateDIBSection(HDC, const BITMAPINFO* bmi, UINT, void** bits, HANDLE, DWORD)
{
    if (bits)
        *bits = nullptr;
    if (!bmi)
        return nullptr;
    const BITMAPINFOHEADER& h = bmi->bmiHeader;
    int width = h.biWidth;
    int height = h.biHeight < 0 ? -h.biHeight : h.biHeight;
    if (h.biSize < sizeof(BITMAPINFOHEADER) || width <= 0 || height <= 0 || h.biPlanes != 1
        || (h.biBitCount != 24 && h.biBitCount != 32) || h.biCompression != BI_RGB)
        return nullptr;
    const int stride = Stride(width, h.biBitCount);
    if (static_cast<long long>(stride) * height > (1LL << 30))
        return nullptr;
    auto* b = new BitmapObject;
    b->dib = true;
    b->surface = std::make_shared<Surface>();
    Surface& s = *b->surface;
    s.storage.assign(static_cast<size_t>(stride) * height, 0);
    s.bottomUp = h.biHeight > 0;
    s.image = QImage(s.storage.data(), width, height, stride,
                     h.biBitCount == 24 ? QImage::Format_BGR888 : QImage::Format_RGB32);
    if (bits) {
        *bits = s.storage.data();
        s.bitsOut = true;
    }
    RegisterGdiObject(b);
    return reinterpret_cast<HBITMAP>(b);
}

HBITMAP CreateWindowDIBSection(HWND hwnd, int width, int height, void** bits, int* rowBytes, bool declaresWrites)
{
    if (bits)
        *bits = nullptr;
    const std::shared_ptr<WindowData> w = FindWindowData(hwnd);
    if (!w || width <= 0 || height <= 0)
        return nullptr;
    const QImage& shown = SurfaceOf(*w)->image;
    const int rowPixels = std::max(width, shown.width());
    if (static_cast<long long>(rowPixels) * 4 * height > (1LL << 30))
        return nullptr;
    auto* b = new BitmapObject;
    b->dib = true;
    b->surface = std::make_shared<Surface>();
    Surface& s = *b->surface;
    s.storage.assign(static_cast<size_t>(rowPixels) * 4 * height, 0);
    s.windowRows = true;
    s.madeFor = hwnd;
    s.image = QImage(s.storage.data(), width, height, rowPixels * 4, QImage::Format_RGB32);
    if (bits) {
        *bits = s.storage.data();
        s.bitsOut = !declaresWrites;
    }
    if (rowBytes)
        *rowBytes = rowPixels * 4;
    RegisterGdiObject(b);
    return reinterpret_cast<HBITMAP>(b);
}

void MarkSectionWritten(HBITMAP bitmap)
{
    BitmapObject* b = BitmapOf(bitmap);
    if (!b || !b->dib)
        return;
    // Taking its bits moves the image's cacheKey on, as a GDI draw does.
    // Shared, the image would take a copy instead: never trust it then.
    QImage& image = b->surface->image;
    if (image.isDetached())
        (void)image.bits();
    else
        b->surface->bitsOut = true;
}

HBITMAP LoadBitmapFile(LPCSTR fileName)
{
    QImage img(PathOf(fileName));
    if (img.isNull())
        return nullptr;
    img = img.convertToFormat(QImage::Format_RGB32);
    BITMAPINFO bmi{};
    bmi.bmiHeader = BITMAPINFOHEADER{40, img.width(), img.height(), 1, 24, BI_RGB, 0, 0, 0, 0, 0};
    HBITMAP h = CreateDIBSection(nullptr, &bmi, DIB_RGB_COLORS, nullptr, nullptr, 0);
    BitmapObject* b = BitmapOf(h);
    if (!b)
        return nullptr;
    for (int y = 0; y < img.height(); ++y) {
        const auto* row = reinterpret_cast<const QRgb*>(img.constScanLine(y));
        for (int x = 0; x < img.width(); ++x)
            b->surface->Set(x, y, row[x] & 0xFFFFFF);
    }
    return h;
}

HANDLE LoadImage(HINSTANCE, LPCSTR name, UINT type, int, int, UINT flags)
{
    if (type != IMAGE_BITMAP || !(flags & LR_LOADFROMFILE))
        return nullptr;
    return reinterpret_cast<HANDLE>(LoadBitmapFile(name));
}

BOOL SaveBitmapFile(HBITMAP bmp, LPCSTR fileName)
{
    BitmapObject* b = BitmapOf(bmp);
    if (!b || !fileName)
        return FALSE;
    return SaveSurface(*b->surface, PathOf(fileName)) ? TRUE : FALSE;
}

int GetDIBits(HDC, HBITMAP bmp, UINT start, UINT lines, void* bits, BITMAPINFO* bmi, UINT)
{
    BitmapObject* b = BitmapOf(bmp);
    if (!b || !bmi)
        return 0;
    const Surface& s = *b->surface;
    BITMAPINFOHEADER& h = bmi->bmiHeader;
    if (!bits) {
        h = BITMAPINFOHEADER{40, s.Width(), s.Height(), 1, 32, BI_RGB,
                             static_cast<DWORD>(Stride(s.Width(), 32) * s.Height()), 0, 0, 0, 0};
        return s.Height();
    }
    if (h.biBitCount != 24 && h.biBitCount != 32)
        return 0;
    const int stride = Stride(s.Width(), h.biBitCount);
    const bool bottomUp = h.biHeight > 0;
    const int height = s.Height();
    UINT copied = 0;
    for (UINT i = 0; i < lines && static_cast<int>(start + i) < height; ++i, ++copied) {
        // Scan line numbers count from the bottom for a bottom-up request.
        int y = bottomUp ? height - 1 - static_cast<int>(start + i) : static_cast<int>(start + i);
        auto* out = static_cast<uchar*>(bits) + static_cast<size_t>(i) * stride;
        for (int x = 0; x < s.Width(); ++x) {
            uint32_t rgb = s.Get(x, y);
            uchar* p = out + x * (h.biBitCount / 8);
            p[0] = rgb & 0xFF;
            p[1] = (rgb >> 8) & 0xFF;
            p[2] = (rgb >> 16) & 0xFF;
            if (h.biBitCount == 32)
                p[3] = 0;
        }
    }
    return static_cast<int>(copied);
}
