// A fresh terminal root under /tmp for one test, removed afterwards.
#pragma once

#include "platform/TerminalRoot.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <string_view>

namespace VekTest {

// SetUp saves the current root and TearDown restores it, so a derived fixture that overrides SetUp
// must call this one first, as TerminalPath does.
class TemporaryTerminalRoot : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Saved so TearDown can put back the root that was in force, even after a test changes it
        // with SetTerminalRoot.
        m_previous = Platform::GetTerminalRoot();
        std::string folder = (std::filesystem::temp_directory_path() / "vek-root-XXXXXX").string();
        // mkdtemp replaces the trailing six X characters in place and creates the folder, which is
        // why the string must be writable and is kept afterwards.
        ASSERT_NE(::mkdtemp(folder.data()), nullptr);
        m_root = folder;
        Platform::SetTerminalRoot(m_root);
    }

    void TearDown() override
    {
        Platform::SetTerminalRoot(m_previous);
        std::error_code error;
        // The error_code overload keeps a failed removal from throwing during TearDown; anything
        // left behind is ignored.
        std::filesystem::remove_all(m_root, error);
    }

    const std::filesystem::path& Root() const { return m_root; }

    // Writes a host file under the root (relative host path, "/" separated),
    // creating its folders.
    std::filesystem::path MakeFile(const std::string& relative, std::string_view content = {})
    {
        std::filesystem::path path = m_root / relative;
        std::filesystem::create_directories(path.parent_path());
        // Writing in binary mode by size keeps every byte, zeros included. The unnamed stream
        // closes at the end of this statement, so the file is complete before the path is
        // returned.
        std::ofstream(path, std::ios::binary).write(content.data(),
            static_cast<std::streamsize>(content.size()));
        return path;
    }

    std::filesystem::path MakeFolder(const std::string& relative)
    {
        std::filesystem::path path = m_root / relative;
        std::filesystem::create_directories(path);
        return path;
    }

    std::string ReadHost(const std::string& relative) const
    {
        std::ifstream in(m_root / relative, std::ios::binary);
        // Reads the whole file in binary mode; a missing file gives an empty string.
        return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    }

    bool HostExists(const std::string& relative) const
    {
        return std::filesystem::exists(m_root / relative);
    }

private:
    std::filesystem::path m_root;
    std::filesystem::path m_previous;
};

} // namespace VekTest
