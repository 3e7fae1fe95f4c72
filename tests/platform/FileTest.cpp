/*
 * Runs the file layer against real files in a program folder made for the test. The layer gets
 * backslash paths in varying letter case, while dir reaches the same files by plain paths, so each
 * side checks what the other did. The first tests cover handles and whole-file operations, the
 * later ones listings, atomic replacement, mappings and the room LineAppender keeps at a file's
 * end. Failures show as -1, false or null.
 */
#include "platform/File.h"
#include "platform/Text.h"
#include "support/TempFolder.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>
#include <string>
#include <vector>

namespace {

using Files = ProgramFolderTest;

TEST_F(Files, OpeningNeverTruncatesAndTwoHandlesShareTheFile)
{
    dir.Write("user/f.dat", std::string(100, 'a'));
    // The create flag on a file that exists opens it as it is: the size is still 100 afterwards.
    int w = FileOpen("..\\USER\\F.dat", kFileWrite | kFileCreate);
    int r = FileOpen("..\\user\\f.dat", kFileRead);
    // Numbers 0 to 2 belong to the standard streams, so a file opened here should get 3 or more.
    ASSERT_GE(w, 3);
    ASSERT_GE(r, 3);
    EXPECT_EQ(FileSize(r), 100);
    EXPECT_EQ(FileWrite(w, "0123456789", 10), 10);
    char buf[16] = {};
    // Each handle has its own position, so the reader still starts at 0. It gets the ten new
    // digits and then two of the old letters.
    EXPECT_EQ(FileRead(r, buf, 12), 12);
    EXPECT_EQ(std::string(buf, 12), "0123456789aa");
    EXPECT_TRUE(FileTruncate(w, 4));
    EXPECT_EQ(FileSize(r), 4);
    // The reader stands at 12 and the file now ends at 4. That counts as the end of the file, with
    // 0 bytes read, and not as an error.
    EXPECT_EQ(FileRead(r, buf, sizeof buf), 0); // past the new end
    EXPECT_TRUE(FileClose(w));
    EXPECT_TRUE(FileClose(r));
    EXPECT_EQ(dir.Read("user/f.dat"), "0123");
}

// An appending handle writes after whatever the file holds at that moment,
// though another handle extended it since.
TEST_F(Files, AnAppendingHandleWritesAtTheEndAsItStandsThen)
{
    dir.Write("user/log.txt", "a\n");
    const int append = FileOpen("..\\user\\log.txt", kFileWrite | kFileAppend);
    const int other = FileOpen("..\\user\\log.txt", kFileWrite);
    ASSERT_GE(append, 0);
    ASSERT_GE(other, 0);
    ASSERT_EQ(FileWrite(append, "b\n", 2), 2);
    // The origin 2 means the end of the file, which lies at 4 after two lines of two bytes each.
    ASSERT_EQ(FileSeek(other, 0, 2), 4);
    ASSERT_EQ(FileWrite(other, "c\n", 2), 2);
    ASSERT_EQ(FileSeek(append, 0, 0), 0); // a seek does not move where appends go
    ASSERT_EQ(FileWrite(append, "d\n", 2), 2);
    FileClose(append);
    FileClose(other);
    EXPECT_EQ(dir.Read("user/log.txt"), "a\nb\nc\nd\n");
}

TEST_F(Files, OpenAndSeekFailures)
{
    EXPECT_EQ(FileOpen("..\\user\\missing.dat", kFileRead), -1);
    EXPECT_EQ(FileOpen("..\\user\\missing.dat", kFileWrite), -1); // no create flag
    EXPECT_EQ(FileOpen("..\\nofolder\\x.dat", kFileWrite | kFileCreate), -1);
    EXPECT_EQ(FileOpen("", kFileRead), -1);
    EXPECT_EQ(FileOpen("..\\user", kFileRead), -1); // a folder
    dir.Write("user/f.dat", "abc");
    int h = FileOpen("..\\user\\f.dat", kFileRead);
    EXPECT_EQ(FileSeek(h, -1, 0), -1);
    // The file has 3 bytes, so 4 back from its end would be position -1. One back from the end,
    // further down, gives 2.
    EXPECT_EQ(FileSeek(h, -4, 2), -1);
    EXPECT_EQ(FileSeek(h, 0, 3), -1);
    EXPECT_EQ(FileSeek(h, 10, 0), 10); // past the end is allowed
    EXPECT_EQ(FileSeek(h, -1, 2), 2);
    EXPECT_EQ(FileWrite(h, "x", 1), -1); // opened for reading
    FileClose(h);
    // The closed number is used again on purpose. No file is opened in between that could have
    // taken it over.
    EXPECT_EQ(FileSeek(h, 0, 0), -1);
    EXPECT_EQ(FileSize(-1), -1);
    EXPECT_FALSE(FileClose(-1));
}

TEST_F(Files, CopyMoveDeleteAndFolders)
{
    dir.Write("cfg/a.ini", "new");
    dir.Write("user/a.ini", "old");
    // The last argument true refuses to replace a file that exists, and false replaces it.
    EXPECT_FALSE(CopyFile("..\\cfg\\A.ini", "..\\user\\a.ini", true));
    EXPECT_EQ(dir.Read("user/a.ini"), "old");
    ASSERT_TRUE(CopyFile("..\\cfg\\A.ini", "..\\user\\a.ini", false));
    EXPECT_EQ(dir.Read("user/a.ini"), "new");
    ASSERT_TRUE(CopyFile("..\\cfg\\a.ini", "..\\user\\b.ini", true));
    int64_t t1 = 0, t2 = 0;
    // The low digits are not round, so a copy that kept the time more coarsely would fail the
    // comparison.
    ASSERT_TRUE(SetFileWriteTime("..\\cfg\\a.ini", 1'600'000'000'123'456));
    ASSERT_TRUE(CopyFile("..\\cfg\\a.ini", "..\\user\\c.ini", false));
    ASSERT_TRUE(GetFileWriteTime("..\\user\\c.ini", t1));
    ASSERT_TRUE(GetFileWriteTime("..\\cfg\\a.ini", t2));
    EXPECT_EQ(t1, 1'600'000'000'123'456);
    EXPECT_EQ(t2, t1);
    EXPECT_FALSE(CopyFile("..\\cfg\\none", "..\\user\\d.ini", false));

    ASSERT_TRUE(MoveFile("..\\user\\b.ini", "..\\user\\C.ini")); // replaces c.ini
    EXPECT_FALSE(dir.Exists("user/b.ini"));
    EXPECT_EQ(dir.Read("user/c.ini"), "new");

    ASSERT_TRUE(CreateDirectory("..\\user\\Sub"));
    // Sub and sub are the same folder to this layer, so the second one cannot be made.
    EXPECT_FALSE(CreateDirectory("..\\user\\sub"));
    EXPECT_EQ(GetFileAttributes("..\\user\\SUB"), FILE_ATTRIBUTE_DIRECTORY);
    EXPECT_FALSE(DeleteFile("..\\user\\sub")); // a folder is not a file
    dir.Write("user/Sub/x", "");
    // A folder that still holds a file is not removed. The file has to go first, and then the same
    // call succeeds.
    EXPECT_FALSE(RemoveDirectory("..\\user\\sub"));
    EXPECT_TRUE(DeleteFile("..\\user\\sub\\X"));
    EXPECT_TRUE(RemoveDirectory("..\\user\\sub"));
    EXPECT_EQ(GetFileAttributes("..\\user\\sub"), INVALID_FILE_ATTRIBUTES);
}

TEST_F(Files, AttributesAndAccess)
{
    dir.Write("user/f", "x");
    EXPECT_EQ(GetFileAttributes("..\\user\\f"), FILE_ATTRIBUTE_NORMAL);
    // The modes are those of access: 0 asks whether the file exists, 2 whether it can be written,
    // and 6 whether it can be read and written.
    EXPECT_TRUE(FileAccess("..\\user\\F", 6));
    ASSERT_TRUE(SetFileAttributes("..\\user\\f", FILE_ATTRIBUTE_READONLY));
    EXPECT_EQ(GetFileAttributes("..\\user\\f"), FILE_ATTRIBUTE_READONLY);
    if (geteuid() != 0) { // root writes anyway
        EXPECT_FALSE(FileAccess("..\\user\\f", 2));
    }
    EXPECT_TRUE(FileAccess("..\\user\\f", 0));
    ASSERT_TRUE(SetFileAttributes("..\\user\\f", FILE_ATTRIBUTE_NORMAL));
    EXPECT_TRUE(FileAccess("..\\user\\f", 2));
    EXPECT_FALSE(FileAccess("..\\user\\none", 0));
}

TEST_F(Files, ListsWithWildcards)
{
    dir.Write("user/d/SH600000.day", "12345");
    dir.Write("user/d/sz000001.DAY", "1");
    dir.Write("user/d/readme", "");
    dir.Write("user/d/" + std::string("数据.day"), "");
    dir.Write("user/d/sub/x", "");
    // Joins the names with a bar after each, so one comparison shows order, count and exact
    // spelling.
    auto names = [](std::string_view pattern) {
        std::string all;
        for (const FindData& f : ListFiles(pattern))
            all += f.name + "|";
        return all;
    };
    // The extension matches in either case, but the names come back as they are spelled on disk,
    // in GBK.
    EXPECT_EQ(names("..\\user\\D\\*.day"), "SH600000.day|sz000001.DAY|" + Utf8ToGbk("数据") + ".day|");
    // The third character must be 6, which SH600000.day has and sz000001.DAY and sub have not.
    EXPECT_EQ(names("..\\user\\d\\s?6*"), "SH600000.day|");
    // The pattern *.* also takes names without a dot, such as readme. The order is by bytes:
    // capital S comes before small r, and the GBK name comes last.
    EXPECT_EQ(names("..\\user\\d\\*.*"), ".|..|SH600000.day|readme|sub|sz000001.DAY|" + Utf8ToGbk("数据") + ".day|");
    EXPECT_EQ(names("..\\user\\d\\README"), "readme|");
    EXPECT_EQ(names("..\\user\\none\\*"), "");
    // A path that ends in a backslash has no name to match, so nothing is listed.
    EXPECT_EQ(names("..\\user\\d\\"), "");

    FindData f;
    FindHandle* h = FindFirstFile("..\\user\\d\\s*", f);
    ASSERT_NE(h, nullptr);
    EXPECT_EQ(f.name, "SH600000.day");
    EXPECT_EQ(f.size, 5u);
    EXPECT_EQ(f.attributes, FILE_ATTRIBUTE_NORMAL);
    ASSERT_TRUE(FindNextFile(h, f));
    EXPECT_EQ(f.name, "sub");
    EXPECT_EQ(f.attributes, FILE_ATTRIBUTE_DIRECTORY);
    ASSERT_TRUE(FindNextFile(h, f));
    // Three names begin with s in either case, so the third step finds no more. The handle still
    // has to be closed after that.
    EXPECT_FALSE(FindNextFile(h, f));
    FindClose(h);
    EXPECT_EQ(FindFirstFile("..\\user\\d\\q*", f), nullptr);
}

TEST_F(Files, ReplacesWholeFilesAtomically)
{
    // The old content is longer than the new, so a file merely written over would show leftover
    // bytes.
    dir.Write("user/f", "a much longer old content");
    // A replacement is a new file with a mode of its own, so the old file's mode has to be carried
    // over to it.
    chmod(dir.Path("user/f").c_str(), 0600);
    ASSERT_TRUE(WriteFileAtomic("..\\user\\F", "new"));
    EXPECT_EQ(dir.Read("user/f"), "new");
    struct stat st;
    ASSERT_EQ(stat(dir.Path("user/f").c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0600u);
    ASSERT_TRUE(WriteFileAtomic("..\\user\\g", ""));
    std::string bytes;
    ASSERT_TRUE(ReadFileWhole("..\\user\\G", bytes));
    EXPECT_EQ(bytes, "");
    EXPECT_FALSE(WriteFileAtomic("..\\none\\f", "x"));
    EXPECT_FALSE(ReadFileWhole("..\\none\\f", bytes));
    // Nothing but the two files is left behind.
    EXPECT_EQ(ListFiles("..\\user\\*").size(), 4u);
}

// A temporary left by a program killed before its rename goes at the next
// replacement of that file; one still being written (locked, or just made)
// and the files that merely look alike stay: a user's own "<file>.~backup" too.
TEST_F(Files, AReplacementRemovesTheTemporariesAKilledWriterLeft)
{
    dir.Write("user/LP3.DAT", "old");
    const int64_t longAgo = 1000000LL * 1700000000;
    // Only a temporary that is old, unlocked and exactly named goes: the file's own name, then
    // .~kt-, six letters or digits, and .tmp. The other rows each miss one of these, for example
    // by seven characters, a space, or another file's name in front.
    const struct {
        const char* name;
        bool old;
        bool locked;
        bool stays;
    } cases[] = {
        {"LP3.DAT.~kt-a1B2c3.tmp", true, false, false},
        {"LP3.DAT.~kt-fresh1.tmp", false, false, true},
        {"LP3.DAT.~kt-held01.tmp", true, true, true},
        {"LP3.DAT.backup", true, false, true},
        {"LP3.DAT.~backup", true, false, true},
        {"LP3.DAT.~a1B2c3", true, false, true},
        {"LP3.DAT.~kt-toolong.tmp", true, false, true},
        {"LP3.DAT.~kt-a1 2c3.tmp", true, false, true},
        {"LP3.DAT.~kt-a1B2c3.tmp.old", true, false, true},
        {"LP3.DAX.~kt-a1B2c3.tmp", true, false, true},
    };
    std::vector<int> held;
    for (const auto& c : cases) {
        const std::string path = std::string("..\\user\\") + c.name;
        dir.Write(std::string("user/") + c.name, "half");
        // The time is set after the content is written, because writing would make the file new
        // again.
        if (c.old)
            ASSERT_TRUE(SetFileWriteTime(path, longAgo));
        if (c.locked) {
            // Another process's writer: a lock by another open file description.
            const int fd = open(dir.Path(std::string("user/") + c.name).c_str(), O_RDONLY);
            ASSERT_EQ(flock(fd, LOCK_EX), 0);
            // The descriptors stay open until the checks are over, since closing one would drop
            // its lock.
            held.push_back(fd);
        }
    }
    // The clean-up is part of the replacement itself, so no other call is needed before the
    // checks.
    ASSERT_TRUE(WriteFileAtomic("..\\user\\LP3.DAT", "new"));
    EXPECT_EQ(dir.Read("user/LP3.DAT"), "new");
    for (const auto& c : cases)
        EXPECT_EQ(FileAccess(std::string("..\\user\\") + c.name, 0), c.stays) << c.name;
    for (int fd : held)
        close(fd);
}

TEST_F(Files, MapsFilesForReadingAndWriting)
{
    dir.Write("user/m", "abcd");
    {
        MappedFile m;
        // The third argument enlarges the file: 4 bytes become 8, and the added ones are zero.
        ASSERT_TRUE(m.Open("..\\user\\M", true, 8));
        ASSERT_EQ(m.Size(), 8u);
        EXPECT_EQ(std::string(reinterpret_cast<char*>(m.Data()), 8), std::string("abcd\0\0\0\0", 8));
        m.Data()[7] = 'z';
        EXPECT_TRUE(m.Flush());
    }
    EXPECT_EQ(dir.Read("user/m"), std::string("abcd\0\0\0z", 8));
    MappedFile r;
    ASSERT_TRUE(r.Open("..\\user\\m", false));
    EXPECT_EQ(r.Data()[0], 'a');
    EXPECT_EQ(r.Size(), 8u);
    dir.Write("user/empty", "");
    MappedFile e;
    // An empty file cannot be mapped by mmap, which refuses a length of 0. It still has to count
    // as opened, with size 0.
    EXPECT_TRUE(e.Open("..\\user\\empty", false));
    EXPECT_EQ(e.Size(), 0u);
    // The object was open on the empty file. An open that fails leaves it closed and not on the
    // former file.
    EXPECT_FALSE(e.Open("..\\user\\none", false));
    EXPECT_FALSE(e.IsOpen());
}

// Lines through the room at a file's end: the file reads as text all the
// while, rooms follow on from each other, and what is left goes at Close.
TEST_F(Files, AppendedLinesFollowOnAndTheRoomLeftGoesAtClose)
{
    dir.Write("user/t.ini", "[Insert]\r\n");
    std::string expected = "[Insert]\r\n";
    {
        LineAppender tail;
        ASSERT_TRUE(tail.Open("..\\user\\t.ini", "\r\n"));
        // Past several rooms, with a batch larger than a room among them.
        for (int i = 0; i < 3000; ++i) {
            // The batch at 1500 adds about 30 KB in one call.
            std::string line = std::to_string(i) + "=09:30:00\r\n";
            if (i == 1500)
                for (int j = 0; j < 2000; ++j)
                    line += "b" + std::to_string(j) + "=10:00:00\r\n";
            ASSERT_TRUE(tail.Append(line)) << i;
            expected += line;
            if (i == 7) {
                // Mid-way, the lines so far and one blank line of room.
                const std::string now = dir.Read("user/t.ini");
                ASSERT_EQ(now.substr(0, expected.size()), expected);
                // From the end of the lines up to the final line ending there are only spaces, so
                // the room reads as one blank line.
                EXPECT_EQ(now.find_first_not_of(' ', expected.size()), now.size() - 2);
                EXPECT_EQ(now.substr(now.size() - 2), "\r\n");
            }
        }
        EXPECT_TRUE(tail.Flush());
    }
    // No Close is called on tail: its destructor cut the room at the end of the block.
    EXPECT_EQ(dir.Read("user/t.ini"), expected);

    // Closed with no line appended, the file is as it was.
    LineAppender idle;
    ASSERT_TRUE(idle.Open("..\\user\\t.ini", "\r\n"));
    idle.Close();
    EXPECT_EQ(dir.Read("user/t.ini"), expected);
    EXPECT_FALSE(idle.Append("x=1\r\n"));
    EXPECT_FALSE(idle.Open("..\\user\\none.ini", "\r\n"));

    // Blank lines at the end go at an open; blanks ending a line of text stay with it.
    dir.Write("user/t.ini", "x=1  \r\n  \r\n\r\n" + std::string(5000, ' ') + "\r\n");
    ASSERT_TRUE(idle.Open("..\\user\\t.ini", "\r\n"));
    // The appender is still open here, so the cut is made by Open itself and a new room is taken
    // only once a line comes.
    EXPECT_EQ(dir.Read("user/t.ini"), "x=1  \r\n");
}

// Two appenders take rooms of their own, and a later Open cuts only a room
// no one holds: the one a killed program left.
TEST_F(Files, AppendersKeepToTheirRoomsAndOnlyAKilledOnesRoomIsCut)
{
    dir.Write("user/t.ini", "[Insert]\n");
    LineAppender a, b;
    ASSERT_TRUE(a.Open("..\\user\\t.ini", "\n"));
    ASSERT_TRUE(b.Open("..\\user\\t.ini", "\n"));
    // The first line of each appender takes its room, so b's room lies behind a's. The later a2
    // therefore stands before b1 in the file.
    ASSERT_TRUE(a.Append("a1=1\n"));
    ASSERT_TRUE(b.Append("b1=1\n"));
    ASSERT_TRUE(a.Append("a2=1\n"));
    // Opened while both rooms are held: nothing is cut.
    LineAppender c;
    ASSERT_TRUE(c.Open("..\\user\\t.ini", "\n"));
    c.Close();
    ASSERT_TRUE(b.Append("b2=1\n"));
    a.Close(); // not the end: its room stays a blank line
    b.Close();
    const std::string both = dir.Read("user/t.ini");
    // The 5 is the length of the last line in a's room, so blank is where the unused part of that
    // room begins.
    const size_t blank = both.find("a2=1\n") + 5;
    EXPECT_EQ(both.substr(0, blank), "[Insert]\na1=1\na2=1\n");
    // The first character that is no space must be the line ending that closes a's room, right
    // before b1.
    EXPECT_EQ(both.find_first_not_of(' ', blank), both.find("\nb1=1\n"));
    EXPECT_EQ(both.substr(both.find("\nb1=1\n")), "\nb1=1\nb2=1\n");

    // The child ends by SIGKILL, so neither Close nor a destructor runs and its room stays in the
    // file. The signal also keeps it from running on into the parent's checks.
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        LineAppender killed;
        killed.Open("..\\user\\t.ini", "\n");
        killed.Append("k1=1\n");
        raise(SIGKILL);
    }
    int status = 0;
    // The parent waits first: once the child is gone its descriptors are closed and no one holds
    // its room.
    ASSERT_EQ(waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFSIGNALED(status));
    const std::string left = dir.Read("user/t.ini");
    ASSERT_EQ(left.substr(0, both.size() + 5), both + "k1=1\n");
    // The 5 is the length of the child's line. More than 1000 bytes of room must follow it.
    EXPECT_GT(left.size(), both.size() + 5 + 1000) << "its room is still there";
    LineAppender next;
    ASSERT_TRUE(next.Open("..\\user\\t.ini", "\n"));
    EXPECT_EQ(dir.Read("user/t.ini"), both + "k1=1\n");
}

TEST_F(Files, ReportsFreeDiskSpace)
{
    uint64_t avail = 0, total = 0, free = 0;
    ASSERT_TRUE(GetDiskFreeSpaceEx("..\\user\\", &avail, &total, &free));
    EXPECT_GT(total, 0u);
    // Space open to this user can be less than all free space, as a file system may keep some in
    // reserve.
    EXPECT_LE(avail, free);
    EXPECT_LE(free, total);
    // Null is passed for the two results not wanted here. The call fails because the folder does
    // not exist.
    EXPECT_FALSE(GetDiskFreeSpaceEx("..\\none\\", &avail, nullptr, nullptr));
}

} // namespace
