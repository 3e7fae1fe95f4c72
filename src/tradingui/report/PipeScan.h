// Reads a '|'-separated row column by column the way a formatted scan with
// "%[^|]|%lf|%d|..." does: the first empty or unreadable column ends the
// scan and leaves the later fields as they are. Texts are cut to their field.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <utility>

class PipeScan {
public:
    explicit PipeScan(std::string row) : row_(std::move(row)) {}

    // A leading separator, as in "|a|b|".
    void SkipLeadingSeparator();
    void Text(char* dst, int size);
    template <int N>
    void Text(char (&dst)[N])
    {
        Text(dst, N);
    }
    // Two text columns joined, as product and contract month.
    template <int N>
    void JoinedText(char (&dst)[N])
    {
        const std::string first(Column());
        PutJoined(dst, N, first, Column());
    }
    // A text column read and dropped.
    void Skip() { Column(); }
    // The next text column; empty once the scan ended.
    std::string_view Column();
    void Number(double& value);
    void Int(int32_t& value);
    bool Ok() const { return ok_; }

private:
    void Separator();
    static void PutJoined(char* dst, int size, const std::string& first, std::string_view second);

    std::string row_;
    size_t pos_ = 0;
    bool ok_ = true;
};
