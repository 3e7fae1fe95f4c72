// Bond figures and contract calendars in formulas, over a stand-in market.
#include <cstdio>
#include <map>

#include "FormulaFixture.h"

namespace {

// Tests fill these maps by instrument code to decide what the formulas find. A code left out of a
// map gives a null record, which is how the "no bond" cases are made.
class BondHost : public FakeHost {
public:
    std::map<std::string, BondInfoRecord> bonds;
    std::map<std::string, BondValueRecord> values;
    std::map<std::string, std::string> tradeCodes;
    std::map<std::string, int> groupTypes;
    // Expiry day given to every contract; raising it moves a bar from after the expiry to before
    // it.
    int expiryDay = 15;

    const BondInfoRecord* GetBondInfo(const NameTableEntry* e) override { return Find(bonds, e); }
    const BondValueRecord* GetBondValue(const NameTableEntry* e) override { return Find(values, e); }
    int GetGroupType(const NameTableEntry* e) override
    {
        auto it = groupTypes.find(e->code);
        // Unlisted codes get type 1, so IsSettlementPriced is false until a test sets 102.
        return it == groupTypes.end() ? 1 : it->second;
    }
    uint16_t GetMarketId(uint8_t) override { return 9; }
    const char* GetTradeCode(const NameTableEntry* e) override
    {
        auto it = tradeCodes.find(e->code);
        // The pointer is into the map's own string, so it lasts only until that entry is changed
        // or erased.
        return it == tradeCodes.end() ? nullptr : it->second.c_str();
    }
    // Year and month from the digits at the end of the code (two digits: a
    // month of 2010), the day fixed.
    BarTime ExpiryFromCode(uint16_t, const char* code) override
    {
        std::string c = code;
        size_t digits = c.find_first_of("0123456789");
        // Fewer than two digits gives 0, and the size() - 2 below cannot wrap round.
        if (digits == std::string::npos || c.size() - digits < 2)
            return 0;
        std::string d = c.substr(digits);
        // "cu1009" leaves "1009", so 2010 and month 9; "cu09" leaves "09" and takes the fixed
        // 2010.
        int year = d.size() == 4 ? 2000 + std::stoi(d.substr(0, 2)) : 2010;
        int month = std::stoi(d.substr(d.size() - 2));
        return PackBarTime(year, month, expiryDay);
    }
    bool IsSettlementPriced(const NameTableEntry* e) override { return GetGroupType(e) == 102; }
    // The divisors here and the factors in BondDuration differ between plain and nominal, so a
    // result shows which calculation ran and on what price.
    double BondYieldNow(const BondInfoRecord&, double price) override { return price / 1000; }
    double NominalBondYield(const BondInfoRecord&, double price) override { return price / 2000; }
    bool BondDuration(const BondInfoRecord&, double price, bool nominal, double* d, double* c) override
    {
        *d = price * (nominal ? 20 : 2);
        *c = price * 3;
        return true;
    }

private:
    template <class T> static const T* Find(const std::map<std::string, T>& m, const NameTableEntry* e)
    {
        auto it = m.find(e->code);
        return it == m.end() ? nullptr : &it->second;
    }
};

class BondFunctionsTest : public FormulaTest {
protected:
    BondFunctionsTest()
    {
        // The base constructor has already run, so this replaces the fixture's host. The
        // destructor puts that one back while the bonds member still exists.
        SetFormulaHost(&bonds);
        // Market index 3, used below, needs four entries.
        bonds.markets.resize(4);
        BondInfoRecord b{};
        std::strcpy(b.code, "B01");
        b.issueDate = 20200101;
        b.valueDate = 20200102;
        b.maturity = 20300101;
        b.term = 10;
        b.issuePrice = 100;
        b.face = 100;
        b.couponRate = 3.5f;
        b.couponType = 2;
        b.couponsPerYear = 1;
        b.daysToMaturity = 1234;
        b.accruedInterest = 1.5;
        b.priceAtCouponRate = 98.25;
        bonds.bonds["B01"] = b;
        bonds.AddInstrument(3, "B01", 100);
        bonds.AddInstrument(3, "CU09", 1);
        bonds.tradeCodes["CU09"] = "cu09";
    }
    ~BondFunctionsTest() override { SetFormulaHost(&host); }

    double At(const std::string& formula, const std::vector<KLineBar>& bars, size_t bar = 0)
    {
        // Each call runs the formula afresh, so changes to the host's maps between calls take
        // effect.
        return Run("X:" + formula, bars)[bar];
    }

