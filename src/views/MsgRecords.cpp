/*
 * Reads the stored message records and builds the address of a message's page from the news
 * server's address and the record's page path.
 */
#include "views/MsgRecords.h"

#include "foundation/ConfigureMgr.h"
#include "platform/File.h"

#include <cctype>
#include <cstring>

std::vector<MsgTmpRecord> ReadMsgRecords(const char* path)
{
    std::string bytes;
    // 468 bytes give 2 records, 500 give none: a file with a partial record at its end is refused
    // whole, not cut.
    if (!ReadFileWhole(path, bytes) || bytes.empty() || bytes.size() % sizeof(MsgTmpRecord) != 0)
        return {};
    std::vector<MsgTmpRecord> records(bytes.size() / sizeof(MsgTmpRecord));
    std::memcpy(records.data(), bytes.data(), bytes.size());
    return records;
}

std::string MsgPagePath(const MsgTmpRecord& r)
{
    return std::string(r.pagePath, strnlen(r.pagePath, sizeof r.pagePath));
}

std::string MsgPageAddress(const std::string& newsServer, const std::string& path)
{
    std::string head;
    for (size_t i = 0; i < 5 && i < newsServer.size(); ++i)
        head += static_cast<char>(std::tolower(static_cast<unsigned char>(newsServer[i])));
    return (head == "http:" ? "" : "http://") + newsServer + "/" + path;
}

std::string NewsServerAddress() { return ConfigureMgr::Instance()->GetString(4, "News", "URL", "").substr(0, 255); }
