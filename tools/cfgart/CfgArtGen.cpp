// Draws the icons and pictures that formula drawing commands show: 24-bit
// bitmaps whose magenta pixels are transparent in icons.
//   kt_cfgart <cfg folder>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace {

struct Rgb {
    uint8_t r, g, b;
};

constexpr Rgb kMagenta{255, 0, 255};

class Picture {
public:
    Picture(int w, int h, Rgb fill) : w_(w), h_(h), pixels_(size_t(w) * h, fill) {}

    void Set(int x, int y, Rgb c)
    {
        if (x >= 0 && y >= 0 && x < w_ && y < h_)
            pixels_[size_t(y) * w_ + x] = c;
    }
    // Fills the points whose distance test holds.
    template <class Inside> void Shape(Rgb c, Inside inside)
    {
        for (int y = 0; y < h_; ++y)
            for (int x = 0; x < w_; ++x)
                if (inside(x + 0.5, y + 0.5))
                    Set(x, y, c);
    }
    bool Save(const std::filesystem::path& file) const
    {
        const int stride = (w_ * 3 + 3) & ~3;
        const uint32_t bits = uint32_t(stride) * h_, size = 54 + bits;
        std::vector<uint8_t> out(size, 0);
        auto put16 = [&](size_t at, uint32_t v) { out[at] = uint8_t(v), out[at + 1] = uint8_t(v >> 8); };
        auto put32 = [&](size_t at, uint32_t v) { put16(at, v & 0xFFFF), put16(at + 2, v >> 16); };
        out[0] = 'B', out[1] = 'M';
        put32(2, size);
        put32(10, 54);
        put32(14, 40);
        put32(18, uint32_t(w_));
        put32(22, uint32_t(h_));
        put16(26, 1);
        put16(28, 24);
        put32(34, bits);
        for (int y = 0; y < h_; ++y) {
            uint8_t* row = &out[54 + size_t(h_ - 1 - y) * stride];
            for (int x = 0; x < w_; ++x) {
                const Rgb& c = pixels_[size_t(y) * w_ + x];
                row[x * 3] = c.b, row[x * 3 + 1] = c.g, row[x * 3 + 2] = c.r;
            }
        }
        std::ofstream f(file, std::ios::binary);
        f.write(reinterpret_cast<const char*>(out.data()), std::streamsize(out.size()));
        return bool(f);
    }
    int Width() const { return w_; }
    int Height() const { return h_; }

private:
    int w_, h_;
    std::vector<Rgb> pixels_;
};

constexpr int kIcon = 16;

// An arrow pointing up (dir -1) or down (dir 1) in a 16 x 16 icon.
Picture Arrow(Rgb c, int dir)
{
    Picture p(kIcon, kIcon, kMagenta);
    p.Shape(c, [&](double x, double y) {
        const double t = dir < 0 ? y : kIcon - y;  // distance from the tip
        if (t < 8)
            return std::fabs(x - 8) <= t;
        return t < 16 && std::fabs(x - 8) <= 2.5;
    });
    return p;
}

Picture SideArrow(Rgb c, int dir)
{
    Picture p(kIcon, kIcon, kMagenta);
    p.Shape(c, [&](double x, double y) {
        const double t = dir < 0 ? x : kIcon - x;
        if (t < 8)
            return std::fabs(y - 8) <= t;
        return t < 16 && std::fabs(y - 8) <= 2.5;
    });
    return p;
}

Picture Dot(Rgb c)
{
    Picture p(kIcon, kIcon, kMagenta);
    p.Shape(c, [](double x, double y) { return std::hypot(x - 8, y - 8) <= 6; });
    p.Shape(Rgb{255, 255, 255}, [](double x, double y) { return std::hypot(x - 6, y - 6) <= 1.5; });
    return p;
}

Picture Flag(Rgb c)
{
    Picture p(kIcon, kIcon, kMagenta);
    p.Shape(Rgb{96, 64, 32}, [](double x, double y) { return x >= 2 && x < 4 && y >= 1 && y < 16; });
    p.Shape(c, [](double x, double y) { return x >= 4 && x < 15 && y >= 1 && y < 9 - (x - 4) * 0.2; });
    return p;
}

