/*
 * Resolves variable names and numbers to variable objects and stores values into the 360 slot
 * blocks while keeping the owner's reads lock-free. Slot blocks are created lazily under the
 * shared lock. Numbers a dynamic class may claim go to m_dynamic first, lowercase two-character
 * names go to the current procedure context, and five-character names go to a logical file's
 * field. Other threads use GetShared and SetShared, which copy or replace a whole block under the
 * lock. A replaced block waits in m_retired while the owner may still view it; FreeRetired deletes
 * these once SetOwnerIdle marks the owner idle or ReleaseRetired runs.
 */
#include "foundation/TVekVariableTable.h"

#include "foundation/CVekProcedureContext.h"
#include "foundation/IVekDynamicVariables.h"
#include "foundation/TException.h"
#include "foundation/TFileDescription.h"
#include "foundation/TLogicalFiles.h"
#include "foundation/TMemStatic.h"
#include "foundation/TVekFieldVar.h"
#include "foundation/TVekUserVar.h"

#include <algorithm>
#include <mutex>

namespace {

bool IsDigit(char c) { return c >= '0' && c <= '9'; }
bool IsCapital(char c) { return c >= 'A' && c <= 'Z'; }

// The field number of a field name as atoi reads its last two characters:
// blanks, a sign, digits up to the first other byte.
int64_t ReadFieldNumber(std::string_view digits)
{
    // Follows atoi's rules: blanks and tab through carriage return are skipped, one sign is read,
    // and digits stop at the first other byte. The input is at most two bytes: "12" gives 12, " 7"
    // gives 7 and "1x" gives 1.
    size_t i = 0;
    while (i < digits.size() && (digits[i] == ' ' || (digits[i] >= '\t' && digits[i] <= '\r')))
        ++i;
    bool negative = false;
    if (i < digits.size() && (digits[i] == '+' || digits[i] == '-'))
        negative = digits[i++] == '-';
    int64_t value = 0;
    for (; i < digits.size() && IsDigit(digits[i]); ++i)
        value = value * 10 + (digits[i] - '0');
    return negative ? -value : value;
}

} // namespace

TVekVariableTable::TVekVariableTable() = default;

TVekVariableTable::~TVekVariableTable()
{
    // Slots are emptied before retired blocks are freed; both steps take the lock.
    ClearVariables();
    FreeRetired();
}

TMemStatic* TVekVariableTable::CreateSlot(uint32_t number)
{
    std::lock_guard guard(m_shared.Lock);
    // The slot is read again under the lock because another thread may have stored a block since
    // Slot's lock-free read; the block is initialised before it is stored, so no reader ever sees
    // one without its length word.
    TMemStatic* block = m_slots[number].load();
    if (block == nullptr) {
        auto fresh = std::make_unique<TMemStatic>();
        InitialiseValueBlock(*fresh);
        block = fresh.release();
        m_slots[number].store(block);
    }
    return block;
}

std::unique_ptr<TVekVariable> TVekVariableTable::GetVariable(uint32_t number)
{
    // A number past the table would address past it: refused as a script error.
    if (number >= kSlotCount)
        throw TException();
    // MayBeDynamic is true only while m_dynamic is set, because the count is 0 otherwise. A
    // dynamic class may still return none, and the number then falls back to its slot.
    if (MayBeDynamic(number)) {
        if (std::unique_ptr<TVekVariable> dynamic = m_dynamic->CreateDynamicVariable(number))
            return dynamic;
    }
    return std::make_unique<TVekUserVar>(number, Slot(number), &m_shared);
}

void TVekVariableTable::SetValueLocked(uint32_t number, std::string_view bytes)
{
    const auto length = static_cast<uint32_t>(bytes.size());
    // Numbers past the table are routed through GetVariable so that they throw the same
    // TException.
    if (number >= kSlotCount || MayBeDynamic(number)) {
        GetVariable(number)->Set(bytes.data(), length);
        return;
    }
    TMemStatic* block = Slot(number);
    // A write of the short value the slot already holds is skipped, so rewriting a result with its
    // current value changes nothing.
    if (!HoldsShortValue(*block, bytes))
        TVekUserVar(number, block, &m_shared).Set(bytes.data(), length);
}

