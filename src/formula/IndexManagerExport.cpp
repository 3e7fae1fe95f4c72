// The indicator manager's export files: the groups and indicators chosen,
// as plain records in ".\kit.dat", enciphered whole into a ".kio" file.
#include <cstdio>
#include <cstring>
#include <set>

#include "controls/FormLayout.h"
#include "controls/InputTextDlg.h"
#include "controls/ModalFlags.h"
#include "controls/XPEdit.h"
#include "controls/XPListBox.h"
#include "controls/XPTabControl.h"
#include "controls/XPTreeView.h"
#include "formula/IndexDialogSupport.h"
#include "formula/IndexManagerDlg.h"
#include "foundation/ConfigureMgr.h"
#include "platform/File.h"
#include "platform/MessageBox.h"

namespace {

// The key of every installation's export files unless the settings name another.
constexpr const char kDefaultExportKey[] = "P4WN8RC2XK6TQ9HB";
// Handed to ConfigureMgr to say which settings store holds the export key.
constexpr uint8_t kSettingIni = 4;
// 64 << 20 is 67,108,864 bytes; the cast to size_t makes the shift in the type that file sizes are
// compared in.
constexpr size_t kMaxExportBytes = size_t(64) << 20;
// The width of a group name in the file. BuildExport writes and ImportPlain reads exactly this
// many bytes, so a change to CKtIndexGroup::name changes the file format and needs a new
// kExportVersion.
constexpr size_t kGroupNameBytes = sizeof(CKtIndexGroup::name);
constexpr size_t kMaxPath = 260;

const char8_t* const kFilter = u8"指标导出文件(*.kio)|*.kio";

// The length test comes first because the subtraction would wrap for a text shorter than the tail.
// "A.KIO" ends with ".kio"; "kio" does not.
bool EndsWithNoCase(const std::string& text, const std::string& tail)
{
    return text.size() >= tail.size() && EqualsNoCase(text.substr(text.size() - tail.size()), tail);
}

// Reads the file in one call. On false the output may already be resized and partly filled, so
// callers must not use it.
bool ReadWholeFile(const std::string& path, std::string* out)
{
    const int h = FileOpen(path, kFileRead);
    if (h < 0)
        return false;
    const int64_t size = FileSize(h);
    // The limit is checked before the resize, so an oversized file is refused without allocating
    // memory for it.
    bool ok = size >= 0 && uint64_t(size) <= kMaxExportBytes;
    if (ok) {
        out->resize(size_t(size));
        // A short read is a failure too: the count read must equal the size asked for above.
        ok = FileRead(h, out->data(), out->size()) == size;
    }
    FileClose(h);
    return ok;
}

void Error(HWND owner, const char8_t* utf8) { ShowBox(owner, GbkLiteral(utf8), u8"错误", MB_ICONERROR); }

} // namespace

// Import and export both take the key from here at the moment of use, so a changed setting applies
// to the next file in either direction, and files written under the former key then meet a
// different one.
std::string TIndexManagerDlg::ExportKey() const
{
    return ConfigureMgr::Instance()->GetString(kSettingIni, "KtIndex", "ExportKey", kDefaultExportKey, true);
}

// ---- import

