// Makes the enciphered system indicator store from its source text:
//   kt_indexstore <source.txt> <Setting.ini> <store.dat>
// The key is the store key of the given settings.
#include <cstdio>
#include <fstream>
#include <sstream>

#include "formula/KtIndexManager.h"
#include "formula/KtIndexSource.h"
#include "platform/File.h"
#include "platform/Ini.h"
#include "platform/MessageBox.h"
#include "platform/Text.h"

int main(int argc, char** argv)
{
    if (argc != 4) {
        std::fprintf(stderr, "usage: %s <source.txt> <Setting.ini> <store.dat>\n", argv[0]);
        return 2;
    }
    SetMessageBoxHook([](const MessageBoxCall& call) {
        std::fprintf(stderr, "%s\n", GbkToUtf8(call.text).c_str());
        return IDOK;
    });
    std::ifstream in(argv[1], std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    if (!in) {
        std::fprintf(stderr, "%s: cannot be read\n", argv[1]);
        return 1;
    }
    CKtIndexManager manager;
    std::string error;
    if (!ReadIndicatorSource(text.str(), manager, &error)) {
        std::fprintf(stderr, "%s: %s\n", argv[1], error.c_str());
        return 1;
    }
    manager.paths.system = argv[3];
    manager.paths.work = std::string(argv[3]) + ".work";
    manager.paths.key = GetPrivateProfileString("KtIndex", "StoreKey", "", argv[2]);
    if (manager.paths.key.empty()) {
        std::fprintf(stderr, "%s: no [KtIndex] StoreKey\n", argv[2]);
        return 1;
    }
    return manager.WriteStoreFile(true) ? 0 : 1;
}
