/*
 * Keeps technical indicators in named groups, as linked lists that own their nodes, and moves them
 * between memory and two enciphered files, one for system and one for user indicators. Loading
 * reads the system file first and then merges the user file into the groups already made. Saving
 * splits the same groups back into the two files by a flag on each indicator. Both directions pass
 * through a plain work file that is deleted afterwards. A state kept for each store decides
 * whether a save may replace it. Saves can run on a detached thread, whose messages are queued for
 * later display.
 */
#include "formula/KtIndexManager.h"

#include <cstdlib>
#include <cstring>
#include <ctime>
#include <memory>
#include <system_error>
#include <thread>

#include "foundation/ConfigureMgr.h"
#include "foundation/UserFolder.h"
#include "platform/File.h"
#include "platform/MessageBox.h"
#include "platform/Path.h"
#include "platform/Text.h"
#include "platform/Win.h"

namespace {

// The key of both stores unless the shipped settings name another.
constexpr const char kDefaultStoreKey[] = "K7QX2M9TRB4WZ6NP";
constexpr uint8_t kSettingIni = 4;

// Stores are small; a larger file is not one of ours.
constexpr size_t kMaxStoreBytes = size_t(64) << 20;

constexpr size_t kParamBytes = sizeof(CKtIndexParam);
constexpr uint32_t kDescriptionKept = sizeof(CKtIndex::description) - 1;

// Starts false in each thread and is set only inside the thread that SaveAsync starts, so Report
// can tell where it runs.
thread_local bool onSaveThread = false;

// At most size - 1 characters are kept; strncpy fills the rest with zeros but adds no terminator
// to a text that is too long, hence the last line.
void CopyName(char* out, size_t size, const char* text)
{
    std::strncpy(out, text, size - 1);
    out[size - 1] = 0;
}

size_t TextLength(const char* text, size_t limit) { return text ? strnlen(text, limit) : 0; }

} // namespace

// ---- groups

CKtIndexGroup::CKtIndexGroup(const char* groupName)
{
    std::memset(name, 0, sizeof name);
    CopyName(name, sizeof name, groupName ? groupName : "");
}

// Deleting a group deletes every group after it, so a single group must be unlinked and its next
// cleared before it is deleted alone.
CKtIndexGroup::~CKtIndexGroup()
{
    delete next;
    delete first;   // an indicator deletes its chain
}

// Takes ownership and appends at the tail, so file order is kept. The index must not bring a chain
// of its own, since count grows by one only.
void CKtIndexGroup::AddIndex(CKtIndex* index)
{
    CKtIndex** slot = &first;
    while (*slot)
        slot = &(*slot)->next;
    *slot = index;
    ++count;
}

// Takes over a whole chain and recounts it. The chain held before is not deleted here; that stays
// with the caller.
void CKtIndexGroup::SetIndexList(CKtIndex* firstIndex)
{
    first = firstIndex;
    count = 0;
    for (CKtIndex* k = first; k; k = k->next)
        ++count;
}

// ---- the manager

CKtIndexManager::CKtIndexManager() { std::srand(unsigned(std::time(nullptr))); }

CKtIndexManager::~CKtIndexManager()
{
    // A running save walks the groups, so it must end before they are deleted; DeleteAll takes no
    // lock itself.
    WaitForSaves();
    DeleteAll();
}

// The first match in group order wins, ignoring case. The result still belongs to its group and
// must not be deleted by the caller.
CKtIndex* CKtIndexManager::FindIndex(const char* indexName) const
{
    if (!indexName)
        return nullptr;
    for (CKtIndexGroup* g = groups; g; g = g->next)
        for (CKtIndex* k = g->first; k; k = k->next)
            if (EqualsNoCase(k->name, indexName))
                return k;
    return nullptr;
}

// Gives -1 for an unknown name, which keeps it apart from a placement of 0.
int CKtIndexManager::PlacementOf(const char* indexName) const
{
    const CKtIndex* index = FindIndex(indexName);
    return index ? static_cast<int>(index->flags & INDEX_PLACEMENT_MASK) : -1;
}

// On failure the target is not left silent: it receives the "indicator not defined" error at
// position 0, 0.
bool CKtIndexManager::CopyIndex(const char* indexName, CKtIndex* target) const
{
    if (CKtIndex* found = FindIndex(indexName)) {
        target->Copy(*found);
        return true;
    }
    target->SetError(u8"指标未定义"_gbk.c_str(), 0, 0);
    return false;
}