void TIndexManagerDlg::I1Click(TObject*)
{
    TOpenDialog open(this);
    open.InitialDir = ".\\";
    open.Filter = GbkLiteral(kFilter);
    open.Title = u8"指标导入"_gbk;
    open.Options = ofHideReadOnly | ofNoChangeDir | ofFileMustExist | ofEnableSizing;
    if (!open.Execute() || open.FileName.empty() || open.FileName.size() > kMaxPath)
        return;
    const std::string work = manager_.WorkPath();
    // The deciphered text passes through a work file. It is removed before use, so that no remains
    // of an earlier run can be read as this import, and again on each path below.
    DeleteFile(work);
    if (GetFormulaHost().DecryptStoreFile(ExportKey().c_str(), open.FileName.c_str(), work.c_str()) != 1) {
        DeleteFile(work);
        Error(Handle(), u8"导入时出现错误，可能是文件格式不正确。  ");
        return;
    }
    std::string plain;
    // The result is kept until the work file is gone, so the plain text does not stay on disk when
    // reading fails.
    const bool read = ReadWholeFile(work, &plain);
    DeleteFile(work);
    if (!read) {
        Error(Handle(), u8"导入时出现错误，无法读取文件。  ");
        return;
    }
    const int count = ImportPlain(plain);
    // A negative count means that ImportPlain has already shown its own message. Zero goes on and
    // is reported as 0 indicators.
    if (count < 0)
        return;
    ShowBox(Handle(), Formatted(u8"共导入 %d 个指标。  ", count), u8"导入完毕", MB_ICONINFORMATION);
    // Set even for a count of 0, since the import may have added a group without adding an
    // indicator.
    changed_ = true;
    FillLists();
    ShowNotes();
}

// Returns the number of indicators taken over, or -1 when the header is refused. After the header,
// a 0 byte and a fixed-width name open a group, and a 1 byte precedes each indicator record;
// another marker ends the import with what was read so far.
int TIndexManagerDlg::ImportPlain(const std::string& plain)
{
    if (plain.size() < sizeof kExportMagic || std::memcmp(plain.data(), kExportMagic, sizeof kExportMagic) != 0) {
        Error(Handle(), u8"指标导出文件格式不正确。  ");
        return -1;
    }
    // The version sits in bytes 8 to 11 and the groups start at byte 12, which agrees with O1Click
    // as long as kExportMagic is 8 bytes long. A file shorter than 12 bytes leaves 0 here, so the
    // subtraction below relies on kExportVersion not being 0.
    uint32_t version = 0;
    if (plain.size() >= 12)
        std::memcpy(&version, plain.data() + 8, 4);
    if (version != kExportVersion) {
        Error(Handle(), u8"指标导出文件版本太新，无法识别。请下载使用最新版本的行情软件。  ");
        return -1;
    }
    const uint8_t* p = reinterpret_cast<const uint8_t*>(plain.data()) + 12;
    size_t left = plain.size() - 12;
    if (left == 0 || *p != 0)
        return 0;
    // The first group's marker is consumed here. Those of later groups are consumed by the inner
    // loop, whose break on 0 leaves p at the next name.
    ++p, --left;

    int count = 0;
    CKtIndex scratch;
    // A short or damaged file imports what it holds up to the damage.
    while (left >= kGroupNameBytes) {
        char name[kGroupNameBytes];
        std::memcpy(name, p, sizeof name);
        // The name field may fill its whole width in a damaged file, so the last byte is forced to
        // 0 before the lookup.
        name[sizeof name - 1] = 0;
        p += sizeof name, left -= sizeof name;
        // A group of the same name is reused, so importing a file twice does not double its
        // groups.
        CKtIndexGroup* group = manager_.FindGroup(name);
        if (!group) {
            group = new CKtIndexGroup(name);
            manager_.AddGroup(group);
        }
        for (;;) {
            if (left == 0)
                return count;
            const uint8_t marker = *p++;
            --left;
            if (marker == 0)
                break;
            if (marker != 1)
                return count;
            // The loop relies on this call to move p and left past the record. A result that is
            // neither Damaged nor Read skips the one record and goes on with the next marker.
            const KtIndexRecordResult r = ReadKtIndexRecord(p, left, &scratch);
            if (r == KtIndexRecordResult::Damaged)
                return count;
            if (r == KtIndexRecordResult::Read && !ImportOne(scratch, group, &count))
                return count;
        }
    }
    return count;
}