Picture Star(Rgb c)
{
    Picture p(kIcon, kIcon, kMagenta);
    const double pi = std::acos(-1.0);
    double vx[10], vy[10];
    for (int i = 0; i < 10; ++i) {
        const double r = i % 2 ? 3.1 : 7.8;
        const double a = -pi / 2 + i * pi / 5;  // the first point faces up
        vx[i] = 8 + r * std::cos(a);
        vy[i] = 8.6 + r * std::sin(a);
    }
    // Even-odd rule over the ten edges of the outline.
    p.Shape(c, [&](double x, double y) {
        bool inside = false;
        for (int i = 0, j = 9; i < 10; j = i++)
            if ((vy[i] > y) != (vy[j] > y) && x < (vx[j] - vx[i]) * (y - vy[i]) / (vy[j] - vy[i]) + vx[i])
                inside = !inside;
        return inside;
    });
    return p;
}

Picture Diamond(Rgb c)
{
    Picture p(kIcon, kIcon, kMagenta);
    p.Shape(c, [](double x, double y) { return std::fabs(x - 8) + std::fabs(y - 8) <= 7; });
    return p;
}

// A 32 x 32 picture for DRAWBMP: an arrow on its own background.
Picture BigArrow(Rgb back, Rgb c, int dir)
{
    Picture p(32, 32, back);
    p.Shape(c, [&](double x, double y) {
        const double t = dir < 0 ? y - 2 : 30 - y;
        if (t < 0)
            return false;
        if (t < 14)
            return std::fabs(x - 16) <= t;
        return t < 28 && std::fabs(x - 16) <= 5;
    });
    return p;
}

// A background picture: a soft diagonal wash with a faint grid.
Picture Wash()
{
    Picture p(400, 240, Rgb{0, 0, 0});
    for (int y = 0; y < p.Height(); ++y)
        for (int x = 0; x < p.Width(); ++x) {
            const double t = (x + y) / double(p.Width() + p.Height());
            Rgb c{uint8_t(10 + 20 * t), uint8_t(20 + 30 * t), uint8_t(48 + 40 * (1 - t))};
            if (x % 40 == 0 || y % 40 == 0)
                c = Rgb{uint8_t(c.r + 12), uint8_t(c.g + 12), uint8_t(c.b + 12)};
            p.Set(x, y, c);
        }
    return p;
}

} // namespace

int main(int argc, char** argv)
{
    if (argc != 2) {
        std::fprintf(stderr, "usage: kt_cfgart <cfg folder>\n");
        return 2;
    }
    const std::filesystem::path cfg = argv[1];
    std::error_code ec;
    std::filesystem::create_directories(cfg / "Icon", ec);
    std::filesystem::create_directories(cfg / "Bmp", ec);
    const Rgb red{230, 30, 30}, green{0, 180, 60}, yellow{250, 210, 0}, blue{40, 110, 240}, white{245, 245, 245};
    const Picture icons[14] = {
        Arrow(red, -1), Arrow(green, 1), Dot(red),       Dot(green),        Star(yellow),
        Flag(red),      Flag(green),     Dot(blue),      SideArrow(white, -1), SideArrow(white, 1),
        Star(white),    Arrow(yellow, -1), Arrow(blue, 1), Diamond(yellow),
    };
    bool ok = true;
    for (int i = 0; i < 14; ++i)
        ok = icons[i].Save(cfg / "Icon" / ("Icon" + std::to_string(i + 1) + ".bmp")) && ok;
    ok = BigArrow(Rgb{0, 0, 0}, red, -1).Save(cfg / "Bmp" / "up.bmp") && ok;
    ok = BigArrow(Rgb{0, 0, 0}, green, 1).Save(cfg / "Bmp" / "down.bmp") && ok;
    ok = Wash().Save(cfg / "Bmp" / "wash.bmp") && ok;
    if (!ok)
        std::fprintf(stderr, "kt_cfgart: cannot write below %s\n", argv[1]);
    return ok ? 0 : 1;
}
