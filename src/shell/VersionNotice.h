// The notice shown once after an update (or at the first run): what
// ".\update.txt" says, and whether it is due.
#pragma once

#include <cstdint>
#include <string>

// The online update log, linked from the notice.
extern const char kUpdateLogAddress[];

// The text of ".\update.txt" for program version version when the recorded
// version was previous (0: the first run), dated year-month-day.
std::string BuildVersionNotice(uint32_t version, uint32_t previous, int year, int month, int day);

// Reads "..\cfg\Version.ini" [General] AppVersion: when it is below version
// (or 0), records version, writes ".\update.txt" and returns true with
// firstRun set when it was 0; false when the notice is not due.
bool PrepareVersionNotice(uint32_t version, bool& firstRun);
