// The indicator manager, its two stores, per-period parameter values and
// overlaid instruments.
#include <chrono>
#include <cmath>
#include <fstream>
#include <thread>

#include <sys/wait.h>
#include <unistd.h>

#include "FormulaFixture.h"
#include "support/DataAgentReset.h"
#include "support/TempFolder.h"
#include "formula/KtIndexManager.h"
#include "formula/KtIndexSource.h"
#include "formula/OverlappedStock.h"
#include "foundation/UserFolder.h"
#include "platform/MessageBox.h"

namespace {

// A stand-in file cipher: a tag, then the bytes turned over, so that a file
// that is not one of ours fails to decipher.
class CipherHost : public FakeHost {
public:
    // Notes the key before touching the file, so a call that then fails is logged as well. The
    // result is 0 when the source cannot be opened or the target cannot be written.
    int EncryptStoreFile(const char* key, const char* source, const char* target) override
    {
        keys.push_back(key);
        std::string bytes;
        if (!ReadAll(source, &bytes))
            return 0;
        // Turning a byte over with the same mask twice gives it back, so this loop serves both
        // directions.
        for (char& c : bytes)
            c = char(c ^ 0x5A);
        return WriteAll(target, kTag + bytes) ? 1 : 0;
    }
    int DecryptStoreFile(const char* key, const char* source, const char* target) override
    {
        keys.push_back(key);
        std::string bytes;
        // A file shorter than the tag also fails the comparison, so the target is left unwritten
        // for any input without the full tag.
        if (!ReadAll(source, &bytes) || bytes.compare(0, kTag.size(), kTag) != 0)
            return 0;
        // The tag was added after the bytes were turned over, so it has to come off before they
        // are turned back.
        bytes.erase(0, kTag.size());
        for (char& c : bytes)
            c = char(c ^ 0x5A);
        return WriteAll(target, bytes) ? 1 : 0;
    }
    // Gives the bytes EncryptStoreFile would write, so tests can plant a store or compare one on
    // disk without going through the host.
    static std::string Encipher(const std::string& plain)
    {
        std::string bytes = plain;
        for (char& c : bytes)
            c = char(c ^ 0x5A);
        return kTag + bytes;
    }

    // Keys from both directions in call order. The key has no effect on the bytes; it is kept so
    // that a test can ask which one the manager passed.
    std::vector<std::string> keys;

private:
    inline static const std::string kTag = "ENC1";
    static std::string Os(const char* path)
    {
        std::string p = path;
        std::replace(p.begin(), p.end(), '\\', '/');
        return p;
    }
    // Leaves the output string as it was when the file cannot be opened.
    static bool ReadAll(const char* path, std::string* out)
    {
        std::ifstream in(Os(path), std::ios::binary);
        if (!in)
            return false;
        out->assign(std::istreambuf_iterator<char>(in), {});
        return true;
    }
    // Replaces whatever the file held. If the stream did not open, the write on it fails too, so a
    // target in a missing folder gives false.
    static bool WriteAll(const char* path, const std::string& bytes)
    {
        std::ofstream out(Os(path), std::ios::binary | std::ios::trunc);
        return bool(out.write(bytes.data(), std::streamsize(bytes.size())));
    }
};

// The plain layout of a store, for files made by hand.
struct StoreBuilder {
    // Seven bytes of mark, then the format number 1 in four bytes, low byte first. The explicit
    // length 4 is needed because the literal would otherwise end at its first zero byte.
    std::string bytes = std::string("KtIndex") + std::string("\x01\0\0\0", 4);

    // Pads the name with zeros to a 32-byte field. A name longer than 32 bytes would make the
    // subtraction wrap, so callers must keep it shorter.
    StoreBuilder& Group(const std::string& name)
    {
        bytes += name + std::string(32 - name.size(), '\0');
        return *this;
    }
    // A zero stands where the next record would have its leading 1, which closes the group.
    StoreBuilder& End()
    {
        bytes += '\0';
        return *this;
    }
    // Appends the value as it lies in memory, which on a little-endian machine matches the
    // low-byte-first format number in the header.
    StoreBuilder& U32(uint32_t v)
    {
        bytes.append(reinterpret_cast<const char*>(&v), 4);
        return *this;
    }
    // Texts of varying length carry their byte count in front; the name is a fixed field of 16.
    // Record("A", "X:C;") comes to 1 + 16 + 32 + 4 + 4 + 4 + 4 + 4 + 5 + 4 = 78 bytes. The caller
    // follows the last record of a group with End, or leaves it out to append something else.
    StoreBuilder& Record(const std::string& name, const std::string& formula, const std::string& description = "",
                         uint32_t flags = 0)
    {
        bytes += '\x01';
        bytes += name + std::string(16 - name.size(), '\0');
        bytes += std::string(32, '\0');
        U32(uint32_t(description.size()));
        bytes += description;
        // The parameter count: records made here have none, so their formulas cannot use N.
        U32(0);
        U32(uint32_t(formula.size()));
        bytes += formula;
        U32(5);
        bytes += "notes";
        return U32(flags);
    }
};

// Sends the manager's globals, the formula host, the user folder and the message box, to this
// object for the length of one test. Stores then land in the test's own folder and message boxes
// are collected instead of shown.
class ManagerTest : public ProgramFolderTest {
protected:
    // The base set-up runs first and the host is put in after it, so the cipher above is the one
    // in force during the test.
    void SetUp() override
    {
        ProgramFolderTest::SetUp();
        SetFormulaHost(&host);
        savedUserFolder_ = UserFolder;
        UserFolder = "..\\user\\";
        // The hook holds a pointer to this fixture, so TearDown has to remove it before the
        // fixture is gone. Answering IDOK lets the caller go on at once.
        SetMessageBoxHook([this](const MessageBoxCall& call) {
            boxes.push_back(call);
            boxThreads.push_back(std::this_thread::get_id());
            return IDOK;
        });
    }
    // The shared manager is emptied while the host and the hook are still in place. The globals
    // are then put back before the base takes down what it set up.
    void TearDown() override
    {
        GetKtIndexManager().DeleteAll();
        SetMessageBoxHook(nullptr);
        UserFolder = savedUserFolder_;
        SetFormulaHost(nullptr);
        ProgramFolderTest::TearDown();
    }

