// What a save of a file shared by two terminals keeps: each terminal's own
// changes applied to what the file holds when it saves.
#include "foundation/RecordMerge.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using Records = std::vector<std::string>;

// A record is "key=value"; its entry is the key.
std::string KeyOf(const std::string& r) { return r.substr(0, r.find('=')); }

TEST(RecordMerge, OwnChangesApplyToWhatTheOtherTerminalWrote)
{
    const struct {
        const char* name;
        Records now, before, mine, expected;
    } cases[] = {
        {"nothing changed here: the file stays as the other left it",
         {"a=1", "b=2", "x=9"}, {"a=1", "b=1"}, {"a=1", "b=1"}, {"a=1", "b=2", "x=9"}},
        {"added here, added there: both stay",
         {"a=1", "x=9"}, {"a=1"}, {"a=1", "c=3"}, {"a=1", "x=9", "c=3"}},
        {"changed here: this terminal's value, the other's entries stay",
         {"a=1", "x=9"}, {"a=1"}, {"a=2"}, {"x=9", "a=2"}},
        {"removed here: gone, though the other still had it",
         {"a=1", "b=1", "x=9"}, {"a=1", "b=1"}, {"b=1"}, {"b=1", "x=9"}},
        {"removed there, untouched here: stays removed",
         {"x=9"}, {"a=1"}, {"a=1"}, {"x=9"}},
        {"dropped at loading counts as removed here",
         {"a=1", "old=0"}, {"a=1", "old=0"}, {"a=1"}, {"a=1"}},
        {"an entry of several records changed here comes whole from here",
         {"a=1", "a=1", "x=9"}, {"a=1", "a=1"}, {"a=1", "a=1", "a=5"}, {"x=9", "a=1", "a=1", "a=5"}},
        {"an empty or missing file takes this terminal's changes",
         {}, {"a=1"}, {"a=1", "b=2"}, {"b=2"}},
    };
    for (const auto& c : cases)
        EXPECT_EQ(MergeOwnChanges(c.now, c.before, c.mine, KeyOf), c.expected) << c.name;
}

} // namespace
