// Text output and measurement. Glyphs are rendered by Qt into a coverage mask
// and blended into the surface, so text lands the same on 32-bit images and on
// bottom-up 24-bit sections, and obeys the context's clip.
#include "platform/Gdi.h"
#include "platform/Text.h"
#include "platform/TextRuns.h"
#include "platform/qt/GdiCore.h"
#include "platform/qt/TextCaptureNote.h"

#include <QFontMetrics>
#include <QPainter>

#include <algorithm>
#include <array>
#include <climits>
#include <cstring>
#include <deque>
#include <map>
#include <memory>
#include <mutex>
#include <span>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace {

struct Metrics {
    int ascent;
    int descent;
    int Height() const { return ascent + descent; }
};

Metrics MetricsOf(FontObject* f)
{
    if (f->ascent < 0) {
        QFontMetrics fm(f->font);
        f->ascent = fm.ascent();
        f->descent = fm.descent();
    }
    return Metrics{f->ascent, f->descent};
}

int Width(const QFont& font, const QString& s)
{
    const QFontMetrics metrics(font);
    // Before a font has looked for its fallbacks, a NUL ahead of characters
    // they draw is laid out in the font itself, and the text measures short
    // once: lay it out first, so that the width is the one drawn and kept.
    if (s.contains(QChar(0)))
        metrics.horizontalAdvance(s);
    return metrics.horizontalAdvance(s);
}

// Drawn runs are kept by font and text: a table repaints mostly the texts it
// painted last time, and shaping and rasterising them is most of its cost.
// The kept coverage is exactly what a fresh rendering gives, so the pixels
// do not depend on whether a run was kept.
struct Run {
    int width = 0;
    bool drawn = false;
    bool fromGlyphs = false;  // laid out from kept glyphs, without shaping
    QPoint offset;  // of the mask's top-left from the run's cell
    QImage mask;    // Alpha8 coverage cut to its inked part; null when blank
    // Laid from glyphs once and not kept: most new texts are drawn once, and
    // an image of its own costs more than laying it.
    bool laidOnce = false;
    // Not in the cache: a text seen for the first time, held until the next.
    bool once = false;
};

// A font's number in the run caches. The numbers are the process's, not a
// thread's: a font object keeps its number, and every thread that draws with
// it must read the same font from it.
int FontNumber(const QFont& font)
{
    static std::mutex lock;
    static std::map<QString, int> numbers;
    const QString key = font.key() + QString::number(int(font.styleStrategy()));
    std::lock_guard<std::mutex> hold(lock);
    return numbers.try_emplace(key, int(numbers.size()) + 1).first->second;
}

// Memory for what the run cache keeps, taken from blocks in order and given
// back only with every block at once: a thousand new texts then cost no
// allocation each, and starting again frees no run's pieces. The blocks stay
// for the runs kept next, so that their pages are not mapped afresh.
class Arena {
public:
    // n bytes, aligned for any word.
    uchar* Take(size_t n)
    {
        n = (n + 15) & ~size_t(15);
        if (n > left_) {
            // Only a mask larger than a block skips one.
            while (used_ < blocks_.size() && blocks_[used_].size < n)
                ++used_;
            if (used_ == blocks_.size()) {
                const size_t size = std::max(n, kBlock);
                blocks_.push_back(Block{std::make_unique<uchar[]>(size), size});
            }
            next_ = blocks_[used_].bytes.get();
            left_ = blocks_[used_].size;
            ++used_;
        }
        uchar* p = next_;
        next_ += n;
        left_ -= n;
        return p;
    }
    void Clear()
    {
        used_ = 0;
        next_ = nullptr;
        left_ = 0;
    }

private:
    static constexpr size_t kBlock = 256 << 10;
    struct Block {
        std::unique_ptr<uchar[]> bytes;
        size_t size;
    };
    std::vector<Block> blocks_;
    size_t used_ = 0;  // blocks taken from since the last clearing
    uchar* next_ = nullptr;
    size_t left_ = 0;
};