void TVekVariableTable::SetPlainValueLocked(uint32_t number, TMemStatic& block, std::string_view bytes)
{
    TVekUserVar(number, &block, &m_shared).Set(bytes.data(), static_cast<uint32_t>(bytes.size()));
}

bool TVekVariableTable::PeekUserVariable(std::string_view name, std::span<const uint8_t>& bytes)
{
    uint32_t number = 0;
    // FindPlainSlot creates the slot on first use, so an unused plain variable reads as empty here
    // rather than giving false.
    const TMemStatic* block = FindPlainSlot(name, number);
    if (block == nullptr)
        return false;
    bytes = ViewSlot(*block);
    return true;
}

uint32_t TVekVariableTable::GetVariableNumber(std::string_view name)
{
    // "B7" gives 10 × (10 + 1) + 7 = 117, "Z9" gives 10 × 35 + 9 = 359, and "07" gives 7.
    if (name.size() != 2 || !IsDigit(name[1]))
        throw TException();
    const char first = name[0];
    uint32_t value = 0;
    if (IsDigit(first))
        value = static_cast<uint32_t>(first - '0');
    else if (IsCapital(first))
        value = 10 + static_cast<uint32_t>(first - 'A');
    else
        throw TException();
    return 10 * value + static_cast<uint32_t>(name[1] - '0');
}

std::unique_ptr<TVekVariable> TVekVariableTable::GetVariableByName(std::string_view name)
{
    // A five-character name is tried only as a field name and gives none, not an error, when it is
    // no field variable.
    if (name.size() == 5)
        return GetFieldVariable(name);
    if (name.size() != 2)
        throw TException();
    uint32_t number = 0;
    // The variable over a context's block is made without &m_shared; any other two-character name
    // falls through to GetVariableNumber, which throws on a bad character.
    if (TMemStatic* block = FindLocalBlock(name, number))
        return std::make_unique<TVekUserVar>(number, block);
    return GetVariable(GetVariableNumber(name));
}

TMemStatic* TVekVariableTable::FindLocalBlock(std::string_view name, uint32_t& number)
{
    if (!LocalNumber(name, number))
        return nullptr;
    // A local name with no current context is a script error, not none.
    if (m_currentContext == nullptr)
        throw TException();
    return m_currentContext->GetLocalBlock(number);
}

std::unique_ptr<TVekVariable> TVekVariableTable::GetVariableFromToken(std::string_view token)
{
    if (token.empty() || token[0] == '?')
        return nullptr;
    return GetVariableFromBytes(token);
}

std::unique_ptr<TVekVariable> TVekVariableTable::GetVariableFromBytes(std::string_view bytes)
{
    if (bytes.empty())
        return nullptr;
    if (bytes.size() != 2 && bytes.size() != 5)
        throw TException();
    return GetVariableByName(bytes);
}

std::unique_ptr<TVekVariable> TVekVariableTable::GetFieldVariable(std::string_view name)
{
    if (!IsCapital(name[0]) || !IsCapital(name[1]) || name[2] != '0')
        return nullptr;
    const int64_t field = ReadFieldNumber(name.substr(3));
    // Field 0 names nothing; a field past the layout would address past it.
    if (field <= 0 || field > TFileDescription::kMaxFields || m_logicalFiles == nullptr)
        return nullptr;
    // The two capitals are widened one for one into the file name Find looks up.
    const wchar_t fileName[2] = {static_cast<wchar_t>(name[0]), static_cast<wchar_t>(name[1])};
    TFileDescription* description = m_logicalFiles->Find(std::wstring_view(fileName, 2), true);
    if (description == nullptr)
        return nullptr;
    const uint32_t fieldCount = description->GetFieldCount();
    // A defined layout bounds its fields; an undefined delimited file (no
    // field count yet) has its fields in each record.
    if ((fieldCount > 0 || description->IsFixedLayout()) && static_cast<uint32_t>(field) > fieldCount)
        return nullptr;
    return std::make_unique<TVekFieldVar>(*description, static_cast<uint32_t>(field - 1));
}

