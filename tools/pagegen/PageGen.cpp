// Writes page files from a text description, in any stored version. It lays
// the records out by itself, so that the program's reader is checked against
// an independent writer.
//
//   pagegen <description.txt> <out.ppg> [version]
//
// Description (UTF-8; "#" starts a comment; two blanks of indent per level):
//   name <page name>
//   <kind> <split kind 1-4> <ratio> [key=value ...]
// kinds: split, empty, report, trend, kline, ranking, news, f10, tstyle;
// keys: stk=M.G.I, code=<folder>:<code>, block=<id>, blocks=<name,...>,
// blockids=<id,...>, columns=<id,...>, sort=<id>, fixed=<n>, graphs=<name,...>,
// cycle=<n>, flags=<n>, zoom=<n>, top=<n>, property=<n>, url=<text>,
// linked=1, info=0|1, overlays=<folder:code,...>, overlaystk=<M.G.I,...>.
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <iconv.h>
#include <iostream>
#include <map>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

namespace {

std::string ToGbk(const std::string& utf8)
{
    iconv_t cd = iconv_open("GBK", "UTF-8");
    if (cd == reinterpret_cast<iconv_t>(-1))
        return utf8;
    std::string out(utf8.size() * 2 + 4, '\0');
    char* in = const_cast<char*>(utf8.data());
    size_t inLeft = utf8.size(), outLeft = out.size();
    char* o = out.data();
    iconv(cd, &in, &inLeft, &o, &outLeft);
    iconv_close(cd);
    out.resize(out.size() - outLeft);
    return out;
}

std::vector<std::string> Split(const std::string& s, char sep)
{
    std::vector<std::string> parts;
    std::string part;
    std::istringstream in(s);
    while (std::getline(in, part, sep))
        if (!part.empty())
            parts.push_back(part);
    return parts;
}

struct Stk {
    uint8_t market = 0, group = 0;
    uint16_t index = 0;
};

Stk ParseStk(const std::string& s)
{
    Stk k;
    const auto p = Split(s, '.');
    if (p.size() == 3) {
        k.market = static_cast<uint8_t>(std::stoi(p[0]));
        k.group = static_cast<uint8_t>(std::stoi(p[1]));
        k.index = static_cast<uint16_t>(std::stoi(p[2]));
    }
    return k;
}

std::string CodeText(const std::string& folderColonCode)
{
    std::string t = folderColonCode;
    const size_t colon = t.find(':');
    if (colon != std::string::npos)
        t[colon] = ' ';
    return t;
}

struct Node {
    std::string kind;
    int split = 1;
    float ratio = 1.0f;
    std::map<std::string, std::string> keys;
    std::vector<std::unique_ptr<Node>> children;