    BondHost bonds;
};

TEST_F(BondFunctionsTest, BondFieldsByIndex)
{
    instrument = MakeEntry("B01", 3, 0, 100);
    auto bars = CloseSeries({10150});
    // At the instrument's scale of 100 the close is 101.5 and the settlement 90, far enough apart
    // to tell which one was used.
    bars[0].settle = 9000;
    const double p = 101.5;
    const std::pair<const char*, double> cases[] = {
        {"BONDSINFO(2)", 20200101}, {"BONDSINFO(3)", 20200102}, {"BONDSINFO(4)", 20300101},
        {"BONDSINFO(5)", 10},       {"BONDSINFO(6.9)", 100},    {"BONDSINFO(7)", 100},
        {"BONDSINFO(8)", 3.5},      {"BONDSINFO(9)", 1234},     {"BONDSINFO(10)", 2},
        {"BONDSINFO(11)", 1},       {"BONDSINFO(12)", 0},       {"BONDSINFO(20)", p + 1.5},
        {"BONDSINFO(21)", p},       {"BONDSINFO(22)", p / 10},  {"BONDSINFO(23)", p * 2},
        {"BONDSINFO(24)", p * 3},   {"BONDSINFO(25)", 98.25},
        {"BONDSINFO(40)", 0},       {"BONDSINFO2('',4)", 20300101}, {"BONDSINFO2('b01',21)", p},
        {"BONDSINFO2('NOSUCH',2)", 0}, {"BONDYIELD", p / 10},   {"EXPIREDATE('')", 20300101},
        {"DAYSTOEXPIRED('')", 1234},
    };
    for (const auto& [formula, expected] : cases)
        EXPECT_NEAR(At(formula, bars), expected, 1e-9) << formula;

    BondValueRecord v{};
    v.values[1] = 2.5f;
    // The stored factor is in millionths: 1000500 reads as 1.0005.
    v.conversionFactors[0] = 1000500;
    bonds.values["B01"] = v;
    EXPECT_NEAR(At("BONDSINFO(40)", bars), 1.0005, 1e-12);
    EXPECT_EQ(At("BONDSINFO(41)", bars), 0);
    EXPECT_EQ(At("BONDSINFO(34)", bars), 2.5);

    // Bond futures: the settlement price and the nominal bond.
    bonds.groupTypes["B01"] = 102;
    // Type 102 switches the price from the close, 101.5, to the settlement, 90.
    EXPECT_NEAR(At("BONDSINFO(21)", bars), 90, 1e-9);
    EXPECT_NEAR(At("BONDSINFO(23)", bars), 90 * 20, 1e-9);
    EXPECT_EQ(At("BONDSINFO(25)", bars), 98.25);   // as stored, whatever the price
    // The yield still takes the close: 101.5 / 2000, as a percentage, is 5.075.
    EXPECT_NEAR(At("BONDYIELD", bars), p / 20, 1e-9);

    // No bond record: nothing.
    instrument = MakeEntry("CU09", 3, 1, 1);
    EXPECT_EQ(At("BONDSINFO(2)+BONDYIELD", bars), 0);
}

TEST_F(BondFunctionsTest, ExpiryOfContracts)
{
    instrument = MakeEntry("CU09", 3, 1, 1);
    auto bars = CloseSeries({1});
    bonds.tradeCodes["CU09"] = "cu1009";
    bonds.now = {2010, 9, 15, 10, 0, 0};
    EXPECT_EQ(At("EXPIREDATE('')", bars), 20100915);
    // The expiry day itself counts, so on the 15th one day is left.
    EXPECT_EQ(At("DAYSTOEXPIRED('')", bars), 1);
    bonds.now = {2010, 9, 14, 10, 0, 0};
    EXPECT_EQ(At("DAYSTOEXPIRED('cu09')", bars), 2);
    bonds.now = {2010, 8, 31, 10, 0, 0};
    // Calendar days across the month end: 15 to 15 September, plus one.
    EXPECT_EQ(At("DAYSTOEXPIRED('')", bars), 16);
    bonds.tradeCodes.clear();
    EXPECT_EQ(At("EXPIREDATE('')+DAYSTOEXPIRED('')", bars), 0);
}

TEST_F(BondFunctionsTest, ContractMonthOfAContinuousSeries)
{
    instrument = MakeEntry("CU09", 3, 1, 1);
    // Each bar picks its own year. March precedes the September expiry and stays in 2010; 20
    // October and 20 September are past the 15th and roll to 2011; the 1999 bar gives 0.
    std::vector<KLineBar> bars = {MakeBar(PackBarTime(2010, 3, 5), 1), MakeBar(PackBarTime(2010, 10, 20), 1),
                                  MakeBar(PackBarTime(2010, 9, 20), 1), MakeBar(PackBarTime(1999, 9, 20), 1)};
    EXPECT_SERIES_NEAR(Run("X:HISEXPDATE", bars), (std::vector<double>{20100915, 20110915, 20110915, 0}));
    // From 5 March to 15 September is 194 days, and counting both ends makes 195.
    EXPECT_SERIES_NEAR(Run("X:HISEXPDAYS", bars), (std::vector<double>{195, 331, 361, 0}));
    bonds.expiryDay = 25;   // the 20th is then before the contract's last day
    EXPECT_EQ(Run("X:HISEXPDATE", bars)[2], 20100925);
    // No letters, four letters, and a single digit: each gives 0 on the bar where "cu09" gave
    // 20100915.
    for (const char* unusable : {"1009", "abcd09", "cu9"}) {
        bonds.tradeCodes["CU09"] = unusable;
        EXPECT_EQ(Run("X:HISEXPDATE", bars)[0], 0) << unusable;
    }
}

} // namespace
