// The interpreter's loaded programs, most recently used first, at most a
// limit of them (5 in the interpreter, never below 2), and the one shared
// line statement that every fetched line is copied into.
//
// Names are compared exactly (case included) when a program is requested,
// so "MENU" and "menu" are two programs; unloading by path compares without
// regard to case. A program is named in lower case: the program that "MENU"
// loaded is found again by "MENU" while its file and folder are unchanged
// (TVekSourceCode::GetRequest), and read again once they change. The last entry (normally the start program, loaded first)
// is never dropped to make room and never moved.
//
// Owned by the interpreter; interpreter thread only.
#pragma once

#include <cstdint>
#include <memory>
#include <string_view>
#include <vector>

#include "interpreter/TVekSourceCode.h"

class TPathAliases;
class TVekStaticInstruction;

class TVekSourceCache {
public:
    static constexpr uint32_t kMinimumLimit = 2;

    TVekSourceCache(const TPathAliases& aliases, uint32_t limit);
    ~TVekSourceCache();
    TVekSourceCache(const TVekSourceCache&) = delete;
    TVekSourceCache& operator=(const TVekSourceCache&) = delete;

    // The program of name, loaded when absent; none when it cannot be
    // loaded. A hit in the middle moves to the front.
    [[nodiscard]] TVekSourceCode* GetProgram(std::wstring_view name);
    // What GetProgram(name) gives, for the name of the program of serial
    // (TVekSourceCode::GetSerial): that program, found by its number, while
    // the cache holds it and no program before it has the name.
    [[nodiscard]] TVekSourceCode* GetProgramAgain(uint64_t serial, std::wstring_view name);
    // What a caller keeps of its last look-up of one name, so that the same
    // name asked again finds the same program without a walk of the cache:
    // the program found, while it is still the front one and no program was
    // loaded, dropped or unloaded since (a name in another letter case also
    // checks its file again, as GetProgram does). Empty: look up.
    struct Lookup {
        uint64_t Serial = 0; // the program found (serials start at 1)
        uint64_t Changes = 0; // m_changes then
        bool ByRequest = false; // found by the other-case name that loaded it
    };
    // GetProgram(name), with the caller's memo of the name's last look-up
    // (updated).
    [[nodiscard]] TVekSourceCode* GetProgram(std::wstring_view name, Lookup& last)
    {
        if (!m_programs.empty() && last.Changes == m_changes) {
            TVekSourceCode& front = *m_programs.front();
            if (front.GetSerial() == last.Serial) {
                // Where GetProgram finds it first (Promote(0) moves nothing).
                if (!last.ByRequest || front.IsKnownUnchangedFor(name, m_aliases))
                    return &front;
                ++m_fileWork; // its file is looked at
                if (front.IsUnchangedFor(name, m_aliases))
                    return &front;
            }
        }
        return LookUp(name, last);
    }

    // What UnloadProgram took out of the cache.
    struct Unloaded {
        std::unique_ptr<TVekSourceCode> Program; // none when nothing matched
        bool WasLast = false; // it was the cache's last entry
    };
    // Takes out the program that a file path belongs to (folder and
    // extension dropped, name compared without regard to case). The caller
    // decides when to destroy it (the running program must outlive the
    // statement that unloads it).
    [[nodiscard]] Unloaded UnloadProgram(std::wstring_view path);

    // Destroys every program except keep (none: every program).
    void Clear(const TVekSourceCode* keep);

    [[nodiscard]] uint32_t GetCount() const { return static_cast<uint32_t>(m_programs.size()); }
    [[nodiscard]] uint32_t GetLimit() const { return m_limit; }
    // How many times a look-up went to a program's file (to check that it
    // is unchanged, or to load it, found or not): work that may keep the
    // thread a while, where a look-up in memory takes microseconds.
    [[nodiscard]] uint32_t GetFileWork() const { return m_fileWork; }
    // The program at position i (0 = most recently used); none beyond.
    [[nodiscard]] TVekSourceCode* GetAt(uint32_t i) const;
    [[nodiscard]] bool Contains(const TVekSourceCode* program) const;

    // The shared line statement (created with the cache).
    [[nodiscard]] TVekStaticInstruction& GetLineStatement() { return *m_lineStatement; }

private:
    // The program at i, moved to the front unless it is first or last.
    TVekSourceCode* Promote(size_t i)
    {
        if (i == 0 || i + 1 == m_programs.size())
            return m_programs[i].get();
        return MoveToFront(i);
    }
    TVekSourceCode* MoveToFront(size_t i);
    // GetProgram(name), kept in last.
    TVekSourceCode* LookUp(std::wstring_view name, Lookup& last);
    // A fresh m_changes, unique among every cache's, after the programs held
    // changed (not their order).
    void NoteChange();

    const TPathAliases& m_aliases;
    uint32_t m_limit;
    std::vector<std::unique_ptr<TVekSourceCode>> m_programs; // front = most recently used (a few)
    uint64_t m_changes = 0;
    uint32_t m_fileWork = 0; // GetFileWork
    std::unique_ptr<TVekStaticInstruction> m_lineStatement;
    // What loads found out about the names requested (TVekSourceCode::LoadMemo).
    std::unique_ptr<TVekSourceCode::LoadMemo> m_memo;
};