    std::string Key(const std::string& k, const std::string& def = "") const
    {
        auto it = keys.find(k);
        return it == keys.end() ? def : it->second;
    }
    int Int(const std::string& k, int def) const
    {
        const std::string v = Key(k);
        return v.empty() ? def : std::stoi(v);
    }
};

int KindCode(const std::string& kind)
{
    static const std::map<std::string, int> codes = {{"empty", 0},       {"trend", 0x1001}, {"kline", 0x1002},
                                                     {"ranking", 0x2000}, {"report", 0x2001}, {"news", 0x2003},
                                                     {"f10", 0x2004},    {"tstyle", 0x2006}};
    auto it = codes.find(kind);
    return it == codes.end() ? 0 : it->second;
}

// A byte image with typed stores at offsets.
struct Image {
    explicit Image(size_t n) : bytes(n, '\0') {}
    template <class T>
    void Put(size_t at, T v)
    {
        std::memcpy(bytes.data() + at, &v, sizeof v);
    }
    void Text(size_t at, const std::string& s, size_t room)
    {
        std::memcpy(bytes.data() + at, s.data(), std::min(s.size(), room - 1));
    }
    void Fill(size_t at, size_t n, uint8_t b) { std::memset(bytes.data() + at, b, n); }
    std::string bytes;
};

// Field places of the view record of a version.
struct ViewPlaces {
    size_t size, lead; // lead: a version-14 record carries a version-13 one behind 568 bytes
    int columnRoom, blocks, blockWidth, blockRoom, graphCount, zoom, cycleCount, detail, detailRoom, property, url,
        names, nameRoom, text;
};

ViewPlaces ViewPlacesOf(int v)
{
    switch (v) {
    case 5: return {268, 0, 64, 92, 4, 16, 160, -1, -1, -1, 0, -1, -1, -1, 0, -1};
    case 7: return {524, 0, 64, 92, 4, 16, 160, -1, -1, -1, 0, -1, -1, 268, 16, -1};
    case 8:
    case 9: return {532, 0, 64, 92, 4, 16, 160, 268, 272, -1, 0, -1, -1, 276, 16, -1};
    case 10: return {564, 0, 64, 92, 4, 16, 160, 268, 272, -1, 0, -1, -1, 276, 16, 532};
    case 11: return {1396, 0, 64, 92, 2, 64, 224, 332, 336, -1, 0, -1, -1, 340, 64, 1364};
    case 12: return {1432, 0, 64, 92, 2, 64, 224, 332, 336, 340, 32, 372, -1, 376, 64, 1400};
    case 13: return {1560, 0, 64, 92, 2, 64, 224, 332, 336, 340, 32, 372, 376, 504, 64, 1528};
    case 14: return {2128, 568, 64, 92, 2, 64, 224, 332, 336, 340, 32, 372, 376, 504, 64, 1528};
    default: return {1716, 0, 128, 156, 2, 64, 284, 392, 396, 400, 128, 528, 532, 660, 64, 1684};
    }
}

struct DataPlaces {
    size_t size;
    int blockWidth, blockRoom, columnRoom, chunk, ratios, overlayNames, property, blockNames;
};

DataPlaces DataPlacesOf(int v)
{
    switch (v) {
    case 5: return {3752, 4, 16, 64, 148, -1, -1, -1, -1};
    case 7: return {3776, 4, 16, 64, 148, 3752, -1, -1, -1};
    case 8:
    case 9: return {3784, 4, 16, 64, 148, 3752, -1, -1, -1};
    case 10: return {4040, 4, 16, 64, 148, 3752, 3784, -1, -1};
    case 11:
    case 12:
    case 13:
    case 14: return {4128, 2, 64, 64, 212, 3812, 3832, 4120, -1};
    case 15: return {4160, 2, 64, 128, 276, 3876, 3896, 4152, -1};
    default: return {5184, 2, 64, 128, 276, 3876, 3896, 4152, 4160};
    }
}

std::vector<std::string> DefaultColumns() { return Split("0,1,6,24,25,26,28,29,7,10,59,30,3,4,5,11", ','); }

std::string ViewRecord(const Node& n, int version)
{
    const ViewPlaces p = ViewPlacesOf(version);
    Image img(p.size);
    const size_t b = p.lead;
    const int kind = KindCode(n.kind);
    if (p.lead) {
        img.Put<uint16_t>(0, 0x2004); // the leading record is never read
        img.Fill(2, p.lead - 2, 0x5A);
    }
    img.Put<uint16_t>(b, static_cast<uint16_t>(kind));
    const Stk s = ParseStk(n.Key("stk", "0.0.0"));
    img.Put<uint8_t>(b + 2, s.market);
    img.Put<uint8_t>(b + 3, s.group);
    img.Put<uint16_t>(b + 4, s.index);
    const bool report = kind == 0x2001;
    std::vector<std::string> columns = report ? Split(n.Key("columns"), ',') : std::vector<std::string>{};
    if (report && columns.empty())
        columns = DefaultColumns();
    img.Put<int32_t>(b + 8, static_cast<int32_t>(columns.size()));
    img.Put<int32_t>(b + 12, n.Int("fixed", 0));
    img.Put<int32_t>(b + 16, n.Int("sort", 0));
    for (size_t i = 0; i < columns.size() && int(i) < p.columnRoom; ++i)
        img.Put<uint8_t>(b + 20 + i, static_cast<uint8_t>(std::stoi(columns[i])));
    const size_t counts = b + 20 + size_t(p.columnRoom);
    const std::vector<std::string> names = Split(n.Key("blocks"), ',');
    const std::vector<std::string> ids = Split(n.Key("blockids"), ',');
    const size_t blockCount = report ? std::max(names.size(), ids.size()) : (kind == 0x2000 ? 1 : 0);
    img.Put<int32_t>(counts, static_cast<int32_t>(blockCount));
    img.Put<int32_t>(counts + 4, n.Int("block", 0));
    for (size_t i = 0; i < ids.size() && int(i) < p.blockRoom; ++i) {
        if (p.blockWidth == 4)
            img.Put<uint32_t>(b + p.blocks + 4 * i, uint32_t(std::stoi(ids[i])));
        else
            img.Put<uint16_t>(b + p.blocks + 2 * i, uint16_t(std::stoi(ids[i])));
    }
    if (kind == 0x2000 && ids.empty())
        img.Put<uint16_t>(b + p.blocks, 11);
    const std::vector<std::string> graphs = Split(n.Key("graphs", kind == 0x1002 ? "K,VOL,MACD" : ""), ',');
    const int graphCount = kind == 0x1001 ? n.Int("graphcount", 2) : static_cast<int>(graphs.size());
    img.Put<int32_t>(b + p.graphCount, graphCount);
    for (size_t i = 0; i < graphs.size() && i < 6; ++i)
        img.Text(b + p.graphCount + 4 + 16 * i, graphs[i], 16);
    img.Put<uint8_t>(b + p.graphCount + 100, static_cast<uint8_t>(n.Int("cycle", kind == 0x1002 ? 8 : 0)));
    img.Put<uint32_t>(b + p.graphCount + 104, static_cast<uint32_t>(n.Int("flags", 0)));
    if (p.zoom >= 0) {
        img.Put<int32_t>(b + p.zoom, n.Int("zoom", report || kind == 0x2006 ? 1 : 0));
        img.Put<int32_t>(b + p.cycleCount, n.Int("top", report ? -1 : (kind == 0x1002 ? 1 : 0)));
    }
    if (p.property >= 0)
        img.Put<uint32_t>(b + p.property, static_cast<uint32_t>(n.Int("property", 0)));
    if (p.url >= 0)
        img.Text(b + p.url, n.Key("url"), 128);
    if (p.names >= 0 && report)
        for (size_t i = 0; i < names.size() && int(i) < p.nameRoom; ++i)
            img.Text(b + p.names + 16 * i, ToGbk(names[i]), 16);
    if (p.text >= 0 && !n.Key("code").empty())
        img.Text(b + p.text, CodeText(n.Key("code")), 32);
    return img.bytes;
}

std::string DataRecord(const Node& n, int version)
{
    const DataPlaces p = DataPlacesOf(version);
    Image img(p.size);
    const int kind = KindCode(n.kind);
    const std::vector<std::string> ids = Split(n.Key("blockids"), ',');
    img.Put<int32_t>(0, kind == 0x2001 ? static_cast<int32_t>(ids.size()) : 0);
    img.Put<int32_t>(4, n.Int("block", 0));
    for (size_t i = 0; i < ids.size() && int(i) < p.blockRoom; ++i) {
        if (p.blockWidth == 4)
            img.Put<uint32_t>(8 + 4 * i, uint32_t(std::stoi(ids[i])));
        else
            img.Put<uint16_t>(8 + 2 * i, uint16_t(std::stoi(ids[i])));
    }
    const size_t counts = 8 + size_t(p.blockRoom * p.blockWidth);
    const std::vector<std::string> columns = DefaultColumns();
    img.Put<int32_t>(counts, static_cast<int32_t>(columns.size()));
    for (size_t i = 0; i < columns.size(); ++i)
        img.Put<uint8_t>(counts + 12 + i, static_cast<uint8_t>(std::stoi(columns[i])));
    // From the trend's chart count to the four flag bytes all versions agree.
    const size_t c = static_cast<size_t>(p.chunk);
    img.Put<int32_t>(c, 2);
    const std::vector<std::string> graphs = Split(n.Key("graphs", "K,VOL,MACD"), ',');
    img.Put<int32_t>(c + 4, static_cast<int32_t>(graphs.size()));
    for (size_t i = 0; i < graphs.size() && i < 6; ++i)
        img.Text(c + 8 + 16 * i, graphs[i], 16);
    const std::vector<std::string> overlays = Split(n.Key("overlaystk"), ',');
    for (size_t i = 0; i < 8; ++i) {
        const size_t at = c + 232 + 4 * i;
        if (i < overlays.size()) {
            const Stk s = ParseStk(overlays[i]);
            img.Put<uint8_t>(at, s.market), img.Put<uint8_t>(at + 1, s.group), img.Put<uint16_t>(at + 2, s.index);
        } else if (i == overlays.size()) {
            img.Put<uint32_t>(at, 0xFFFFFFFFu);
        }
    }
    for (int a = 0; a < 6; ++a) {
        img.Fill(c + 268 + 256 * size_t(a) + 8, 8, 0xFF); // reference lines end
        img.Fill(c + 1804 + 128 * size_t(a), 8, 0xFF);    // parameters unset
    }
    for (int m = 0; m < 8; ++m)
        img.Fill(c + 2572 + 128 * size_t(m), 8, 0xFF);
    img.Put<uint8_t>(c + 3596, 0);
    img.Put<uint8_t>(c + 3597, 1);
    img.Put<uint8_t>(c + 3598, static_cast<uint8_t>(n.Int("linked", 0)));
    img.Put<uint8_t>(c + 3599, static_cast<uint8_t>(n.Int("info", 1)));
    if (p.overlayNames >= 0) {
        const std::vector<std::string> texts = Split(n.Key("overlays"), ',');
        for (size_t i = 0; i < texts.size() && i < 8; ++i)
            img.Text(size_t(p.overlayNames) + 32 * i, CodeText(texts[i]), 32);
    }
    if (p.property >= 0)
        img.Put<uint32_t>(size_t(p.property), static_cast<uint32_t>(n.Int("property", 0)));
    return img.bytes;
}

class Writer {
public:
    explicit Writer(int version) : version_(version) {}

