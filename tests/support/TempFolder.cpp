/*
 * Builds a uniquely named program folder tree for a test and removes it with the object; the
 * fixture works inside its bin and steps back out in TearDown, before its member dir is destroyed.
 */
#include "support/TempFolder.h"

#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <stdexcept>

namespace fs = std::filesystem;

TempFolder::TempFolder()
{
    // mkdtemp overwrites the six X's in place, so root_ is copied only afterwards.
    std::string tmpl = (fs::temp_directory_path() / "kt-test-XXXXXX").string();
    if (!mkdtemp(tmpl.data()))
        throw std::runtime_error("mkdtemp failed");
    root_ = tmpl;
    fs::create_directories(Bin());
    fs::create_directories(Cfg());
    fs::create_directories(User());
}

TempFolder::~TempFolder()
{
    // An exception leaving a destructor would end the program, so removal errors go into ec.
    std::error_code ec;
    fs::remove_all(root_, ec);
}

void TempFolder::Write(const std::string& rel, const std::string& bytes) const
{
    fs::path p = Path(rel);
    fs::create_directories(p.parent_path());
    std::ofstream out(p, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

std::string TempFolder::Read(const std::string& rel) const
{
    std::ifstream in(Path(rel), std::ios::binary);
    std::ostringstream ss;
    ss << in.rdbuf();
    return ss.str();
}

bool TempFolder::Exists(const std::string& rel) const { return fs::exists(Path(rel)); }

void ProgramFolderTest::SetUp()
{
    oldCwd_ = fs::current_path().string();
    fs::current_path(dir.Bin());
}

void ProgramFolderTest::TearDown() { fs::current_path(oldCwd_); }
