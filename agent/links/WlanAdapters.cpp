/*
 * Looks up the WLAN adapter's name through the IP helper library, loaded afresh on each call. Each
 * of the two lookups makes a size query with a null buffer, rejects sizes outside its bounds or
 * above kMaxTableBytes, then fills a vector of the table's own row type, so the block is aligned
 * for those rows. The adapters table is asked only when the interface table yields nothing, and
 * the winning name is copied into the caller's buffer.
 */
#include "links/WlanAdapters.h"

#include "platform/Library.h"
#include "platform/Text.h"
#include "platform/terminal/CoreApi.h"

#include <cstring>
#include <cwchar>
#include <string>
#include <vector>

namespace VekAgent {

namespace {

// Tables larger than this are not the terminal's: nothing is taken from them.
constexpr uint32_t kMaxTableBytes = 64 * 1024;

// Fails only for a null or zero-sized buffer. A name that does not fit is cut, not refused: "WLAN"
// into size 4 gives "WLA" plus the terminator, and the result is still true.
bool CopyOut(std::wstring_view found, wchar_t* name, size_t size)
{
    if (name == nullptr || size == 0)
        return false;
    const size_t length = std::min(found.size(), size - 1);
    found.copy(name, length);
    name[length] = L'\0';
    return true;
}

std::wstring FindInInterfaceTable(const Platform::Library& helper)
{
    auto function = helper.GetFunction("GetIfTable");
    if (!function.Ok())
        return {};
    const auto getIfTable = reinterpret_cast<CoreGetIfTableFunction>(*function);
    uint32_t size = 0;
    // The null-buffer call is only a size query: any other status, a size smaller than the table
    // header, or one above the cap ends the search.
    if (getIfTable(nullptr, &size, 0) != kErrorInsufficientBuffer || size < sizeof(CoreIfTable)
        || size > kMaxTableBytes)
        return {};
    // Two spare rows of slack over the reported size; size is then reset to the block's real byte
    // count so the second call may use all of it.
    std::vector<CoreIfRow> block(size / sizeof(CoreIfRow) + 2);
    size = static_cast<uint32_t>(block.size() * sizeof(CoreIfRow));
    auto* table = reinterpret_cast<CoreIfTable*>(block.data());
    if (getIfTable(table, &size, 0) != 0)
        return {};
    // Rows that actually lie inside the block after the header; the loop stops there even if
    // NumEntries claims more.
    const size_t fits = (block.size() * sizeof(CoreIfRow) - offsetof(CoreIfTable, Table)) / sizeof(CoreIfRow);
    const CoreIfRow* rows = table->Table;
    for (size_t i = 0; i < std::min<size_t>(table->NumEntries, fits); ++i) {
        // The first row of type 71 wins; its name is bounded by the array so an unterminated name
        // cannot run past the row.
        if (rows[i].Type == 71)
            return std::wstring(rows[i].Name, wcsnlen(rows[i].Name, std::size(rows[i].Name)));
    }
    return {};
}

std::wstring FindInAdaptersTable(const Platform::Library& helper)
{
    auto function = helper.GetFunction("GetAdaptersInfo");
    if (!function.Ok())
        return {};
    const auto getAdapters = reinterpret_cast<CoreGetAdaptersInfoFunction>(*function);
    uint32_t size = 0;
    // Here the size query answers with the buffer-overflow status; a zero size means no adapters.
    if (getAdapters(nullptr, &size) != kErrorBufferOverflow || size == 0 || size > kMaxTableBytes)
        return {};
    std::vector<CoreAdapterInfo> list(size / sizeof(CoreAdapterInfo) + 1);
    size = static_cast<uint32_t>(list.size() * sizeof(CoreAdapterInfo));
    if (getAdapters(list.data(), &size) != 0)
        return {};
    const CoreAdapterInfo* end = list.data() + list.size();
    // Every Next link must point into list; one that does not abandons the whole search, since
    // only matches already returned survive.
    for (const CoreAdapterInfo* adapter = list.data(); adapter; adapter = adapter->Next) {
        if (adapter < list.data() || adapter >= end)
            return {}; // a link outside the block: take nothing from it
        // The narrow name is bounded by its array, widened, and compared to each known name
        // without case; the known spelling is returned.
        const std::wstring name = Platform::AnsiToWide(std::string_view(adapter->Name, strnlen(adapter->Name, sizeof adapter->Name)));
        for (const std::wstring_view known : kKnownWlanAdapters) {
            if (Platform::EqualsNoCase(name, known))
                return std::wstring(known);
        }
    }
    return {};
}

} // namespace

bool FindWlanAdapter(wchar_t* name, size_t size)
{
    auto helper = Platform::Library::Load(L"iphlpapi.dll");
    if (!helper.Ok())
        return false;
    // The adapters table is consulted only when the interface table found nothing.
    std::wstring found = FindInInterfaceTable(*helper);
    if (found.empty())
        found = FindInAdaptersTable(*helper);
    // False both when nothing was found and when the buffer is null or empty.
    return !found.empty() && CopyOut(found, name, size);
}

} // namespace VekAgent