// Numbers the indicators across group borders. With groups of 3 and 2, n = 3 is counted down to 0
// over the first group and yields the first indicator of the second; n = 5 yields null.
CKtIndex* CKtIndexManager::GetIndexAt(uint32_t n) const
{
    for (CKtIndexGroup* g = groups; g; g = g->next)
        for (CKtIndex* k = g->first; k; k = k->next)
            if (n-- == 0)
                return k;
    return nullptr;
}

CKtIndexGroup* CKtIndexManager::FindGroup(const char* groupName) const
{
    for (CKtIndexGroup* g = groups; g; g = g->next)
        if (EqualsNoCase(g->name, groupName))
            return g;
    return nullptr;
}

void CKtIndexManager::AddGroup(CKtIndexGroup* group)
{
    CKtIndexGroup** slot = &groups;
    while (*slot)
        slot = &(*slot)->next;
    *slot = group;
}

void CKtIndexManager::DeleteAll()
{
    delete groups;
    groups = nullptr;
}

std::string CKtIndexManager::StorePath(bool system) const
{
    if (system)
        return paths.system;
    return paths.user.empty() ? UserFolder + "ktindexu.dat" : paths.user;
}

// Both stores share this one path for reading and writing, so they must be handled one after the
// other.
std::string CKtIndexManager::WorkPath() const
{
    if (!paths.work.empty())
        return paths.work;
    return UsePrivateTempFolder() ? GetTempFolder() + "kit.dat" : ".\\kit.dat";
}

std::string CKtIndexManager::StoreKey() const
{
    if (!paths.key.empty())
        return paths.key;
    return ConfigureMgr::Instance()->GetString(kSettingIni, "KtIndex", "StoreKey", kDefaultStoreKey, true);
}

void CKtIndexManager::SetNotifyWindow(HWND window, UINT msg)
{
    std::lock_guard<std::mutex> guard(pendingLock_);
    notifyWindow_ = window;
    notifyMessage_ = msg;
}

// A box on the save thread would wait for the GUI thread while holding the
// manager's lock, which the GUI thread may be waiting for.
void CKtIndexManager::Report(const std::string& text, UINT type)
{
    if (!onSaveThread) {
        ShowBox(nullptr, text, (type & MB_ICONMASK) == MB_ICONERROR ? u8"错误" : u8"提示", type);
        return;
    }
    // PostMessage does not wait for the window, so it can be called under the lock. Without a
    // window the text simply stays queued until ShowPendingMessages is called.
    std::lock_guard<std::mutex> guard(pendingLock_);
    pending_.emplace_back(text, type);
    if (notifyWindow_)
        PostMessage(notifyWindow_, notifyMessage_, 0, 0);
}

void CKtIndexManager::ShowPendingMessages()
{
    // The queue is emptied under the lock but shown outside it. A box can stay open for long and
    // dispatches messages meanwhile, so a nested call must find the lock free and the texts
    // already taken.
    std::vector<std::pair<std::string, UINT>> shown;
    {
        std::lock_guard<std::mutex> guard(pendingLock_);
        shown.swap(pending_);
    }
    for (const auto& [text, type] : shown)
        Report(text, type);
}

// ---- reading

namespace {

// A cursor over the deciphered store; every length is checked against the
// bytes left.
struct StoreReader {
    const uint8_t* p;
    size_t left;

    // A refused read leaves both the output and the cursor untouched. The check comes first
    // because left is unsigned and would wrap.
    bool Bytes(void* out, size_t n)
    {
        if (n > left)
            return false;
        std::memcpy(out, p, n);
        Skip(n);
        return true;
    }
    bool U32(uint32_t* v) { return Bytes(v, 4); }
    void Skip(size_t n)
    {
        p += n;
        left -= n;
    }
    // A text of the given length, refused above the limit or the bytes left.
    bool Text(uint32_t length, size_t limit, std::string* out)
    {
        if (length > left || length > limit)
            return false;
        out->assign(reinterpret_cast<const char*>(p), length);
        Skip(length);
        return true;
    }
};

} // namespace

