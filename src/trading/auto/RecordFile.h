// The order files written whole (DEALLIST.SET, Pending.dat): a magic, then
// fixed records, written beside the old file and put in its place only when
// every byte went out, so a failed write keeps the last whole file.
#pragma once

#include <functional>
#include <string>

enum class RecordFileWrite {
    Written,
    NotMade,      // the file could not be made: nothing was written
    MagicFailed,  // not even the magic went out
    RecordFailed, // a record did not go out
};

// write(put) hands each record to put, which returns false once one failed.
RecordFileWrite WriteRecordFile(const std::string& path, const char* magic, size_t magicSize,
                                const std::function<bool(const std::function<bool(const void*, size_t)>&)>& write);
