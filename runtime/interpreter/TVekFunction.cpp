/*
 * Implements the out-of-line parts of the instruction base: a per-thread cache that recycles the
 * memory of instruction objects, and the argument readers that fetch a token by index through
 * FindArg and convert it. Strict readers turn any TException from the token's conversion into
 * TXCeptInterpreterBadParam with the argument index, while defaulting readers catch it and answer
 * their default. Variable look-ups try a plain numbered slot first, remembering per token whether
 * its name is plain, and otherwise fall back to a table look-up that owns the variable object.
 */
#include "interpreter/TVekFunction.h"

#include "interpreter/TVekInterpreter.h"
#include "interpreter/TVekTokenList.h"
#include "interpreter/TVekTokenMemo.h"

#include "foundation/NumberText.h"
#include "foundation/TException.h"
#include "foundation/TVekVariable.h"
#include "foundation/TVekVariableTable.h"
#include "platform/Text.h"

#include <array>
#include <cstdlib>
#include <cstring>
#include <new>

namespace {

// The instruction block cache: sizes in steps of 16 bytes up to 512, a few
// blocks of each.
constexpr size_t kBlockStep = 16;
// Steps index the cache, so only step counts 1 to 31 are cached (rounded sizes up to 496 bytes); a
// size of 497 to 512 already counts 32 steps and goes to the global heap.
constexpr size_t kBlockSizes = 32;
constexpr size_t kBlocksKept = 4;

// Freed blocks by step count, used as small stacks: the first Counts[s] entries of Blocks[s] are
// valid, the rest are stale.
struct InstructionBlocks {
    std::array<std::array<void*, kBlocksKept>, kBlockSizes> Blocks{};
    std::array<size_t, kBlockSizes> Counts{};

    InstructionBlocks() = default;
    InstructionBlocks(const InstructionBlocks&) = delete;
    InstructionBlocks& operator=(const InstructionBlocks&) = delete;
    // Runs when the thread ends and hands every block still cached back to the global heap.
    ~InstructionBlocks()
    {
        for (size_t size = 0; size < kBlockSizes; ++size) {
            for (size_t i = 0; i < Counts[size]; ++i)
                ::operator delete(Blocks[size][i]);
        }
    }
};

// Each thread has its own cache, so no locking is needed; every block comes from the global
// operator new, so a block freed on another thread simply joins that thread's cache.
thread_local InstructionBlocks t_instructionBlocks;

// Rounds up to whole steps: 1 to 16 bytes give 1, 17 gives 2, 0 gives 0.
size_t BlockSize(size_t size)
{
    return (size + kBlockStep - 1) / kBlockStep;
}

// Copies the bytes so strtod gets a terminated string and a decimal comma can become a point:
// "1,5" reads 1.5; strtod stops at the first byte it cannot use and answers 0 when no prefix is a
// number.
double ReadDouble(std::string_view bytes)
{
    std::string text(bytes);
    for (char& c : text) {
        if (c == ',')
            c = '.';
    }
    return std::strtod(text.c_str(), nullptr);
}

} // namespace

void* TVekFunction::operator new(size_t size)
{
    const size_t steps = BlockSize(size);
    if (steps >= kBlockSizes)
        return ::operator new(size);
    InstructionBlocks& blocks = t_instructionBlocks;
    if (blocks.Counts[steps] > 0)
        return blocks.Blocks[steps][--blocks.Counts[steps]];
    // The block gets the rounded size, so a later class of another size with the same step count
    // can reuse it: sizes 40 and 48 both take a 48-byte block.
    return ::operator new(steps * kBlockStep);
}

// The sized delete gets the size new was called with, so the block returns to the stack of its own
// step count; past four kept blocks, or for a large size, it goes back to the global heap.
void TVekFunction::operator delete(void* block, size_t size) noexcept
{
    const size_t steps = BlockSize(size);
    if (block != nullptr && steps < kBlockSizes) {
        InstructionBlocks& blocks = t_instructionBlocks;
        if (blocks.Counts[steps] < kBlocksKept) {
            blocks.Blocks[steps][blocks.Counts[steps]++] = block;
            return;
        }
    }
    ::operator delete(block);
}

void TVekFunction::ThrowBadParamsNumber()
{
    throw TXCeptInterpreterBadParamsNumber();
}

uint32_t TVekFunction::GetArgUInt16(uint32_t i) const
{
    const TVekToken* arg = FindArg(i);
    if (arg == nullptr)
        throw TXCeptInterpreterBadParam(static_cast<int32_t>(i));
    try {
        return arg->GetUInt16();
    } catch (const TException&) {
        throw TXCeptInterpreterBadParam(static_cast<int32_t>(i));
    }
}

