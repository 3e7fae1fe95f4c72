// Files of records that terminals sharing a user folder each rewrite whole
// (alarms, condition orders). A save applies only this terminal's own
// changes since its last load or save to what the file holds now, so that
// records another terminal wrote meanwhile are not lost.
#pragma once

#include <functional>
#include <string>
#include <vector>

// The records of the file after this terminal's changes: `before` is what
// this terminal held at its last load or save (with the records it dropped
// at loading, which count as removed), `mine` what it holds now and `now`
// what the file holds now. An entry (the records of one keyOf) that this
// terminal added, changed or removed is taken from `mine`; every other entry
// stays as the file holds it. Taken entries follow the others.
std::vector<std::string> MergeOwnChanges(const std::vector<std::string>& now, const std::vector<std::string>& before,
                                         const std::vector<std::string>& mine,
                                         const std::function<std::string(const std::string&)>& keyOf);

// a less b, as multisets, in a's order.
std::vector<std::string> RecordsWithout(const std::vector<std::string>& a, const std::vector<std::string>& b);