    // The parameter is added before compiling because the formulas refer to N. Its value 12
    // differs from its default 9, so a reload that fell back on the default would show. The tests
    // hand the result to a group and do not delete it themselves.
    static CKtIndex* MakeIndex(const char* name, const char* formula, uint32_t flags)
    {
        auto* k = new CKtIndex;
        std::strcpy(k->name, name);
        std::strcpy(k->password, "Secret");
        std::strcpy(k->description, "desc");
        CKtIndexParam p{};
        std::strcpy(p.name, "N");
        p.min = 1;
        p.max = 100;
        p.defaultValue = 9;
        p.step = 1;
        p.value = 12;
        k->AddParam(p);
        EXPECT_TRUE(k->Compile(formula, true)) << formula;
        k->SetNotes("some notes");
        k->flags = flags;
        return k;
    }
    // "Trend" has a user indicator between two system ones, so splitting it over two stores and
    // joining it again changes the order from MA, MINE, EMA to MA, EMA, MINE. "Empty" checks that
    // a group without indicators survives, and "Own" that one with user indicators alone does.
    static void Fill(CKtIndexManager& m)
    {
        auto* trend = new CKtIndexGroup("Trend");
        trend->AddIndex(MakeIndex("MA", "MA1:MA(C,N);", INDEX_SYSTEM | 2));
        trend->AddIndex(MakeIndex("MINE", "X:EMA(C,N);", 0));
        trend->AddIndex(MakeIndex("EMA", "E:EMA(C,N);", INDEX_SYSTEM));
        m.AddGroup(trend);
        m.AddGroup(new CKtIndexGroup("Empty"));
        auto* own = new CKtIndexGroup("Own");
        own->AddIndex(MakeIndex("OWN", "Y:SUM(C,N);", 0));
        m.AddGroup(own);
    }
    // GetIndexAt counts on through the groups and gives null past the last indicator, which ends
    // the loop.
    std::vector<std::string> Names(const CKtIndexManager& m)
    {
        std::vector<std::string> names;
        for (uint32_t i = 0; CKtIndex* k = m.GetIndexAt(i); ++i)
            names.push_back(k->name);
        return names;
    }
    // Box texts are in GBK; they are converted so that they can be compared with the UTF-8
    // literals of this source.
    std::vector<std::string> BoxTexts() const
    {
        std::vector<std::string> texts;
        for (const MessageBoxCall& b : boxes)
            texts.push_back(GbkToUtf8(b.text));
        return texts;
    }

