// The login page's remembered data in the user's "%sConsign.ini": the
// accounts of each trading system, most recent first, and the pad, verify
// code and failure texts of a login call.
#pragma once

#include <array>
#include <string>
#include <vector>

// The saved accounts of section (the trading system's short name).
std::vector<std::string> LoadSavedAccounts(const std::string& userFile, const std::string& section);
// After an accepted login call: the account moves to the front, a new one is
// added; an unticked box only records that.
void RememberAccount(const std::string& userFile, const std::string& section,
                     const std::vector<std::string>& items, const std::string& account, bool save);
// "清空": the saved accounts deleted and the count set to 0.
void ClearSavedAccounts(const std::string& userFile, const std::string& section);

// The digit on each of the ten pad keys, drawn anew from seed.
std::array<int, 10> ShufflePad(unsigned seed);
// Four digits.
std::string MakeVerifyCode(unsigned seed);
// A pad key pressed on the password text: a digit is added while the edit
// has room, anything else removes the last character.
std::string TypeOnPad(const std::string& text, char key, size_t maxLength);

// The text of a refused TradeInitialize.
std::string InitializeFailureText(int result);

// The entered login checked before the library is called: "" when it may go on.
struct LoginInput {
    bool serverChosen = false;
    std::string account, password, security;
    int securityType = 0; // 0 verify code, 1 dynamic password
    std::string verifyCode;
    int uiMode = 0;
    unsigned rights = 0;
};
std::string CheckLoginInput(const LoginInput& in);
