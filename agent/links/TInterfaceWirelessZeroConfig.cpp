/*
 * Binds the Wireless Zero Config functions from their library on first use and passes calls to
 * them. A missing library or function gives kErrorFunctionNotFound. Connect lists the interfaces,
 * queries the first one, and frees every string the service returned.
 */
#include "links/TInterfaceWirelessZeroConfig.h"

#include <cstdlib>

namespace VekAgent {

namespace {

void FreeKeys(WzcInterfaceKeyTable& table)
{
    // A null Keys with a non-zero Count skips the per-key frees.
    for (uint32_t i = 0; table.Keys != nullptr && i < table.Count; ++i) {
        std::free(table.Keys[i].Guid);
        std::free(table.Keys[i].Description);
    }
    std::free(table.Keys);
    // Zeroing the table means a second FreeKeys call frees nothing twice.
    table = {};
}

} // namespace

TInterfaceWirelessZeroConfig::TInterfaceWirelessZeroConfig(std::wstring_view name)
    : TInterface(name, 0)
{
}

TInterfaceWirelessZeroConfig::~TInterfaceWirelessZeroConfig()
{
    StopIdleTimer();
}

void TInterfaceWirelessZeroConfig::Bind()
{
    std::lock_guard guard(m_lock);
    if (m_bound)
        return;
    // The flag is set before the load, so a failed load is never tried again and the function
    // pointers stay null.
    m_bound = true;
    auto library = Platform::Library::Load(L"wzcsapi.dll");
    if (!library.Ok())
        return;
    m_library = std::move(*library);
    if (auto function = m_library.GetFunction("WZCEnumInterfaces"); function.Ok())
        m_enum = reinterpret_cast<WzcEnumInterfacesFunction>(*function);
    if (auto function = m_library.GetFunction("WZCQueryInterface"); function.Ok())
        m_query = reinterpret_cast<WzcQueryInterfaceFunction>(*function);
    if (auto function = m_library.GetFunction("WZCSetInterface"); function.Ok())
        m_set = reinterpret_cast<WzcSetInterfaceFunction>(*function);
}

uint32_t TInterfaceWirelessZeroConfig::EnumInterfaces(WzcInterfaceKeyTable& table)
{
    Bind();
    // The function pointers are read after the lock is released; they are set only once, inside
    // Bind.
    return m_enum ? m_enum(nullptr, &table) : kErrorFunctionNotFound;
}

uint32_t TInterfaceWirelessZeroConfig::QueryInterface(uint32_t inFlags, WzcInterfaceEntry& entry, uint32_t& outFlags)
{
    Bind();
    return m_query ? m_query(nullptr, inFlags, &entry, &outFlags) : kErrorFunctionNotFound;
}

uint32_t TInterfaceWirelessZeroConfig::SetInterface(uint32_t inFlags, WzcInterfaceEntry& entry, uint32_t& outFlags)
{
    Bind();
    return m_set ? m_set(nullptr, inFlags, &entry, &outFlags) : kErrorFunctionNotFound;
}

bool TInterfaceWirelessZeroConfig::Connect()
{
    WzcInterfaceKeyTable table {};
    if (EnumInterfaces(table) != 0)
        return false;
    // The query borrows the first key's Guid, so the table is freed only after the query.
    if (table.Count > 0 && table.Keys != nullptr && table.Keys[0].Guid != nullptr) {
        WzcInterfaceEntry entry {};
        entry.Guid = table.Keys[0].Guid;
        uint32_t outFlags = 0;
        // Every flag bit is set to ask for all fields. A successful query allocates Description,
        // which is freed here.
        if (QueryInterface(0xFFFFFFFF, entry, outFlags) == 0)
            std::free(entry.Description);
    }
    FreeKeys(table);
    // True once listing succeeded, whatever the query returned.
    return true;
}

} // namespace VekAgent