    CipherHost host;
    std::vector<MessageBoxCall> boxes;
    // Runs parallel to boxes: entry i is the thread that raised box i.
    std::vector<std::thread::id> boxThreads;

private:
    std::string savedUserFolder_;
};

TEST_F(ManagerTest, StoresRoundTripThroughBothFiles)
{
    {
        // The inner block destroys this manager, so what the second one holds can only have come
        // from the files.
        CKtIndexManager m;
        Fill(m);
        EXPECT_TRUE(m.WriteStore());
    }
    EXPECT_TRUE(dir.Exists("cfg/ktindexs.dat"));
    EXPECT_TRUE(dir.Exists("user/ktindexu.dat"));
    // The deciphered work file must not stay behind in the program folder.
    EXPECT_FALSE(dir.Exists("bin/kit.dat"));
    EXPECT_EQ(host.keys.back(), "K7QX2M9TRB4WZ6NP");

    CKtIndexManager m;
    EXPECT_TRUE(m.ReadStore());
    // The text after << is evaluated only when the check fails, so indexing the empty list does no
    // harm.
    EXPECT_TRUE(boxes.empty()) << BoxTexts()[0];
    // User indicators join the system store's group after its own.
    EXPECT_EQ(Names(m), (std::vector<std::string>{"MA", "EMA", "MINE", "OWN"}));
    EXPECT_EQ(m.GetIndexAt(4), nullptr);
    ASSERT_NE(m.FindGroup("trend"), nullptr);
    // Two indicators from the system store and one from the user store meet in a single group,
    // found whatever the case of the name.
    EXPECT_EQ(m.FindGroup("TREND")->count, 3u);
    EXPECT_EQ(m.FindGroup("Empty")->count, 0u);
    EXPECT_EQ(m.FindGroup("Own")->count, 1u);

    CKtIndex* ma = m.FindIndex("ma");
    ASSERT_NE(ma, nullptr);
    EXPECT_STREQ(ma->password, "Secret");
    EXPECT_STREQ(ma->description, "desc");
    EXPECT_STREQ(ma->Formula(), "MA1:MA(C,N);");
    EXPECT_STREQ(ma->Notes(), "some notes");
    EXPECT_EQ(ma->flags, INDEX_SYSTEM | 2u);
    ASSERT_EQ(ma->paramCount, 1u);
    // The changed value 12 came back, not the default 9.
    EXPECT_EQ(double(ma->params[0].value), 12);
    EXPECT_EQ(double(ma->params[0].max), 100);

    // CopyIndex looks up an indicator, so "Own" finds OWN without regard to case. The copy is
    // compiled, which is why it has a first line.
    CKtIndex copy;
    EXPECT_TRUE(m.CopyIndex("Own", &copy));
    EXPECT_STREQ(copy.name, "OWN");
    ASSERT_NE(copy.GetLine(0), nullptr);
    // On an unknown name the reason is left in the target's own error text.
    EXPECT_FALSE(m.CopyIndex("NOSUCH", &copy));
    EXPECT_EQ(GbkToUtf8(copy.errorText), "指标未定义");
}

// Terminals started together from one program folder: each deciphers the
// stores into a work file of its own, so none reads, replaces or deletes
// another's (here a planted one, mid-read).
TEST_F(ManagerTest, TerminalsStartedTogetherFromOneFolderEachReadTheStores)
{
    {
        // Written through a named work file, so that this process makes no
        // temporary folder its children would share.
        CKtIndexManager m;
        m.paths.work = "writer.dat";
        Fill(m);
        ASSERT_TRUE(m.WriteStore());
    }
    dir.Write("bin/kit.dat", "another terminal's");
    // Forked children share the folder but not memory, so they meet in the files alone, as
    // separate terminals would.
    pid_t terminals[3];
    for (pid_t& pid : terminals) {
        pid = fork();
        ASSERT_GE(pid, 0);
        if (pid == 0) {
            // Failures are counted and passed to the parent as the exit status. At most 40 can
            // occur, which fits the eight bits a status carries.
            int failed = 0;
            for (int i = 0; i < 40; ++i) {
                CKtIndexManager m;
                failed += !m.ReadStore() || Names(m).size() != 4;
            }
            // _exit skips destructors and the test framework's own ending, so a child neither
            // takes down the set-up the parent still uses nor reports results a second time.
            _exit(failed);
        }
    }
    // Waiting by process id collects all three children before the planted file is checked.
    for (pid_t pid : terminals) {
        int status = 0;
        ASSERT_EQ(waitpid(pid, &status, 0), pid);
        EXPECT_TRUE(WIFEXITED(status));
        EXPECT_EQ(WEXITSTATUS(status), 0) << "reads that failed";
    }
    EXPECT_EQ(dir.Read("bin/kit.dat"), "another terminal's");
}

TEST_F(ManagerTest, MissingAndUnreadableStores)
{
    // Without a system store the user store is not read, and not replaced.
    const std::string userStore = CipherHost::Encipher(StoreBuilder().Group("U").Record("B", "X:C;").End().bytes);
    // A sound user store, so that leaving it unread is due to the missing system store and not to
    // its contents.
    dir.Write("user/ktindexu.dat", userStore);
    {
        CKtIndexManager m;
        EXPECT_FALSE(m.ReadStore());
        EXPECT_EQ(m.GetIndexAt(0), nullptr);
        // Declining to write still counts as success: the return value is true although the file
        // on disk stays as it was.
        EXPECT_TRUE(m.WriteStore());
        EXPECT_EQ(dir.Read("user/ktindexu.dat"), userStore);
        // Both stores are cleared away so that the next case starts without them.
        std::remove(dir.Path("user/ktindexu.dat").c_str());
        std::remove(dir.Path("cfg/ktindexs.dat").c_str());
        // One message in all: the user store is not mentioned when the system store already
        // failed.
        EXPECT_EQ(BoxTexts(), (std::vector<std::string>{"读取系统指标配置文件时出现错误，请重新安装本软件。  "}));
        EXPECT_EQ(GbkToUtf8(boxes[0].caption), "错误");
        EXPECT_EQ(boxes[0].type, UINT(MB_ICONERROR | MB_TOPMOST));
    }
    // A missing user store is silent.
    boxes.clear();
    dir.Write("cfg/ktindexs.dat", CipherHost::Encipher(StoreBuilder().Group("G").Record("A", "X:C;").End().bytes));
    {
        CKtIndexManager m;
        EXPECT_TRUE(m.ReadStore());
        EXPECT_TRUE(boxes.empty());
    }
    // A user store that cannot be read is reported, and no save replaces it.
    const std::string foreign = "not a store";
    dir.Write("user/ktindexu.dat", foreign);
    CKtIndexManager m;
    // The result speaks for the system store; trouble with the user store is shown in boxes but
    // does not make it false.
    EXPECT_TRUE(m.ReadStore());
    ASSERT_EQ(boxes.size(), 2u);
    EXPECT_EQ(BoxTexts()[0], "读取自定义指标配置文件时出现错误。  ");
    // A user indicator, so that the save has something it would normally put into the user store.
    m.FindGroup("G")->AddIndex(MakeIndex("NEW", "Z:O;", 0));
    EXPECT_TRUE(m.WriteStore());
    EXPECT_EQ(dir.Read("user/ktindexu.dat"), foreign);
    // The failed decipher must not leave a work file either.
    EXPECT_FALSE(dir.Exists("bin/kit.dat"));

    // A system store of another format.
    boxes.clear();
    dir.Write("cfg/ktindexs.dat", CipherHost::Encipher("KtIndex\x02\0\0\0"));
    CKtIndexManager other;
    EXPECT_FALSE(other.ReadStore());
    EXPECT_EQ(BoxTexts()[0], "系统指标配置文件出错，请重新安装本软件。  ");
    // As with the foreign user store, the save reports success and the bytes stay untouched.
    EXPECT_TRUE(other.WriteStore());
    EXPECT_EQ(dir.Read("cfg/ktindexs.dat"), CipherHost::Encipher("KtIndex\x02\0\0\0"));
}

TEST_F(ManagerTest, RecordsThatNoLongerCompileAreSkippedWithOneNotice)
{
    // Longer than the description field, to see how a text is cut that the store allows but the
    // field does not.
    const std::string longText(600, 'd');
    // One failing record stands before the good one and one after it, with different mistakes.
    // This shows that reading goes on past a failure and that two failures share one notice.
    dir.Write("cfg/ktindexs.dat",
              CipherHost::Encipher(StoreBuilder()
                                       .Group("G")
                                       .Record("BAD1", "X:NOSUCHFN(C);")
                                       .Record("GOOD", "X:C;", longText, INDEX_SYSTEM)
                                       .Record("BAD2", "X:MA(C;")
                                       .End()
                                       .bytes));
    CKtIndexManager m;
    EXPECT_TRUE(m.ReadStore());
    EXPECT_EQ(Names(m), std::vector<std::string>{"GOOD"});
    // The 512-byte field keeps 511 characters and its terminator. The notes checked next lie
    // behind the description in the record, so they come out right only if all 600 bytes were
    // passed over, not just the 511 kept.
    EXPECT_EQ(std::strlen(m.FindIndex("GOOD")->description), 511u);
    EXPECT_STREQ(m.FindIndex("GOOD")->Notes(), "notes");
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(BoxTexts()[0], "部分技术分析指标未能导入，这些指标可能是由较新版本的软件所生成。  ");
    EXPECT_EQ(GbkToUtf8(boxes[0].caption), "提示");
}

TEST_F(ManagerTest, LengthsBeyondTheFileEndItAndProtectIt)
{
    StoreBuilder good;
    // No End here: the damaged tail must follow directly, where the reader expects another record
    // or the end of the group.
    good.Group("G").Record("KEPT", "X:C;", "", INDEX_SYSTEM);
    struct Damage {
        const char* what;
        std::string tail;
    };
    // Three letters and thirteen zeros fill the 16-byte name field exactly.
    std::string name16 = std::string("BIG") + std::string(13, '\0');
    // The description claims 0xFFFFFFF0 bytes, so close to the 32-bit limit that adding an offset
    // could wrap round to a small number. The parameter count is 0x10000000, far more than the
    // file could hold. The third tail stops 10 bytes into a 32-byte field, and the last closes the
    // group and then gives 4 bytes of the next group's 32-byte name.
    const Damage damages[] = {
        {"description", "\x01" + name16 + std::string(32, '\0') + std::string("\xF0\xFF\xFF\xFF", 4)},
        {"parameters", "\x01" + name16 + std::string(32, '\0') + std::string(4, '\0') + std::string("\x00\x00\x00\x10", 4)},
        {"cut short", "\x01" + name16 + std::string(10, '\0')},
        {"group name", std::string("\0Half", 5)},
    };
    for (const Damage& d : damages) {
        const std::string stored = CipherHost::Encipher(good.bytes + d.tail);
        dir.Write("cfg/ktindexs.dat", stored);
        boxes.clear();
        CKtIndexManager m;
        // What was read before the damage is still usable, so this counts as a successful read
        // with a notice.
        EXPECT_TRUE(m.ReadStore()) << d.what;
        EXPECT_EQ(Names(m), std::vector<std::string>{"KEPT"}) << d.what;
        EXPECT_FALSE(boxes.empty()) << d.what;
        // The return value is left unchecked; what matters is that the partly read store on disk
        // is not replaced by the shorter list in memory.
        m.WriteStore();
        EXPECT_EQ(dir.Read("cfg/ktindexs.dat"), stored) << d.what;
    }
}

// Store names are matched without regard to case: stores spelled otherwise
// on disk are read, and a save replaces them instead of adding a second file.
TEST_F(ManagerTest, StoresSpelledInAnotherCaseAreReadAndReplaced)
{
    SetFormulaHost(nullptr);   // the program's own file cipher finds the files
    {
        CKtIndexManager m;
        auto* g = new CKtIndexGroup("G");
        g->AddIndex(MakeIndex("SYS", "X:C;", INDEX_SYSTEM));
        g->AddIndex(MakeIndex("USR", "X:O;", 0));
        m.AddGroup(g);
        ASSERT_TRUE(m.WriteStore());
    }
    // Both files are renamed only after the first manager is gone, so the next one meets the
    // unfamiliar spelling from the start.
    ASSERT_EQ(std::rename(dir.Path("cfg/ktindexs.dat").c_str(), dir.Path("cfg/KtIndexS.dat").c_str()), 0);
    ASSERT_EQ(std::rename(dir.Path("user/ktindexu.dat").c_str(), dir.Path("user/KTINDEXU.DAT").c_str()), 0);
    {
        CKtIndexManager m;
        EXPECT_TRUE(m.ReadStore());
        EXPECT_EQ(Names(m), (std::vector<std::string>{"SYS", "USR"}));
        // The added user indicator makes the save differ from what is on disk, so the last read
        // can tell a replaced file from an old one.
        m.FindGroup("G")->AddIndex(MakeIndex("NEW", "Z:O;", 0));
        EXPECT_TRUE(m.WriteStore());
    }
    // On a file system that tells case apart, a second file under the usual spelling would show up
    // here.
    EXPECT_FALSE(dir.Exists("cfg/ktindexs.dat"));
    EXPECT_FALSE(dir.Exists("user/ktindexu.dat"));
    CKtIndexManager m;
    EXPECT_TRUE(m.ReadStore());
    EXPECT_EQ(Names(m), (std::vector<std::string>{"SYS", "USR", "NEW"}));
    EXPECT_TRUE(boxes.empty());
}

TEST_F(ManagerTest, TheStoreKeyComesFromTheSettings)
{
    // The settings are on disk before the manager exists, so the test does not depend on when the
    // key is read.
    dir.Write("cfg/Setting.ini", "[KtIndex]\nStoreKey=OTHERKEY12345678\n");
    CKtIndexManager m;
    Fill(m);
    EXPECT_TRUE(m.WriteStore());
    EXPECT_EQ(host.keys.back(), "OTHERKEY12345678");
}

TEST_F(ManagerTest, BackgroundSaveReportsThroughTheGuiThread)
{
    CKtIndexManager m;
    Fill(m);
    ASSERT_TRUE(m.SaveAsync());
    // The save runs on another thread; without this wait the stores could be read half written.
    m.WaitForSaves();
    CKtIndexManager reloaded;
    EXPECT_TRUE(reloaded.ReadStore());
    EXPECT_EQ(Names(reloaded), (std::vector<std::string>{"MA", "EMA", "MINE", "OWN"}));

    // A save that fails queues its message instead of showing it.
    UserFolder = "..\\nosuchfolder\\deeper\\";
    // True means that the save was started, not that it worked: this one goes on to fail.
    ASSERT_TRUE(m.SaveAsync());
    m.WaitForSaves();
    // Even with the save finished, nothing appears until the GUI thread asks for its messages on
    // the next line.
    EXPECT_TRUE(boxes.empty());
    m.ShowPendingMessages();
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(BoxTexts()[0], "保存指标时出现错误：打开文件失败。  ");
    // The box was raised by the thread that called ShowPendingMessages, not by the one that saved.
    EXPECT_EQ(boxThreads[0], std::this_thread::get_id());
    EXPECT_TRUE(dir.Exists("cfg/ktindexs.dat"));
    EXPECT_FALSE(dir.Exists("bin/kit.dat"));
}

// The editor saves inside its locked change: the save waits for the change
// to be complete and writes it.
TEST_F(ManagerTest, ASaveStartedUnderTheLockWritesTheFinishedChange)
{
    CKtIndexManager m;
    Fill(m);
    {
        // Held to the end of the inner block, so the saving thread cannot get in before the new
        // indicator is added.
        MyLock hold(&m.lock, 1);
        // Has to return while the caller holds the lock; if it waited for the save here, neither
        // side could go on.
        ASSERT_TRUE(m.SaveAsync());
        // Gives the saving thread time to reach the lock. Without the pause the change might be
        // finished before the save had begun, and the test would prove little.
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
        m.FindGroup("Own")->AddIndex(MakeIndex("LATE", "Z:O;", 0));
    }
    m.WaitForSaves();
    CKtIndexManager reloaded;
    EXPECT_TRUE(reloaded.ReadStore());
    EXPECT_EQ(Names(reloaded), (std::vector<std::string>{"MA", "EMA", "MINE", "OWN", "LATE"}));
}

// ---- parameter values per period

class ParamValuesTest : public ManagerTest {
protected:
    // The shared manager is used here because LoadParamValues falls back on the definitions stored
    // there. The base TearDown empties it.
    void SetUp() override
    {
        ManagerTest::SetUp();
        auto* g = new CKtIndexGroup("G");
        g->AddIndex(MakeIndex("KDJ", "K:C*N;", INDEX_SYSTEM));
        GetKtIndexManager().AddGroup(g);
    }
    // A fresh copy starts with the value 12, within the range 1 to 100 and with the default 9,
    // whatever earlier copies were set to.
    static std::unique_ptr<CKtIndex> Copy()
    {
        auto k = std::make_unique<CKtIndex>();
        EXPECT_TRUE(GetKtIndexManager().CopyIndex("kdj", k.get()));
        return k;
    }
    // One record by hand: value[0][slot] for every slot.
    void WriteFile(uint32_t version, const char* name, double value)
    {
        // The file is a four-byte version followed by records of 2064 bytes: a 16-byte name, then
        // 16 parameters by 16 slots of 8-byte doubles, 16 + 16 * 16 * 8 = 2064.
        std::string bytes(reinterpret_cast<const char*>(&version), 4);
        std::string record(2064, '\0');
        std::memcpy(&record[0], name, std::strlen(name));
        // Slots of one parameter lie next to each other, so the first parameter's slot j is at 16
        // + j * 8. The other parameters stay zero.
        for (int j = 0; j < 16; ++j)
            std::memcpy(&record[16 + j * 8], &value, 8);
        dir.Write("user/iparam.dat", bytes + record);
    }
};

TEST_F(ParamValuesTest, SavedSlotsLoadBackAndOtherSlotsKeepTheStoredValues)
{
    auto k = Copy();
    k->params[0].value = 30;
    k->SaveParamValues(8);
    EXPECT_EQ(dir.Read("user/iparam.dat").size(), 4u + 2064u);
    auto other = Copy();
    // Set apart from both the saved and the stored value, so that a load that did nothing would be
    // noticed.
    other->params[0].value = 50;
    other->LoadParamValues(8);
    EXPECT_EQ(double(other->params[0].value), 30);
    // The save of slot 8 created the whole record, and the slots it was not asked for took the
    // stored 12, not the 30 in the saving copy.
    other->LoadParamValues(9);
    EXPECT_EQ(double(other->params[0].value), 12);

    k->params[0].value = 40;
    k->SaveParamValues(9);   // the record is updated in place
    EXPECT_EQ(dir.Read("user/iparam.dat").size(), 4u + 2064u);
    other->LoadParamValues(8);
    EXPECT_EQ(double(other->params[0].value), 30);
    other->LoadParamValues(9);
    EXPECT_EQ(double(other->params[0].value), 40);

    k->params[0].value = 7;
    // Slot 0 stands for all of them: after this save the other slots give 7 as well, including 8
    // and 9, which had values of their own.
    k->SaveParamValues(0);
    for (uint32_t slot : {0u, 5u, 8u, 14u, 15u}) {
        other->LoadParamValues(slot);
        EXPECT_EQ(double(other->params[0].value), 7) << slot;
    }
    // A chain loads with its head.
    auto head = Copy();
    // release() hands the second copy over to the chain, so the smart pointer no longer deletes
    // it.
    head->next = Copy().release();
    head->next->params[0].value = 99;
    head->LoadParamValues(3);
    EXPECT_EQ(double(head->next->params[0].value), 7);
}

TEST_F(ParamValuesTest, LoadedValuesAreClampedAndForeignFilesLeftAlone)
{
    // The pairs are the stored and the loaded value. Finite numbers outside 1 to 100 go to the
    // nearer limit, while NaN and infinity take the default 9; infinity is not treated as a very
    // large number and cut to 100.
    const std::pair<double, double> cases[] = {{500, 100}, {-4, 1}, {NAN, 9}, {INFINITY, 9}, {33, 33}};
    for (auto [stored, loaded] : cases) {
        // The name is written in lower case and still matches KDJ.
        WriteFile(1, "kdj", stored);
        auto k = Copy();
        k->LoadParamValues(8);
        EXPECT_EQ(double(k->params[0].value), loaded) << stored;
    }
    // A name the file lacks keeps the current values.
    WriteFile(1, "OTHER", 33);
    auto k = Copy();
    k->params[0].value = 21;
    k->LoadParamValues(8);
    EXPECT_EQ(double(k->params[0].value), 21);
    // Without a file the stored definition's values apply.
    std::remove(dir.Path("user/iparam.dat").c_str());
    k->LoadParamValues(8);
    EXPECT_EQ(double(k->params[0].value), 12);

    // Another version is neither loaded from nor saved to, even though the record inside names
    // this indicator.
    WriteFile(2, "KDJ", 33);
    const std::string foreign = dir.Read("user/iparam.dat");
    k->params[0].value = 21;
    k->LoadParamValues(8);
    EXPECT_EQ(double(k->params[0].value), 21);
    k->SaveParamValues(8);
    EXPECT_EQ(dir.Read("user/iparam.dat"), foreign);
}

// Saving one period rewrites the record as it was read, name included, with
// only that period's values changed.
TEST_F(ParamValuesTest, SavingOnePeriodWritesBackTheRecordRead)
{
    WriteFile(1, "kdj", 33);
    auto k = Copy();
    k->params[0].value = 30;
    k->SaveParamValues(8);
    const std::string bytes = dir.Read("user/iparam.dat");
    ASSERT_EQ(bytes.size(), 4u + 2064u);
    // The record keeps its lower-case name although the indicator that saved it is called KDJ.
    EXPECT_EQ(bytes.substr(4, 16), std::string("kdj") + std::string(13, '\0'));
    for (int j = 0; j < 16; ++j) {
        double v;
        // Skips the version and the name to reach slot j of the first parameter.
        std::memcpy(&v, &bytes[4 + 16 + j * 8], 8);
        EXPECT_EQ(v, j == 8 ? 30 : 33) << j;
    }
}

TEST_F(ParamValuesTest, AFileTooShortForItsVersionIsWrittenAnew)
{
    // Unlike a file with a different version, which is left alone, two bytes cannot hold a version
    // at all, so there is nothing to preserve.
    dir.Write("user/iparam.dat", std::string("\x01\x00", 2));   // a first save cut short
    auto k = Copy();
    k->params[0].value = 30;
    k->SaveParamValues(8);
    EXPECT_EQ(dir.Read("user/iparam.dat").size(), 4u + 2064u);
    auto other = Copy();
    other->LoadParamValues(8);
    EXPECT_EQ(double(other->params[0].value), 30);
}

// ---- overlays

class OverlayTest : public FormulaTest {
protected:
    // Data agents live in a global table. Freeing them here, while the base fixture still exists,
    // lets the next test start with none active.
    ~OverlayTest() override { ReleaseDataAgents(); }

