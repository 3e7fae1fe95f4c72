// Small helpers under the whole program: a file layer with fopen-style mode
// texts over integer handles, folders, fixed-buffer text and tick time-outs.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

// Mode flags of ParseFileMode.
enum : int {
    kModeRead = 1,
    kModeWrite = 2,
    kModeAccess = 3, // mask of the two above
    kModeText = 0x10, // no effect on any operation
    kModeAppend = 0x20,
};

// File layer: handles are plain integers, -1 is no file; nothing throws and
// failures show only in the results. Opening never truncates: a writer that
// replaces a file's content calls EFileTruncate after writing.
void ParseFileMode(const char* mode, int* flags);
int EFileOpen(const char* path, const char* mode);
void EFileClose(int h);
int EFileSeek(int h, int offset, int origin); // the new position, or -1
int EFileRead(int h, void* buf, size_t size, size_t count);        // bytes read, 0 on failure
int EFileWrite(int h, const void* buf, size_t size, size_t count); // bytes written, 0 on failure
int EFileSize(int h);                                               // low 32 bits, 0 on failure
int EFileTruncate(int h, int length);                               // the new position, or -1
int EFileAccess(const char* path, int mode);                        // 0 or -1

// Creates the folder and its missing parents; true when the folder exists
// afterwards, false when the path is longer than 1019 characters.
bool MakeDirPath(const char* path);
bool IsDirectory(const char* path);
// Deletes a folder with everything in it (links are removed, not followed);
// 1 when this call removed the folder, 0 otherwise.
int DeleteDirTree(const char* path);

// Text in fixed buffers; bytes 0x80 and above are ordinary characters. A cut
// keeps double-byte characters whole, so it may copy one byte less.
int CopyAnsiToBuffer(std::string_view s, char* buf, int size);
// One static 512-byte buffer shared by every caller and thread: use or copy
// the result before the next call.
char* AnsiToStaticChars(std::string_view s);
// Blanks are the bytes 1 to 32 and 127.
void TrimLeftSpaces(char* buf);
void TrimRightSpaces(char* buf);
void TrimSpaces(char* buf);
// "&" shows as itself in menus and captions instead of marking an accelerator.
void DoubleAmpersands(std::string& s);

// b / a brought by powers of ten into [price / 2, price * 5]: an average
// price from turnover (b) and volume (a) on the scale of the last price.
double ScaleRatioToPrice(double a, double b, double price);

// Whether interval ticks have passed since start; right across the 32-bit
// wrap of the millisecond tick count.
bool IsTickElapsed(uint32_t start, uint32_t now, uint32_t interval);
