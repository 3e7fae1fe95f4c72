// A throw-away program installation for one test: <root>/bin (the program's
// folder), <root>/cfg ("..\cfg\" seen from bin) and <root>/user.
#pragma once

#include <gtest/gtest.h>

#include <string>

class TempFolder {
public:
    TempFolder();
    ~TempFolder();
    TempFolder(const TempFolder&) = delete;
    TempFolder& operator=(const TempFolder&) = delete;

    const std::string& Root() const { return root_; }
    std::string Bin() const { return root_ + "/bin"; }
    std::string Cfg() const { return root_ + "/cfg"; }
    std::string User() const { return root_ + "/user"; }
    // rel is relative to Root(); parent folders are made as needed.
    std::string Path(const std::string& rel) const { return root_ + "/" + rel; }
    void Write(const std::string& rel, const std::string& bytes) const;
    std::string Read(const std::string& rel) const;
    bool Exists(const std::string& rel) const;

private:
    std::string root_;
};

// A fixture whose working folder is the temporary program folder, as the
// program makes its own folder the working folder at start.
class ProgramFolderTest : public ::testing::Test {
protected:
    void SetUp() override;
    void TearDown() override;
    TempFolder dir;

private:
    std::string oldCwd_;
};