    // Made-up handles that serve only to tell owners apart; no window stands behind them.
    static HWND Window(int i) { return reinterpret_cast<HWND>(static_cast<intptr_t>(0x20000 + i)); }
    // The charts subscribe the overlays' series themselves.
    static int Subscribe(STKPTR p, int kind, HWND owner)
    {
        return SubscribeDataAgent(p, kind, kind == AGENT_TREND ? 0 : 1, reinterpret_cast<intptr_t>(owner), 0);
    }
    // A handle is an index into the agent table, so this list can be compared directly with what
    // Subscribe returned.
    static std::vector<int> Active()
    {
        std::vector<int> active;
        for (int i = 0; i < DataAgents().GetSize(); ++i)
            if (GetDataAgent(i)->IsActive())
                active.push_back(i);
        return active;
    }
    // Only the first windowCount entries of the array are looked at. An unknown handle counts as
    // not held.
    static bool Holds(int handle, HWND owner)
    {
        const CDataAgent* a = GetDataAgent(handle);
        return a && std::count(a->windows, a->windows + a->windowCount, owner) > 0;
    }
};

// The chart's window lets go of every series of the chain, and only of its
// own share of a series another window also shows.
TEST_F(OverlayTest, ReleasingAChainGivesBackTheChartsSeries)
{
    const HWND chart = Window(1), other = Window(2);
    ASSERT_TRUE(Active().empty());
    auto* head = new COverlappedStock;
    EXPECT_EQ(head->mode, 1);
    EXPECT_EQ(head->klineHandle, -1);
    EXPECT_EQ(head->trendHandle, -1);
    head->next = new COverlappedStock;
    head->next->next = new COverlappedStock;
    std::vector<int> handles;
    int i = 0;
    for (COverlappedStock* o = head; o; o = o->next, ++i) {
        // Different codes 40, 41 and 42 keep the three overlays from sharing a series with one
        // another.
        o->stock = STKPTR(0, 0, uint16_t(40 + i));
        o->klineHandle = Subscribe(o->stock, AGENT_DAY_BARS, chart);
        handles.push_back(o->klineHandle);
        // The middle overlay goes without a trend series, so the release has to pass over a handle
        // of -1 and still reach the third.
        if (i != 1) {
            o->trendHandle = Subscribe(o->stock, AGENT_TREND, chart);
            handles.push_back(o->trendHandle);
        }
    }
    // Subscribing the same instrument and kind for another window joins the existing series, hence
    // the same handle.
    const int shared = Subscribe(head->stock, AGENT_TREND, other);
    ASSERT_EQ(shared, head->trendHandle);
    for (int h : handles)
        ASSERT_TRUE(Holds(h, chart)) << h;

    head->ReleaseData(chart);
    for (int h : handles)
        EXPECT_FALSE(Holds(h, chart)) << h;
    for (COverlappedStock* o = head; o; o = o->next)
        EXPECT_TRUE(o->klineHandle == -1 && o->trendHandle == -1);
    EXPECT_TRUE(Holds(shared, other));
    // Day series hang on trend series of their own instrument: with the
    // window gone those are free as well.
    EXPECT_EQ(Active(), std::vector<int>{shared});

    // The handles are -1 by now, so a second call must not take away the share the other window
    // still has in the first overlay's old series.
    head->ReleaseData(chart);   // nothing left to release
    EXPECT_TRUE(Holds(shared, other));
    delete head;
}

// Deleting the head deletes the overlays' indicators with their chains,
// whose references let go of their series.
TEST_F(OverlayTest, DeletingTheHeadDeletesEveryIndicator)
{
    host.markets.resize(2);
    host.markets[1].id = 1000;
    host.AddInstrument(1, "600000", 100);
    auto* head = new COverlappedStock;
    head->next = new COverlappedStock;
    head->next->next = new COverlappedStock;
    auto bars = CloseSeries({1, 2});
    // Three overlays with two indicators apiece, each formula referring to the same instrument,
    // give the six references counted below. Calculating the first of each pair also calculates
    // the one chained to it.
    for (COverlappedStock* o = head; o; o = o->next) {
        o->indicator = new CKtIndex;
        CompileOk(*o->indicator, "X:\"SH600000$CLOSE\"");
        o->indicator->next = new CKtIndex;
        CompileOk(*o->indicator->next, "Y:\"SH600000$OPEN\"");
        o->indicator->Calculate(nullptr, code.c_str(), 7, 1, &instrument, bars.data(), 2, true, false);
    }
    // All references share one subscription with a count, so it ends when the last of the six lets
    // go.
    ASSERT_EQ(host.subscriptions.size(), 1u);
    EXPECT_EQ(host.subscriptions.begin()->second, 6);
    delete head;
    EXPECT_TRUE(host.subscriptions.empty());
}

} // namespace

