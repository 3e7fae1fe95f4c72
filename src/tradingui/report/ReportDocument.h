// The account report page, written from the report arrays after a run, and
// saved with its chart and style sheet into the investor's report folder.
#pragma once

#include <string>

struct ReportHeader {
    std::string customerNo;   // GBK, as the statements give them
    std::string customerName;
    std::string startDate;
    std::string endDate;
};

class ReportDocument {
public:
    ReportDocument(int tradeSystemKind, const ReportHeader& header) : kind_(tradeSystemKind), header_(header) {}

    // The page as GBK text.
    std::string Build() const;
    // Writes <folder>/toji.html (through a uniquely named file renamed into
    // place), <folder>/images/Report_05.bmp and a copy of the program's
    // style.css. The page's path, or "" when it could not be written.
    std::string Save(const std::string& folder, const std::string& programFolder) const;

private:
    void WriteReportHeader(std::string& out) const;
    void WriteTradeStatistics(std::string& out) const;
    void WriteEndPositions(std::string& out) const;
    void WriteCloseRecords(std::string& out) const;
    void WriteReportFooter(std::string& out) const;

    int kind_;
    ReportHeader header_;
};