// Expects the cursor just past the record marker and moves it on every return. After NotCompiled
// the whole record has been consumed, so the caller can go on with the next one; after Damaged the
// position is no longer usable. In both cases k may be partly filled.
KtIndexRecordResult ReadKtIndexRecord(const uint8_t*& data, size_t& left, CKtIndex* k)
{
    StoreReader in{data, left};
    auto done = [&](KtIndexRecordResult r) {
        data = in.p;
        left = in.left;
        return r;
    };
    k->Clear();
    char name[16], password[32];
    uint32_t length = 0;
    std::string text;
    if (!in.Bytes(name, sizeof name) || !in.Bytes(password, sizeof password) || !in.U32(&length) ||
        !in.Text(length, in.left, &text))
        return done(KtIndexRecordResult::Damaged);
    name[sizeof name - 1] = 0;
    password[sizeof password - 1] = 0;
    std::memcpy(k->name, name, sizeof name);
    std::memcpy(k->password, password, sizeof password);
    // The text is read at its full stored length and cut only here, so the cursor still lands on
    // the parameter count.
    CopyName(k->description, sizeof k->description, text.substr(0, kDescriptionKept).c_str());

    uint32_t params = 0;
    // Dividing the bytes left avoids a product that could overflow. If a parameter took 32 bytes
    // and 100 were left, 100 / 32 = 3, so a count of 4 would be refused.
    if (!in.U32(&params) || params > in.left / kParamBytes)
        return done(KtIndexRecordResult::Damaged);
    for (uint32_t i = 0; i < params; ++i) {
        CKtIndexParam param;
        // Cannot fail, as the count was checked against the bytes left.
        in.Bytes(&param, kParamBytes);
        param.name[sizeof param.name - 1] = 0;
        k->AddParam(param);
    }
    std::string formula, notes;
    uint32_t flags = 0;
    // The flags are read before compiling so that a formula that fails to compile still leaves the
    // cursor at the end of its record.
    if (!in.U32(&length) || !in.Text(length, CKtIndex::kMaxText, &formula) || !in.U32(&length) ||
        !in.Text(length, CKtIndex::kMaxText, &notes) || !in.U32(&flags))
        return done(KtIndexRecordResult::Damaged);
    // The text ends at its first zero byte, as it was written.
    if (!k->Compile(formula.c_str(), true))
        return done(KtIndexRecordResult::NotCompiled);
    k->SetNotes(notes.c_str());
    k->flags = flags;
    return done(KtIndexRecordResult::Read);
}

namespace {

enum class RecordResult { Added, Skipped, Failed };

// One indicator record after its marker.
RecordResult ReadRecord(StoreReader& in, CKtIndexGroup* group)
{
    // Frees the indicator on both failure paths; only a good one is released to the group.
    auto k = std::make_unique<CKtIndex>();
    switch (ReadKtIndexRecord(in.p, in.left, k.get())) {
    case KtIndexRecordResult::Damaged:
        return RecordResult::Failed;
    case KtIndexRecordResult::NotCompiled:
        return RecordResult::Skipped;
    case KtIndexRecordResult::Read:
        break;
    }
    group->AddIndex(k.release());
    return RecordResult::Added;
}

} // namespace

// The result tells only whether the system store gave content; trouble with the user store is
// reported by ReadOne but does not change it. Skipped indicators of both stores lead to a single
// warning.
bool CKtIndexManager::ReadStore()
{
    bool skipped = false;
    if (!ReadOne(true, &skipped)) {
        // The user store is not read then, so no save may replace it either.
        userState_ = FileAccess(StorePath(false), 0) ? StoreState::Unreadable : StoreState::Missing;
        return false;
    }
    ReadOne(false, &skipped);
    if (skipped)
        Report(u8"部分技术分析指标未能导入，这些指标可能是由较新版本的软件所生成。  "_gbk, MB_ICONWARNING);
    return true;
}

