// One token of a statement: a growable byte block (32 bytes at first) and the
// number of bytes in use. The bytes are not terminated and may hold any
// value, NUL included.
//
// Tokens live in a TVekTokenList, which creates them once and reuses them for
// every statement, so a statement of tokens of similar size allocates
// nothing. The conversions read the token and never change it.
//
// A token filled from a compiled line may view the line's bytes instead of
// holding a copy (AssignView): its block is then sized as a copy would have
// sized it, but left unwritten. Every write makes the token hold its own
// bytes again; the list copies viewed bytes in (KeepViewedBytes) before the
// line they view is destroyed.
//
// Used by the thread that owns the list (the interpreter's list: the
// interpreter thread, and the user-interface thread while it runs an
// instruction for the interpreter).
#pragma once

#include "interpreter/TVekTokenMemo.h"

#include "foundation/TMemChunck.h"

#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

class CVekLogger;
class TVekVariableTable;

class TVekToken {
public:
    static constexpr uint32_t kInitialCapacity = 32;
    // Tokens never grow past this: a reference that would is a memory
    // failure, not a wrap of the 32-bit length.
    static constexpr uint64_t kMaxLength = 0x7FFFFFFFu;

    // An empty token with a 32-byte block; TXCeptMemory code 0 without one.
    TVekToken() = default;
    TVekToken(const TVekToken&) = delete;
    TVekToken& operator=(const TVekToken&) = delete;

    [[nodiscard]] const uint8_t* GetData() const { return m_view != nullptr ? m_view : m_buffer.GetData(); }
    [[nodiscard]] uint32_t GetLength() const { return m_length; }
    [[nodiscard]] bool IsEmpty() const { return m_length == 0; }
    [[nodiscard]] std::string_view View() const
    {
        return {reinterpret_cast<const char*>(GetData()), m_length};
    }
    [[nodiscard]] uint32_t GetCapacity() const { return m_buffer.GetCapacity(); }

    // The memo of a token that is a constant of its program line, or none
    // (every write of the token drops it; the tokenizer sets it).
    [[nodiscard]] TVekTokenMemo* GetMemo() const { return m_memo; }
    void SetMemo(TVekTokenMemo* memo) { m_memo = memo; }
    // How the token was filled from its template, or none (every write of
    // the token drops it; the tokenizer fills it).
    [[nodiscard]] const TVekTokenFill* GetFill() const { return m_fill.Memo != nullptr ? &m_fill : nullptr; }
    [[nodiscard]] TVekTokenFill& EditFill() { return m_fill; }

    // Sets the value to n bytes. A value shorter than 32 bytes first shrinks a
    // larger block back to 32 bytes.
    void Assign(const void* bytes, uint32_t n);
    void Assign(std::string_view bytes) { Assign(bytes.data(), static_cast<uint32_t>(bytes.size())); }
    // Makes the value the n bytes at bytes without copying them: they must
    // stay unchanged while the token views them. The block is left as
    // Assign(bytes, n) leaves it; memo as SetMemo.
    void AssignView(const char* bytes, uint32_t n, TVekTokenMemo* memo)
    {
        if (!BlockFitsAsIs(n))
            FitBlock(n);
        m_view = reinterpret_cast<const uint8_t*>(bytes);
        m_length = n;
        m_memo = memo;
        m_fill.Memo = nullptr;
    }
    [[nodiscard]] bool IsView() const { return m_view != nullptr; }
    // Sizes the block as Assign of n bytes would, without writing it: for a
    // slot whose statement shows another token in its place (the value is
    // left empty).
    void FitBlockTo(uint32_t n)
    {
        if (!BlockFitsAsIs(n)) {
            FitBlock(n);
            m_length = 0;
        }
    }
    // Whether the block is the first one, of 32 bytes (Assign of fewer bytes
    // leaves it as it is).
    [[nodiscard]] bool HoldsFirstBlock() const
    {
        return m_buffer.GetData() != nullptr && m_buffer.GetCapacity() <= kInitialCapacity;
    }
    // Copies the viewed bytes into the token's own block, so that what it
    // viewed may go.
    void KeepViewedBytes();
    // Makes room for offset + count bytes (contents kept): a block that is too
    // small grows to offset + count + 32 bytes.
    void Reserve(uint32_t offset, uint32_t count);

    // Decodes "\XX" escapes (two upper-case hexadecimal digits) and replaces
    // "&" references to variables by their bytes. A reference whose look-up
    // fails, for any reason, stays as written. Inserted bytes are not scanned
    // again. scratch is the caller's reusable work buffer; trace, when given,
    // receives a hex dump of every variable inserted.
    void Expand(TVekVariableTable* variables, CVekLogger* trace, std::vector<uint8_t>& scratch);