class RunCache {
public:
    // Keyed by the font's number and the text's bytes as the caller holds
    // them: GBK from the callers that pass it on as it is, so that a kept run
    // is found without turning the text into a QString; UTF-16 from those
    // that edit the text first. Both keys of one text lead to the same run.
    // A text is kept from its second sighting on: most new texts are seen
    // once, and keeping each costs more than what it saves. Until then it is
    // held alone, and fresh again at each first sighting.
    Run& Get(FontObject* f, char form, const char* bytes, size_t size, bool& fresh)
    {
        if (f->runKey == 0)
            f->runKey = FontNumber(f->font);
        // A cell's text is measured and then drawn: the second ask needs no
        // hashing, nor even a key.
        if (last_ && last_->key.size() == sizeof f->runKey + 1 + size
            && std::memcmp(last_->key.data(), &f->runKey, sizeof f->runKey) == 0
            && last_->key[sizeof f->runKey] == form
            && (size == 0 || std::memcmp(last_->key.data() + sizeof f->runKey + 1, bytes, size) == 0)) {
            fresh = false;
            // Drawn once already: this is its second sighting.
            if (last_ == &once_ && once_.run.laidOnce)
                return Admit();
            return last_->run;
        }
        // Bounded: when full, start again rather than track ages.
        if (runs_.size() >= kMaxRuns || bytes_ >= kMaxBytes)
            Clear();
        key_.assign(reinterpret_cast<const char*>(&f->runKey), sizeof f->runKey);
        key_ += form;
        key_.append(bytes, size);
        const size_t hash = std::hash<std::string>{}(key_);
        if (Kept* k = MaybeKept(hash) ? slots_[Find(hash)].kept : nullptr) {
            fresh = false;
            last_ = k;
            return k->run;
        }
        fresh = true;
        if (!Seen(hash)) {
            // key_ is made afresh at the next ask: take its bytes.
            std::swap(onceKey_, key_);
            once_.key = onceKey_;
            once_.hash = hash;
            // Blank, without a new image's cost.
            Run& r = once_.run;
            if (!r.mask.isNull())
                r.mask = QImage();
            r.width = 0;
            r.drawn = r.fromGlyphs = r.laidOnce = false;
            r.offset = QPoint();
            r.once = true;
            last_ = &once_;
            return r;
        }
        // Seen before: kept from this drawing on.
        Kept& k = Keep(hash);
        k.run.laidOnce = true;
        return k.run;
    }
    // Keeps the text held alone (measured, maybe drawn once) and returns it.
    Run& Admit()
    {
        key_ = onceKey_;
        Kept& k = Keep(once_.hash);
        k.run = std::move(once_.run);
        k.run.once = false;
        if (k.run.drawn)
            Account(k.run);
        once_.run = Run{};
        once_.key = {};
        return k.run;
    }
    void Account(const Run& r) { bytes_ += r.mask.sizeInBytes() + 64; }
    // A cleared Alpha8 mask over memory the cache keeps until it is cleared:
    // only for the mask of a run it keeps.
    QImage KeptMask(QSize size)
    {
        const int line = (size.width() + 7) & ~7;
        const size_t bytes = size_t(line) * size_t(size.height());
        uchar* bits = arena_.Take(bytes);
        std::memset(bits, 0, bytes);
        return QImage(bits, size.width(), size.height(), line, QImage::Format_Alpha8);
    }
    void Clear()
    {
        runs_.clear();
        slots_.clear();
        std::fill(keptMarks_.begin(), keptMarks_.end(), 0);
        arena_.Clear();
        bytes_ = 0;
        last_ = nullptr;
        once_.key = {};
        once_.run = Run{};
    }

private:
    struct Kept {
        std::string_view key;  // in the arena
        size_t hash = 0;
        Run run;
    };
    // An open-addressed index over the kept runs: a table repaint asks for a
    // thousand texts, and a node map's chain of pointers cost a cache miss
    // at each step; here a look-up reads one slot and then the run it names.
    struct Slot {
        size_t hash = 0;
        Kept* kept = nullptr;  // null: free
    };
    // Whether a text of this hash was seen lately; marks it seen. Only a
    // sign: a text taken for another is kept one sighting early. A new mark
    // takes the place of its set's oldest, so that marks of texts long gone
    // go first, and a text is forgotten only after fifteen others of its set.
    bool Seen(size_t hash)
    {
        const uint32_t mark = uint32_t(hash >> 32);
        SeenSet& set = seen_[hash % kSeenSets];
        for (const uint32_t m : set.marks)
            if (m == mark)
                return true;
        set.marks[set.oldest] = mark;
        set.oldest = (set.oldest + 1) % std::size(set.marks);
        return false;
    }
    // Keeps key_, not kept yet, as a blank run.
    Kept& Keep(size_t hash)
    {
        Kept& k = runs_.emplace_back();
        uchar* key = arena_.Take(key_.size());
        std::memcpy(key, key_.data(), key_.size());
        k.key = std::string_view(reinterpret_cast<const char*>(key), key_.size());
        k.hash = hash;
        if (runs_.size() * 2 > slots_.size())
            Rehash(std::max<size_t>(1024, slots_.size() * 2));
        slots_[Find(hash)] = Slot{hash, &k};
        keptMarks_[KeptMark(hash) / 64] |= uint64_t(1) << (KeptMark(hash) % 64);
        last_ = &k;
        return k;
    }
    // False when no run of this hash is kept. A new text's probe of the slots
    // reads a line long gone from the cache, as the frame's rows pass through
    // it; these marks are few enough to stay.
    static size_t KeptMark(size_t hash) { return hash >> (64 - kKeptMarkBits); }
    bool MaybeKept(size_t hash) const { return keptMarks_[KeptMark(hash) / 64] >> (KeptMark(hash) % 64) & 1; }
    // The slot holding key_ (whose hash is given), or the free one where it goes.
    size_t Find(size_t hash) const
    {
        if (slots_.empty())
            return 0;
        const size_t mask = slots_.size() - 1;
        for (size_t i = hash & mask;; i = (i + 1) & mask) {
            const Slot& s = slots_[i];
            if (!s.kept || (s.hash == hash && s.kept->key == key_))
                return i;
        }
    }
    void Rehash(size_t count)  // a power of two, more than twice the runs
    {
        slots_.assign(count, Slot{});
        const size_t mask = count - 1;
        for (Kept& k : runs_) {
            size_t i = k.hash & mask;
            while (slots_[i].kept)
                i = (i + 1) & mask;
            slots_[i] = Slot{k.hash, &k};
        }
    }

    static constexpr size_t kMaxRuns = 20000;
    static constexpr qsizetype kMaxBytes = 8 << 20;
    Arena arena_;  // goes after the runs whose masks it holds
    std::deque<Kept> runs_;  // stays where it is until cleared: slots and callers point into it
    std::vector<Slot> slots_;
    // A bit by the hash's top bits for each kept run: at most one in six set.
    static constexpr int kKeptMarkBits = 17;
    std::vector<uint64_t> keptMarks_ = std::vector<uint64_t>((size_t(1) << kKeptMarkBits) / 64);
    std::string key_;
    Kept* last_ = nullptr;
    qsizetype bytes_ = 0;
    // The text seen once and not kept; and the hashes of texts seen lately,
    // in sets of a cache line by the low half: the high half of each.
    Kept once_;
    std::string onceKey_;
    struct alignas(64) SeenSet {
        uint32_t marks[15] = {};
        uint32_t oldest = 0;
    };
    // A constant count: a remainder by the vector's size was a division, on
    // the way to the set's line.
    static constexpr size_t kSeenSets = 1024;
    std::vector<SeenSet> seen_ = std::vector<SeenSet>(kSeenSets);
};

bool keepRuns = true;

RunCache& Runs()
{
    thread_local RunCache cache;
    return cache;
}

// A run's text: the caller's GBK bytes, turned into a QString only when the
// run is not kept; or a QString the caller made.
class RunText {
public:
    RunText(const char* gbk, int length) : gbk_(gbk), length_(length) {}
    explicit RunText(const QString& s) : given_(&s) {}
    bool Empty() const { return given_ ? given_->isEmpty() : length_ <= 0; }
    Run& Find(FontObject* f, bool& fresh) const
    {
        if (given_)
            return Runs().Get(f, 'U', reinterpret_cast<const char*>(given_->utf16()), size_t(given_->size()) * 2, fresh);
        return Runs().Get(f, 'G', gbk_, size_t(length_), fresh);
    }
    // The caller's GBK bytes, or null for a text given as a QString: a GBK
    // text laid from glyphs needs no QString.
    const char* Gbk() const { return given_ ? nullptr : gbk_; }
    // Its length in bytes, or in UTF-16 units when given as a QString: no
    // fewer than its characters.
    size_t Size() const { return given_ ? size_t(given_->size()) : size_t(std::max(length_, 0)); }
    std::u16string_view Units() const { return View(String()); }
    const QString& String() const
    {
        if (given_)
            return *given_;
        if (!made_) {
            made_ = true;
            string_ = ToQString(gbk_, length_);
        }
        return string_;
    }

private:
    static std::u16string_view View(const QString& s)
    {
        return std::u16string_view(reinterpret_cast<const char16_t*>(s.utf16()), size_t(s.size()));
    }
    const QString* given_ = nullptr;
    const char* gbk_ = nullptr;
    int length_ = 0;
    mutable bool made_ = false;
    mutable QString string_;
};

void MeasureRun(FontObject* f, const RunText& s, Run& run);

// The text's run, measured.
Run& FoundRun(FontObject* f, const RunText& s)
{
    bool fresh = false;
    Run& r = s.Find(f, fresh);
    if (!fresh)
        return r;
    MeasureRun(f, s, r);
    // A shaped text costs far more to draw again than to keep.
    return r.once && !r.fromGlyphs ? Runs().Admit() : r;
}

int RunWidth(FontObject* f, const RunText& s)
{
    if (!keepRuns)
        return Width(f->font, s.String());
    return FoundRun(f, s).width;
}

DrawTarget ClipTo(DrawTarget t, const QRect& r)
{
    t.bounds &= r;
    if (t.complex)
        t.region &= r;
    return t;
}

