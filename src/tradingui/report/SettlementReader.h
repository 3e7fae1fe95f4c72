// Reads one daily settlement statement file into the report arrays. Four
// layouts: the bordered table (kind 0), key-value (kind 1) and, for every
// other kind, the sectioned customer statement or its floating variant.
#pragma once

#include <string>
#include <string_view>

class SettlementReader {
public:
    // By the trading system's kind.
    void Parse(int kind, const char* path);
    void ParseTableStatement(const char* path);
    void ParseKeyValueStatement(const char* path);
    void ParseCustomerStatement(const char* path);
    void ParseFloatingStatement(const char* path);

    // From the statement headers; longer texts are cut.
    char CustomerName[64] = {};
    char CustomerNo[32] = {};

private:
    // Section flags start clear in every file, so a truncated statement
    // cannot make the next one read its lines as rows of an open section.
    struct Sections {
        bool trades = false;
        bool closes = false;
        bool positions = false;
        bool account = false;
        bool tradeCode = false;
        bool funds = false;
    };

    // From "客户号<colon>no ... 客户名称<colon>name".
    void ReadCustomerNames(std::string_view line, std::string_view colon);
    bool TableSections(const std::string& line, const char* date);
    void TableAmounts(const std::string& line, const char* date);
    bool KeyValueSections(const std::string& line, const char* date);
    void KeyValueAmounts(const std::string& line, const char* date);
    bool AccountRow(const std::string& row, char* date, int dateSize);
    bool CustomerSections(const std::string& row, const char* date, double& closeSum, double& positionSum);
    void CustomerFundRow(std::string row, const char* date);
    bool FloatingSections(const std::string& row, const char* date);
    void FloatingFundLine(const std::string& line, const char* date);

    Sections s_;
    // Header marks of the customer statement, per file.
    bool tradesWithAmount_ = false;
    bool closesWithNumber_ = false;
    bool positionsProductFirst_ = false;
};
