// The view and pane data records of every page-file version (5, 7 to 16) and
// their conversion to the current ones.
#pragma once

#include "pages/PaneData.h"
#include "pages/ViewAttr.h"

#include <cstddef>
#include <cstdint>

constexpr int kPageFileVersion = 16;
constexpr size_t kViewFileRecord15 = 1716; // VIEW_ATTR_FILE_VERSION_15

// Stored sizes of a version's two records; 0 for a version that does not exist.
size_t ViewRecordSize(int version);
size_t PaneDataRecordSize(int version);

// Converts a stored view record (ViewRecordSize bytes) into attr: blocks of a
// quote table and the instrument re-found by their stored names. False when
// its counts are out of range (the record cannot be trusted).
bool ReadViewRecord(int version, const uint8_t* bytes, VIEW_ATTR_15& attr);
// Converts a stored pane data record (PaneDataRecordSize bytes) into data.
bool ReadPaneDataRecord(int version, const uint8_t* bytes, MVCDATA_16& data);

// The version-15/16 file image of a view record: the 660 bytes, the block
// names of a quote table and the instrument's "%s %s".
void PackViewRecord(const VIEW_ATTR_15& attr, uint8_t out[kViewFileRecord15]);
