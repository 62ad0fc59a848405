#include "foundation/CVekProcedureContext.h"

#include "foundation/TException.h"
#include "foundation/TVekUserVar.h"

#include <cstring>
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
    for (const std::unique_ptr<TIndexedMemStatic>& block : m_locals) {
        if (block->GetIndex() == number)
            return std::make_unique<TVekUserVar>(number, block.get());
    }
    try {
        MakeRoom(m_locals);
        m_locals.push_back(std::make_unique<TIndexedMemStatic>(number));
    } catch (const TXCeptMemory&) {
        throw TXCeptMemory(TXCeptMemory::kUnallocatedBlock);
    } catch (const std::bad_alloc&) {
        throw TXCeptMemory(TXCeptMemory::kUnallocatedBlock);
    }
    return std::make_unique<TVekUserVar>(number, m_locals.back().get());
}

void CVekProcedureContext::Append(std::vector<ValueRecord>& records, const void* bytes, uint32_t length)
{
    ValueRecord record;
    if (length > 0) {
        record.Data = std::make_unique<uint8_t[]>(length);
        std::memcpy(record.Data.get(), bytes, length);
        record.Length = length;
    }
    MakeRoom(records);
    records.push_back(std::move(record));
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
    if (index < m_parameters.size() && m_parameters[index].Length > 0) {
        variable->Set(m_parameters[index].Data.get(), m_parameters[index].Length);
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
    if (index < m_returnValues.size())
        variable->Set(m_returnValues[index].Data.get(), m_returnValues[index].Length);
    else
        variable->Set(nullptr, 0);
    return 1;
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
