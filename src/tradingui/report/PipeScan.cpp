/*
 * Walks one row with a position and a success flag shared by all readers. Each reader takes a
 * column and then requires the separator after it; once the flag falls, later reads yield nothing.
 */
#include "tradingui/report/PipeScan.h"

#include "tradingui/report/StatementText.h"

#include <climits>
#include <cstdlib>
#include <string>

void PipeScan::SkipLeadingSeparator()
{
    Separator();
}

void PipeScan::Separator()
{
    if (pos_ < row_.size() && row_[pos_] == '|')
        ++pos_;
    else
        ok_ = false;
}

std::string_view PipeScan::Column()
{
    if (!ok_)
        return {};
    // Without a further separator, the column runs to the end of the row.
    const size_t end = std::min(row_.find('|', pos_), row_.size());
    const std::string_view t = std::string_view(row_).substr(pos_, end - pos_);
    if (t.empty()) {
        ok_ = false;
        return {};
    }
    pos_ = end;
    // A last column with no separator behind it is still returned, but ends the scan.
    Separator();
    return t;
}

void PipeScan::Text(char* dst, int size)
{
    const std::string_view t = Column();
    if (!t.empty())
        PutText(dst, size, t);
}

void PipeScan::Number(double& value)
{
    if (!ok_)
        return;
    const size_t end = std::min(row_.find('|', pos_), row_.size());
    const std::string column(row_.substr(pos_, end - pos_));
    const size_t read = ReadStatementNumber(column, value);
    if (read == 0) {
        ok_ = false;
        return;
    }
    // Advances only past the characters read, so trailing text as in "12x|" keeps the value 12 but
    // ends the scan.
    pos_ += read;
    Separator();
}

void PipeScan::Int(int32_t& value)
{
    if (!ok_)
        return;
    const size_t end = std::min(row_.find('|', pos_), row_.size());
    const std::string column(row_.substr(pos_, end - pos_));
    char* stop = nullptr;
    const long long v = std::strtoll(column.c_str(), &stop, 10);
    if (stop == column.c_str()) {
        ok_ = false;
        return;
    }
    // Values outside 32 bits are held at the nearest limit instead of wrapping.
    value = int32_t(v > INT32_MAX ? INT32_MAX : v < INT32_MIN ? INT32_MIN : v);
    pos_ += size_t(stop - column.c_str());
    Separator();
}

void PipeScan::PutJoined(char* dst, int size, const std::string& first, std::string_view second)
{
    PutText(dst, size, first + std::string(second));
}