// Any conversion failure, an out-of-range value included, gives the default instead of an error.
uint32_t TVekFunction::GetArgUInt16Or(uint32_t i, uint32_t defaultValue) const
{
    const TVekToken* arg = FindArg(i);
    if (arg == nullptr || arg->IsEmpty())
        return defaultValue;
    try {
        return arg->GetUInt16();
    } catch (const TException&) {
        return defaultValue;
    }
}

int32_t TVekFunction::GetArgUInt(uint32_t i) const
{
    const TVekToken* arg = FindArg(i);
    if (arg == nullptr)
        throw TXCeptInterpreterBadParam(static_cast<int32_t>(i));
    try {
        return ParseInteger(arg->View());
    } catch (const TException&) {
        throw TXCeptInterpreterBadParam(static_cast<int32_t>(i));
    }
}

int32_t TVekFunction::GetArgUIntOr(uint32_t i, int32_t defaultValue) const
{
    const TVekToken* arg = FindArg(i);
    if (arg == nullptr || arg->IsEmpty())
        return defaultValue;
    try {
        return ParseInteger(arg->View());
    } catch (const TException&) {
        return defaultValue;
    }
}

uint32_t TVekFunction::GetFifthArgUInt() const
{
    const TVekToken* arg = FindArg(4);
    if (arg == nullptr)
        throw TXCeptInterpreterBadParam(4);
    try {
        return arg->GetUInt32();
    } catch (const TException&) {
        throw TXCeptInterpreterBadParam(4);
    }
}

uint32_t TVekFunction::GetArgUIntOr500(uint32_t i) const
{
    constexpr uint32_t kDefault = 500;
    const TVekToken* arg = FindArg(i);
    if (arg == nullptr || arg->IsEmpty())
        return kDefault;
    try {
        return arg->GetUInt32();
    } catch (const TException&) {
        return kDefault;
    }
}

// -1 marks a missing, empty or bad argument, so an explicit "-1" cannot be told apart from them.
int64_t TVekFunction::GetFourthArgInt64() const
{
    const TVekToken* arg = FindArg(3);
    if (arg == nullptr || arg->IsEmpty())
        return -1;
    try {
        return ParseInteger64(arg->View());
    } catch (const TException&) {
        return -1;
    }
}

// Only a missing argument fails; unparsable text reads as 0 through strtod rather than raising an
// error.
double TVekFunction::GetThirdArgDouble() const
{
    const TVekToken* arg = FindArg(2);
    if (arg == nullptr)
        throw TXCeptInterpreterBadParam(2);
    return arg->IsEmpty() ? 0.0 : ReadDouble(arg->View());
}

double TVekFunction::GetArgDouble(uint32_t i, double defaultValue) const
{
    const TVekToken* arg = FindArg(i);
    if (arg == nullptr || arg->IsEmpty())
        return defaultValue;
    return ReadDouble(arg->View());
}

// A missing argument is reported as a wrong argument count, unlike the other strict readers, which
// report BadParam.
char TVekFunction::GetArgLetter(uint32_t i) const
{
    const TVekToken* arg = FindArg(i);
    if (arg == nullptr)
        throw TXCeptInterpreterBadParamsNumber();
    if (arg->IsEmpty())
        throw TXCeptInterpreterBadParam(static_cast<int32_t>(i));
    return static_cast<char>(arg->GetData()[0]);
}

char TVekFunction::GetArgLetterOr(uint32_t i, char defaultValue) const
{
    const TVekToken* arg = FindArg(i);
    if (arg == nullptr || arg->IsEmpty())
        return defaultValue;
    return static_cast<char>(arg->GetData()[0]);
}

bool TVekFunction::GetArgSingleLetter(uint32_t i, char c) const
{
    const TVekToken* arg = FindArg(i);
    if (arg == nullptr || arg->GetLength() > 1)
        throw TXCeptInterpreterBadParam(static_cast<int32_t>(i));
    return arg->GetLength() == 1 && static_cast<char>(arg->GetData()[0]) == c;
}

bool TVekFunction::ArgIsLetter(uint32_t i, char c, bool defaultValue) const
{
    const TVekToken* arg = FindArg(i);
    if (arg == nullptr || arg->IsEmpty())
        return defaultValue;
    return static_cast<char>(arg->GetData()[0]) == c;
}

int32_t TVekFunction::GetArgYesNo(uint32_t i) const
{
    // 'X' is in no case list, so a missing or empty argument falls to 0; only the first byte
    // counts, so "Yes" gives 1 and "done" gives 2.
    switch (GetArgLetterOr(i, 'X')) {
    case 'Y': case 'E': case 'y': case 'e': case '1':
        return 1;
    case 'N': case 'D': case 'n': case 'd': case '0':
        return 2;
    default:
        return 0;
    }
}

