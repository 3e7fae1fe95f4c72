// The user folder: the root of every per-user file (the user layer of the
// settings, HotKey.ini, blocks.ini, LP3.DAT, the data cache, the investors'
// folders). Chosen once at start-up from "..\CFG\UserPath.INI".
#pragma once

#include <string>

// At most 259 characters, always ending with a backslash; a relative folder
// is relative to the program's folder.
extern std::string UserFolder;

enum class UserFolderSource {
    Configured, // the configured folder, writable
    Default,    // nothing configured: the default folder
    Fallback,   // the configured folder could not be written
};

struct UserFolderChoice {
    UserFolderSource source = UserFolderSource::Default;
};

// Chooses and creates UserFolder and records a replaced choice in
// "..\cfg\UserPath.ini" for later starts.
UserFolderChoice ChooseUserFolder();