namespace {

// ---- the shipped system indicators

class ShippedIndicatorsTest : public ManagerTest {
protected:
    // The path comes from the build as a macro. A file that cannot be opened gives an empty text.
    static std::string Source()
    {
        std::ifstream in(KT_INDEX_SOURCE, std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(in), {});
    }
};

TEST_F(ShippedIndicatorsTest, EveryIndicatorCompilesAndCalculates)
{
    CKtIndexManager m;
    std::string error;
    ASSERT_TRUE(ReadIndicatorSource(Source(), m, &error)) << error;
    // A list of names that must be present; the source may define others, and the loop further
    // down calculates those too.
    for (const char* name : {"K", "BAR", "TWR", "OX", "VOL", "MA", "EMA", "MACD", "KDJ", "RSI", "BOLL", "OBV", "SAR",
                             "DMI", "CCI", "WR", "BIAS"})
        EXPECT_NE(m.FindIndex(name), nullptr) << name;
    EXPECT_EQ(m.FindIndex("K")->flags & (INDEX_SYSTEM | INDEX_PLACEMENT_MASK), INDEX_SYSTEM | 2u);

    std::vector<KLineBar> bars;
    for (int i = 0; i < 300; ++i) {
        // The remainder term makes the price jump about while i lets it drift upwards: bar 0 is
        // 950, bar 1 is 988 and bar 3 is 963. The limits c + 20 and c - 20 stay 40 apart, so no
        // bar has an empty range.
        int32_t c = 1000 + (i * 37 % 101) - 50 + i;
        // Months are cut to 28 days so that each date exists. The last bar, i = 299, falls on day
        // 20 of month 11, so times keep rising within one year.
        bars.push_back(MakeBar(PackBarTime(2024, 1 + i / 28 % 12, 1 + i % 28), c, c - 5 + i % 11, c + 20, c - 20,
                               100 + i % 13));
    }
    NameTableEntry entry = MakeEntry("CU1009", 3, 0);
    for (uint32_t i = 0; CKtIndex* stored = m.GetIndexAt(i); ++i) {
        CKtIndex k;
        // Working on a copy also shows that the stored formula compiles a second time, outside the
        // source reader.
        ASSERT_TRUE(m.CopyIndex(stored->name, &k)) << stored->name;
        k.Calculate(nullptr, "CU1009", 7, 1, &entry, bars.data(), uint32_t(bars.size()), false, false);
        for (int line = 0; CKtIndexVariable* l = k.GetLine(line); ++line)
            for (uint32_t b = 0; b < bars.size(); ++b)
                ASSERT_TRUE(std::isfinite(l->GetValue(b))) << stored->name << " line " << line << " bar " << b;
    }
}

TEST_F(ShippedIndicatorsTest, TheStoreIsEncipheredWhole)
{
    SetFormulaHost(nullptr);   // the program's own file cipher
    {
        CKtIndexManager m;
        std::string error;
        ASSERT_TRUE(ReadIndicatorSource(Source(), m, &error)) << error;
        auto* own = new CKtIndexGroup("Own");
        // A user indicator is needed so that the second store has contents to search.
        own->AddIndex(MakeIndex("MINE", "X:C;", 0));
        m.AddGroup(own);
        ASSERT_TRUE(m.WriteStore());
    }
    for (const char* file : {"cfg/ktindexs.dat", "user/ktindexu.dat"}) {
        const std::string bytes = dir.Read(file);
        // The mark opens a plain store and the password sits inside a record, so finding neither
        // covers the head of the file as well as its body.
        EXPECT_EQ(bytes.find("KtIndex"), std::string::npos) << file;
        EXPECT_EQ(bytes.find("Secret"), std::string::npos) << file;
    }
    CKtIndexManager m;
    EXPECT_TRUE(m.ReadStore());
    EXPECT_TRUE(boxes.empty());
    EXPECT_STREQ(m.FindIndex("mine")->password, "Secret");
    EXPECT_NE(m.FindIndex("KDJ"), nullptr);
}

// Names, groups, parameters and descriptions are stored as the formula text is:
// in GBK, up to the last byte their fields hold.
TEST_F(ShippedIndicatorsTest, SourceTextsAreStoredInGbk)
{
    // Two bytes per Chinese character in GBK: 7 * 2 = 14 for the name and 1 + 15 * 2 = 31 for the
    // group, which with its terminator fills a 32-byte field. In UTF-8 they would take 21 and 46
    // bytes and not fit.
    const std::string name7 = "七个汉字的名字", group31 = "A十五个汉字的分组名称十五个汉字";
    const std::string text = "GROUP " + group31 + "\nINDEX " + name7 + "\nDESCRIPTION " + std::string(511, 'x') +
                             "\nPARAM 周期 1 100 5 1\nFORMULA\nX:MA(C,周期);\nEND\n";
    CKtIndexManager m;
    std::string error;
    ASSERT_TRUE(ReadIndicatorSource(text, m, &error)) << error;
    ASSERT_NE(m.FindGroup(Utf8ToGbk(group31).c_str()), nullptr);
    const CKtIndex* k = m.FindIndex(Utf8ToGbk(name7).c_str());
    ASSERT_NE(k, nullptr);
    EXPECT_EQ(std::strlen(k->name), 14u);
    EXPECT_EQ(std::strlen(m.groups->name), 31u);
    EXPECT_EQ(std::strlen(k->description), 511u);
    EXPECT_EQ(k->params[0].name, Utf8ToGbk("周期"));
}

TEST_F(ShippedIndicatorsTest, SourceErrorsNameTheLine)
{
    const std::pair<std::string, const char*> cases[] = {
        {"GROUP G\nINDEX A\nFORMULA\nX:NOSUCH(C);\nEND\n", "line 5: A: "},
        {"INDEX A\n", "line 1: INDEX before GROUP"},
        {"GROUP G\nINDEX A\nPARAM N 1 2\n", "line 3: PARAM"},
        {"GROUP G\nINDEX A\nFORMULA\nX:C;\n", "the last indicator has no END"},
        // An indicator left open is not dropped or moved by the next header.
        {"GROUP G\nINDEX A\nINDEX B\nFORMULA\nX:C;\nEND\n", "line 3: A has no END"},
        {"GROUP G\nINDEX A\nGROUP H\nFORMULA\nX:C;\nEND\n", "line 3: A has no END"},
        // Lengths count the stored (GBK) bytes: 16 for a name, 32 for a group, 512 for a description.
        {"GROUP G\nINDEX 八个汉字的名字啊\n", "line 2: an indicator name"},
        {"GROUP 十六个汉字的分组名称十六个汉字的\n", "line 1: a group name"},
        {("GROUP G\nINDEX A\nDESCRIPTION " + std::string(512, 'x') + "\n"), "line 3: a description"},
    };
    for (const auto& [text, message] : cases) {
        CKtIndexManager m;
        std::string error;
        EXPECT_FALSE(ReadIndicatorSource(text, m, &error)) << text;
        EXPECT_NE(error.find(message), std::string::npos) << error;
    }
}

} // namespace