// A cleared mask of the given size over memory kept for the next run, so
// that a screenful of short texts allocates nothing.
QImage ScratchMask(QSize size)
{
    thread_local QImage scratch;
    if (scratch.width() < size.width() || scratch.height() < size.height())
        scratch = QImage(std::max(size.width(), scratch.width()), std::max(size.height(), scratch.height()),
                         QImage::Format_ARGB32_Premultiplied);
    QImage mask(scratch.bits(), size.width(), size.height(), scratch.bytesPerLine(),
                QImage::Format_ARGB32_Premultiplied);
    mask.fill(0);
    return mask;
}

// Renders a run's coverage as a fresh painter on a cleared mask draws it.
QImage RenderRun(const QFont& font, const Metrics& m, const QString& s, QSize size, int margin)
{
    QImage mask = ScratchMask(size);
    QPainter p(&mask);
    p.setFont(font);
    p.setPen(Qt::white);
    p.drawText(margin, m.ascent, s);
    return mask;
}

// Simple-script texts (digits, Latin, CJK) are laid out from their
// characters without shaping: each character's coverage is rendered once per
// font, alone, and a new text is its characters' coverage side by side at
// their advances. That gives a shaped rendering's pixels only where shaping
// moves nothing: hinted (whole-pixel) advances, no kerning or ligature
// between neighbours. So a pair of neighbours is rendered both ways once and
// trusted only when the two agree; two ideographs, which neither kern nor
// join, are trusted unless their ink overlaps.
//
// What finding, placing and laying a glyph needs, in 24 bytes: a new text's
// glyphs are found by its bytes in tables of these and laid from them alone,
// without a trip to each glyph's own record.
struct GlyphInk {
    const uchar* bits = nullptr;  // the mask's; null when blank
    int16_t stride = 0;
    int16_t x = 0, y = 0;  // the ink's top-left from the pen on the cell's top
    int16_t width = 0;     // inked columns
    int16_t height = 0;
    int16_t advance = 0;
    char16_t code = 0;
    uint8_t state = 0;  // kUnknown, kUsable or kShaped
};
enum : uint8_t { kUnknown, kUsable, kShaped };

struct Glyph {
    GlyphInk ink;
    QImage mask;  // Alpha8 coverage of the ink, blank columns after it; null when blank
};

// A glyph of a text and its pen's place from the text's start.
struct Placed {
    GlyphInk ink;
    int x;
};

// An Alpha8 mask's bits and layout, read once for the glyphs laid onto it.
struct MaskBits {
    uchar* bits;
    qsizetype stride;
    int width, height;
    explicit MaskBits(QImage& m) : bits(m.bits()), stride(m.bytesPerLine()), width(m.width()), height(m.height()) {}
    MaskBits() = default;
};

bool SimpleChar(char16_t c)
{
    return (c >= 0x20 && c < 0x7F) || (c >= 0x3000 && c <= 0x303F) || (c >= 0x3400 && c <= 0x4DBF)
           || (c >= 0x4E00 && c <= 0x9FFF) || (c >= 0xFF01 && c <= 0xFF60) || (c >= 0xFFE0 && c <= 0xFFE6);
}

// Chinese characters and punctuation, full-width forms.
bool Ideograph(char16_t c) { return c >= 0x3000; }

// Italic and large text are always shaped: a slanted glyph's edge shares
// pixels with its neighbours beyond the pair a check sees, and large glyphs
// are filled as outlines, whose coverage beside another's is not the blend of
// the two; laid from glyphs, edge pixels differed by a few levels.
constexpr int kMaxLaidHeight = 48;
bool LaidFromGlyphs(FontObject* f, const Metrics& m) { return !f->font.italic() && m.Height() <= kMaxLaidHeight; }

// Coverage cut to its inked part: the part's offset in the image, and the
// part (null when nothing is inked). alpha(x, y) reads the coverage.
template <typename Alpha>
QImage CutToInk(int width, int height, Alpha alpha, QPoint& offset)
{
    int x0 = width, x1 = -1, y0 = height, y1 = -1;
    for (int y = 0; y < height; ++y)
        for (int i = 0; i < width; ++i) {
            if (alpha(i, y) == 0)
                continue;
            x0 = std::min(x0, i);
            x1 = std::max(x1, i);
            y0 = std::min(y0, y);
            y1 = y;
        }
    if (x1 < 0)
        return QImage();
    offset = QPoint(x0, y0);
    // Blank columns on the right make each row whole groups of eight, which
    // the blend takes a group at a time: no row ends in a remainder pixel by
    // pixel. A blank column changes no pixel.
    const int inked = x1 - x0 + 1;
    QImage mask((inked + 7) & ~7, y1 - y0 + 1, QImage::Format_Alpha8);
    for (int y = y0; y <= y1; ++y) {
        uchar* out = mask.scanLine(y - y0);
        for (int i = x0; i <= x1; ++i)
            out[i - x0] = uchar(alpha(i, y));
        std::memset(out + inked, 0, size_t(mask.width() - inked));
    }
    return mask;
}

QImage InkOf(const QImage& full, QPoint& offset)
{
    return CutToInk(
        full.width(), full.height(),
        [&](int x, int y) { return qAlpha(reinterpret_cast<const QRgb*>(full.constScanLine(y))[x]); }, offset);
}

// Values by a key that is never 0, open-addressed: a look-up reads one
// slot, where a node map read a bucket and then its node.
template <class Value> class Table {
public:
    // The key's entry; fresh when it was not there (then a blank value).
    Value& Find(uint32_t key, bool& fresh)
    {
        if (2 * (count_ + 1) > slots_.size())
            Grow();
        const size_t mask = slots_.size() - 1;
        for (size_t at = Home(key, mask);; at = (at + 1) & mask) {
            Slot& slot = slots_[at];
            fresh = slot.key == 0;
            if (fresh) {
                slot.key = key;
                ++count_;
            }
            if (fresh || slot.key == key)
                return slot.value;
        }
    }

    // The key's entry, or null: nothing is added.
    const Value* Peek(uint32_t key) const
    {
        if (slots_.empty())
            return nullptr;
        const size_t mask = slots_.size() - 1;
        for (size_t at = Home(key, mask);; at = (at + 1) & mask) {
            const Slot& slot = slots_[at];
            if (slot.key == key)
                return &slot.value;
            if (slot.key == 0)
                return nullptr;
        }
    }

    void Clear()
    {
        slots_.clear();
        count_ = 0;
    }

private:
    struct Slot {
        uint32_t key = 0;  // 0: free
        Value value{};
    };
    // From the product's high bits: its low ones depend on the key's low ones
    // alone, and a pair's low half is its second character, which many share.
    static size_t Home(uint32_t key, size_t mask) { return size_t((uint64_t(key) * 0x9E3779B97F4A7C15u) >> 32) & mask; }
    void Grow()
    {
        std::vector<Slot> old = std::move(slots_);
        slots_.assign(std::max<size_t>(256, old.size() * 2), Slot{});
        const size_t mask = slots_.size() - 1;
        for (Slot& s : old)
            if (s.key) {
                size_t at = Home(s.key, mask);
                while (slots_[at].key)
                    at = (at + 1) & mask;
                slots_[at] = std::move(s);
            }
    }
    std::vector<Slot> slots_;
    size_t count_ = 0;
};