// Reads one store; a file that exists but cannot be read in full is marked
// so that no save replaces it.
bool CKtIndexManager::ReadOne(bool system, bool* skipped)
{
    const std::string store = StorePath(system);
    StoreState& state = system ? systemState_ : userState_;
    const std::string openError = system ? u8"读取系统指标配置文件时出现错误，请重新安装本软件。  "_gbk
                                         : u8"读取自定义指标配置文件时出现错误。  "_gbk;
    const std::string formatError = system ? u8"系统指标配置文件出错，请重新安装本软件。  "_gbk : openError;
    auto unreadable = [&](const std::string& message) {
        state = StoreState::Unreadable;
        Report(message, MB_ICONERROR);
        Report(u8"为保护原文件，对其中指标的修改将不会保存到该文件。  "_gbk, MB_ICONWARNING);
        return false;
    };

    // An absent user store raises no message, and its Missing state still lets WriteStoreFile
    // create it.
    if (!FileAccess(store, 0)) {
        state = StoreState::Missing;
        if (system)
            Report(openError, MB_ICONERROR);
        return false;
    }
    std::vector<uint8_t> bytes;
    const std::string work = WorkPath();
    bool deciphered = GetFormulaHost().DecryptStoreFile(StoreKey().c_str(), store.c_str(), work.c_str()) == 1;
    int h = deciphered ? FileOpen(work, kFileRead) : -1;
    int64_t size = h >= 0 ? FileSize(h) : -1;
    // The size is checked before the buffer is allocated. A short read sets size to -1 and so ends
    // in the same error as a file that would not open.
    if (size >= 0 && uint64_t(size) <= kMaxStoreBytes) {
        bytes.resize(size_t(size));
        if (FileRead(h, bytes.data(), bytes.size()) != size)
            size = -1;
    }
    if (h >= 0)
        FileClose(h);
    // Done before the checks below, which may return, so the deciphered copy does not stay on
    // disk.
    DeleteFile(work);
    if (size < 0 || uint64_t(size) > kMaxStoreBytes)
        return unreadable(openError);

    StoreReader in{bytes.data(), bytes.size()};
    char magic[sizeof kMagic];
    uint32_t version = 0;
    if (!in.Bytes(magic, sizeof magic) || std::memcmp(magic, kMagic, sizeof magic) != 0 || !in.U32(&version) ||
        version != kVersion)
        return unreadable(formatError);

    bool damaged = false;
    // A group is 32 name bytes, then records that each follow a nonzero marker, then a zero
    // marker. An empty group thus takes 33 bytes.
    while (!damaged && in.left > 0) {
        char groupName[32];
        if (!in.Bytes(groupName, sizeof groupName)) {
            damaged = true;
            break;
        }
        groupName[sizeof groupName - 1] = 0;
        // User indicators join a group of the same name, after those already in it. System groups
        // are always added as new ones.
        CKtIndexGroup* group = system ? nullptr : FindGroup(groupName);
        std::unique_ptr<CKtIndexGroup> added;
        if (!group) {
            added = std::make_unique<CKtIndexGroup>(groupName);
            group = added.get();
        }
        for (;;) {
            uint8_t marker;
            if (!in.Bytes(&marker, 1)) {
                damaged = true;
                break;
            }
            if (marker == 0)
                break;
            RecordResult r = ReadRecord(in, group);
            if (r == RecordResult::Skipped)
                *skipped = true;
            if (r == RecordResult::Failed) {
                damaged = true;
                break;
            }
        }
        // Also reached after damage, so the indicators read before the bad record are kept.
        if (added)
            AddGroup(added.release());
    }
    if (damaged) {
        // Bars saving to this store although the content read so far remains usable in memory.
        unreadable(formatError);
        return true;   // what was read stays
    }
    state = StoreState::Loaded;
    return true;
}

// ---- writing

namespace {

void Put(std::string& out, const void* data, size_t n) { out.append(static_cast<const char*>(data), n); }

void PutU32(std::string& out, uint32_t v) { Put(out, &v, 4); }

// Writes a four-byte length and then the characters without a terminator: "MA" takes 6 bytes. A
// null text is written as length 0.
void PutText(std::string& out, const char* text, size_t limit)
{
    const size_t length = TextLength(text, limit);
    PutU32(out, uint32_t(length));
    Put(out, text, length);
}

} // namespace

// The field order must match ReadKtIndexRecord, except that the marker written first here is
// consumed by that function's caller.
void AppendKtIndexRecord(std::string& out, const CKtIndex& k)
{
    const uint8_t marker = 1;
    Put(out, &marker, 1);
    Put(out, k.name, sizeof k.name);
    Put(out, k.password, sizeof k.password);
    PutText(out, k.description, sizeof k.description);
    PutU32(out, k.paramCount);
    Put(out, k.params, k.paramCount * kParamBytes);
    PutText(out, k.formula.Data() ? k.Formula() : nullptr, CKtIndex::kMaxText);
    PutText(out, k.notes.Data() ? k.Notes() : nullptr, CKtIndex::kMaxText);
    PutU32(out, k.flags);
}

