/*
 * Compares record lists as multisets and uses the differences in both directions to find the
 * touched keys, which decide whether a record is taken from now or from mine.
 */
#include "foundation/RecordMerge.h"

#include <map>
#include <set>

std::vector<std::string> RecordsWithout(const std::vector<std::string>& a, const std::vector<std::string>& b)
{
    // Counts copies, so each record in b cancels one equal record in a: {x, x, y} without {x} is
    // {x, y}.
    std::map<std::string, int> left;
    for (const std::string& r : b)
        ++left[r];
    std::vector<std::string> out;
    for (const std::string& r : a) {
        auto it = left.find(r);
        if (it != left.end() && it->second > 0)
            --it->second;
        else
            out.push_back(r);
    }
    return out;
}

std::vector<std::string> MergeOwnChanges(const std::vector<std::string>& now, const std::vector<std::string>& before,
                                         const std::vector<std::string>& mine,
                                         const std::function<std::string(const std::string&)>& keyOf)
{
    // A changed record shows its old text here and its new text in the second loop. A key whose
    // records are all gone from mine is touched too, so its entry drops out of the result.
    std::set<std::string> touched;
    for (const std::string& r : RecordsWithout(before, mine))
        touched.insert(keyOf(r));
    for (const std::string& r : RecordsWithout(mine, before))
        touched.insert(keyOf(r));
    std::vector<std::string> out;
    for (const std::string& r : now)
        if (!touched.count(keyOf(r)))
            out.push_back(r);
    for (const std::string& r : mine)
        if (touched.count(keyOf(r)))
            out.push_back(r);
    return out;
}
