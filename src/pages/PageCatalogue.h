// The page catalogue: the ordered list of pages (name and path) the page
// menus, the page bar and page saving use. Its order is kept in
// "%sktpage.idx"; the names come from the page files themselves.
#pragma once

#include <string>

struct CPageData {
    char name[64];  // GBK, NUL-terminated
    char path[260]; // as the program opens it
};

constexpr int kMaxCataloguePages = 128;

extern CPageData* PageList; // kMaxCataloguePages entries once loaded
extern int PageCount;

// Rebuilds the catalogue from the index file and the two page folders. Files
// that fail the check are left out but stay on disk.
void LoadPageIndex();
// Writes "%sktpage.idx" anew (through a temporary file); false when it could not.
bool SavePageIndex();

// "..\cfg\ktpage<n>.ppg" and "<user folder>ktpage<n>.ppg", n 0-63.
std::string SystemPagePath(int n);
std::string UserPagePath(int n);
// Only those two forms may enter the catalogue.
bool IsCataloguePagePath(const std::string& path);
// The first free user page number, or -1 when 0 to 63 all exist.
int FreeUserPageNumber();
// The index of the entry with that path (no case), or -1.
int FindPageByPath(const std::string& path);
// Removes entry i; the ones after it move up.
void RemovePage(int i);
// Appends an entry; false when the catalogue is full.
bool AppendPage(const std::string& name, const std::string& path);
void SwapPages(int a, int b);

// "%sLP3.DAT": the path of the last page shown.
std::string LastPagePath();
void WriteLastPagePath(const std::string& path);