void TVekVariableTable::ClearVariables()
{
    std::lock_guard guard(m_shared.Lock);
    // exchange leaves each slot null before its block is deleted, so a later look-up creates a
    // fresh empty block; holding the lock keeps GetShared from copying a block while it is being
    // deleted.
    for (std::atomic<TMemStatic*>& slot : m_slots)
        delete slot.exchange(nullptr);
}

// --- Shared access ----------------------------------------------------------------

bool TVekVariableTable::GetShared(uint32_t number, std::string& value)
{
    if (!IsShareable(number))
        return false;
    std::lock_guard guard(m_shared.Lock);
    const TMemStatic* block = m_slots[number].load();
    // A slot not yet created, or one without a full length word, yields an empty value and true;
    // refused numbers leave value untouched.
    if (block == nullptr || block->GetData() == nullptr || block->GetSize() < kVekValueLengthBytes) {
        value.clear();
        return true;
    }
    m_shared.CopyValue(number, *block, value);
    return true;
}

bool TVekVariableTable::GetShared(std::string_view name, std::string& value)
{
    uint32_t number = 0;
    // PlainNumber gives 0..359, and GetShared(number) then refuses the numbers a dynamic class may
    // claim.
    return PlainNumber(name, number) && GetShared(number, value);
}

bool TVekVariableTable::SetShared(uint32_t number, std::string_view value)
{
    if (!IsShareable(number))
        return false;
    // The new block is filled before the lock is taken; only the exchange of
    // blocks happens under it.
    auto fresh = std::make_unique<TMemStatic>();
    InitialiseValueBlock(*fresh);
    // The fresh block is not yet visible to any other thread, so it is written without the shared
    // values.
    TVekUserVar(number, fresh.get()).Set(value.data(), static_cast<uint32_t>(value.size()));
    // old frees the replaced block when the function returns, after the lock is released, unless
    // it was handed to m_retired.
    std::unique_ptr<TMemStatic> old;
    {
        std::lock_guard guard(m_shared.Lock);
        old.reset(m_slots[number].exchange(fresh.release()));
        // The owner may still hold a view of the old block until it sleeps or
        // starts its next statement; asleep, it holds none.
        if (old != nullptr && !m_ownerIdle.load()) {
            m_retired.push_back(old.release());
            // The count is kept beside the list so that ReleaseRetired can skip the lock when
            // nothing is retired.
            m_retiredCount.store(static_cast<uint32_t>(m_retired.size()), std::memory_order_relaxed);
        }
    }
    return true;
}

bool TVekVariableTable::SetShared(std::string_view name, std::string_view value)
{
    uint32_t number = 0;
    return PlainNumber(name, number) && SetShared(number, value);
}

void TVekVariableTable::SetOwnerIdle(bool idle)
{
    // The flag is stored before freeing. A SetShared that ran earlier has already retired its
    // block, which FreeRetired deletes; one that runs later sees the owner idle and frees its old
    // block itself.
    m_ownerIdle.store(idle);
    if (idle)
        FreeRetired();
}

void TVekVariableTable::FreeRetired()
{
    std::vector<TMemStatic*> retired;
    {
        std::lock_guard guard(m_shared.Lock);
        // Blocks are swapped out under the lock and deleted after it is released, so no deletion
        // happens while other threads wait on the lock.
        retired.swap(m_retired);
        m_retiredCount.store(0, std::memory_order_relaxed);
    }
    for (TMemStatic* block : retired)
        delete block;
}
