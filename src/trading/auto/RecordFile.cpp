/*
 * Writes to a file beside the target and moves it over the target once the content is flushed, so
 * a failure leaves the old file in place and the new one deleted.
 */
#include "trading/auto/RecordFile.h"

#include "platform/File.h"

RecordFileWrite WriteRecordFile(const std::string& path, const char* magic, size_t magicSize,
                                const std::function<bool(const std::function<bool(const void*, size_t)>&)>& write)
{
    const std::string fresh = path + ".new";
    const int h = FileOpen(fresh, kFileWrite | kFileCreate);
    if (h < 0)
        return RecordFileWrite::NotMade;
    auto put = [h](const void* bytes, size_t size) { return FileWrite(h, bytes, size) == int64_t(size); };
    RecordFileWrite result = RecordFileWrite::Written;
    if (!FileTruncate(h, 0) || !put(magic, magicSize))
        result = RecordFileWrite::MagicFailed;
    else if (!write(put) || !FileFlush(h))
        result = RecordFileWrite::RecordFailed;
    FileClose(h);
    // Closed before the move; a failed move counts as MagicFailed, since nothing reached the
    // target.
    if (result == RecordFileWrite::Written && !MoveFile(fresh, path))
        result = RecordFileWrite::MagicFailed;
    if (result != RecordFileWrite::Written)
        DeleteFile(fresh);
    return result;
}
