/*
 * Turns the one-character codes of trading records into GBK display text, shortens price text, and
 * builds product keys and contract picker text. Codes without a case of their own get a default
 * name, so the lookups give text for any flag. The offset names also depend on a list in
 * consign.ini. A per-thread count of live OffsetNamesHeld objects decides whether that list is
 * read at each call or once and remembered.
 */
#include "trading/records/RecordTexts.h"

#include "marketdata/MarketLookup.h"
#include "platform/Ini.h"
#include "platform/Text.h"

#include <cstring>
#include <string>
#include <string_view>

const char* HedgeFlagName(char flag)
{
    if (flag == '2')
        return u8"套利"_gbk.c_str();
    if (flag == '3')
        return u8"保值"_gbk.c_str();
    return u8"投机"_gbk.c_str();
}

const char* HedgeFlagMark(char flag)
{
    if (flag == '2')
        return u8"  套"_gbk.c_str();
    if (flag == '3')
        return u8"  保"_gbk.c_str();
    return u8"投"_gbk.c_str();
}

namespace {

// Nested holders add up, and the remembered answer is dropped only when the last one goes. Both
// variables are per thread, so a holder must be destroyed on the thread that made it and does
// nothing for other threads.
thread_local int offsetNamesHeld = 0;
thread_local int heldCloseYesterday = -1; // -1: not read while held

bool ReadOffsetListHasCloseYesterday();

// Whether consign.ini lists "转昨" among the offset names the user picks from.
bool OffsetListHasCloseYesterday()
{
    if (offsetNamesHeld == 0)
        return ReadOffsetListHasCloseYesterday();
    // The file is read at the first question, not when the holder is built, so a holder that is
    // never asked costs no read.
    if (heldCloseYesterday < 0)
        heldCloseYesterday = ReadOffsetListHasCloseYesterday() ? 1 : 0;
    return heldCloseYesterday == 1;
}

bool ReadOffsetListHasCloseYesterday()
{
    const std::string list =
        GetPrivateProfileString("UI", "OffsetFlagList", u8"订立,转让"_gbk, "..\\cfg\\consign.ini");
    const std::string& item = u8"转昨"_gbk;
    size_t start = 0;
    // Items must match whole, with no trimming of blanks. Searching bytes for a comma is sound
    // because a GBK second byte is 0x40 or higher. For a 9-byte list of two 4-byte names, the
    // items start at 0 and 5, then start becomes 10 and the loop ends.
    while (start <= list.size()) {
        size_t end = list.find(',', start);
        if (end == std::string::npos)
            end = list.size();
        if (list.compare(start, end - start, item) == 0)
            return true;
        start = end + 1;
    }
    return false;
}

} // namespace

OffsetNamesHeld::OffsetNamesHeld() { ++offsetNamesHeld; }

OffsetNamesHeld::~OffsetNamesHeld()
{
    if (--offsetNamesHeld == 0)
        heldCloseYesterday = -1;
}

const char* OffsetFlagName(char flag)
{
    switch (flag) {
    case '1':
        // The same code has two names: 转昨 if the user's list offers that item, otherwise 转让.
        return OffsetListHasCloseYesterday() ? u8"转昨"_gbk.c_str() : u8"转让"_gbk.c_str();
    case '3':
        return u8"转今"_gbk.c_str();
    case '4':
        return u8"转昨"_gbk.c_str();
    case '6':
        return u8"转今优先"_gbk.c_str();
    default:
        return u8"订立"_gbk.c_str();
    }
}

void TrimPriceText(char* text)
{
    const std::string_view v(text);
    size_t keep = v.size();
    if (v.size() >= 5 && v.ends_with(".000"))
        keep -= 4;
    else if (v.size() >= 4 && v.ends_with(".00"))
        keep -= 3;
    if (keep < v.size()) {
        text[keep] = '\0';
        // A tiny negative price prints as "-0.000" and is cut to "-0", so the sign is dropped
        // here.
        if (std::strcmp(text, "-0") == 0)
            std::strcpy(text, "0");
        return;
    }
    // Without a point the zeros are part of the number: "100" must stay as it is.
    if (v.find('.') == std::string_view::npos)
        return;
    while (keep > 0 && text[keep - 1] == '0')
        text[--keep] = '\0';
}

const char* GetProductKey(const char* code)
{
    static char key[32];
    // The buffer is cleared before code is read, so code must not be a pointer returned by an
    // earlier call. At most 31 bytes are copied, which leaves the terminator in place.
    std::memset(key, 0, sizeof key);
    const size_t n = strnlen(code, 31);
    if (n > 6) {
        std::memcpy(key, code, n);
        return key;
    }
    // GBK bytes are negative as signed char, so they end the product letters just as digits do.
    for (size_t i = 0; i < n && static_cast<signed char>(code[i]) > '9'; ++i)
        key[i] = code[i];
    return key;
}

const char* GetProductKey(const CContractInfo& contract)
{
    return GetProductKey(contract.Code);
}

bool SelectContractTwice()
{
    return GetPrivateProfileInt("Parameter", "SelectContractTwice", 0, "..\\cfg\\usersetting.ini") != 0;
}

void FormatContractDisplayName(const CContractInfo& contract, char* out)
{
    FormatContractDisplayName(contract, out, SelectContractTwice());
}

void FormatContractDisplayName(const CContractInfo& contract, char* out, bool twice)
{
    constexpr size_t kRoom = 31;
    std::string text;
    const size_t codeLength = strnlen(contract.Code, sizeof contract.Code);
    if (codeLength > 12) {
        text = u8"其它"_gbk;
    } else {
        size_t copied = 0;
        // With twice set only the leading letters of the code are kept, otherwise the whole code.
        while (copied < codeLength && (!twice || static_cast<signed char>(contract.Code[copied]) > '9'))
            ++copied;
        text.assign(contract.Code, copied);
        const NameTableEntry* entry = contract.Stock.IsValid() ? GetCodeRecord(contract.Stock) : nullptr;
        if (entry) {
            if (copied == 1)
                text += ' ';
            text += ' ';
            const size_t nameLength = strnlen(entry->name, sizeof entry->name);
            size_t take = 0;
            while (take < nameLength) {
                const char c = entry->name[take];
                // In the two-step form the name also ends at its first blank or digit, which
                // leaves the product's part of it.
                if (twice && (c == ' ' || (c >= '0' && c <= '9')))
                    break;
                ++take;
            }
            text.append(entry->name, take);
        }
    }
    // Cut to the room without splitting a GBK character.
    if (text.size() > kRoom) {
        size_t keep = 0;
        while (keep < kRoom) {
            // A byte from 0x81 up starts a two-byte character. If one starts at byte 30, 30 + 2
            // exceeds 31, so the text is cut to 30 bytes.
            const size_t step = static_cast<unsigned char>(text[keep]) >= 0x81 ? 2 : 1;
            if (keep + step > kRoom)
                break;
            keep += step;
        }
        text.resize(keep);
    }
    std::memcpy(out, text.c_str(), text.size() + 1);
}