class GlyphCache {
public:
    // A text's glyphs in place and its width, its characters found and looked
    // up in one pass over its bytes; false when it must be shaped.
    // They go to room's front, count of them; room grows to the text's length.
    bool Place(FontObject* f, const RunText& s, std::vector<Placed>& room, size_t& count, int& width)
    {
        Font& font = FontOf(f);
        if (room.size() < s.Size())
            room.resize(s.Size());
        // In locals, not through count: they stay in registers.
        Placed* out = room.data();
        size_t n = 0;
        int pen = 0;
        auto next = [&](const GlyphInk& g) __attribute__((always_inline)) {
            if (g.state != kUsable)
                return false;
            if (n) {
                const GlyphInk& before = out[n - 1].ink;
                int kern = 0;
                if (!Pair(f, font, before, g, kern))
                    return false;
                pen += before.advance + kern;
            }
            // Field by field: a whole Placed built first is copied with wide
            // loads that wait for its narrow stores.
            Placed& p = out[n++];
            p.ink = g;
            p.x = pen;
            return true;
        };
        if (const char* gbk = s.Gbk()) {
            const auto* b = reinterpret_cast<const uchar*>(gbk);
            const size_t size = s.Size();
            for (size_t i = 0; i < size;) {
                if (b[i] < 0x80) {
                    if (!next(Ascii(f, font, b[i])))
                        return false;
                    ++i;
                } else {
                    if (i + 1 == size || !next(Wide(f, font, uint32_t(b[i]) << 8 | b[i + 1])))
                        return false;
                    i += 2;
                }
            }
        } else {
            for (const char16_t u : s.Units())
                if (!next(u < 0x80 ? Ascii(f, font, uchar(u)) : Wide(f, font, kUnit | u)))
                    return false;
        }
        count = n;
        if (!n)
            return false;
        width = pen + out[n - 1].ink.advance;
        return true;
    }

private:
    // Keys of the glyphs beyond ASCII: a GBK pair's two bytes, or this and a
    // UTF-16 unit.
    static constexpr uint32_t kUnit = 0x10000;
    struct Font;
    const GlyphInk& Ascii(FontObject* f, Font& font, uchar b)
    {
        GlyphInk& g = font.ascii[b];
        if (g.state == kUnknown)
            g = InkFor(f, b);
        return g;
    }
    // Known glyphs found inline; a glyph looked up the first time goes out of line.
    __attribute__((always_inline)) const GlyphInk& Wide(FontObject* f, Font& font, uint32_t key)
    {
        if (const GlyphInk* known = font.wide.Peek(key))
            return *known;
        return NewWide(f, font, key);
    }
    __attribute__((noinline)) const GlyphInk& NewWide(FontObject* f, Font& font, uint32_t key)
    {
        bool fresh = false;
        GlyphInk& g = font.wide.Find(key, fresh);
        if (fresh) {
            char16_t c = char16_t(key);
            if (key < kUnit) {
                const char pair[2] = {char(key >> 8), char(key)};
                char16_t units[2];
                // Not one character: shaped.
                c = GbkToUtf16(std::string_view(pair, 2), units) == 1 ? units[0] : 0;
            }
            g = InkFor(f, c);
        }
        return g;
    }
    GlyphInk InkFor(FontObject* f, char16_t c)
    {
        if (!SimpleChar(c))
            return GlyphInk{.state = kShaped};
        auto [it, fresh] = FontOf(f).glyphs.try_emplace(c);
        if (fresh)
            Make(f, c, it->second);
        return it->second.ink;
    }
    // Whether a and b side by side look as the shaped pair does, with b
    // moved by kern from a's advance (the pair's kerning).
    __attribute__((always_inline)) bool Pair(FontObject* f, Font& font, const GlyphInk& ga, const GlyphInk& gb,
                                             int& kern)
    {
        kern = 0;
        const char16_t a = ga.code, b = gb.code;
        if (Ideograph(a) && Ideograph(b))
            return !ga.bits || !gb.bits || ga.x + ga.width <= ga.advance + gb.x;
        if ((a | b) < 0x80) {
            // 0: not known yet; kBad; else the kerning + 128.
            const uint8_t known = font.asciiPairs.empty() ? 0 : font.asciiPairs[size_t(a) << 7 | b];
            if (known) {
                kern = known - 128;
                return known != kBad;
            }
        } else if (const int16_t* known = font.pairs.Peek(uint32_t(a) << 16 | b)) {
            kern = *known;
            return *known != INT16_MIN;
        }
        return NewPair(f, font, ga, gb, kern);
    }
    // A pair not known yet: checked once.
    __attribute__((noinline)) bool NewPair(FontObject* f, Font& font, const GlyphInk& ga, const GlyphInk& gb, int& kern)
    {
        const char16_t a = ga.code, b = gb.code;
        if ((a | b) < 0x80) {
            if (font.asciiPairs.empty())
                font.asciiPairs.assign(0x80 * 0x80, 0);
            uint8_t& known = font.asciiPairs[size_t(a) << 7 | b];
            known = Check(f, ga, gb, kern) ? uint8_t(kern + 128) : kBad;
            kern = known - 128;
            return known != kBad;
        }
        const uint32_t pair = uint32_t(a) << 16 | b;
        bool fresh = false;
        int16_t known = font.pairs.Find(pair, fresh);
        if (fresh) {
            known = Check(f, ga, gb, kern) ? int16_t(kern) : INT16_MIN;
            font.pairs.Find(pair, fresh) = known;
        }
        kern = known;
        return known != INT16_MIN;
    }

