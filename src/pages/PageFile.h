// Page files: a fixed header and the page's split tree, node by node, with
// the view record and the pane data record of every pane. Reading checks
// every offset and count, so a damaged file is refused whole and left as it is.
#pragma once

#include "pages/PaneData.h"
#include "pages/ViewAttr.h"

#include <cstdint>
#include <memory>
#include <string>

constexpr size_t kPageHeaderSize = 76;
constexpr size_t kPageNameSize = 64;
constexpr size_t kPageNodeSize = 20;
constexpr int kMaxPageDepth = 64;
constexpr int kMaxUserPages = 64;

// The file version its 8-byte magic names (5, 7 to 16), or 0.
int PageFileVersion(const char* magic8);

// One node as the file holds it, converted to the current records.
struct PageFileNode {
    int splitKind = 1;
    float ratio = 1.0f;
    bool leaf = false;
    std::unique_ptr<VIEW_ATTR_15> attr; // leaves
    std::unique_ptr<MVCDATA_16> data;
    std::unique_ptr<PageFileNode> first, second;
};

enum class PageReadResult {
    Ok,
    CannotOpen, // missing or unreadable
    Invalid,    // short, bad magic or length, or a damaged body
    NoMemory,
};

struct PageFileContents {
    std::string name; // GBK, up to the first NUL
    int version = 0;
    std::unique_ptr<PageFileNode> top;
};

// Reads and converts a whole page file; nothing is written or deleted.
PageReadResult ReadPageFile(const std::string& path, PageFileContents& out);

// The header's checks alone (open, length, magic, body length); the name at
// 8 when it passes. The page catalogue uses it.
bool IsValidPageFile(const std::string& path, std::string* name);

// Assembles a file: the writer appends node records depth first, first
// child first, and patches the children's offsets into their parent.
class PageFileWriter {
public:
    // The body offset of the new node's record.
    uint32_t AddNode(bool leaf, int splitKind, float ratio);
    // The records of the leaf just added.
    void AddLeafRecords(const VIEW_ATTR_15& attr, MVCDATA_16 data);
    void SetChild(uint32_t parent, int which, uint32_t child);
    // Header and body; name is cut to 63 bytes.
    std::string Bytes(const std::string& name) const;

private:
    std::string body_;
};

// "Default", "..\Cfg\Default.ppg" (no case) and the system pages are never written.
bool IsWriteProtectedPage(const std::string& path);
bool IsSystemPagePath(const std::string& path);
