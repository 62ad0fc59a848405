/*
 * Keeps the table of file descriptions, matched by logical name without case once a ".dat" or
 * ".vek" after the first dot is dropped. Find looks up or creates entries under the table lock and
 * publishes the count in m_entryCount, so the inline CloseAll can skip its work without locking.
 * The bulk operations take the table lock, then each entry's lock in turn. New entries take the
 * current default separator, terminator and write-behind setting, and a path resolved through the
 * alias table.
 */
#include "foundation/TLogicalFiles.h"

#include "foundation/TPathAliases.h"
#include "platform/Text.h"

namespace {

bool EqualNoCase(std::wstring_view a, std::wstring_view b)
{
    if (a.size() != b.size())
        return false;
    for (size_t i = 0; i < a.size(); ++i) {
        if (Platform::ToUpper(a[i]) != Platform::ToUpper(b[i]))
            return false;
    }
    return true;
}

// Blanks, at least one digit, blanks.
bool IsNumericName(std::wstring_view name)
{
    size_t i = 0;
    // " 12 " is numeric, while "1 2" is not: the blank run after "1" stops at "2", short of the
    // end.
    while (i < name.size() && name[i] == L' ')
        ++i;
    const size_t digitsStart = i;
    while (i < name.size() && name[i] >= L'0' && name[i] <= L'9')
        ++i;
    const bool digits = i > digitsStart;
    while (i < name.size() && name[i] == L' ')
        ++i;
    return digits && i == name.size();
}

// The logical name within name (a look-up needs no copy of it).
std::wstring_view LogicalNameIn(std::wstring_view name)
{
    // Only the text after the first "." counts as the extension: "a.b.dat" has extension "b.dat"
    // and stays whole, while "CU.Dat" gives "CU".
    const size_t dot = name.find(L'.');
    if (dot != std::wstring_view::npos) {
        const std::wstring_view extension = name.substr(dot + 1);
        if (EqualNoCase(extension, L"dat") || EqualNoCase(extension, L"vek"))
            return name.substr(0, dot);
    }
    return name;
}

} // namespace

TLogicalFiles::TLogicalFiles(const TPathAliases& aliases)
    : m_aliases(aliases)
{
}

TLogicalFiles::~TLogicalFiles()
{
    Destroy();
}

std::wstring TLogicalFiles::LogicalNameOf(std::wstring_view name)
{
    return std::wstring(LogicalNameIn(name));
}

TFileDescription* TLogicalFiles::FindEntry(std::wstring_view logicalName) const
{
    for (TFileDescription* entry : m_entries) {
        if (EqualNoCase(entry->GetLogicalName(), logicalName))
            return entry;
    }
    return nullptr;
}

TFileDescription* TLogicalFiles::Find(std::wstring_view name, bool create)
{
    Platform::CriticalSectionGuard guard(m_lock);
    const std::wstring_view logicalName = LogicalNameIn(name);
    if (TFileDescription* entry = FindEntry(logicalName))
        return entry;
    if (!create)
        return nullptr;
    auto* entry = new TFileDescription(logicalName, m_defaultSeparator, m_defaultTerminator);
    // The path name comes from the logical name, not the name as given: Find("cu.DAT", true) makes
    // "cu.dat", Find("12", true) makes "12.vek", and "a.b" keeps its dot and gets no extension.
    std::wstring pathName(logicalName);
    if (pathName.find(L'.') == std::wstring::npos)
        pathName += IsNumericName(pathName) ? L".vek" : L".dat";
    entry->SetFullPath(m_aliases.GetFullPath(pathName, false));
    entry->GetCache().AllowHolding(m_writeBehind);
    m_entries.Push(entry);
    // Stored with release after the push, pairing with the acquire load in CloseAll.
    m_entryCount.store(m_entries.GetCount(), std::memory_order_release);
    return entry;
}

std::wstring TLogicalFiles::GetFullPath(std::wstring_view name, bool create)
{
    if (TFileDescription* entry = Find(name, create)) {
        // Find has released the table lock by now; the entry lock alone guards reading the path.
        Platform::CriticalSectionGuard guard(entry->GetLock());
        return entry->GetFullPath();
    }
    // Without an entry, the name goes to the alias table as given, extension included.
    return m_aliases.GetFullPath(name, false);
}

void TLogicalFiles::CloseEntries()
{
    // Counted before the lock is taken, so the count includes calls still waiting for it.
    m_work.fetch_add(1, std::memory_order_relaxed);
    Platform::CriticalSectionGuard guard(m_lock);
    for (TFileDescription* entry : m_entries) {
        Platform::CriticalSectionGuard entryGuard(entry->GetLock());
        // A kept-open file is taken out of the entry and aborted, and the entry's cached count and
        // record offsets are dropped with it.
        if (std::unique_ptr<Platform::File> kept = entry->TakeKeptFile())
            kept->Abort();
        entry->SetCountKnown(false);
        entry->ForgetRecordOffsets();
    }
}

void TLogicalFiles::FlushHeldWrites()
{
    m_work.fetch_add(1, std::memory_order_relaxed);
    Platform::CriticalSectionGuard guard(m_lock);
    for (TFileDescription* entry : m_entries) {
        Platform::CriticalSectionGuard entryGuard(entry->GetLock());
        entry->GetCache().FlushKeepingFailure();
    }
}

void TLogicalFiles::AllowWriteBehind()
{
    Platform::CriticalSectionGuard guard(m_lock);
    m_writeBehind = true;
    for (TFileDescription* entry : m_entries) {
        Platform::CriticalSectionGuard entryGuard(entry->GetLock());
        // Entries made later take m_writeBehind in Find, so old and new caches alike may hold
        // bytes.
        entry->GetCache().AllowHolding(true);
    }
}

void TLogicalFiles::DeleteEntries()
{
    Platform::CriticalSectionGuard guard(m_lock);
    m_entries.Clear();
    m_entryCount.store(0, std::memory_order_release);
}

void TLogicalFiles::Destroy()
{
    DeleteEntries();
}

uint32_t TLogicalFiles::GetCount() const
{
    Platform::CriticalSectionGuard guard(m_lock);
    return m_entries.GetCount();
}

void TLogicalFiles::SetDefaultSeparator(char separator)
{
    Platform::CriticalSectionGuard guard(m_lock);
    m_defaultSeparator = separator;
}

void TLogicalFiles::SetDefaultTerminator(std::string_view terminator)
{
    Platform::CriticalSectionGuard guard(m_lock);
    // A longer terminator keeps only its first kMaxTerminatorLength bytes.
    m_defaultTerminator = terminator.substr(0, TFileDescription::kMaxTerminatorLength);
}
