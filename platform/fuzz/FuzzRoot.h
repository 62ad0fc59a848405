// The terminal root of a fuzz target: "root" in a fresh folder of the temporary
// folder ($TMPDIR, a memory file system in scripts/fuzz.sh; so
// that a write beside the root shows too), made the terminal root on first
// use and removed with its folder when the fuzzer exits normally (a crash
// leaves it for inspection). Inputs are written into it as the files the
// decoder under test reads.
#pragma once

#include "platform/TerminalRoot.h"

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

namespace VekFuzz {

// The folder that holds the terminal root and nothing else.
inline const std::filesystem::path& Sandbox()
{
    // Never destroyed: the exit handler below still needs it.
    static const std::filesystem::path* sandbox = [] {
        std::string folder = (std::filesystem::temp_directory_path() / "vek-fuzz-XXXXXX").string();
        if (::mkdtemp(folder.data()) == nullptr)
            std::abort();
        std::filesystem::create_directory(std::filesystem::path(folder) / "root");
        Platform::SetTerminalRoot(std::filesystem::path(folder) / "root");
        std::atexit([] {
            std::error_code error;
            std::filesystem::remove_all(Sandbox(), error);
        });
        return new std::filesystem::path(folder);
    }();
    return *sandbox;
}

inline std::filesystem::path TerminalRoot()
{
    return Sandbox() / "root";
}

// Writes the input as a host file under the root (folders made as needed)
// and answers its path.
inline std::filesystem::path WriteInput(
    const std::filesystem::path& relative, const uint8_t* data, size_t size)
{
    const std::filesystem::path file = TerminalRoot() / relative;
    std::error_code error;
    std::filesystem::create_directories(file.parent_path(), error);
    std::ofstream(file, std::ios::binary | std::ios::trunc)
        .write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
    return file;
}

// The whole host file; empty when it cannot be read.
inline std::string ReadHostFile(const std::filesystem::path& file)
{
    std::ifstream in(file, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

} // namespace VekFuzz
