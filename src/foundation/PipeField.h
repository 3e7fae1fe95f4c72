// Fields of the "|"-separated texts of the local links ("1|1|", "1|0|").
#pragma once

// Copies the field up to the next "|" or the end of source (at most size - 1
// characters) into buffer with blanks trimmed at both ends, and returns the
// position after the "|" (or the end of the text).
const char* ReadPipeField(const char* source, char* buffer, int size);
