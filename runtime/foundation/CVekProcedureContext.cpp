#include "foundation/CVekProcedureContext.h"

#include "foundation/TException.h"
#include "foundation/TVekUserVar.h"

#include <algorithm>
#include <cassert>
#include <cstring>
#include <new>

namespace {

// Arrays start with room for 10 records and grow 10 at a time.
constexpr size_t kGrowth = 10;
// The first room for the values' bytes.
constexpr size_t kFirstBytes = 64;

template <typename T>
void MakeRoom(std::vector<T>& records)
{
    if (records.size() == records.capacity())
        records.reserve(records.capacity() + kGrowth);
}

} // namespace

CVekProcedureContext::CVekProcedureContext(int32_t kind)
    : m_kind(kind)
{
    m_parameters.Ends.reserve(kGrowth);
    m_returnValues.Ends.reserve(kGrowth);
    m_locals.reserve(kGrowth);
}

CVekProcedureContext::~CVekProcedureContext() = default;

std::unique_ptr<TVekUserVar> CVekProcedureContext::GetVariable(uint32_t number)
{
    return std::make_unique<TVekUserVar>(number, GetLocalBlock(number));
}

TIndexedMemStatic* CVekProcedureContext::GetLocalBlock(uint32_t number)
{
    if (TIndexedMemStatic* block = FindLocal(number))
        return block;
    try {
        MakeRoom(m_locals);
        m_locals.push_back(std::make_unique<TIndexedMemStatic>(number));
    } catch (const TXCeptMemory&) {
        throw TXCeptMemory(TXCeptMemory::kUnallocatedBlock);
    } catch (const std::bad_alloc&) {
        throw TXCeptMemory(TXCeptMemory::kUnallocatedBlock);
    }
    return m_locals.back().get();
}

void CVekProcedureContext::Values::AppendGrowing(const void* bytes, uint32_t length)
{
    MakeRoom(Ends);
    if (length > 0) {
        if (Capacity - Size < length) {
            // Doubled at least, so that a call's values find room after the first calls.
            const size_t capacity = std::max({Capacity * 2, Size + length, kFirstBytes});
            auto grown = std::make_unique_for_overwrite<char[]>(capacity);
            if (Size > 0)
                std::memcpy(grown.get(), Bytes.get(), Size);
            Bytes = std::move(grown);
            Capacity = capacity;
        }
        std::memcpy(Bytes.get() + Size, bytes, length);
        Size += length;
    }
    Ends.push_back(Size);
}

void CVekProcedureContext::Pass(
    TVekVariable& variable, std::string_view value, const void* defaultBytes, uint32_t defaultLength)
{
    if (!value.empty())
        variable.Set(value.data(), static_cast<uint32_t>(value.size()));
    else if (defaultBytes != nullptr)
        variable.Set(defaultBytes, defaultLength);
    else
        variable.Set(nullptr, 0);
}

int32_t CVekProcedureContext::PassParameter(
    uint32_t index, TVekVariable* variable, const void* defaultBytes, uint32_t defaultLength)
{
    if (variable == nullptr)
        return 0;
    Pass(*variable, m_parameters.Get(index), defaultBytes, defaultLength);
    return 1;
}

int32_t CVekProcedureContext::PassReturnValue(uint32_t index, TVekVariable* variable)
{
    if (variable == nullptr)
        return 0;
    Pass(*variable, m_returnValues.Get(index), nullptr, 0);
    return 1;
}

void CVekProcedureContext::Recycle()
{
    assert(m_kind == 0 && m_completionEvent == nullptr);
    m_parameters.Forget();
    m_returnValues.Forget();
    if (m_parameters.Ends.capacity() < kGrowth)
        m_parameters.Ends.reserve(kGrowth);
    // A local variable that the next call never sets reads empty, as one
    // made on its first use does; its block keeps its room. A block with
    // room for its length is emptied in place (what setting an empty value
    // writes into it).
    for (const std::unique_ptr<TIndexedMemStatic>& block : m_locals) {
        if (uint8_t* data = block->GetData(); data != nullptr && block->GetSize() >= kVekValueLengthBytes) {
            constexpr uint8_t kEmpty[kVekValueLengthBytes] = {};
            std::memcpy(data, kEmpty, kVekValueLengthBytes);
        } else {
            TVekUserVar(block->GetIndex(), block.get()).Set(nullptr, 0);
        }
    }
}

void CVekProcedureContext::ClearParameters()
{
    m_parameters.Free();
}

void CVekProcedureContext::ClearReturnValues()
{
    m_returnValues.Free();
}