    struct Font {
        std::unordered_map<char16_t, Glyph> glyphs;  // its nodes stay where they are
        std::array<GlyphInk, 0x80> ascii{};  // by the byte
        Table<GlyphInk> wide;  // by the GBK pair, or kUnit + the UTF-16 unit
        // By the pair of characters, one of them not ASCII: kerning, or
        // INT16_MIN where the pair must be shaped.
        Table<int16_t> pairs;
        std::vector<uint8_t> asciiPairs;
    };
    Font& FontOf(FontObject* f)
    {
        if (f->runKey == 0)
            f->runKey = FontNumber(f->font);
        if (size_t(f->runKey) >= fonts_.size())
            fonts_.resize(size_t(f->runKey) + 1);
        return fonts_[size_t(f->runKey)];
    }
    // Room around a glyph drawn alone, wider than any run gives it, so that
    // nothing of its ink is cut; a run cuts it where its own area ends.
    static int Pad(const Metrics& m) { return 2 + m.Height(); }
    static bool BlankColumn(const QImage& mask, int x)
    {
        for (int y = 0; y < mask.height(); ++y)
            if (mask.constScanLine(y)[x])
                return false;
        return true;
    }
    static void Make(FontObject* f, char16_t c, Glyph& g)
    {
        GlyphInk& ink = g.ink;
        ink.code = c;
        ink.state = kShaped;
        const qreal advance = QFontMetricsF(f->font).horizontalAdvance(QChar(c));
        if (advance != qreal(int(advance)))
            return;
        ink.advance = int16_t(advance);
        const Metrics m = MetricsOf(f);
        const int pad = Pad(m);
        QPoint at;
        g.mask = InkOf(RenderRun(f->font, m, QString(QChar(c)), QSize(ink.advance + 2 * pad, m.Height()), pad), at);
        ink.x = int16_t(at.x() - pad);
        ink.y = int16_t(at.y());
        int width = g.mask.width();
        while (width > 0 && BlankColumn(g.mask, width - 1))
            --width;
        ink.width = int16_t(width);
        if (!g.mask.isNull()) {
            ink.bits = g.mask.constBits();
            ink.stride = int16_t(g.mask.bytesPerLine());
            ink.height = int16_t(g.mask.height());
        }
        ink.state = kUsable;
    }
    static constexpr uint8_t kBad = 255;
    static bool Check(FontObject* f, const GlyphInk& ga, const GlyphInk& gb, int& kern)
    {
        const QChar chars[2] = {QChar(ga.code), QChar(gb.code)};
        const QString pair(chars, 2);
        const int width = Width(f->font, pair);
        kern = width - ga.advance - gb.advance;
        if (kern < -100 || kern > 100)
            return false;
        const Metrics m = MetricsOf(f);
        const int pad = Pad(m);
        const QSize size(std::max<int>(width, ga.advance) + 2 * pad, m.Height());
        const QImage shaped = RenderRun(f->font, m, pair, size, pad).copy();
        QImage laid(size, QImage::Format_Alpha8);
        laid.fill(0);
        MaskBits out(laid);
        Lay(out, ga, QPoint(pad, 0), INT_MIN);
        const int inkedTo = ga.bits ? pad + ga.x + ga.width : INT_MIN;
        Lay(out, gb, QPoint(pad + ga.advance + kern, 0), inkedTo);
        for (int y = 0; y < size.height(); ++y) {
            const auto* want = reinterpret_cast<const QRgb*>(shaped.constScanLine(y));
            const uchar* got = laid.constScanLine(y);
            for (int x = 0; x < size.width(); ++x)
                if (qAlpha(want[x]) != got[x])
                    return false;
        }
        return true;
    }

    // out[i] = in[i] for n bytes, eight or four at a time: a glyph's row is
    // a few bytes, and byte by byte or through a call they cost more than the
    // rest of a new run's layout. The last two pieces may overlap. Nothing of
    // out is read: a read over part of a neighbour's row just written would
    // wait for that write.
    template <class Word> static void CopyLastTwo(uchar* out, const uchar* in, int at, int n)
    {
        Word a, b;
        std::memcpy(&a, in + at, sizeof a);
        std::memcpy(&b, in + n - sizeof b, sizeof b);
        std::memcpy(out + at, &a, sizeof a);
        std::memcpy(out + n - sizeof b, &b, sizeof b);
    }
    template <class Word>
    static void CopyRowsOf(uchar* out, qsizetype outLine, const uchar* in, qsizetype inLine, int rows, int n)
    {
        for (int y = 0; y < rows; ++y, in += inLine, out += outLine)
            CopyLastTwo<Word>(out, in, 0, n);
    }
    // Rows of n bytes from in, one after another. Two a step: the loop's own
    // work costs as much as a row's copy.
    template <size_t n>
    __attribute__((always_inline)) static void CopyWhole(uchar* out, qsizetype outLine, const uchar* in, int rows)
    {
        int y = 0;
        for (; y + 2 <= rows; y += 2, in += 2 * n, out += 2 * outLine) {
            std::memcpy(out, in, n);
            std::memcpy(out + outLine, in + n, n);
        }
        if (y < rows)
            std::memcpy(out, in, n);
    }
    // A glyph's whole rows, blank columns and all, when they are eight or
    // sixteen bytes: one copy a row. False for other widths.
    __attribute__((always_inline)) static bool CopyWholeRows(uchar* out, qsizetype outLine, const GlyphInk& g,
                                                             const uchar* in, int rows)
    {
        if (g.stride == 8)
            CopyWhole<8>(out, outLine, in, rows);
        else if (g.stride == 16)
            CopyWhole<16>(out, outLine, in, rows);
        else
            return false;
        return true;
    }
    static void CopyRows(uchar* out, qsizetype outLine, const uchar* in, qsizetype inLine, int rows, int n)
    {
        if (n >= 8 && n <= 16)
            CopyRowsOf<uint64_t>(out, outLine, in, inLine, rows, n);
        else if (n >= 4 && n < 8)
            CopyRowsOf<uint32_t>(out, outLine, in, inLine, rows, n);
        else
            for (int y = 0; y < rows; ++y, in += inLine, out += outLine)
                CopyBytes(out, in, n);
    }
    static void CopyBytes(uchar* out, const uchar* in, int n)
    {
        if (n >= 8) {
            int at = 0;
            for (; at + 16 <= n; at += 8)
                std::memcpy(out + at, in + at, 8);
            CopyLastTwo<uint64_t>(out, in, at, n);
        } else if (n >= 4) {
            CopyLastTwo<uint32_t>(out, in, 0, n);
        } else {
            for (int at = 0; at < n; ++at)
                out[at] = in[at];
        }
    }

public:
    // Draws the glyph's coverage onto an Alpha8 mask with its pen at pen, as
    // a painter draws opaque ink over what is there; cut to the mask. Nothing
    // is inked yet from the mask's column cleanFrom on: there the coverage is
    // copied, which is what the painter's blend gives over blank.
    // Inlined into the loop that lays a run: called once a glyph, its call
    // cost as much as a glyph's rows.
    __attribute__((always_inline)) static void Lay(const MaskBits& mask, const GlyphInk& g, QPoint pen,
                                                   int cleanFrom)
    {
        if (!g.bits)
            return;
        const QPoint at = pen + QPoint(g.x, g.y);
        const int x0 = std::max(0, -at.x()), y0 = std::max(0, -at.y());
        const int x1 = std::min<int>(g.width, mask.width - at.x());
        const int y1 = std::min<int>(g.height, mask.height - at.y());
        if (x1 <= x0 || y1 <= y0)
            return;
        LayPart(mask, g, at, x0, y0, x1, y1, cleanFrom);
    }
    // Lay for an inked glyph whose ink lies wholly on the mask, its top-left
    // at at: nothing to cut, so the bounds are known.
    __attribute__((always_inline)) static void LayWhole(const MaskBits& mask, const GlyphInk& g, QPoint at,
                                                        int cleanFrom)
    {
        // Most glyphs: nothing under them, room for their whole rows.
        if (cleanFrom <= at.x() && at.x() + g.stride <= mask.width
            && CopyWholeRows(mask.bits + at.y() * mask.stride + at.x(), mask.stride, g, g.bits, g.height))
            return;
        LayPart(mask, g, at, 0, 0, g.width, g.height, cleanFrom);
    }

private:
    // Columns x0 to x1 and rows y0 to y1 of the glyph, its ink's top-left at at.
    __attribute__((always_inline)) static void LayPart(const MaskBits& mask, const GlyphInk& g, QPoint at, int x0,
                                                       int y0, int x1, int y1, int cleanFrom)
    {
        // In 64 bits: cleanFrom is INT_MIN when nothing is inked yet.
        const int split = int(std::clamp<long long>((long long)cleanFrom - at.x(), x0, x1));
        const qsizetype inLine = g.stride, outLine = mask.stride;
        const uchar* in = g.bits + y0 * inLine + x0;
        uchar* out = mask.bits + (at.y() + y0) * outLine + at.x() + x0;
        if (split == x0) {
            // Nothing under it, nor right of it: most glyphs. Where the mask
            // has room, the glyph's whole rows.
            if (x0 == 0 && at.x() + g.stride <= mask.width && CopyWholeRows(out, outLine, g, in, y1 - y0))
                return;
            // One copy a row, its width chosen once.
            CopyRows(out, outLine, in, inLine, y1 - y0, x1 - x0);
            return;
        }
        for (int y = y0; y < y1; ++y, in += inLine, out += outLine) {
            for (int x = 0; x < split - x0; ++x) {
                const unsigned c = in[x];
                const unsigned t = out[x] * (255 - c) + 0x80;
                out[x] = uchar(c + ((t + (t >> 8)) >> 8));
            }
            CopyBytes(out + (split - x0), in + (split - x0), x1 - split);
        }
    }

