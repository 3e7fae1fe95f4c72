// Binding of the optional account library ".\VEVovoverUza.dll", which
// verifies the login account and changes its password on an account server.
#pragma once

#include <string>

using BIVerifyAccountProc = int (*)(char* text, const char* user, const char* password, const char* host, int port,
                                    int flags);
using BIModifyAccountPWProc = int (*)(char* text, const char* user, const char* password, const char* newPassword,
                                      const char* host, int port, int flags);

constexpr const char kAccountLibraryName[] = ".\\VEVovoverUza.dll";
constexpr int kAccountTextSize = 512;
constexpr int kAccountCallFlags = 8;

// Loads the library when it is not loaded yet; it stays loaded for the
// process. True when it is loaded.
bool LoadAccountLibrary();
// Whether the library is loaded in the process: "present" everywhere else.
bool IsAccountLibraryLoaded();
bool HasVerifyAccount();
bool HasModifyAccountPW();

// Results: below 0 refused (text is the reason), 0 accepted, above 0 accepted
// with a notice in text. A missing library or export refuses with the text
// that the file is not right.
int VerifyAccount(std::string& text, const char* user, const char* password, const char* host, int port);
int ModifyAccountPW(std::string& text, const char* user, const char* password, const char* newPassword,
                    const char* host, int port);