std::wstring TVekFunction::GetArgWide(uint32_t i) const
{
    const TVekToken* arg = FindArg(i);
    if (arg == nullptr)
        throw TXCeptInterpreterBadParam(static_cast<int32_t>(i));
    return arg->GetWideText(GetScriptCodePage());
}

std::wstring TVekFunction::GetArgWideString(uint32_t i, std::wstring_view defaultValue) const
{
    const TVekToken* arg = FindArg(i);
    if (arg == nullptr || arg->IsEmpty())
        return std::wstring(defaultValue);
    return arg->GetWideText(GetScriptCodePage());
}

std::string TVekFunction::CopyThirdArg() const
{
    const TVekToken* arg = FindArg(2);
    return arg == nullptr ? std::string() : arg->GetText();
}

std::wstring TVekFunction::AnsiToCString(const char* bytes, uint32_t n)
{
    if (n == 0)
        return {};
    return Platform::AnsiToWide(std::string_view(bytes, n), GetScriptCodePage());
}

bool TVekFunction::JoinArgs(char* buffer, uint32_t size, uint32_t first, uint32_t last, uint32_t& length) const
{
    length = 0;
    for (uint32_t i = first; i <= last; ++i) {
        const TVekToken& arg = m_tokens->GetToken(i); // TException beyond the count
        if (i != first) {
            if (length + 1 > size)
                return false;
            buffer[length++] = '|';
        }
        // Widened to 64 bits so length plus a long argument cannot wrap round and pass the test.
        // Example, size 3 with "ab" and "c": "ab" and the separator fit (length 3), then "c" would
        // reach 4, so the call answers false with "ab|" in the buffer.
        if (static_cast<uint64_t>(length) + arg.GetLength() > size)
            return false;
        if (arg.GetLength() != 0)
            std::memcpy(buffer + length, arg.GetData(), arg.GetLength());
        length += arg.GetLength();
    }
    return true;
}

bool TVekFunction::FindViewObject(
    TVekVariableTable& variables, std::string_view text, bool writable, TVekArgVariable& variable)
{
    if (text.empty())
        return false;
    // m_object owns the looked-up variable and m_variable points into it, so the variable lives as
    // long as the TVekArgVariable.
    variable.m_object = ViewVariable(variables, text, writable);
    variable.m_variable = variable.m_object.get();
    return variable.m_variable != nullptr;
}

TMemStatic* TVekFunction::FindNameSlot(
    TVekVariableTable& variables, std::string_view text, TVekTokenMemo* memo, bool writable, uint32_t& number)
{
    // A name the memo already refused skips parsing and answers none, leaving number untouched.
    if (memo != nullptr && memo->PlainNameState == TVekTokenMemo::kRefused)
        return nullptr;
    const bool plain = TVekVariableTable::PlainNumber(text, number);
    if (memo != nullptr) {
        memo->PlainNameState = plain ? TVekTokenMemo::kKnown : TVekTokenMemo::kRefused;
        // The memo keeps the number in 16 bits; FindViewSlot reads it from there on later runs of
        // the same token.
        memo->PlainNumber = static_cast<uint16_t>(plain ? number : 0);
    }
    return plain ? FindNumberSlot(variables, number, writable) : nullptr;
}

std::unique_ptr<TVekVariable> TVekFunction::GetArgVariable(uint32_t i, bool writable) const
{
    const TVekToken* arg = FindArg(i);
    return arg != nullptr ? ViewVariable(*m_variables, arg->View(), writable) : nullptr;
}

std::unique_ptr<TVekVariable> TVekFunction::ViewVariable(TVekVariableTable& variables, std::string_view text, bool writable)
{
    if (text.empty())
        return nullptr;
    std::unique_ptr<TVekVariable> variable;
    try {
        variable = variables.GetVariableFromToken(text);
    } catch (const TException&) {
        return nullptr;
    }
    // With writable, a system variable is refused, so a result cannot be written into the system
    // range.
    if (variable && writable && variable->IsSystem())
        return nullptr;
    return variable;
}

std::unique_ptr<TVekVariable> TVekFunction::GetArgDestination(uint32_t i) const
{
    std::unique_ptr<TVekVariable> variable = GetArgVariable(i, true);
    if (!variable)
        throw TXCeptInterpreterBadParam(static_cast<int32_t>(i));
    return variable;
}

std::string_view TVekFunction::GetArgBytes(uint32_t i) const
{
    const TVekToken* arg = FindArg(i);
    // The view points into the token list, so it is valid only while that list keeps its tokens.
    return arg != nullptr ? arg->View() : std::string_view();
}
