// What the simulated exchanges list: their markets, trading sessions,
// products and contracts, the stocks and bonds of the two stock exchanges and
// the option series with their strike ladders. The instruments of the first
// small market stay first, at their indexes, so that stored lists keep
// meaning the same instruments.
#include "quote-sim/SimMarket.h"

#include "quote-sim/SimCalendar.h"
#include "quote-sim/SimHash.h"

#include "platform/Text.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <iterator>

namespace sim {

namespace {

// Sessions. A night session's hours after midnight count on from 24, and so
// does the day session that follows it.
const std::vector<SimPeriod> kStockDay = {{930, 1130}, {1300, 1500}};
const std::vector<SimPeriod> kBondFuturesDay = {{915, 1130}, {1300, 1515}};
// These are 9:00 to 10:15, 10:30 to 11:30 and 13:30 to 15:00 with 24 added to the hours: 3300 is
// 33:00, which is 9:00 on the day after the night session began.
const std::vector<SimPeriod> kCommodityDay = {{3300, 3415}, {3430, 3530}, {3730, 3900}};
// The same clock hours as kCommodityDay, but without the 24 hours added: the options market that
// uses them has no night session, and its day runs from 900 to 1500.
const std::vector<SimPeriod> kOptionDay = {{900, 1015}, {1030, 1130}, {1330, 1500}};

// nightEnd is in the same running count: 2300 ends at 23:00, 2500 at 1:00 and 2630 at 2:30. The
// night has to come first, because BuildMarkets turns the periods into minutes in the order they
// stand here.
std::vector<SimPeriod> NightThen(uint16_t nightEnd)
{
    std::vector<SimPeriod> p = {{2100, nightEnd}};
    p.insert(p.end(), kCommodityDay.begin(), kCommodityDay.end());
    return p;
}

// Fills only what every listing gives. The reference is a raw price, so divisor must be 10 to the
// power of decimals: 101250 with divisor 1000 is 101.250. Tick, limit, exchange, volume unit,
// activity and the option fields keep their SimInstrument defaults until the caller or a later
// pass sets them.
SimInstrument Instrument(const std::string& code, const std::string& name, uint8_t group, uint8_t decimals,
                         uint32_t divisor, uint16_t multiplier, int32_t reference, uint32_t openInterest = 0)
{
    SimInstrument i;
    i.code = code;
    i.name = name;
    i.group = group;
    i.decimals = decimals;
    i.divisor = divisor;
    i.multiplier = multiplier;
    i.reference = reference;
    i.openInterest = openInterest;
    return i;
}

// Commodity futures market (id 2100): its groups, by exchange and session.
enum CommodityGroup : uint8_t {
    // Each value is an index into commodity.groups in BuildMarkets, so the two lists must keep the
    // same order. A value moved here alone would give its products another exchange's group and
    // trading hours.
    kShfeNight01, kDceNight, kShfeNight0230, kShfeNight23, kShfeDay, kDceDay, kCzceNight, kCzceDay, kGfexDay,
};

// The template of one product's contracts. Contract makes an instrument of it for each month, and
// ApplyProductTerms copies part of it onto contracts that were listed by hand.
struct Product {
    const char* code;   // the contract codes are the product code and yymm
    const char* name;   // UTF-8
    uint8_t group;
    const char* exchange;
    uint8_t decimals;
    // For example au has decimals 2 and price 62000, which is 620.00; its tick of 2 is then 0.02.
    int32_t price;      // raw, divisor 10^decimals
    int32_t tick;       // raw
    uint16_t multiplier;
    double limit;
    uint32_t maxVolume;
    uint32_t interest;
    // One contract is listed per entry, in this order, unless its code is listed already.
    std::vector<int> months; // yymm
};

// The products of the commodity exchanges, each exchange's in its tab's order.
const std::vector<Product>& CommodityProducts()
{
    // Built once, at the first call, so the pointers FindProduct returns into it stay valid.
    // BuildMarkets lists the contracts in this order; a product or month put in the middle moves
    // the indexes of every contract after it.
    static const std::vector<Product> list = {
        // Shanghai futures exchange and its energy centre
        {"cu", "沪铜", kShfeNight01, "SHFE", 0, 72000, 10, 5, 0.07, 500, 90000, {2701, 2702}},
        {"al", "沪铝", kShfeNight01, "SHFE", 0, 19500, 5, 5, 0.07, 500, 220000, {2701, 2702, 2703}},
        {"zn", "沪锌", kShfeNight01, "SHFE", 0, 23500, 5, 5, 0.07, 500, 120000, {2701, 2702, 2703}},
        {"pb", "沪铅", kShfeNight01, "SHFE", 0, 16800, 5, 5, 0.07, 500, 60000, {2701, 2702}},
        {"ni", "沪镍", kShfeNight01, "SHFE", 0, 128000, 10, 1, 0.1, 500, 100000, {2701, 2702, 2703}},
        {"sn", "沪锡", kShfeNight01, "SHFE", 0, 265000, 10, 1, 0.1, 500, 30000, {2701, 2702}},
        {"ao", "氧化铝", kShfeNight01, "SHFE", 0, 3300, 1, 20, 0.07, 500, 200000, {2701, 2702, 2703}},
        {"ss", "不锈钢", kShfeNight01, "SHFE", 0, 13500, 5, 5, 0.07, 500, 110000, {2701, 2702}},
        {"bc", "国际铜", kShfeNight01, "INE", 0, 64000, 10, 5, 0.07, 500, 20000, {2701, 2702}},
        {"au", "沪金", kShfeNight0230, "SHFE", 2, 62000, 2, 1000, 0.08, 500, 180000, {2702, 2704, 2706}},
        {"ag", "沪银", kShfeNight0230, "SHFE", 0, 7800, 1, 15, 0.09, 500, 500000, {2702, 2703, 2706}},
        {"sc", "原油", kShfeNight0230, "INE", 1, 5600, 1, 1000, 0.08, 500, 60000, {2701, 2702, 2703}},
        {"rb", "螺纹钢", kShfeNight23, "SHFE", 0, 3300, 1, 10, 0.07, 500, 1800000, {2701, 2705, 2710}},
        {"hc", "热卷", kShfeNight23, "SHFE", 0, 3450, 1, 10, 0.07, 500, 1200000, {2701, 2705, 2710}},
        {"fu", "燃油", kShfeNight23, "SHFE", 0, 3000, 1, 10, 0.08, 500, 400000, {2701, 2705, 2709}},
        {"bu", "沥青", kShfeNight23, "SHFE", 0, 3500, 2, 10, 0.08, 500, 500000, {2701, 2706, 2709}},
        {"ru", "橡胶", kShfeNight23, "SHFE", 0, 15000, 5, 10, 0.08, 500, 200000, {2701, 2705, 2709}},
        {"sp", "纸浆", kShfeNight23, "SHFE", 0, 5600, 2, 10, 0.07, 500, 250000, {2701, 2705, 2709}},
        {"br", "丁二烯橡胶", kShfeNight23, "SHFE", 0, 12500, 5, 5, 0.08, 500, 40000, {2701, 2702, 2703}},
        {"lu", "低硫燃油", kShfeNight23, "INE", 0, 3900, 1, 10, 0.08, 500, 150000, {2701, 2702, 2703}},
        {"nr", "20号胶", kShfeNight23, "INE", 0, 12000, 5, 10, 0.08, 500, 60000, {2701, 2702, 2703}},
        {"wr", "线材", kShfeDay, "SHFE", 0, 3800, 1, 10, 0.07, 500, 200, {2701, 2705}},
        {"ec", "集运指数", kShfeDay, "INE", 1, 18000, 1, 50, 0.18, 100, 50000, {2702, 2704, 2706}},
        // Dalian commodity exchange
        {"a", "豆一", kDceNight, "DCE", 0, 4100, 1, 10, 0.06, 1000, 180000, {2701, 2703, 2705}},
        {"b", "豆二", kDceNight, "DCE", 0, 3700, 1, 10, 0.06, 1000, 120000, {2701, 2703, 2705}},
        {"m", "豆粕", kDceNight, "DCE", 0, 3000, 1, 10, 0.06, 1000, 1500000, {2701, 2703, 2705}},
        {"y", "豆油", kDceNight, "DCE", 0, 7900, 2, 10, 0.06, 1000, 600000, {2701, 2705, 2709}},
        {"p", "棕榈油", kDceNight, "DCE", 0, 8600, 2, 10, 0.07, 1000, 500000, {2701, 2705, 2709}},
        {"c", "玉米", kDceNight, "DCE", 0, 2250, 1, 10, 0.05, 1000, 1400000, {2701, 2703, 2705}},
        {"cs", "淀粉", kDceNight, "DCE", 0, 2600, 1, 10, 0.05, 1000, 300000, {2701, 2703, 2705}},
        {"rr", "粳米", kDceNight, "DCE", 0, 3500, 1, 10, 0.05, 1000, 5000, {2701, 2705}},
        {"l", "塑料", kDceNight, "DCE", 0, 7800, 1, 5, 0.06, 1000, 500000, {2701, 2705, 2709}},
        {"v", "PVC", kDceNight, "DCE", 0, 5300, 1, 5, 0.06, 1000, 900000, {2701, 2705, 2709}},
        {"pp", "聚丙烯", kDceNight, "DCE", 0, 7400, 1, 5, 0.06, 1000, 600000, {2701, 2705, 2709}},
        {"eb", "苯乙烯", kDceNight, "DCE", 0, 8200, 1, 5, 0.07, 1000, 300000, {2701, 2702, 2703}},
        {"eg", "乙二醇", kDceNight, "DCE", 0, 4500, 1, 10, 0.07, 1000, 400000, {2701, 2705, 2709}},
        {"pg", "液化气", kDceNight, "DCE", 0, 4600, 1, 20, 0.08, 1000, 150000, {2701, 2702, 2703}},
        {"j", "焦炭", kDceNight, "DCE", 1, 20000, 5, 100, 0.08, 500, 40000, {2701, 2705, 2709}},
        {"jm", "焦煤", kDceNight, "DCE", 1, 13000, 5, 60, 0.08, 500, 500000, {2701, 2705, 2709}},
        {"i", "铁矿石", kDceNight, "DCE", 1, 7800, 5, 100, 0.11, 1000, 800000, {2701, 2705, 2709}},
        {"jd", "鸡蛋", kDceDay, "DCE", 0, 3500, 1, 10, 0.06, 1000, 300000, {2701, 2705, 2709}},
        {"lh", "生猪", kDceDay, "DCE", 0, 14500, 5, 16, 0.08, 500, 100000, {2701, 2703, 2705}},
        {"fb", "纤维板", kDceDay, "DCE", 1, 14000, 5, 10, 0.05, 1000, 3000, {2701, 2705}},
        {"bb", "胶合板", kDceDay, "DCE", 2, 16000, 5, 500, 0.05, 1000, 500, {2701, 2705}},
        {"lg", "原木", kDceDay, "DCE", 1, 8000, 5, 90, 0.06, 500, 20000, {2701, 2703, 2705}},
        // Zhengzhou commodity exchange
        {"CF", "棉花", kCzceNight, "CZCE", 0, 14500, 5, 5, 0.06, 1000, 600000, {2701, 2705, 2709}},
        {"CY", "棉纱", kCzceNight, "CZCE", 0, 20500, 5, 5, 0.06, 1000, 20000, {2701, 2705}},
        {"SR", "白糖", kCzceNight, "CZCE", 0, 5800, 1, 10, 0.06, 1000, 500000, {2701, 2705, 2709}},
        {"OI", "菜油", kCzceNight, "CZCE", 0, 9000, 1, 10, 0.07, 1000, 200000, {2701, 2705, 2709}},
        {"RM", "菜粕", kCzceNight, "CZCE", 0, 2500, 1, 10, 0.06, 1000, 700000, {2701, 2705, 2709}},
        {"TA", "PTA", kCzceNight, "CZCE", 0, 5000, 2, 5, 0.06, 1000, 1500000, {2701, 2705, 2709}},
        {"MA", "甲醇", kCzceNight, "CZCE", 0, 2500, 1, 10, 0.07, 1000, 1000000, {2701, 2705, 2709}},
        {"FG", "玻璃", kCzceNight, "CZCE", 0, 1300, 1, 20, 0.07, 1000, 900000, {2701, 2705, 2709}},
        {"SA", "纯碱", kCzceNight, "CZCE", 0, 1500, 1, 20, 0.07, 1000, 1200000, {2701, 2705, 2709}},
        {"PF", "短纤", kCzceNight, "CZCE", 0, 7200, 2, 5, 0.06, 1000, 200000, {2701, 2705, 2709}},
        {"PX", "对二甲苯", kCzceNight, "CZCE", 0, 7000, 2, 5, 0.07, 1000, 150000, {2701, 2705, 2709}},
        {"SH", "烧碱", kCzceNight, "CZCE", 0, 2500, 1, 30, 0.07, 1000, 150000, {2701, 2705, 2709}},
        {"WH", "强麦", kCzceDay, "CZCE", 0, 2500, 1, 20, 0.07, 1000, 1000, {2701, 2705}},
        {"PM", "普麦", kCzceDay, "CZCE", 0, 2400, 1, 50, 0.07, 1000, 100, {2701, 2705}},
        {"RI", "早籼稻", kCzceDay, "CZCE", 0, 2600, 1, 20, 0.05, 1000, 100, {2701, 2705}},
        {"JR", "粳稻", kCzceDay, "CZCE", 0, 3000, 1, 20, 0.05, 1000, 100, {2701, 2705}},
        {"LR", "晚籼稻", kCzceDay, "CZCE", 0, 2700, 1, 20, 0.05, 1000, 100, {2701, 2705}},
        {"AP", "苹果", kCzceDay, "CZCE", 0, 7500, 1, 10, 0.08, 1000, 150000, {2701, 2705, 2710}},
        {"CJ", "红枣", kCzceDay, "CZCE", 0, 11000, 5, 5, 0.07, 1000, 60000, {2701, 2705, 2709}},
        {"PK", "花生", kCzceDay, "CZCE", 0, 8500, 2, 5, 0.06, 1000, 100000, {2701, 2704, 2710}},
        {"UR", "尿素", kCzceDay, "CZCE", 0, 1800, 1, 20, 0.06, 1000, 300000, {2701, 2705, 2709}},
        {"SF", "硅铁", kCzceDay, "CZCE", 0, 6200, 2, 5, 0.07, 1000, 200000, {2701, 2705, 2709}},
        {"SM", "锰硅", kCzceDay, "CZCE", 0, 6000, 2, 5, 0.07, 1000, 400000, {2701, 2705, 2709}},
        // Guangzhou futures exchange
        {"si", "工业硅", kGfexDay, "GFEX", 0, 12000, 5, 5, 0.09, 500, 300000, {2701, 2703, 2705}},
        {"lc", "碳酸锂", kGfexDay, "GFEX", 0, 75000, 20, 1, 0.09, 500, 400000, {2701, 2703, 2705}},
        {"ps", "多晶硅", kGfexDay, "GFEX", 0, 45000, 5, 3, 0.09, 500, 100000, {2701, 2703, 2705}},
    };
    return list;
}

// Compares the whole run of letters before the first digit, case included, so c2705 finds "c" and
// not "cs", and T2603 finds "T" and not "TF" or "TS". A code without digits is compared as a
// whole.
const Product* FindProduct(const std::vector<Product>& list, const std::string& code)
{
    const size_t letters = code.find_first_of("0123456789");
    const std::string prefix = code.substr(0, letters);
    for (const Product& p : list)
        if (prefix == p.code)
            return &p;
    // A code of no known product is no error: ApplyProductTerms then leaves the instrument as it
    // is.
    return nullptr;
}

// Zero or a negative n gives 1. The result fits 32 bits up to n = 9.
uint32_t Pow10(int n)
{
    uint32_t v = 1;
    while (n-- > 0)
        v *= 10;
    return v;
}

// For au and 2702 this gives code au2702, the product's name in GBK followed by 2702, divisor 100
// and reference 62000. All months of a product start from the same reference price and open
// interest.
SimInstrument Contract(const Product& p, int yymm)
{
    char code[16];
    std::snprintf(code, sizeof code, "%s%04d", p.code, yymm);
    SimInstrument in = Instrument(code, Utf8ToGbk(p.name) + std::to_string(yymm), p.group, p.decimals,
                                  Pow10(p.decimals), p.multiplier, p.price, p.interest);
    in.tick = p.tick;
    in.limit = p.limit;
    in.maxOrderVolume = p.maxVolume;
    in.exchange = p.exchange;
    return in;
}

// Terms the exchanges set for a contract already listed: its product's.
void ApplyProductTerms(SimInstrument& in, const std::vector<Product>& list)
{
    // Price, divisor, multiplier and open interest stay as the hand-written listing has them; only
    // the terms below come from the product.
    if (const Product* p = FindProduct(list, in.code)) {
        in.tick = p->tick;
        in.limit = p->limit;
        in.maxOrderVolume = p->maxVolume;
        in.exchange = p->exchange;
    }
}

// Looks in one market only, since a code is unique just within its market: 000001 is an index in
// Shanghai and a generated stock in Shenzhen.
bool Listed(const SimMarketInfo& m, const std::string& code)
{
    return std::any_of(m.instruments.begin(), m.instruments.end(), [&](const SimInstrument& i) { return i.code == code; });
}

// Financial futures: index futures of four months, bond futures of three.
const std::vector<Product>& FinancialProducts()
{
    // Indexes into financial.groups in BuildMarkets, which must keep this order.
    enum : uint8_t { kIndexFutures, kBondFutures };
    static const std::vector<Product> list = {
        {"IF", "沪深300指数", kIndexFutures, "CFFEX", 1, 39000, 2, 300, 0.1, 20, 200000, {2612, 2701, 2703, 2706}},
        {"IH", "上证50指数", kIndexFutures, "CFFEX", 1, 27000, 2, 300, 0.1, 20, 80000, {2612, 2701, 2703, 2706}},
        {"IC", "中证500指数", kIndexFutures, "CFFEX", 1, 58000, 2, 200, 0.1, 20, 150000, {2612, 2701, 2703, 2706}},
        {"IM", "中证1000指数", kIndexFutures, "CFFEX", 1, 62000, 2, 200, 0.1, 20, 180000, {2612, 2701, 2703, 2706}},
        {"TS", "二年国债", kBondFutures, "CFFEX", 3, 102300, 2, 20000, 0.005, 50, 70000, {2703, 2706, 2709}},
        {"TF", "五年国债", kBondFutures, "CFFEX", 3, 105800, 5, 10000, 0.012, 50, 90000, {2703, 2706, 2709}},
        {"T", "十年国债", kBondFutures, "CFFEX", 3, 108500, 5, 10000, 0.02, 50, 150000, {2703, 2706, 2709}},
        {"TL", "三十年国债", kBondFutures, "CFFEX", 2, 11800, 1, 10000, 0.035, 50, 60000, {2703, 2706, 2709}},
    };
    return list;
}

// Names of generated companies: a place or brand and a trade, all different.
std::string CompanyName(int n)
{
    static const char* const kFirst[] = {
        "华信", "东方", "长江", "海天", "金山", "中天", "南洋", "北辰", "西部", "新华", "万通", "宏达", "恒泰", "国安",
        "天成", "永安", "远大", "光明", "春晖", "银河", "瑞丰", "鼎盛", "安达", "兴业", "华夏", "泰山", "黄河", "嘉禾",
        "正大", "联合", "龙盛", "鸿运", "明珠", "神州", "星辰", "康泰", "汇通", "天山", "江南", "滨海"};
    static const char* const kTrade[] = {"科技", "电子", "医药", "能源", "材料", "化工", "传媒", "电气",
                                         "机械", "食品", "地产", "建设", "环保", "物流", "通信", "软件",
                                         "汽车", "农业", "水务", "电力", "矿业", "纺织", "股份", "控股"};
    constexpr int kFirsts = sizeof kFirst / sizeof *kFirst, kTrades = sizeof kTrade / sizeof *kTrade;
    // With 40 first words and 24 trades, n = 40q + r takes first word r and trade (41q + r) % 24.
    // As 41 and 24 have no common factor, the same first word meets another trade in each round,
    // so names repeat only after 960. Without the n / kFirsts term, n and n + 120 would get the
    // same name. Changing the length of either list renames the companies and needs this checked
    // again.
    return Utf8ToGbk(std::string(kFirst[n % kFirsts]) + kTrade[(n / kFirsts + n) % kTrades]);
}

// One run of generated codes on a board: firstCode, firstCode + codeStep and so on, count codes in
// all, less those already listed.
struct StockRange {
    uint8_t group;
    int firstCode, count, codeStep;
    uint8_t decimals;
    double limit;
    // The number CompanyName gets for the first stock. The ranges in BuildMarkets must not overlap
    // if names are to stay different: Shanghai uses 0 to 279 and Shenzhen 300 to 594.
    int nameOffset;
    const char* suffix; // UTF-8, after the generated name (B shares)
};

// Stocks of one board: codes from firstCode on, prices from 3 to 120.
void AddStocks(SimMarketInfo& m, const StockRange& r)
{
    for (int k = 0; k < r.count; ++k) {
        char code[8];
        // Stock codes have six digits, so the numbers are padded: firstCode 1 becomes 000001.
        std::snprintf(code, sizeof code, "%06d", r.firstCode + k * r.codeStep);
        // A code listed by hand keeps its own entry. The skipped k still uses up its name, so the
        // names of the stocks after it do not shift.
        if (Listed(m, code))
            continue;
        // The seed holds only the code and the market's id, so adding or reordering ranges does
        // not change the price of another stock.
        const uint64_t h = Mix(static_cast<uint64_t>(r.firstCode + k * r.codeStep) * 7919 + m.id);
        const uint32_t divisor = Pow10(r.decimals);
        // The remainder runs from 0 to 11699, which gives 3.00 to 119.99. Rounding when it is
        // scaled to the raw price matters: the product can fall just below a whole number, and a
        // plain cast would then lose one unit.
        const double price = 3.0 + static_cast<double>(h % 11700) / 100.0;
        SimInstrument in = Instrument(code, CompanyName(r.nameOffset + k) + Utf8ToGbk(r.suffix), r.group, r.decimals,
                                      divisor, 1, static_cast<int32_t>(std::lround(price * divisor)));
        in.limit = r.limit;
        m.instruments.push_back(in);
    }
}

// Treasury bonds of a stock exchange, quoted per 100 of face value.
void AddBonds(SimMarketInfo& m, uint8_t group, int firstCode, int count)
{
    for (int k = 0; k < count; ++k) {
        char code[8];
        std::snprintf(code, sizeof code, "%06d", firstCode + k);
        if (Listed(m, code))
            continue;
        char name[16];
        // The name continues with a number that grows by one every 20 bonds, then this running
        // number, which does not start again: k = 0 gives 2401, k = 19 gives 2420 and k = 20 gives
        // 2521.
        std::snprintf(name, sizeof name, "%02d", 1 + k);
        // Raw with divisor 1000, so prices lie between 98.000 and 103.999.
        const int32_t price = 98000 + static_cast<int32_t>(Mix(static_cast<uint64_t>(firstCode + k)) % 6000);
        SimInstrument in = Instrument(code, u8"国债"_gbk + std::to_string(24 + k / 20) + name, group, 3, 1000, 1, price);
        in.limit = 0.1;
        m.instruments.push_back(in);
    }
}

// The reference is in hundredths of a point: 270000 is 2700.00. The default group 0 is the index
// group in both stock markets; an index for another tab has to name its group.
void AddIndex(SimMarketInfo& m, const char* code, const char* name, int32_t reference, uint8_t group = 0)
{
    if (!Listed(m, code))
        m.instruments.push_back(Instrument(code, Utf8ToGbk(name), group, 2, 100, 1, reference));
}

// The stock exchanges' conventions, as their quote feeds carry them. Shares
// count their volume in shares and the terminal shows it in lots of 100;
// treasury bonds, quoted per 100 of face value, trade in lots of ten bonds;
// an index counts the shares traded in its market, and its turnover is their
// worth. Each share trades at its own pace: from tens of thousands to some
// seven hundred thousand lots a day, so that a usual day stays under the
// hundred million shares up to which the rankings work out a volume ratio.
void ApplyStockConventions(SimMarketInfo& m)
{
    // Picked by the hash of the code, so a share keeps its pace wherever it stands in the list.
    static const uint32_t kShareActivity[] = {10, 15, 20, 30, 50, 80, 120};
    constexpr double kIndexSharePrice = 12; // yuan, when an index stands at its reference
    for (SimInstrument& in : m.instruments) {
        // The hash starts from the market's id and takes in the code byte by byte, so equal codes
        // in two markets get hashes of their own. The instrument's index plays no part in it.
        uint64_t h = m.id;
        for (unsigned char c : in.code)
            h = Mix(h * 131 + c);
        // The type of the group decides, not the code: 10 is an index and 202 a treasury bond,
        // while A shares, B shares and the ex-rights group fall to the default. Every instrument's
        // group must be a valid index into m.groups, as it is not checked here.
        switch (m.groups[in.group].type) {
        case 10:
            in.volumeUnit = 100;
            // Tens of millions of lots a day, under the hundred million that
            // the quote tables' eight-digit volume columns hold.
            in.activity = 2000 * static_cast<uint32_t>(2 + h % 3);
            in.sharePrice = kIndexSharePrice;
            break;
        case 202:
            // Replaces the multiplier of 1 that bonds are listed with. Volume unit and activity
            // keep their defaults.
            in.multiplier = 10;
            break;
        default:
            in.volumeUnit = 100;
            in.activity = kShareActivity[h % std::size(kShareActivity)];
        }
    }
}

// Last trading day of an option of contract month yymm: index options the
// third Friday of the month; options on commodity futures the fifteenth
// trading day of the month before (weekends skipped).
uint32_t OptionExpiry(int yymm, bool index)
{
    // 2701 is January 2027: the contract codes hold two digits of the year, always taken as 20yy.
    const int year = 2000 + yymm / 100, month = yymm % 100;
    if (index) {
        // The count goes up only on Fridays, because the right side of the && runs only when the
        // left one holds. For 2612 it starts on Tuesday 1 December 2026, meets Fridays on the 4th,
        // 11th and 18th, and returns 20261218.
        int64_t z = DaysFromCivil(year, month, 1);
        for (int fridays = 0;; ++z)
            if (Weekday(z) == 5 && ++fridays == 3)
                return CivilFromDays(z);
    }
    // A January contract expires in December of the year before, so the year has to step back too.
    // For 2701 the count starts on 1 December 2026, reaches 14 on Friday the 18th, passes the
    // weekend and returns 20261221. Public holidays count as trading days, as everywhere in this
    // calendar.
    int64_t z = month == 1 ? DaysFromCivil(year - 1, 12, 1) : DaysFromCivil(year, month - 1, 1);
    for (int days = 0;; ++z)
        if (Weekday(z) != 0 && Weekday(z) != 6 && ++days == 15)
            return CivilFromDays(z);
}

// Reads the number that starts at the first digit and stops at the next other character: IO2612
// gives 2612. The code must contain a digit; without one, substr throws std::out_of_range.
int MonthOfCode(const std::string& code)
{
    return std::atoi(code.substr(code.find_first_of("0123456789")).c_str());
}

} // namespace

// Each market is put together in a local first, and the order of the steps matters. The copies in
// markets_ get their trading minutes, then the option series look up their underlyings there, and
// the options themselves come last, since they are priced from the underlyings and appended to the
// market with id 2400.
void SimMarket::BuildMarkets()
{
    const std::vector<Product>& products = CommodityProducts();

    SimMarketInfo commodity;
    commodity.id = 2100;
    commodity.type = 1;
    commodity.name = u8"商品期货"_gbk;
    commodity.folder = "cmx";
    commodity.capacity = 512;
    // In the same count as the periods: the market's day opens at 21:00 and ends at 39:00, which
    // is 15:00 on the following day.
    commodity.dayStart = 2100;
    commodity.dayEnd = 3900;
    // Group 0 sets the market's clock: it trades from the night's start to the day's end.
    commodity.groups = {{100, u8"上期有色"_gbk, NightThen(2500)},   {100, u8"大商夜盘"_gbk, NightThen(2300)},
                        {100, u8"上期贵金"_gbk, NightThen(2630)},   {100, u8"上期夜盘"_gbk, NightThen(2300)},
                        {100, u8"上期日盘"_gbk, kCommodityDay},      {100, u8"大商日盘"_gbk, kCommodityDay},
                        {100, u8"郑商夜盘"_gbk, NightThen(2300)},   {100, u8"郑商日盘"_gbk, kCommodityDay},
                        {100, u8"广期日盘"_gbk, kCommodityDay}};
    // These months are not in the product table, so they exist only through this list. They have
    // their own references and open interest, while tick, limit, largest order and exchange come
    // from ApplyProductTerms.
    commodity.instruments = {Instrument("cu2602", u8"沪铜2602"_gbk, kShfeNight01, 0, 1, 5, 72000, 180000),
                             Instrument("cu2603", u8"沪铜2603"_gbk, kShfeNight01, 0, 1, 5, 72150, 90000),
                             Instrument("m2605", u8"豆粕2605"_gbk, kDceNight, 0, 1, 10, 3000, 1500000)};
    for (SimInstrument& in : commodity.instruments)
        ApplyProductTerms(in, products);
    // The generated contracts go behind the hand-listed ones, and a code that is there already is
    // skipped, so no code appears twice.
    for (const Product& p : products)
        for (int yymm : p.months)
            if (SimInstrument in = Contract(p, yymm); !Listed(commodity, in.code))
                commodity.instruments.push_back(in);

    SimMarketInfo stocks;
    stocks.id = 1000;
    stocks.type = 0;
    stocks.name = u8"上海证券"_gbk;
    stocks.folder = "sh";
    stocks.capacity = 1024;
    stocks.dayStart = 915;
    stocks.dayEnd = 1500;
    // The ranking finds its groups by the exchange's codes: A shares, B shares, bonds.
    enum : uint8_t { kIndices, kShares, kBonds, kExRights, kShse2, kShse3, kShse8, kSampleIndices };
    // The order must be that of the enum above, as instruments refer to their group by its index.
    stocks.groups = {{10, u8"指数"_gbk, kStockDay},
                     {200, u8"A股"_gbk, kStockDay},
                     {202, u8"国债"_gbk, kStockDay},
                     {kExRightsGroupType, u8"除权A股"_gbk, kStockDay},
                     {200, "SHSE2", kStockDay},
                     {201, "SHSE3", kStockDay},
                     {202, "SHSE8", kStockDay},
                     {10, u8"成份指数"_gbk, kStockDay}};
    stocks.instruments = {Instrument("000001", u8"上证指数"_gbk, kIndices, 2, 100, 1, 330000),
                          Instrument("000300", u8"沪深300"_gbk, kIndices, 2, 100, 1, 390000),
                          Instrument("600000", u8"浦发银行"_gbk, kShares, 2, 100, 1, 1050),
                          Instrument("600519", u8"贵州茅台"_gbk, kShares, 2, 100, 1, 168000),
                          Instrument("019547", u8"国债1547"_gbk, kBonds, 3, 1000, 1, 101250),
                          Instrument("019666", u8"国债1666"_gbk, kBonds, 3, 1000, 1, 99870),
                          Instrument("600036", u8"招商银行"_gbk, kExRights, 2, 100, 1, 3500)};
    // References are in hundredths: 560 is 5.60.
    const struct {
        const char* code;
        const char* name;
        int32_t reference;
    } ranked[] = {{"601398", "工商银行", 560},  {"601318", "中国平安", 4800}, {"600028", "中国石化", 620},
                  {"600030", "中信证券", 2650}, {"600276", "恒瑞医药", 4500}, {"600900", "长江电力", 2900},
                  {"601012", "隆基绿能", 1800}, {"600887", "伊利股份", 2800}};
    for (const auto& s : ranked)
        stocks.instruments.push_back(Instrument(s.code, Utf8ToGbk(s.name), kShse2, 2, 100, 1, s.reference));
    // Must run before the generated stocks are added. Those bring the limit of their range, and a
    // later pass would turn the 0.2 of the codes from 688001 on into 0.1. Indexes, of group type
    // 10, get 0.
    for (SimInstrument& in : stocks.instruments)
        in.limit = stocks.groups[in.group].type == 10 ? 0 : 0.1;
    AddIndex(stocks, "000016", "上证50", 270000, kSampleIndices);
    AddIndex(stocks, "000905", "中证500", 580000, kSampleIndices);
    AddIndex(stocks, "000852", "中证1000", 620000, kSampleIndices);
    // The values are group, first code, number of codes, step, decimals, limit, name offset and
    // suffix. This line gives 600100, 600103 and so on up to 600547, with names 0 to 149; the next
    // range therefore starts its names at 150.
    AddStocks(stocks, {kShse2, 600100, 150, 3, 2, 0.1, 0, ""});
    AddStocks(stocks, {kShse2, 601100, 40, 7, 2, 0.1, 150, ""});
    AddStocks(stocks, {kShse2, 688001, 60, 3, 2, 0.2, 190, ""});
    // These are quoted with three decimals, so the divisor is 1000 where the other shares have
    // 100.
    AddStocks(stocks, {kShse3, 900901, 30, 3, 3, 0.1, 250, "B"});
    AddBonds(stocks, kShse8, 19701, 30);
    // Has to follow the last addition to this market: an instrument added afterwards would miss
    // its volume unit, activity or bond multiplier.
    ApplyStockConventions(stocks);

    SimMarketInfo financial;
    financial.id = 2300;
    financial.type = 1;
    financial.name = u8"金融期货"_gbk;
    financial.folder = "cfx";
    financial.dayStart = 915;
    financial.dayEnd = 1515;
    financial.groups = {{101, u8"股指期货"_gbk, kStockDay}, {102, u8"国债期货"_gbk, kBondFuturesDay}};
    financial.instruments = {Instrument("IF2612", u8"沪深300指数2612"_gbk, 0, 1, 10, 300, 39000, 200000),
                             Instrument("IH2612", u8"上证50指数2612"_gbk, 0, 1, 10, 300, 27000, 80000),
                             Instrument("T2603", u8"十年国债2603"_gbk, 1, 3, 1000, 10000, 108500, 150000),
                             Instrument("TF2603", u8"五年国债2603"_gbk, 1, 3, 1000, 10000, 105800, 90000)};
    for (SimInstrument& in : financial.instruments)
        ApplyProductTerms(in, FinancialProducts());
    // IF2612 and IH2612 are in the product table as well as in the list above; the Listed check
    // keeps the entries above, at their indexes. The other months are appended.
    for (const Product& p : FinancialProducts())
        for (int yymm : p.months)
            if (SimInstrument in = Contract(p, yymm); !Listed(financial, in.code))
                financial.instruments.push_back(in);

    SimMarketInfo options;
    options.id = 2400;
    options.type = 1; // listed as a futures exchange: only such markets carry trade codes, which options are read by
    options.name = u8"期权"_gbk;
    options.folder = "opt";
    options.capacity = 2048;
    options.dayStart = 900;
    options.dayEnd = 1500;
    // One group per exchange, so that each exchange's tab holds its own options.
    options.groups = {{112, u8"股指期权"_gbk, kStockDay}, {110, u8"上期期权"_gbk, kOptionDay},
                      {110, u8"大商期权"_gbk, kOptionDay}, {110, u8"郑商期权"_gbk, kOptionDay},
                      {110, u8"广期期权"_gbk, kOptionDay}};

    // Quoted in dollars; forfur.ini and forex.ini (SimServices) convert its prices.
    SimMarketInfo foreign;
    foreign.id = 2600;
    foreign.type = 4;
    foreign.name = u8"外盘期货"_gbk;
    foreign.folder = "fgn";
    foreign.dayStart = 915;
    foreign.dayEnd = 1500;
    foreign.groups = {{100, u8"外盘金属"_gbk, kStockDay}};
    foreign.instruments = {Instrument("GC2702", u8"纽约黄金2702"_gbk, 0, 1, 10, 100, 26500, 40000)};
    // No limit figure, as for the indexes of the stock markets.
    foreign.instruments[0].limit = 0;

    SimMarketInfo shenzhen;
    shenzhen.id = 1001;
    shenzhen.type = 0;
    shenzhen.name = u8"深圳证券"_gbk;
    shenzhen.folder = "sz";
    shenzhen.capacity = 1024;
    shenzhen.dayStart = 915;
    shenzhen.dayEnd = 1500;
    enum : uint8_t { kSzIndices, kSzse2, kSzse3, kSzse10, kGrowth };
    // In the order of the enum above. Group 0 has to be the index group, because the AddIndex
    // calls below rely on their default.
    shenzhen.groups = {{10, u8"指数"_gbk, kStockDay},
                       {200, "SZSE2", kStockDay},
                       {201, "SZSE3", kStockDay},
                       {202, "SZSE10", kStockDay},
                       {200, u8"创业板"_gbk, kStockDay}};
    AddIndex(shenzhen, "399001", "深证成指", 1050000);
    AddIndex(shenzhen, "399006", "创业板指", 210000);
    AddIndex(shenzhen, "399005", "中小100", 650000);
    AddStocks(shenzhen, {kSzse2, 1, 100, 7, 2, 0.1, 300, ""});
    AddStocks(shenzhen, {kSzse2, 2001, 80, 9, 2, 0.1, 400, ""});
    AddStocks(shenzhen, {kSzse3, 200011, 25, 7, 2, 0.1, 480, "B"});
    AddStocks(shenzhen, {kGrowth, 300001, 90, 11, 2, 0.2, 505, ""});
    AddBonds(shenzhen, kSzse10, 101901, 25);
    ApplyStockConventions(shenzhen);

    // From here on work on markets_: these are copies, and a change to the locals no longer has
    // any effect. The position in this list is the market index used by underlyings_, so a new
    // market belongs at the end.
    markets_ = {commodity, stocks, financial, options, foreign, shenzhen};
    // Turns the hhmm periods into single minutes counted from midnight: 930 to 1130 becomes 570 to
    // 689. The end is left out, so the stock day has 120 + 120 = 240 minutes. Hours past 24 simply
    // go on, 3300 being minute 1980, which keeps a night and the day after it in ascending order.
    for (SimMarketInfo& m : markets_)
        for (SimGroup& g : m.groups)
            for (const SimPeriod& p : g.periods)
                for (int t = p.begin / 100 * 60 + p.begin % 100; t < p.end / 100 * 60 + p.end % 100; ++t)
                    g.minutes.push_back(t);

    // Index options: on 000300 and 000016, European; options on futures:
    // European in Shanghai, American elsewhere. The series of the first
    // small market come first.
    struct ListedSeries {
        uint16_t market;
        const char* underlying;
        double volatility;
    };
    // An index stands here once for each contract month; a future stands once, since its own code
    // already names the month. New series go at the end, because the order decides the indexes of
    // the options.
    const ListedSeries listed[] = {
        {1000, "000300", 0.18}, {1000, "000300", 0.18}, {1000, "000300", 0.18},
        {2100, "m2605", 0.2},   {2100, "cu2602", 0.16}, {2100, "cu2603", 0.16},
        {1000, "000016", 0.17}, {1000, "000016", 0.17}, {1000, "000016", 0.17},
        {2100, "cu2701", 0.16}, {2100, "al2701", 0.15}, {2100, "zn2701", 0.18},  {2100, "au2702", 0.14},
        {2100, "ag2702", 0.22}, {2100, "rb2705", 0.2},  {2100, "ru2705", 0.24},  {2100, "sc2702", 0.3},
        {2100, "m2705", 0.2},   {2100, "c2705", 0.14},  {2100, "i2705", 0.28},   {2100, "p2705", 0.24},
        {2100, "y2705", 0.2},   {2100, "SR2705", 0.15}, {2100, "CF2705", 0.16},  {2100, "TA2705", 0.2},
        {2100, "MA2705", 0.22}, {2100, "RM2705", 0.22}, {2100, "si2705", 0.26},  {2100, "lc2705", 0.4},
    };
    // Handed out one by one to the entries of market 1000 above, so both lists must agree in order
    // and number: the three of 000300 take the IO names and the three of 000016 the HO names.
    // Another index entry needs another name here.
    const char* const indexContracts[] = {"IO2612", "IO2701", "IO2703", "HO2612", "HO2701", "HO2703"};
    int indexSeries = 0;
    for (const ListedSeries& entry : listed) {
        const int um = FindMarket(entry.market);
        const int ui = FindInstrument(um, entry.underlying);
        // A series whose underlying is not listed is left out, without using up an index contract
        // name.
        if (ui < 0)
            continue;
        const SimInstrument& u = markets_[um].instruments[ui];
        SimOptionSeries s;
        s.underlyingMarket = entry.market;
        s.underlying = entry.underlying;
        const bool index = entry.market == 1000;
        s.contract = index ? indexContracts[indexSeries++] : entry.underlying;
        // 0 is European and 1 American: options on cu (SHFE) and sc (INE) get 0, those on m (DCE)
        // get 1.
        s.exerciseStyle = index || u.exchange == "SHFE" || u.exchange == "INE" ? 0 : 1;
        // The index itself is listed with multiplier 1, so its options need their own figure;
        // options on a future take over that of the future, such as 5 for cu2602.
        s.multiplier = index ? 100 : u.multiplier;
        // One option exercises into one unit the underlying's price counts
        // (an index point, a ton of copper): its price and the underlying's
        // are quoted per that unit, so premium and leverage compare them as
        // they stand. The contract's size is the multiplier's business.
        s.exerciseRatio = 1;
        s.volatility = entry.volatility;
        s.expiry = OptionExpiry(MonthOfCode(s.contract), index);
        // series_ and underlyings_ grow together and share one index. ListOptions reads both by it
        // and stores it in each option's series field.
        series_.push_back(s);
        underlyings_.emplace_back(um, ui);
    }
    for (size_t s = 0; s < series_.size(); ++s)
        ListOptions(s);
}

// The ladder of a series: strikes a round step apart (1, 2 or 5 times a
// power of ten, near a thirtieth of the price), ten either side of the
// middle for index options and eight for the others, in ascending order,
// the call and the put of each strike together.
void SimMarket::ListOptions(size_t seriesIndex)
{
    const SimOptionSeries& series = series_[seriesIndex];
    const auto [um, ui] = underlyings_[seriesIndex];
    // This reference stays valid while options are appended below, because the underlying is in
    // another market than 2400 and so in another vector.
    const SimInstrument& u = markets_[um].instruments[ui];
    // Type 0 is a stock exchange, and the only underlyings taken from one are indexes.
    const bool index = markets_[um].type == 0;
    const double price = static_cast<double>(u.reference) / u.divisor;
    // Takes the largest round step that is not above a thirtieth of the price. For cu at 72000
    // that is 2400, so the power of ten is 1000 and the step 2000; for 000300 at 3900 it is 130
    // and the step is 100. The price must be above zero for the logarithm.
    const double wanted = price / 30;
    double step = std::pow(10.0, std::floor(std::log10(wanted)));
    step *= wanted >= 5 * step ? 5 : wanted >= 2 * step ? 2 : 1;
    // The middle is a multiple of the step and need not be the price itself: y2705 at 7900 with
    // step 200 gives 39.5, rounded to 40, so the middle is 8000 and the strikes run from 6400 to
    // 9600.
    const double middle = std::round(price / step) * step;
    const int reach = index ? 10 : 8;
    const std::string yymm = std::to_string(MonthOfCode(series.contract));
    std::string product = u.name;
    // Cuts the contract month off the future's name. The second byte of a GBK character is never
    // an ASCII digit, so this cannot split one. Index names are left whole, because their digits
    // belong to the name, as in the one that ends in 300.
    if (!index)
        product.erase(product.find_last_not_of("0123456789") + 1);
    uint8_t group = 0;
    if (!index) {
        // The position is the group's index in the options market, so this must follow the order
        // of options.groups. INE has no group of its own and shares that of SHFE; index options
        // stay in group 0.
        static const char* const kExchangeGroups[] = {"", "SHFE", "DCE", "CZCE", "GFEX"};
        for (uint8_t g = 1; g < 5; ++g)
            if (u.exchange == kExchangeGroups[g] || (g == 1 && u.exchange == "INE"))
                group = g;
    }

    SimMarketInfo& options = markets_[FindMarket(2400)];
    constexpr uint32_t kDivisor = 10;
    // Within a series the option at step k stands at 2 * (k + reach), plus one for the put. With a
    // reach of 8 the call at the middle strike is the 17th of 34 options; index series have 42.
    for (int k = -reach; k <= reach; ++k)
        for (bool call : {true, false}) {
            const double strike = middle + k * step;
            // Codes carry whole strikes, such as cu2602-C-72000, so the step must be at least 1 to
            // keep them distinct. That holds for underlyings priced at 30 or more.
            const std::string strikeText = std::to_string(std::lround(strike));
            // The reference is 0 only until OptionPrice fills it in below. Open interest is 3000
            // at the middle and falls by 300 a strike, but not below 100: at k = 8 it is 600, and
            // at k = 10 the sum gives 0 and 100 is used.
            SimInstrument in = Instrument(series.contract + (call ? "-C-" : "-P-") + strikeText,
                                          product + (call ? u8"购"_gbk : u8"沽"_gbk) + yymm + "-" + strikeText, group, 1,
                                          kDivisor, series.multiplier, 0,
                                          static_cast<uint32_t>(std::max(100, 3000 - 300 * std::abs(k))));
            in.series = static_cast<int>(seriesIndex);
            in.strike = strike;
            in.call = call;
            in.exchange = index ? "CFFEX" : u.exchange;
            in.maxOrderVolume = index ? 20 : 100;
            // Comes after series, strike and call are set: OptionPrice is given only the
            // instrument, the underlying's raw reference and 0, so what it needs of the option
            // must be in there already.
            in.reference = OptionPrice(in, u.reference, 0);
            options.instruments.push_back(in);
        }
}

// Lists the series on one market's instruments with their exercise style and ratio. The market
// must exist, since its name is read without a check; one without any series gives an empty List.
std::string SimMarket::OptionFile(uint16_t underlyingMarket) const
{
    std::string xml = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<Root>\n";
    const uint32_t d = TradingDate(0);
    char stamp[32];
    std::snprintf(stamp, sizeof stamp, "%04u-%02u-%02u 08:00:00", d / 10000, d / 100 % 100, d % 100);
    // Names are held in GBK while the header declares UTF-8, so the name is converted; the codes
    // are plain ASCII and go in as they are.
    xml += std::string("  <Class Market=\"") + GbkToUtf8(markets_[FindMarket(underlyingMarket)].name) + "\" DateTime=\"" +
           stamp + "\"/>\n  <List>\n";
    // Writes one item per series, not per underlying: 000300 with its three contract months
    // appears three times, with the same style and ratio.
    for (const SimOptionSeries& s : series_)
        if (s.underlyingMarket == underlyingMarket)
            xml += "    <Item Code=\"" + s.underlying + "\" T3003=\"" + std::to_string(s.exerciseStyle) +
                   "\" T3006=\"" + std::to_string(s.exerciseRatio) + "\"/>\n";
    return xml + "  </List>\n</Root>\n";
}

} // namespace sim
