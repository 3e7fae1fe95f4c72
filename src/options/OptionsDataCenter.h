// Every option of the market tables that the system handles (groups of
// type 110, options on futures, and 112, index options): its underlying, its
// product and series, and its record. Rebuilt whole after every load of the
// market tables; pointers into it are valid until the next rebuild.
#pragma once

#include "marketdata/MarketTypes.h"
#include "options/DataCenter.h"
#include "options/OptionsData.h"

#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

namespace UtilitySpace {
class OptionsXMLParser;
}

class OptionsDataCenter : public CommonDataCenter {
public:
    OptionsDataCenter();
    ~OptionsDataCenter() override;

    void Update(HWND window) override;
    void Clear();
    // The three phases of a rebuild.
    void Build();
    void LoadOptionXml();
    void FillOptionsData();

    // Feed writes; both ignore an instrument without a record. SetField
    // copies at most the field's size.
    void SetField(STKPTR option, OptionsField field, const void* source, size_t length);
    void SetExpiry(STKPTR option, BarTime date);

    std::vector<std::string> GetProductsOfKind(int32_t groupKind) const;
    std::vector<std::string> GetOptionProducts() const;
    std::vector<std::string> GetProductUnderlyings(const std::string& product) const;
    std::vector<STKPTR> GetSeriesOptionsByKey(const std::string& key) const;
    std::vector<STKPTR> GetSeriesOptions(const std::string& product, const std::string& underlying) const;
    std::vector<STKPTR> GetAllUnderlyings() const;
    std::vector<STKPTR> GetOptionsOfUnderlying(STKPTR underlying) const;
    NameTableEntry* GetUnderlying(STKPTR option) const;
    NameTableEntry* GetSeriesUnderlyingByKey(const std::string& key) const;
    NameTableEntry* GetSeriesUnderlying(const std::string& product, const std::string& underlying) const;
    std::string GetSeriesKey(STKPTR option) const;
    OptionsData* GetOptionsData(STKPTR option);
    const OptionsData* GetOptionsData(STKPTR option) const;
    UtilitySpace::OptionsXMLParser* GetXmlParser(STKPTR instrument) const;
    bool IsOption(STKPTR p) const { return optionData.count(p) != 0; }
    bool HasOptions(STKPTR p) const { return underlyingOptions.count(p) != 0; }
    // Why a market folder's option.xml was refused at the last load (line,
    // column and reason); empty when it loaded or was missing.
    std::string GetXmlError(const std::string& folder) const;

    std::map<int32_t, std::set<std::string>> kindProducts;
    std::map<STKPTR, STKPTR> optionUnderlying;
    std::map<STKPTR, std::set<STKPTR>> underlyingOptions;
    std::map<std::string, std::set<std::string>> productUnderlyings;
    std::map<std::string, std::set<STKPTR>> seriesOptions;
    std::map<STKPTR, OptionsData> optionData;
    std::map<std::string, std::unique_ptr<UtilitySpace::OptionsXMLParser>> xmlParsers;

private:
    void FillFuturesOption(STKPTR option, OptionsData& record);
    void FillIndexOption(STKPTR option, OptionsData& record);

    std::map<std::string, std::string> xmlErrors_;
};

// The option data centre of the registry (made empty when there is none).
OptionsDataCenter* GetOptionsDataCenter();