    std::vector<Font> fonts_;
};

GlyphCache& Glyphs()
{
    thread_local GlyphCache cache;
    return cache;
}

// The glyphs of the run measured last on this thread, which is mostly the
// one drawn next.
struct Measured {
    const Run* run = nullptr;
    std::vector<Placed> room;  // the glyphs at its front
    size_t count = 0;
    std::span<const Placed> Glyphs() const { return {room.data(), count}; }
};
thread_local Measured t_measured;

// Places a text's glyphs in t_measured when it can be laid out from them,
// and gives its width; false when it must be shaped.
bool GlyphsOf(FontObject* f, const RunText& s, int& width)
{
    t_measured.count = 0;
    if (!keepRuns || !LaidFromGlyphs(f, MetricsOf(f)))
        return false;
    return Glyphs().Place(f, s, t_measured.room, t_measured.count, width);
}

void MeasureRun(FontObject* f, const RunText& s, Run& run)
{
    int width = 0;
    run.fromGlyphs = GlyphsOf(f, s, width);
    t_measured.run = run.fromGlyphs ? &run : nullptr;
    run.width = run.fromGlyphs ? width : Width(f->font, s.String());
}

thread_local long t_laidRuns = 0;

// A cleared Alpha8 image of the given size for a new run's mask to be laid
// and blended there, and its bits; null for sizes too large. The images of
// all sizes are kept, and share one piece of memory: no view is held past a
// blend, and the next run's lands where the last one's was, still at hand.
struct View {
    QImage image;
    MaskBits bits;  // read once: asking the image costs a call each time
};
const View* LaidView(QSize size)
{
    constexpr int kMaxWidth = 1024, kMaxHeight = 128;
    thread_local Table<View> views;
    thread_local std::unique_ptr<uchar[]> memory;
    if (size.width() > kMaxWidth || size.height() > kMaxHeight || size.isEmpty())
        return nullptr;
    if (!memory)
        memory = std::make_unique<uchar[]>(kMaxWidth * kMaxHeight);
    const uint32_t key = uint32_t(size.width()) << 8 | uint32_t(size.height());
    bool fresh = false;
    View& view = views.Find(key, fresh);
    if (fresh) {
        view.image = QImage(memory.get(), size.width(), size.height(), size.width(), QImage::Format_Alpha8);
        view.bits = MaskBits(view.image);
    }
    std::memset(view.bits.bits, 0, size_t(view.bits.stride) * size_t(view.bits.height));
    return &view;
}

// Lays a run's glyphs onto a mask, with the run's pen starting at pen; cut
// when their ink may reach past the mask's edges.
__attribute__((always_inline)) inline void LayGlyphs(const MaskBits& out, std::span<const Placed> glyphs, QPoint pen,
                                                     bool cut)
{
    int inkedTo = INT_MIN;  // the mask's ink right of this column is not laid yet
    for (const Placed& p : glyphs) {
        const GlyphInk& g = p.ink;
        if (!g.bits)
            continue;
        const QPoint at = pen + QPoint(p.x + g.x, g.y);
        if (cut)
            GlyphCache::Lay(out, g, pen + QPoint(p.x, 0), inkedTo);
        else
            GlyphCache::LayWhole(out, g, at, inkedTo);
        inkedTo = std::max(inkedTo, at.x() + g.width);
    }
}

// A run's coverage laid from its glyphs, as RenderRun and InkOf give it for
// an area of the given size with the pen starting at margin: what to blend,
// null when nothing is inked. The run keeps it as its mask when asked to, or
// when a kept image of its size cannot be had.
const QImage* LayRun(FontObject* f, const RunText& s, Run& run, QSize area, int margin, bool keep)
{
    int width = 0;
    if (t_measured.run != &run)
        GlyphsOf(f, s, width);
    t_measured.run = nullptr;
    const std::span<const Placed> glyphs = t_measured.Glyphs();
    ++t_laidRuns;
    // Each glyph's ink box is tight, so their union is the run's.
    int inkLeft = INT_MAX, inkTop = INT_MAX, inkRight = INT_MIN, inkBottom = INT_MIN;
    for (const Placed& p : glyphs)
        if (p.ink.bits) {
            const int x = margin + p.x + p.ink.x, y = p.ink.y;
            inkLeft = std::min(inkLeft, x);
            inkTop = std::min(inkTop, y);
            inkRight = std::max(inkRight, x + p.ink.width);
            inkBottom = std::max(inkBottom, y + p.ink.height);
        }
    if (inkRight <= inkLeft || inkBottom <= inkTop)
        return nullptr;
    const QRect ink(inkLeft, inkTop, inkRight - inkLeft, inkBottom - inkTop);
    const bool cut = ink.left() < 0 || ink.top() < 0 || ink.right() >= area.width() || ink.bottom() >= area.height();
    // Ink the area cuts is laid whole over the area, then cut as a shaped
    // run is. Else blank columns on the right make whole groups of eight, as
    // InkOf's.
    const QSize inkSize((ink.width() + 7) & ~7, ink.height());
    if (const View* view = cut || keep ? nullptr : LaidView(inkSize)) {
        LayGlyphs(view->bits, glyphs, QPoint(margin, 0) - ink.topLeft(), false);
        run.offset = ink.topLeft();
        return &view->image;
    }
    QImage laid;
    if (cut) {
        laid = QImage(area, QImage::Format_Alpha8);
        laid.fill(0);
    } else {
        // A run not kept holds its own image: the cache's memory is for kept runs.
        if (run.once) {
            laid = QImage(inkSize, QImage::Format_Alpha8);
            laid.fill(0);
        } else {
            laid = Runs().KeptMask(inkSize);
        }
    }
    const QPoint origin = cut ? QPoint(0, 0) : ink.topLeft();
    LayGlyphs(MaskBits(laid), glyphs, QPoint(margin, 0) - origin, cut);
    run.offset = origin;
    if (!cut)
        run.mask = std::move(laid);
    else
        run.mask = CutToInk(
            area.width(), area.height(), [&](int x, int y) { return laid.constScanLine(y)[x]; }, run.offset);
    return &run.mask;
}

