#include "foundation/UserFolder.h"

#include "foundation/FileHelpers.h"
#include "platform/File.h"
#include "platform/Ini.h"

std::string UserFolder;

namespace {

// One file, spelled two ways: names are found without regard to case.
constexpr const char* kUserPathRead = "..\\CFG\\UserPath.INI";
constexpr const char* kUserPathWrite = "..\\cfg\\UserPath.ini";
constexpr const char* kDefaultUserFolder = "..\\..\\KestUser\\";
constexpr size_t kMaxRead = 258;

bool IsSeparator(char c) { return c == '\\' || c == '/'; }

// Creating and deleting a probe file is the only sure test that a folder can
// be written.
bool CanWrite(const std::string& folder) {
    std::string probe = folder + "___wt___.dat";
    int h = FileOpen(probe, kFileWrite | kFileCreate);
    if (h < 0) return false;
    FileClose(h);
    DeleteFile(probe);
    return true;
}

// The configured folder's last component under "..\..\", so that the folder
// D:\data\traders\ becomes ..\..\\traders\ (the doubled separator reads as one).
std::string FallbackFolder(std::string folder) {
    while (!folder.empty() && IsSeparator(folder.back())) folder.pop_back();
    size_t last = folder.find_last_of("\\/");
    if (last == std::string::npos) return "..\\..\\";
    return "..\\..\\" + folder.substr(last) + "\\";
}

void UseAndRecord(const std::string& folder) {
    UserFolder = folder;
    MakeDirPath(UserFolder.c_str());
    WritePrivateProfileString("Path", "UserPath", UserFolder, kUserPathWrite);
}

} // namespace

UserFolderChoice ChooseUserFolder() {
    UserFolderChoice choice;
    std::string configured = GetPrivateProfileString("Path", "UserPath", "", kUserPathRead).substr(0, kMaxRead);
    if (configured.empty()) {
        UseAndRecord(kDefaultUserFolder);
        return choice;
    }
    if (configured.back() != '\\') configured += '\\';
    UserFolder = configured;
    MakeDirPath(UserFolder.c_str());
    if (CanWrite(UserFolder)) {
        choice.source = UserFolderSource::Configured;
        return choice;
    }
    choice.source = UserFolderSource::Fallback;
    UseAndRecord(FallbackFolder(configured));
    return choice;
}