    uint32_t Write(const Node& n)
    {
        const uint32_t at = static_cast<uint32_t>(body_.size());
        Image rec(20);
        const bool leaf = n.kind != "split";
        rec.Put<uint32_t>(8, leaf ? 1 : 0);
        rec.Put<uint32_t>(12, static_cast<uint32_t>(n.split));
        rec.Put<float>(16, n.ratio);
        body_ += rec.bytes;
        if (leaf) {
            body_ += ViewRecord(n, version_);
            body_ += DataRecord(n, version_);
            return at;
        }
        for (size_t i = 0; i < n.children.size() && i < 2; ++i) {
            const uint32_t child = Write(*n.children[i]);
            std::memcpy(body_.data() + at + 4 * i, &child, 4);
        }
        return at;
    }

    std::string File(const std::string& name) const
    {
        Image head(76);
        char magic[9];
        std::snprintf(magic, sizeof magic, "ktpage%02d", version_);
        std::memcpy(head.bytes.data(), magic, 8);
        head.Text(8, ToGbk(name), 64);
        head.Put<uint32_t>(72, static_cast<uint32_t>(body_.size()));
        return head.bytes + body_;
    }

private:
    int version_;
    std::string body_;
};

bool Parse(const std::string& path, std::string& name, std::unique_ptr<Node>& top)
{
    std::ifstream in(path);
    if (!in)
        return false;
    std::vector<std::pair<int, Node*>> stack;
    std::string line;
    while (std::getline(in, line)) {
        if (const size_t hash = line.find('#'); hash != std::string::npos)
            line.erase(hash);
        const size_t first = line.find_first_not_of(' ');
        if (first == std::string::npos)
            continue;
        std::istringstream words(line.substr(first));
        std::string kind;
        words >> kind;
        if (kind == "name") {
            std::getline(words >> std::ws, name);
            continue;
        }
        auto node = std::make_unique<Node>();
        node->kind = kind;
        words >> node->split >> node->ratio;
        std::string kv;
        while (words >> kv)
            if (const size_t eq = kv.find('='); eq != std::string::npos)
                node->keys[kv.substr(0, eq)] = kv.substr(eq + 1);
        const int depth = static_cast<int>(first / 2);
        while (!stack.empty() && stack.back().first >= depth)
            stack.pop_back();
        Node* raw = node.get();
        if (stack.empty()) {
            if (top)
                return false;
            top = std::move(node);
        } else {
            stack.back().second->children.push_back(std::move(node));
        }
        stack.push_back({depth, raw});
    }
    return top != nullptr;
}

} // namespace

int main(int argc, char** argv)
{
    if (argc < 3) {
        std::cerr << "usage: pagegen <description.txt> <out.ppg> [version 5, 7-16]\n";
        return 2;
    }
    const int version = argc > 3 ? std::atoi(argv[3]) : 16;
    if (version != 5 && (version < 7 || version > 16)) {
        std::cerr << "pagegen: no page-file version " << version << "\n";
        return 2;
    }
    std::string name;
    std::unique_ptr<Node> top;
    if (!Parse(argv[1], name, top)) {
        std::cerr << "pagegen: cannot read " << argv[1] << "\n";
        return 1;
    }
    Writer writer(version);
    writer.Write(*top);
    std::ofstream out(argv[2], std::ios::binary);
    const std::string bytes = writer.File(name);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    return out ? 0 : 1;
}