// Draws one run with its cell's top-left at device point (x, top).
void DrawRun(DcObject* dc, const DrawTarget& t, const RunText& s, int x, int top, int width = -1)
{
    if (s.Empty() || (!t.Ok() && !g_textCaptureOpen))
        return;
    FontObject* f = dc->s.font;
    Metrics m = MetricsOf(f);
    Run* run = nullptr;
    int runWidth = 0;
    if (keepRuns) {
        run = &FoundRun(f, s);
        runWidth = run->width;
    } else {
        runWidth = Width(f->font, s.String());
    }
    if (width < 0)
        width = runWidth;
    if (g_textCaptureOpen)
        NoteDrawnRun(dc, t, s.String(), x, top, width, m.Height());
    if (!t.Ok())
        return;
    if (dc->s.bkMode == OPAQUE) {
        BrushObject bk;
        bk.color = dc->s.bkColor;
        FillWithBrush(dc, t, QRect(x, top, width, m.Height()), &bk, R2_COPYPEN);
    }
    // Room on both sides for overhanging glyphs (italics, bearings).
    const int margin = 2 + m.Height() / 4;
    QRect area(x - margin, top, width + 2 * margin, m.Height());
    if (!area.intersects(t.bounds))
        return;
    const uint32_t color = ToRgb(dc->s.textColor);
    if (!run || width != run->width) {
        BlendMask(t, RenderRun(f->font, m, s.String(), area.size(), margin), area.topLeft(), color);
        return;
    }
    const QImage* mask = &run->mask;
    if (!run->drawn) {
        if (run->fromGlyphs) {
            // Kept from the second drawing on.
            mask = LayRun(f, s, *run, area.size(), margin, run->laidOnce && !run->once);
            run->laidOnce = true;
            run->drawn = !mask || mask == &run->mask;
        } else {
            run->mask = InkOf(RenderRun(f->font, m, s.String(), area.size(), margin), run->offset);
            run->drawn = true;
        }
        if (run->drawn && !run->once)
            Runs().Account(*run);
    }
    if (mask && !mask->isNull())
        BlendMask(t, *mask, area.topLeft() + run->offset, color);
}

// A run of a font with an escapement, turned counterclockwise about the
// reference point (rx, ry); (dx, dy) is the run's top-left from that point
// before turning.
void DrawTurnedRun(DcObject* dc, const DrawTarget& t, const QString& s, int rx, int ry, int dx, int dy)
{
    const QFont& font = dc->s.font->font;
    Metrics m = MetricsOf(dc->s.font);
    const int reach = Width(font, s) + m.Height() + 4;
    QImage mask(2 * reach, 2 * reach, QImage::Format_ARGB32_Premultiplied);
    mask.fill(0);
    {
        QPainter p(&mask);
        p.setFont(font);
        p.setPen(Qt::white);
        p.translate(reach, reach);
        p.rotate(-dc->s.font->logFont.lfEscapement / 10.0);
        p.drawText(dx, dy + m.ascent, s);
    }
    BlendMask(t, mask, QPoint(rx - reach, ry - reach), ToRgb(dc->s.textColor));
}

// Places a run as TextOut does: by the text alignment, from the current
// position when TA_UPDATECP is set.
void PlaceText(DcObject* dc, const DrawTarget& t, int x, int y, const RunText& s, const int* dx, int dxCount)
{
    Metrics m = MetricsOf(dc->s.font);
    UINT align = dc->s.textAlign;
    bool updateCp = align & TA_UPDATECP;
    if (updateCp) {
        x = dc->s.current.x;
        y = dc->s.current.y;
    }
    int width = 0;
    if (dx) {
        for (int i = 0; i < dxCount; ++i)
            width += dx[i];
    } else {
        width = RunWidth(dc->s.font, s);
    }
    int left = x;
    if ((align & TA_CENTER) == TA_CENTER)
        left = x - width / 2;
    else if (align & TA_RIGHT)
        left = x - width;
    int top = y;
    if ((align & TA_BASELINE) == TA_BASELINE)
        top = y - m.ascent;
    else if (align & TA_BOTTOM)
        top = y - m.Height();
    QPoint d = QPoint(left, top) + dc->s.origin;
    if (dc->s.font->logFont.lfEscapement % 3600 != 0) {
        QPoint ref = QPoint(x, y) + dc->s.origin;
        DrawTurnedRun(dc, t, s.String(), ref.x(), ref.y(), left - x, top - y);
    } else if (!dx) {
        DrawRun(dc, t, s, d.x(), d.y(), width);
    } else {
        // Each character at its own advance: one dx entry per byte of the GBK text.
        int pos = d.x();
        int byte = 0;
        for (QChar c : s.String()) {
            int bytes = c.unicode() < 0x80 ? 1 : 2;
            const QString one(c);
            DrawRun(dc, t, RunText(one), pos, d.y());
            for (int k = 0; k < bytes && byte < dxCount; ++k)
                pos += dx[byte++];
        }
    }
    if (updateCp) {
        if ((align & TA_CENTER) == TA_CENTER)
            ;  // a centred run leaves the position where it was
        else if (align & TA_RIGHT)
            dc->s.current.x = x - width;
        else
            dc->s.current.x = x + width;
    }
}

QString StripPrefix(const QString& s)
{
    QString out;
    out.reserve(s.size());
    for (qsizetype i = 0; i < s.size(); ++i) {
        if (s[i] == u'&' && i + 1 < s.size())
            ++i;  // "&x" shows x; "&&" shows one '&'
        out += s[i];
    }
    return out;
}

bool IsWide(QChar c) { return c.unicode() >= 0x2E80; }

// Breaks a paragraph into lines no wider than maxWidth, at spaces and between
// Chinese characters; a single word wider than the line stays whole.
QStringList WrapParagraph(const QFont& font, const QString& text, int maxWidth)
{
    QStringList lines;
    QString rest = text;
    while (!rest.isEmpty()) {
        if (Width(font, rest) <= maxWidth) {
            lines << rest;
            break;
        }
        qsizetype breakAt = -1;  // length of the line when broken there
        qsizetype skip = 0;
        for (qsizetype i = 1; i <= rest.size(); ++i) {
            bool opportunity = i == rest.size() || rest[i] == u' ' || IsWide(rest[i]) || IsWide(rest[i - 1]);
            if (!opportunity)
                continue;
            if (Width(font, rest.left(i)) > maxWidth && breakAt > 0)
                break;
            breakAt = i;
            if (Width(font, rest.left(i)) > maxWidth)
                break;
        }
        if (breakAt <= 0)
            breakAt = rest.size();
        while (breakAt + skip < rest.size() && rest[breakAt + skip] == u' ')
            ++skip;
        lines << rest.left(breakAt);
        rest = rest.mid(breakAt + skip);
        skip = 0;
    }
    if (lines.isEmpty())
        lines << QString();
    return lines;
}

