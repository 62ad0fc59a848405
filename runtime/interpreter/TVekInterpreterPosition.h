// Where the script is, as other threads may read it: the current program's
// name, the line it runs next and the mnemonic of the last statement. The
// interpreter thread publishes it when a statement's execution ends (a run
// of direct lines counts as one statement); the status bar's position cell
// reads it on the user-interface thread while the script runs.
//
// The line and the mnemonic travel in one atomic word, stored without a
// lock, so a statement costs a compare of the program's name and one store.
// A new program name is copied under the lock, together with the word; a
// reader takes the lock, so the name and the word it reads always belong
// together: while it holds the lock, every word stored since the last name
// change is of that name.
//
// Owned by the interpreter; Publish on the interpreter thread only, Read on
// any thread.
#pragma once

#include <atomic>
#include <cstdint>
#include <cstring>
#include <mutex>
#include <string>
#include <string_view>

class TVekInterpreterPosition {
public:
    struct TPosition {
        std::wstring Program; // empty before the first statement ended, or with no program
        uint32_t Line = 0; // the program's next line
        char Mnemonic[4] = {}; // zero-terminated, empty when the statement made no instruction
    };

    // Interpreter thread. program: the current program's name (empty for none).
    void Publish(std::wstring_view program, uint32_t line, const char (&mnemonic)[4])
    {
        uint32_t letters = 0;
        std::memcpy(&letters, mnemonic, 3);
        const uint64_t word = uint64_t{line} << 32 | letters;
        if (program != m_ownName) [[unlikely]] {
            PublishWithName(program, word);
            return;
        }
        m_word.store(word, std::memory_order_release);
    }

    // Any thread.
    [[nodiscard]] TPosition Read() const
    {
        TPosition position;
        uint64_t word = 0;
        {
            std::lock_guard<std::mutex> guard(m_nameLock);
            position.Program = m_name;
            word = m_word.load(std::memory_order_acquire);
        }
        position.Line = static_cast<uint32_t>(word >> 32);
        const auto letters = static_cast<uint32_t>(word);
        std::memcpy(position.Mnemonic, &letters, 3);
        return position;
    }

private:
    void PublishWithName(std::wstring_view program, uint64_t word)
    {
        m_ownName = program;
        std::lock_guard<std::mutex> guard(m_nameLock);
        m_name = program;
        m_word.store(word, std::memory_order_release);
    }

    std::wstring m_ownName; // the interpreter thread's copy of the name last published
    std::atomic<uint64_t> m_word{0}; // line << 32 | the mnemonic's three letters
    mutable std::mutex m_nameLock;
    std::wstring m_name; // guarded by m_nameLock
};
