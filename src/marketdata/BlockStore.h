// What the block loaders and savers share beyond the tables themselves.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

// A member line of a blocks.ini file that names no instrument in this
// session (a market without rights, a code not listed today). It is written
// back where it stood, so that saving never loses the user's entries.
struct KeptBlockMember {
    uint16_t before; // resolved members ahead of it
    std::string text; // "folder code", or an old-form line as it was
};

std::vector<KeptBlockMember>& KeptMembers(int blockId);

// Tells the user why a block change was refused or not saved.
void ShowBlockMessage(const std::string& text);

// Copies a name into a fixed field, cut so that it ends with a NUL and no
// double-byte character is split.
void CopyBlockText(char* to, size_t size, std::string_view from);
