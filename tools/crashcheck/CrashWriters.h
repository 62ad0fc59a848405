// The writers that vekcrash runs and crash-check.sh kills, one per kind of
// file the system rewrites: each makes its starting files, makes write n of a
// run (every byte it writes says which write it came from), and checks that
// what a killed run left is whole.
//
// A writer is used by vekcrash's one thread, on the terminal root that the
// command line names (Platform::SetTerminalRoot before any call).
#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

namespace CrashCheck {

struct Writer {
    const char* Kind = "";
    // The folder its files live in: leftovers are looked for there.
    std::filesystem::path (*Folder)() = nullptr;
    // The starting files (the folder exists).
    void (*Setup)() = nullptr;
    // Write number write of the run with seed (0: a run that is not killed).
    // None for a writer that another program runs (vek).
    void (*Write)(int write, uint64_t seed) = nullptr;
    // True when the files are whole; otherwise the reason. Opening a data
    // file rolls back its journal: rolledBack tells that one was there.
    bool (*Check)(std::string& reason, bool& rolledBack) = nullptr;
    // The file-system calls a run makes at least: the kill is picked among
    // them, so a killed run dies at a call, not after its last write.
    uint32_t KillCalls = 60;
};

// Sorted data files: "sort" (the whole file sorted again), "insert" (records
// inserted and deleted under the journal) and "vek" (the runtime program
// running a script that inserts and deletes records).
Writer SortWriter();
Writer InsertWriter();
Writer VekWriter();
// The registry and "VEK.cfg".
Writer RegistryWriter();
Writer ConfigurationWriter();
// Host file commands on the communication thread: "receive" (a file the
// host sends, "TF") and "append" (a file appended to another, "FA").
Writer ReceiveWriter();
Writer AppendWriter();
// "push": a file a host pushes block by block to the agent's file-transfer
// plug-in.
Writer PushWriter();
// "zip": files added to an archive and entries deleted from it.
Writer ZipWriter();

// The text of write n: its number, a colon, then a run whose length and
// letter follow n, so that a torn or mixed copy does not check out.
[[nodiscard]] std::string WriteText(int64_t n, size_t longest);
// The write number n of a text that checks out; -1 otherwise.
[[nodiscard]] int64_t WriteNumberOf(const std::string& text, size_t longest);

// The whole content of a host file; none when it is missing.
[[nodiscard]] bool ReadHostFile(const std::filesystem::path& path, std::string& content);

} // namespace CrashCheck
