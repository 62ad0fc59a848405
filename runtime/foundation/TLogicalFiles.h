// The logical-file table: one description per data file that scripts have
// named, looked up by logical name without regard to case ("CU.dat", "cu" and
// "CU" are one entry: an extension ".dat" or ".vek" is not part of the name).
//
// A new entry gets the runtime's default separator and terminator and the path
// of its name: ".vek" appended to a numeric name, ".dat" to any other name
// without a ".", resolved through the path alias table.
//
// Threads: the interpreter, the user-interface thread and the communication
// thread all reach it. The table's lock guards the list; each description has
// its own lock for the data-file operations, which CloseAll takes in turn, so
// it never closes a file under a running operation.
//
// Owned by the interpreter; destroyed at shutdown after every data-file object
// built on its descriptions. Descriptions stay where they are until
// DeleteEntries or Destroy.
#pragma once

#include "foundation/TFileDescription.h"
#include "foundation/TTokenList.h"
#include "platform/CriticalSection.h"

#include <atomic>
#include <cstdint>
#include <string>
#include <string_view>

class TPathAliases;

class TLogicalFiles {
public:
    explicit TLogicalFiles(const TPathAliases& aliases);
    ~TLogicalFiles();
    TLogicalFiles(const TLogicalFiles&) = delete;
    TLogicalFiles& operator=(const TLogicalFiles&) = delete;

    // The entry of a logical name; with create, a missing one is made.
    // None when it is missing and create is false.
    TFileDescription* Find(std::wstring_view name, bool create);
    // The entry's path when there is (or create makes) an entry, else the
    // alias table's full path of the name.
    [[nodiscard]] std::wstring GetFullPath(std::wstring_view name, bool create);

    // Closes every entry's kept-open file and forgets every cached count, so
    // that files can be replaced, erased or served to a host. Costs one
    // atomic load while the table has no entry (a procedure's return to the
    // top level calls it every time; inline).
    void CloseAll()
    {
        // An entry made at the same time is one made just after the close,
        // as when it waits for the lock.
        if (m_entryCount.load(std::memory_order_acquire) != 0)
            CloseEntries();
    }
    // Writes every entry's held bytes to its file (TDataFileCache): the
    // interpreter calls it wherever anything but a record instruction could
    // look at a data file (another statement, a wait, a box, the end). Costs
    // one atomic load when nothing is held (inline: every call and return
    // asks). A failure is answered by the entry's next data-file operation.
    void FlushWrites()
    {
        if (TDataFileCache::GetHoldingCount() != 0)
            FlushHeldWrites();
    }
    // Lets the entries' caches hold written bytes until FlushWrites (or a
    // close): for an owner that calls it at every such point. Off at first.
    void AllowWriteBehind();
    // Destroys every entry (Destroy also at shutdown: the list holds nothing
    // more to free).
    void DeleteEntries();
    void Destroy();

    [[nodiscard]] uint32_t GetCount() const;
    // How many times FlushWrites or CloseAll found work to do (it went to
    // the entries, which may write or close files), from any thread.
    [[nodiscard]] uint32_t GetWorkCount() const { return m_work.load(std::memory_order_relaxed); }
    // The alias table names are resolved with (file definitions resolve
    // their own file names through it).
    [[nodiscard]] const TPathAliases& GetAliases() const { return m_aliases; }

    // The defaults new entries get (the interpreter's file separator and
    // terminator; a script may change them). The terminator keeps at most 2
    // bytes.
    void SetDefaultSeparator(char separator);
    void SetDefaultTerminator(std::string_view terminator);

    // The logical name of a name: without ".dat"/".vek" after its first ".".
    [[nodiscard]] static std::wstring LogicalNameOf(std::wstring_view name);

private:
    [[nodiscard]] TFileDescription* FindEntry(std::wstring_view logicalName) const;

    // FlushWrites while some cache holds bytes.
    void FlushHeldWrites();
    // CloseAll while the table has entries.
    void CloseEntries();

    const TPathAliases& m_aliases;
    mutable Platform::CriticalSection m_lock;
    TTokenList<TFileDescription> m_entries; // guarded by m_lock; newest first
    // m_entries' count, written under m_lock, read without it by CloseAll.
    std::atomic<uint32_t> m_entryCount { 0 };
    std::atomic<uint32_t> m_work { 0 }; // GetWorkCount
    char m_defaultSeparator = '|';          // guarded by m_lock
    bool m_writeBehind = false;             // guarded by m_lock
    std::string m_defaultTerminator = "\r\n";
};