// Returns false only when the user cancels, which ends the import but keeps what was taken over
// before. The group matters for a new indicator only; an existing one is overwritten in the group
// where it already is.
bool TIndexManagerDlg::ImportOne(const CKtIndex& scratch, CKtIndexGroup* group, int* count)
{
    CKtIndex* existing = manager_.FindIndex(scratch.name);
    if (!existing) {
        auto* k = new CKtIndex;
        k->Copy(scratch);
        group->AddIndex(k);
        ++*count;
        return true;
    }
    switch (ShowBox(Handle(), Formatted(u8"指标 %s 已存在，是否覆盖？  ", scratch.name), u8"确认",
                    MB_ICONQUESTION | MB_YESNOCANCEL)) {
    case IDYES:
        // Copying into the existing object keeps its address, which the list items and tree nodes
        // hold as their data.
        existing->Copy(scratch);
        ++*count;
        return true;
    case IDNO:
        return true;
    default:
        return false;
    }
}

// ---- export

bool TIndexManagerDlg::CollectExport(std::vector<ExportBlock>* blocks)
{
    // With a list shown, several indicators may be selected; otherwise the tree gives one
    // indicator or one whole group.
    if (TXPListBox* list = ShownList()) {
        std::set<CKtIndex*> chosen;
        for (int i = 0; i < list->Count(); ++i)
            if (list->Selected(i))
                chosen.insert(reinterpret_cast<CKtIndex*>(list->Items()->Objects(i)));
        if (chosen.empty()) {
            ShowBox(Handle(), u8"请先选中要导出的指标。  "_gbk, u8"提示", MB_ICONINFORMATION);
            return false;
        }
        // Walking the groups rather than the selection gives each indicator its group and puts the
        // blocks in the manager's order. Groups without a chosen indicator get no block.
        for (CKtIndexGroup* g = manager_.groups; g; g = g->next) {
            ExportBlock block{g, {}};
            for (CKtIndex* k = g->first; k; k = k->next)
                if (chosen.count(k))
                    block.second.push_back(k);
            if (!block.second.empty())
                blocks->push_back(block);
        }
        return true;
    }
    TTreeNode* node = TreeView1->Selected();
    if (!node) {
        ShowBox(Handle(), u8"请先选中要导出的分组或指标。  "_gbk, u8"提示", MB_ICONINFORMATION);
        return false;
    }
    // A node with a parent carries a CKtIndex and a top node a CKtIndexGroup; the casts of Data
    // depend on that.
    if (node->Parent()) {
        auto* k = static_cast<CKtIndex*>(node->Data);
        blocks->push_back({static_cast<CKtIndexGroup*>(node->Parent()->Data), {k}});
        return true;
    }
    auto* group = static_cast<CKtIndexGroup*>(node->Data);
    ExportBlock block{group, {}};
    // An empty group still yields a block. The export then counts 0, and StoreExport tells the
    // user so.
    for (CKtIndex* k = group->first; k; k = k->next)
        block.second.push_back(k);
    blocks->push_back(block);
    return true;
}

bool TIndexManagerDlg::ChooseExportFile(std::string* path)
{
    TSaveDialog save(this);
    save.InitialDir = ".\\";
    save.Filter = GbkLiteral(kFilter);
    save.Title = u8"指标导出"_gbk;
    save.Options = ofHideReadOnly | ofNoChangeDir | ofPathMustExist | ofEnableSizing;
    for (;;) {
        // A longer name does not fit the dialog's buffer: the dialog fails.
        if (!save.Execute() || save.FileName.empty() || save.FileName.size() > kMaxPath)
            return false;
        *path = save.FileName;
        // The extension is added after the dialog has closed, so the existence and read-only tests
        // must use the completed name: "abc" is checked as "abc.kio".
        if (!EndsWithNoCase(*path, ".kio"))
            *path += ".kio";
        if (!FileAccess(*path, 0))
            return true;
        // A read-only file is no choice: the dialog is shown again.
        if (GetFileAttributes(*path) & FILE_ATTRIBUTE_READONLY)
            continue;
        // Answering No shows the dialog again; leaving the dialog without a usable name is the way
        // out with false.
        if (ShowBox(Handle(), Formatted(u8"文件 %s 已存在，覆盖吗？  ", path->c_str()), u8"确认",
                    MB_ICONQUESTION | MB_YESNO) == IDYES)
            return true;
    }
}

