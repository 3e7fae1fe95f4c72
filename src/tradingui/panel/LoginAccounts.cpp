/*
 * Keeps an ordered list of accounts per section of an ini file and supplies the small stateless
 * helpers of the login page. The list that LoadSavedAccounts returns is shown by the page and
 * handed back to RememberAccount, which works out from its order which keys to rewrite.
 * CheckLoginInput runs before the trading library is started, InitializeFailureText after it has
 * refused. The pad and the verify code depend on their seed alone, so the caller has to pass a new
 * seed for a new result.
 */
#include "tradingui/panel/LoginAccounts.h"

#include "platform/Ini.h"
#include "platform/Text.h"

#include <algorithm>
#include <cstdlib>
#include <random>

namespace {

std::string AccountKey(int i)
{
    return "Account" + std::to_string(i);
}

} // namespace

std::vector<std::string> LoadSavedAccounts(const std::string& userFile, const std::string& section)
{
    std::vector<std::string> items;
    // The default -1 marks a section without AccountCount, in which case the single key "Account"
    // is read instead. A stored count of 0 is different: it gives an empty list.
    const int count = GetPrivateProfileInt(section, "AccountCount", -1, userFile);
    if (count == -1) {
        const std::string one = GetPrivateProfileString(section, "Account", "", userFile).substr(0, 255);
        if (!one.empty())
            items.push_back(one);
        return items;
    }
    for (int i = 0; i < count; ++i) {
        // Blank entries are skipped, so the list can be shorter than AccountCount.
        const std::string a = GetPrivateProfileString(section, AccountKey(i), "", userFile).substr(0, 255);
        if (!a.empty())
            items.push_back(a);
    }
    return items;
}

void RememberAccount(const std::string& userFile, const std::string& section,
                     const std::vector<std::string>& items, const std::string& account, bool save)
{
    WritePrivateProfileString(section.c_str(), "SaveAccount", save ? "1" : "0", userFile.c_str());
    if (!save)
        return;
    // items must be in the order of the stored keys, because an account found at index 0 is taken
    // to be in Account0 already and nothing is written.
    const auto found = std::find(items.begin(), items.end(), account);
    const int k = found == items.end() ? -1 : int(found - items.begin());
    if (k == 0)
        return;
    WritePrivateProfileString(section.c_str(), "Account0", account.c_str(), userFile.c_str());
    // With items A, B, C and account C, k is 2: C goes to Account0, A to Account1, B to Account2,
    // and the count stays 3. A new account D has k = -1, so all three move down one key and the
    // count becomes 4.
    int n = 1;
    for (int i = 0; i < int(items.size()); ++i)
        if (i != k)
            WritePrivateProfileString(section.c_str(), AccountKey(n++).c_str(), items[size_t(i)].c_str(),
                                      userFile.c_str());
    if (k < 0)
        WritePrivateProfileString(section.c_str(), "AccountCount", std::to_string(items.size() + 1).c_str(),
                                  userFile.c_str());
}

void ClearSavedAccounts(const std::string& userFile, const std::string& section)
{
    const int count = GetPrivateProfileInt(section, "AccountCount", -1, userFile);
    // A null value deletes the key. A missing count reads as -1, so the loop below does not run
    // then.
    WritePrivateProfileString(section.c_str(), "Account", nullptr, userFile.c_str());
    for (int i = 0; i < count; ++i)
        WritePrivateProfileString(section.c_str(), AccountKey(i).c_str(), nullptr, userFile.c_str());
    WritePrivateProfileString(section.c_str(), "AccountCount", "0", userFile.c_str());
}

std::array<int, 10> ShufflePad(unsigned seed)
{
    std::minstd_rand gen(seed);
    std::vector<int> free{0, 1, 2, 3, 4, 5, 6, 7, 8, 9}; // key slots still without a digit
    std::array<int, 10> pad{};
    for (int d = 0; d < 10; ++d) {
        // k picks among the slots still free, not among all ten. If the first k is 3, digit 0 goes
        // on key 3 and that slot is removed, so a later k of 3 means key 4. Ten digits meet ten
        // slots, so free is never empty at the modulo.
        const size_t k = gen() % free.size();
        pad[size_t(free[k])] = d;
        free.erase(free.begin() + long(k));
    }
    return pad;
}

std::string MakeVerifyCode(unsigned seed)
{
    std::minstd_rand gen(seed);
    std::string code(4, '0');
    for (char& c : code)
        c = char('0' + gen() % 10);
    return code;
}

std::string TypeOnPad(const std::string& text, char key, size_t maxLength)
{
    // A digit typed into a full text is dropped. Any other key, 0 included, shortens the text by
    // one byte, and an empty text stays empty.
    if (key >= '0' && key <= '9')
        return text.size() < maxLength ? text + key : text;
    return text.empty() ? text : text.substr(0, text.size() - 1);
}

std::string InitializeFailureText(int result)
{
    switch (static_cast<unsigned>(result)) {
    case 0x7FFFFFFAu: return u8"登录失败，文件 DADavarU2V.dll 丢失或不正确。"_gbk;
    case 0x7FFFFFFBu: return u8"登录失败，交易初始化失败。"_gbk;
    case 0x7FFFFFFCu: return u8"登录失败。"_gbk;
    case 0x7FFFFFFDu: return u8"登录失败，内部错误。"_gbk;
    case 0x7FFFFFFEu: return u8"登录失败。内存不足，交易无法初始化。"_gbk;
    default: return u8"登录失败，未知错误。"_gbk;
    }
}

std::string CheckLoginInput(const LoginInput& in)
{
    // The checks run in order and the first failure decides the text, so a missing server is
    // reported before an empty password.
    if (!in.serverChosen)
        return u8"请先选择交易服务器。"_gbk;
    if (in.account.empty() || in.password.empty())
        return u8"登录失败。请填写用户号及交易密码。"_gbk;
    if (in.securityType == 0 && in.security != in.verifyCode)
        return u8"请填入正确的验证码。"_gbk;
    if (in.securityType == 1 && in.security.empty())
        return u8"请填入正确的动态密码。"_gbk;
    // Modes 2 and 3 each need their own bit in rights; modes 0 and 1 pass without one.
    if (in.uiMode == 2 && !(in.rights & 0x10))
        return u8"登录失败，您没有使用“快单手”的权限。"_gbk;
    if (in.uiMode == 3 && !(in.rights & 0x20))
        return u8"登录失败，您没有使用“套利”的权限。"_gbk;
    return {};
}
