// INI profile files as the program reads and writes its settings. Section and
// key names compare without regard to ASCII case; values are bytes (GBK
// passes unchanged) with surrounding blanks and one pair of enclosing quotes
// removed. Lines starting with ';' are comments. Parsed files are cached by
// path, identity, size and modification time, so repeated reads of one file
// parse it once; every function may be called from any thread.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

// Whether two section or key names are one name to the file: ASCII case is
// folded, but the second byte of a GBK character is compared as it is (it
// may fall in the ASCII letter range).
bool IniNamesEqual(std::string_view a, std::string_view b);

// s without the blanks and tabs around it, as the file reads names and values.
std::string_view IniTrim(std::string_view s);

// The value of key in section (default when the file, the section or the key
// is missing; a null default is empty), copied into buf of size bytes and
// truncated to size - 1; returns the characters copied.
// A null section lists the section names, a null key the key names of the
// section: each ends with a NUL and the list with another; when the list is
// cut, it ends with two NULs and size - 2 is returned.
uint32_t GetPrivateProfileString(const char* section, const char* key, const char* def, char* buf, uint32_t size,
                                 const char* file);

// The leading decimal number of the value, with its sign (0 when the value
// does not start with one); def when the key is missing or empty.
int GetPrivateProfileInt(const char* section, const char* key, int def, const char* file);

// Sets key = value, creating the file and the section when missing. A null
// value deletes the key, a null key deletes the section. The file's other
// lines, comments and order stay; the file is replaced whole and safely.
bool WritePrivateProfileString(const char* section, const char* key, const char* value, const char* file);

uint32_t GetPrivateProfileSectionNames(char* buf, uint32_t size, const char* file);

// The lines of a section as "key=value" strings, each ending with a NUL and
// the list with another (cut as GetPrivateProfileString's lists are).
uint32_t GetPrivateProfileSection(const char* section, char* buf, uint32_t size, const char* file);

// Replaces the keys of a section with the NUL-separated "key=value" strings
// of data (ending with two NULs), creating the section when missing; a null
// data deletes the section.
bool WritePrivateProfileSection(const char* section, const char* data, const char* file);

// While a file changes through a mapping (see LineAppender), which moves
// neither its size nor always its time, its parse is not kept: every read
// parses it anew. Calls with keep false and true pair up.
void KeepIniParse(const char* file, bool keep);

// Convenience forms.
std::string GetPrivateProfileString(std::string_view section, std::string_view key, std::string_view def,
                                    std::string_view file);
int GetPrivateProfileInt(std::string_view section, std::string_view key, int def, std::string_view file);
bool WritePrivateProfileString(std::string_view section, std::string_view key, std::string_view value,
                               std::string_view file);