int TIndexManagerDlg::BuildExport(const std::vector<ExportBlock>& blocks, std::string* plain)
{
    // One dialog serves the whole export, so that its box keeps its state.
    TInputTextDlg input(this);
    std::string remembered;
    int count = 0;
    for (const auto& [group, indexes] : blocks) {
        // Writes the 0 marker and the full name field. The 1 that ImportPlain expects before a
        // record is not written here and has to come from AppendKtIndexRecord.
        plain->push_back('\0');
        plain->append(group->name, kGroupNameBytes);
        for (CKtIndex* k : indexes) {
            // A protected indicator is let through without a question when its password equals the
            // remembered one, ignoring case. The test for an empty string keeps an empty password
            // from matching before anything was remembered.
            const bool asks = (k->flags & INDEX_PASSWORD) && !(!remembered.empty() && EqualsNoCase(k->password, remembered));
            if (asks) {
                input.Setup(u8"输入密码"_gbk, Formatted(u8"请输入指标 %s 的密码:", k->name), u8"所有加密指标均使用此密码",
                            TInputTextDlg::imPassword, 31);
                bool remember = false;
                // A refused password leaves out this indicator only; the group's header and the
                // other indicators are still written.
                if (!AskPassword(input, k->password, &remember))
                    continue;
                // One password is remembered at a time. If a second one replaces the first, a
                // later indicator with the first password is asked for again.
                if (remember)
                    remembered = k->password;
            }
            AppendKtIndexRecord(*plain, *k);
            ++count;
        }
    }
    return count;
}

void TIndexManagerDlg::StoreExport(const std::string& work, const std::string& path, int count)
{
    // Nothing to export: a file the user agreed to overwrite stays as it was.
    if (count == 0) {
        DeleteFile(work);
        ShowBox(Handle(), u8"没有导出任何指标。  "_gbk, u8"提示", MB_ICONINFORMATION);
        return;
    }
    // Enciphered beside the target and renamed over it, so that a failure
    // leaves no new file and an old one whole.
    const std::string fresh = path + ".tmp";
    // The rename runs only after the enciphering has returned 1, so an unfinished file cannot
    // replace the target.
    const bool stored = GetFormulaHost().EncryptStoreFile(ExportKey().c_str(), work.c_str(), fresh.c_str()) == 1 &&
                        MoveFile(fresh, path);
    DeleteFile(work);
    if (!stored) {
        DeleteFile(fresh);
        Error(Handle(), u8"导出指标时出现错误：写入文件失败。  ");
        return;
    }
    ShowBox(Handle(), Formatted(u8"共导出 %d 个指标。  ", count), u8"提示", MB_ICONINFORMATION);
}

void TIndexManagerDlg::O1Click(TObject*)
{
    std::vector<ExportBlock> blocks;
    std::string path;
    // The order matters: with nothing chosen, the file dialog does not open.
    if (!CollectExport(&blocks) || !ChooseExportFile(&path))
        return;
    // The work file is made before any password is asked for.
    const std::string work = manager_.WorkPath();
    DeleteFile(work);
    const int h = FileOpen(work, kFileWrite | kFileCreate);
    if (h < 0) {
        Error(Handle(), u8"导出指标时出现错误：打开文件失败。  ");
        return;
    }
    auto write = [h](const std::string& bytes) {
        return FileWrite(h, bytes.data(), bytes.size()) == int64_t(bytes.size());
    };
    std::string plain(kExportMagic, sizeof kExportMagic);
    plain.append(reinterpret_cast<const char*>(&kExportVersion), 4);
    // Writing the header first shows that the work file can be written before BuildExport asks for
    // passwords.
    bool written = write(plain);
    int count = 0;
    if (written) {
        plain.clear();
        count = BuildExport(blocks, &plain);
        written = write(plain);
    }
    // The handle is closed before the work file is deleted or passed on to be enciphered by name.
    FileClose(h);
    if (!written) {
        DeleteFile(work);
        Error(Handle(), u8"导出指标时出现错误：无法写入文件。  ");
        return;
    }
    StoreExport(work, path, count);
}