QString Elide(FontObject* f, const QString& s, int maxWidth)
{
    // Most captions fit: their width is the kept run's.
    if (RunWidth(f, RunText(s)) <= maxWidth)
        return s;
    const QFont& font = f->font;
    QString cut = s;
    const QString dots = QStringLiteral("...");
    while (!cut.isEmpty() && Width(font, cut + dots) > maxWidth)
        cut.chop(1);
    return cut + dots;
}

QString ExpandTabs(const QString& s)
{
    QString out;
    for (QChar c : s) {
        if (c == u'\t')
            out += QString(8 - out.size() % 8, u' ');
        else
            out += c;
    }
    return out;
}

}  // namespace

void SetKeepTextRuns(bool keep)
{
    keepRuns = keep;
    // Runs kept before would be found again once switched back on.
    if (!keep)
        Runs().Clear();
}

long RunsLaidFromGlyphs() { return t_laidRuns; }

BOOL TextOut(HDC hdc, int x, int y, LPCSTR text, int length)
{
    DcObject* dc = DcOf(hdc);
    if (!dc || !text || length < 0)
        return FALSE;
    PlaceText(dc, TargetOf(dc), x, y, RunText(text, length), nullptr, 0);
    return TRUE;
}

BOOL ExtTextOut(HDC hdc, int x, int y, UINT options, const RECT* rc, LPCSTR text, UINT length, const int* dx)
{
    DcObject* dc = DcOf(hdc);
    if (!dc)
        return FALSE;
    DrawTarget t = TargetOf(dc);
    if (rc && (options & (ETO_OPAQUE | ETO_CLIPPED))) {
        QRect r = QRect(QPoint(rc->left, rc->top), QPoint(rc->right - 1, rc->bottom - 1)).translated(dc->s.origin);
        if (options & ETO_OPAQUE) {
            BrushObject bk;
            bk.color = dc->s.bkColor;
            FillWithBrush(dc, t, r, &bk, R2_COPYPEN);
        }
        if (options & ETO_CLIPPED)
            t = ClipTo(t, r);
    }
    if (text && length > 0)
        PlaceText(dc, t, x, y, RunText(text, static_cast<int>(length)), dx, static_cast<int>(length));
    return TRUE;
}

int DrawText(HDC hdc, LPCSTR text, int length, RECT* rc, UINT format)
{
    DcObject* dc = DcOf(hdc);
    if (!dc || !text || !rc)
        return 0;
    QString s = ToQString(text, length < 0 ? static_cast<int>(std::strlen(text)) : length);
    if (!(format & DT_NOPREFIX))
        s = StripPrefix(s);
    if (format & DT_EXPANDTABS)
        s = ExpandTabs(s);
    const QFont& font = dc->s.font->font;
    Metrics m = MetricsOf(dc->s.font);
    int rectWidth = rc->right - rc->left;

    QStringList lines;
    if (format & DT_SINGLELINE) {
        s.remove(u'\r');
        s.remove(u'\n');
        lines << s;
    } else {
        s.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
        s.replace(u'\r', u'\n');
        for (const QString& para : s.split(u'\n'))
            lines << ((format & DT_WORDBREAK) ? WrapParagraph(font, para, rectWidth) : QStringList{para});
    }
    if (format & (DT_END_ELLIPSIS | DT_WORD_ELLIPSIS | DT_PATH_ELLIPSIS))
        for (QString& line : lines)
            line = Elide(dc->s.font, line, rectWidth);

    int lineHeight = m.Height();
    int total = lineHeight * static_cast<int>(lines.size());
    if (format & DT_CALCRECT) {
        int widest = 0;
        for (const QString& line : lines)
            widest = std::max(widest, RunWidth(dc->s.font, RunText(line)));
        // Wrapped text keeps the width unless a word is wider or it all fits on one line.
        if (!(format & DT_WORDBREAK) || widest > rectWidth || lines.size() == 1)
            rc->right = rc->left + widest;
        rc->bottom = rc->top + total;
        return total;
    }

    int top = rc->top;
    if (format & DT_SINGLELINE) {
        if (format & DT_VCENTER)
            top = rc->top + (rc->bottom - rc->top - lineHeight) / 2;
        else if (format & DT_BOTTOM)
            top = rc->bottom - lineHeight;
    }
    DrawTarget t = TargetOf(dc);
    if (!(format & DT_NOCLIP))
        t = ClipTo(t, QRect(QPoint(rc->left, rc->top), QPoint(rc->right - 1, rc->bottom - 1)).translated(dc->s.origin));
    int y = top;
    for (const QString& line : lines) {
        int w = RunWidth(dc->s.font, RunText(line));
        int x = rc->left;
        if (format & DT_CENTER)
            x = rc->left + (rectWidth - w) / 2;
        else if (format & DT_RIGHT)
            x = rc->right - w;
        DrawRun(dc, t, RunText(line), x + dc->s.origin.x(), y + dc->s.origin.y(), w);
        y += lineHeight;
    }
    return (format & (DT_VCENTER | DT_BOTTOM)) && (format & DT_SINGLELINE) ? top - rc->top + total : total;
}

BOOL GetTextExtentPoint32(HDC hdc, LPCSTR text, int length, SIZE* size)
{
    DcObject* dc = DcOf(hdc);
    if (!dc || !size || length < 0)
        return FALSE;
    *size = SIZE{text ? RunWidth(dc->s.font, RunText(text, length)) : 0, MetricsOf(dc->s.font).Height()};
    return TRUE;
}

BOOL GetTextMetrics(HDC hdc, TEXTMETRIC* tm)
{
    DcObject* dc = DcOf(hdc);
    if (!dc || !tm)
        return FALSE;
    const QFont& font = dc->s.font->font;
    QFontMetrics fm(font);
    std::memset(tm, 0, sizeof *tm);
    tm->tmAscent = fm.ascent();
    tm->tmDescent = fm.descent();
    tm->tmHeight = fm.ascent() + fm.descent();
    tm->tmInternalLeading = std::max(0, tm->tmHeight - font.pixelSize());
    tm->tmExternalLeading = std::max(0, fm.leading());
    tm->tmAveCharWidth = fm.averageCharWidth();
    tm->tmMaxCharWidth = fm.maxWidth();
    tm->tmWeight = dc->s.font->logFont.lfWeight ? dc->s.font->logFont.lfWeight : FW_NORMAL;
    tm->tmDigitizedAspectX = 96;
    tm->tmDigitizedAspectY = 96;
    tm->tmFirstChar = 0x20;
    tm->tmLastChar = 0xFF;
    tm->tmDefaultChar = '?';
    tm->tmBreakChar = ' ';
    tm->tmItalic = dc->s.font->logFont.lfItalic;
    tm->tmUnderlined = dc->s.font->logFont.lfUnderline;
    tm->tmStruckOut = dc->s.font->logFont.lfStrikeOut;
    tm->tmPitchAndFamily = dc->s.font->logFont.lfPitchAndFamily;
    tm->tmCharSet = dc->s.font->logFont.lfCharSet;
    return TRUE;
}