    // --- The pieces of Expand (compiled lines fill tokens with them) ------------
    // Expand's walk over data[from, n) of a token of n raw bytes, appended to
    // out.
    static void ExpandInto(const uint8_t* data, uint32_t n, uint32_t from, TVekVariableTable* variables,
        CVekLogger* trace, std::vector<uint8_t>& out);
    // Looks up the name of an "&" reference as Expand does: true with the
    // value appended to out, false when the look-up fails for any reason.
    // rawRemaining: the raw bytes from the "&" to the token's end (a token
    // that would grow past its bound is TXCeptMemory).
    static bool AppendReference(TVekVariableTable* variables, CVekLogger* trace, std::string_view name,
        uint64_t rawRemaining, std::vector<uint8_t>& out);
    // Appends the value of a reference found to out (TXCeptMemory when the
    // token would grow past its bound, as for AppendReference).
    static void AppendValue(std::span<const uint8_t> value, uint64_t rawRemaining, std::vector<uint8_t>& out);
    // The length of the name after the "&" at data[at] (at + 2 < n): 5 for
    // a field-variable name, else 2.
    [[nodiscard]] static uint32_t ReferenceNameLength(const uint8_t* data, uint32_t n, uint32_t at);
    // The byte of the escape at data[at] ("\" and two upper-case hexadecimal
    // digits, at + 2 < n), or -1 when it is none.
    [[nodiscard]] static int DecodeEscape(const uint8_t* data, uint32_t n, uint32_t at);
    // Sets the value to n expanded bytes of a token of rawLength raw bytes,
    // leaving the block as Assign of the raw bytes and Expand leave it.
    void AssignExpansion(uint32_t rawLength, const uint8_t* bytes, uint32_t n);
    // Whether PrepareExpansion(rawLength, n) takes the block as it is (and
    // so cannot fail).
    [[nodiscard]] bool ExpansionFitsAsIs(uint32_t rawLength, uint32_t n) const
    {
        return BlockFitsAsIs(rawLength) && n <= m_buffer.GetCapacity();
    }
    // The same, the n bytes left for the caller to write at the answer.
    [[nodiscard]] uint8_t* PrepareExpansion(uint32_t rawLength, uint32_t n)
    {
        // A block that neither shrinks for the raw bytes nor grows for the
        // expansion (nearly every run of a line) is taken as it is; bytes
        // viewed until now are written over, not kept.
        if (ExpansionFitsAsIs(rawLength, n)) {
            m_view = nullptr;
            m_memo = nullptr;
            m_fill.Memo = nullptr;
            m_length = n;
            return m_buffer.GetData();
        }
        return ResizeForExpansion(rawLength, n);
    }

    // --- Reading (the token is never changed) --------------------------------
    // The bytes and a terminating zero into buffer (length + 1 bytes).
    char* GetText(char* buffer) const;
    [[nodiscard]] std::string GetText() const { return std::string(View()); }
    // The bytes converted from the code page, terminated, into buffer
    // (length + 1 wide characters).
    wchar_t* GetWideText(wchar_t* buffer, unsigned codePage = 1252) const;
    [[nodiscard]] std::wstring GetWideText(unsigned codePage = 1252) const;
    // True when the token is exactly these n bytes (0 bytes: an empty token).
    [[nodiscard]] bool Equals(const void* bytes, uint32_t n) const;
    [[nodiscard]] bool Equals(std::string_view bytes) const
    {
        return Equals(bytes.data(), static_cast<uint32_t>(bytes.size()));
    }
    // Blanks, an optional sign, digits, blanks; an empty or all-blank token
    // and a lone sign are 0. TException for anything else or a value beyond
    // 64 bits.
    [[nodiscard]] int64_t GetInteger() const;
    // Blanks, optional sign, digits, optionally "," or "." and digits,
    // blanks (digits may be absent on either side). TException otherwise.
    [[nodiscard]] float GetFloat() const { return GetFloat(View(), m_memo); }
    // The same of text, kept in memo when given.
    [[nodiscard]] static float GetFloat(std::string_view text, TVekTokenMemo* memo);
    // Blanks removed, "," read as ".", the longest valid prefix read by the C
    // library's rules; 0 when there is none. Never fails.
    [[nodiscard]] double GetDouble() const;
    // True for blanks, optional sign, digits, exactly one "," or ".", digits,
    // blanks; false for an empty or all-blank token, a lone sign and a number
    // without separator.
    [[nodiscard]] bool IsDecimal() const { return IsDecimal(View()); }
    [[nodiscard]] static bool IsDecimal(std::string_view text);
    // ParseInteger of the token in 0..65535; TException otherwise.
    [[nodiscard]] uint32_t GetUInt16() const;
    // ParseInteger64 of the token in 0..4294967295; TException otherwise.
    [[nodiscard]] uint32_t GetUInt32() const;

private:
    static float ReadFloat(std::string_view text);
    // True when Assign of n bytes would leave the block's size as it is.
    [[nodiscard]] bool BlockFitsAsIs(uint32_t n) const
    {
        const uint32_t capacity = m_buffer.GetCapacity();
        return m_buffer.GetData() != nullptr && n <= capacity && (n >= kInitialCapacity || capacity <= kInitialCapacity);
    }
    // Sizes the block for n bytes as Assign does (contents not kept).
    void FitBlock(uint32_t n);
    // PrepareExpansion when the block changes.
    uint8_t* ResizeForExpansion(uint32_t rawLength, uint32_t n);

    TMemChunck m_buffer;
    const uint8_t* m_view = nullptr; // the bytes viewed (not owned), or none: the block's
    uint32_t m_length = 0; // bytes in use
    TVekTokenMemo* m_memo = nullptr; // not owned: in the line's template
    TVekTokenFill m_fill;
};
