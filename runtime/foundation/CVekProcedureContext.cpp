#include "foundation/CVekProcedureContext.h"

#include "foundation/TException.h"
#include "foundation/TVekUserVar.h"

#include <cassert>
#include <new>

namespace {

// Arrays start with room for 10 records and grow 10 at a time.
constexpr size_t kGrowth = 10;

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
    m_parameters.reserve(kGrowth);
    m_returnValues.reserve(kGrowth);
    m_locals.reserve(kGrowth);
}

CVekProcedureContext::~CVekProcedureContext()
{
    m_locals.clear();
    ClearReturnValues();
    ClearParameters();
}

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

void CVekProcedureContext::Append(std::vector<ValueRecord>& records, const void* bytes, uint32_t length)
{
    MakeRoom(records);
    ValueRecord& record = records.emplace_back();
    if (length > 0)
        record.Bytes.assign(static_cast<const char*>(bytes), length);
}

void CVekProcedureContext::AppendParameter(const void* bytes, uint32_t length)
{
    Append(m_parameters, bytes, length);
}

void CVekProcedureContext::AppendReturnValue(const void* bytes, uint32_t length)
{
    Append(m_returnValues, bytes, length);
}

int32_t CVekProcedureContext::PassParameter(
    uint32_t index, TVekVariable* variable, const void* defaultBytes, uint32_t defaultLength)
{
    if (variable == nullptr)
        return 0;
    if (index < m_parameters.size() && !m_parameters[index].Bytes.empty()) {
        const std::string& bytes = m_parameters[index].Bytes;
        variable->Set(bytes.data(), static_cast<uint32_t>(bytes.size()));
    } else if (defaultBytes != nullptr) {
        variable->Set(defaultBytes, defaultLength);
    } else {
        variable->Set(nullptr, 0);
    }
    return 1;
}

int32_t CVekProcedureContext::PassReturnValue(uint32_t index, TVekVariable* variable)
{
    if (variable == nullptr)
        return 0;
    if (index < m_returnValues.size() && !m_returnValues[index].Bytes.empty()) {
        const std::string& bytes = m_returnValues[index].Bytes;
        variable->Set(bytes.data(), static_cast<uint32_t>(bytes.size()));
    } else {
        variable->Set(nullptr, 0);
    }
    return 1;
}

void CVekProcedureContext::Recycle()
{
    assert(m_kind == 0 && m_completionEvent == nullptr);
    m_parameters.clear();
    m_returnValues.clear();
    if (m_parameters.capacity() < kGrowth)
        m_parameters.reserve(kGrowth);
    // A local variable that the next call never sets reads empty, as one
    // made on its first use does; its block keeps its room.
    for (const std::unique_ptr<TIndexedMemStatic>& block : m_locals)
        TVekUserVar(block->GetIndex(), block.get()).Set(nullptr, 0);
}

void CVekProcedureContext::ClearParameters()
{
    m_parameters.clear();
    m_parameters.shrink_to_fit();
}

void CVekProcedureContext::ClearReturnValues()
{
    m_returnValues.clear();
    m_returnValues.shrink_to_fit();
}
