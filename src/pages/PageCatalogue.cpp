#include "pages/PageCatalogue.h"

#include "foundation/EMem.h"
#include "foundation/UserFolder.h"
#include "pages/PageFile.h"
#include "platform/File.h"
#include "platform/MessageBox.h"
#include "platform/Text.h"

#include <cstring>
#include <utility>

CPageData* PageList = nullptr;
int PageCount = 0;

namespace {

constexpr size_t kPathSize = 260;

std::string IndexPath() { return UserFolder + "ktpage.idx"; }

// Appends path when its file is valid; invalid and unreadable files are left alone.
bool TryAppend(const std::string& path)
{
    std::string name;
    if (!IsValidPageFile(path, &name))
        return false;
    return AppendPage(name, path);
}

void ReadIndexFile()
{
    std::string bytes;
    if (!ReadFileWhole(IndexPath(), bytes) || bytes.size() < 4)
        return;
    int32_t version;
    std::memcpy(&version, bytes.data(), 4);
    if (version != 1)
        return;
    for (size_t at = 4; at + kPathSize <= bytes.size() && PageCount < kMaxCataloguePages; at += kPathSize) {
        const std::string path(bytes.data() + at, strnlen(bytes.data() + at, kPathSize));
        if (IsCataloguePagePath(path) && FileAccess(path, 0))
            TryAppend(path);
    }
}

bool ScanFolder(std::string (*pathOf)(int))
{
    bool appended = false;
    for (int n = 0; n < kMaxUserPages && PageCount < kMaxCataloguePages; ++n) {
        const std::string path = pathOf(n);
        if (FileAccess(path, 0) && FindPageByPath(path) < 0)
            appended |= TryAppend(path);
    }
    return appended;
}

} // namespace

std::string SystemPagePath(int n) { return "..\\cfg\\ktpage" + std::to_string(n) + ".ppg"; }

std::string UserPagePath(int n) { return UserFolder + "ktpage" + std::to_string(n) + ".ppg"; }

bool IsCataloguePagePath(const std::string& path)
{
    for (int n = 0; n < kMaxUserPages; ++n)
        if (EqualsNoCase(path, SystemPagePath(n)) || EqualsNoCase(path, UserPagePath(n)))
            return true;
    return false;
}

int FreeUserPageNumber()
{
    for (int n = 0; n < kMaxUserPages; ++n)
        if (!FileAccess(UserPagePath(n), 0))
            return n;
    return -1;
}

int FindPageByPath(const std::string& path)
{
    for (int i = 0; i < PageCount; ++i)
        if (EqualsNoCase(PageList[i].path, path))
            return i;
    return -1;
}

void RemovePage(int i)
{
    if (i < 0 || i >= PageCount)
        return;
    std::memmove(&PageList[i], &PageList[i + 1], sizeof(CPageData) * size_t(PageCount - i - 1));
    --PageCount;
    std::memset(&PageList[PageCount], 0, sizeof(CPageData));
}

bool AppendPage(const std::string& name, const std::string& path)
{
    if (!PageList || PageCount >= kMaxCataloguePages || path.size() >= kPathSize)
        return false;
    CPageData& e = PageList[PageCount++];
    std::memset(&e, 0, sizeof e);
    std::memcpy(e.name, name.data(), std::min(name.size(), sizeof e.name - 1));
    std::memcpy(e.path, path.data(), path.size());
    return true;
}

void SwapPages(int a, int b)
{
    if (a < 0 || b < 0 || a >= PageCount || b >= PageCount)
        return;
    std::swap(PageList[a], PageList[b]);
}

void LoadPageIndex()
{
    PageCount = 0;
    if (!PageList) {
        PageList = static_cast<CPageData*>(EMemAlloc(sizeof(CPageData) * kMaxCataloguePages));
        if (!PageList) {
            MessageBox(nullptr, u8"内存不足，无法打开页面。  "_gbk.c_str(), u8"错误"_gbk.c_str(), MB_OK | MB_ICONERROR | MB_TOPMOST);
            return;
        }
    }
    std::memset(PageList, 0, sizeof(CPageData) * kMaxCataloguePages);
    ReadIndexFile();
    const bool system = ScanFolder(&SystemPagePath);
    const bool user = ScanFolder(&UserPagePath);
    if (system || user)
        SavePageIndex();
}

bool SavePageIndex()
{
    std::string bytes(4, '\0');
    const int32_t version = 1;
    std::memcpy(bytes.data(), &version, 4);
    for (int i = 0; i < PageCount; ++i) {
        char path[kPathSize] = {};
        std::memcpy(path, PageList[i].path, kPathSize - 1);
        bytes.append(path, kPathSize);
    }
    return WriteFileAtomic(IndexPath(), bytes);
}

std::string LastPagePath()
{
    std::string bytes;
    if (!ReadFileWhole(UserFolder + "LP3.DAT", bytes) || bytes.size() < kPathSize)
        return {};
    return std::string(bytes.data(), strnlen(bytes.data(), kPathSize));
}

void WriteLastPagePath(const std::string& path)
{
    std::string bytes(kPathSize, '\0');
    std::memcpy(bytes.data(), path.data(), std::min(path.size(), kPathSize - 1));
    WriteFileAtomic(UserFolder + "LP3.DAT", bytes);
}
