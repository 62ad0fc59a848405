// A statement to be tokenized: the text of one program line or of a statement
// built at run time, and its length.
//
// Two kinds exist: the one shared line statement (TVekStaticInstruction),
// which every fetch of a program line overwrites and nobody frees, and
// transient statements (TVekDynInstruction) posted by other threads, which
// own a copy of their text and are freed by the execute loop as soon as they
// are tokenized. IsTransient tells them apart.
//
// Not thread-safe: a statement is filled by one thread and then handed over
// whole (through the interpreter's instruction lock).
#pragma once

#include "interpreter/TVekLineTemplates.h"

#include <cstdint>

class TVekInstruction {
public:
    // A length of this value means: the text ends at a zero byte.
    static constexpr uint32_t kMeasureLength = 0xFFFFFFFF;

    explicit TVekInstruction(uint32_t length) : m_length(length) {}
    TVekInstruction(const TVekInstruction&) = delete;
    TVekInstruction& operator=(const TVekInstruction&) = delete;
    virtual ~TVekInstruction() = default;

    // True when the statement is freed as soon as it has been tokenized.
    [[nodiscard]] virtual bool IsTransient() const = 0;
    // The first byte of the text (not necessarily terminated).
    [[nodiscard]] virtual const char* GetText() const = 0;

    [[nodiscard]] uint32_t GetLength() const { return m_length; }
    void SetLength(uint32_t length) { m_length = length; }

    // The program line the text is (the program's serial, never reused, and
    // the line number), so that the tokenizer finds the line's template
    // without hashing its text; serial 0: a text of unknown origin.
    [[nodiscard]] uint64_t GetOriginProgram() const { return m_originProgram; }
    [[nodiscard]] uint32_t GetOriginLine() const { return m_originLine; }
    void SetOrigin(uint64_t program, uint32_t line)
    {
        m_originProgram = program;
        m_originLine = line;
        m_lookedUpIn = nullptr;
        m_compiled = nullptr;
    }

    // A program line fetched by the interpreter is looked up in its token
    // list's templates then (TVekLineTemplates::FindLine): the set it was
    // looked up in, and the template found, none for a line met for the
    // first time. The tokenizer of that set then fills the statement from
    // the template, or walks it, without a second look-up. A template found
    // is alive until that set's next look-up (a look-up that forgets
    // templates finds none), and the statement is tokenized before it.
    [[nodiscard]] const TVekLineTemplates* GetLookedUpIn() const { return m_lookedUpIn; }
    [[nodiscard]] const TVekLineTemplates::Template* GetCompiled() const { return m_compiled; }
    void SetLookedUp(const TVekLineTemplates* templates, const TVekLineTemplates::Template* compiled)
    {
        m_lookedUpIn = templates;
        m_compiled = compiled;
    }

private:
    uint32_t m_length; // bytes of the text, or kMeasureLength
    uint64_t m_originProgram = 0;
    uint32_t m_originLine = 0;
    const TVekLineTemplates* m_lookedUpIn = nullptr; // not owned
    const TVekLineTemplates::Template* m_compiled = nullptr; // not owned: in m_lookedUpIn
};