bool CKtIndexManager::WriteStore()
{
    // Two separate calls, so a failure of the system store does not keep the user store from being
    // written.
    bool systemWritten = WriteStoreFile(true);
    bool userWritten = WriteStoreFile(false);
    return systemWritten && userWritten;
}

bool CKtIndexManager::WriteStoreFile(bool system)
{
    StoreState& state = system ? systemState_ : userState_;
    if (state == StoreState::Unreadable)
        return true;   // the user was told at loading; the file stays as it is

    std::string bytes;
    Put(bytes, kMagic, sizeof kMagic);
    PutU32(bytes, kVersion);
    // Each group goes into both files, even if it has no indicator for one of them; only the
    // records are filtered by INDEX_SYSTEM.
    for (CKtIndexGroup* g = groups; g; g = g->next) {
        Put(bytes, g->name, sizeof g->name);
        for (CKtIndex* k = g->first; k; k = k->next)
            if (((k->flags & INDEX_SYSTEM) != 0) == system)
                AppendKtIndexRecord(bytes, *k);
        // Closes the group with the marker at which the reader leaves its record loop.
        Put(bytes, "", 1);
    }

    const std::string openFailed = u8"保存指标时出现错误：打开文件失败。  "_gbk;
    const std::string work = WorkPath();
    DeleteFile(work);
    int h = FileOpen(work, kFileWrite | kFileCreate);
    if (h < 0) {
        Report(openFailed, MB_ICONERROR);
        return false;
    }
    bool written = FileWrite(h, bytes.data(), bytes.size()) == int64_t(bytes.size());
    FileClose(h);
    if (!written) {
        DeleteFile(work);
        Report(u8"保存指标时出现错误：无法写入文件。  "_gbk, MB_ICONERROR);
        return false;
    }
    SetFileAttributes(work, FILE_ATTRIBUTE_NORMAL);
    // The cipher replaces the store only once its new content is whole.
    const bool stored = GetFormulaHost().EncryptStoreFile(StoreKey().c_str(), work.c_str(), StorePath(system).c_str()) == 1;
    DeleteFile(work);
    if (!stored) {
        Report(openFailed, MB_ICONERROR);
        return false;
    }
    // The file now exists with the current content, so a store that was Missing counts as loaded.
    state = StoreState::Loaded;
    return true;
}

// True means only that the thread was started; a failed write shows up through Report.
bool CKtIndexManager::SaveAsync()
{
    {
        // Counted before the thread exists, so a WaitForSaves called right after this function
        // cannot miss the save.
        std::lock_guard<std::mutex> guard(pendingLock_);
        ++activeSaves_;
    }
    try {
        std::thread([this] {
            onSaveThread = true;
            {
                // This inner scope releases the manager's lock before the count drops, because the
                // manager may be destroyed once the count reaches 0.
                MyLock hold(&lock, 1);
                WriteStore();
            }
            std::lock_guard<std::mutex> guard(pendingLock_);
            --activeSaves_;
            savesDone_.notify_all();
        }).detach();
    } catch (const std::system_error&) {
        // Takes the count back, or WaitForSaves would wait forever for a thread that never ran.
        std::lock_guard<std::mutex> guard(pendingLock_);
        --activeSaves_;
        return false;
    }
    return true;
}

// Must not be called while holding the manager's lock: the save thread needs it to finish, and
// both would wait for each other.
void CKtIndexManager::WaitForSaves()
{
    std::unique_lock<std::mutex> guard(pendingLock_);
    savesDone_.wait(guard, [this] { return activeSaves_ == 0; });
}

CKtIndexManager& GetKtIndexManager()
{
    // Built on the first call, so it is ready even for code that runs during static
    // initialization.
    static CKtIndexManager manager;
    return manager;
}

namespace {
// Made before the program starts, as the entry function expects it.
[[maybe_unused]] CKtIndexManager& managerMadeEarly = GetKtIndexManager();
} // namespace
