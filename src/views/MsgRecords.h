// The server's messages as the data client keeps them: ".\SYSMSG.TMP" and
// ".\RTMSG.TMP", plain sequences of 234-byte records, and the address of
// the page that shows a message.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#pragma pack(push, 1)
struct MsgTmpRecord {
    uint32_t id;         // larger for newer messages
    char text[102];      // not read by the windows
    char pagePath[128];  // relative to the news server's address
};
#pragma pack(pop)
static_assert(sizeof(MsgTmpRecord) == 234);

// Every record of a file whose size is a whole, non-zero number of records;
// an empty list for anything else.
std::vector<MsgTmpRecord> ReadMsgRecords(const char* path);
// The page path, ending at its NUL or at the field's end.
std::string MsgPagePath(const MsgTmpRecord& r);
// "http://" (unless the address begins with "http:", any letter case), the
// address, "/", the path. The address is Setting.ini [News] URL.
std::string MsgPageAddress(const std::string& newsServer, const std::string& path);
// Setting.ini [News] URL.
std::string NewsServerAddress();
