#include "interpreter/TVekSourceCache.h"

#include "interpreter/TVekSourceCode.h"
#include "interpreter/TVekStaticInstruction.h"

#include "platform/Text.h"

#include <algorithm>
#include <atomic>

TVekSourceCache::TVekSourceCache(const TPathAliases& aliases, uint32_t limit)
    : m_aliases(aliases)
    , m_limit(std::max(limit, kMinimumLimit))
    , m_lineStatement(std::make_unique<TVekStaticInstruction>())
    , m_memo(std::make_unique<TVekSourceCode::LoadMemo>())
{
    NoteChange();
}

void TVekSourceCache::NoteChange()
{
    static std::atomic<uint64_t> last { 0 };
    m_changes = last.fetch_add(1, std::memory_order_relaxed) + 1;
}

TVekSourceCache::~TVekSourceCache() = default;

TVekSourceCode* TVekSourceCache::GetProgram(std::wstring_view name)
{
    // A program is found by its own name; a name in another letter case (or
    // with its extension) finds the program it loaded before while that
    // program's file and folder are unchanged, so that a program called so
    // is not loaded again at every call.
    size_t requested = m_programs.size();
    for (size_t i = 0; i < m_programs.size(); ++i) {
        if (m_programs[i]->GetName() != name) {
            if (requested == m_programs.size() && m_programs[i]->GetRequest() == name)
                requested = i;
            continue;
        }
        return Promote(i);
    }
    ++m_fileWork; // a file is looked at below
    if (requested != m_programs.size()) {
        if (m_programs[requested]->IsUnchangedFor(name, m_aliases))
            return Promote(requested);
        m_programs[requested]->ForgetRequest(); // read again below
    }

    // A name loaded before takes its text from the memo while its file is
    // unchanged.
    auto program = std::make_unique<TVekSourceCode>(name, m_aliases, m_memo.get());
    if (!program->IsLoaded())
        return nullptr;
    if (m_programs.size() >= m_limit) {
        // The second-to-last entry is the least recently used but the last.
        m_programs.erase(m_programs.end() - 2);
    }
    m_programs.insert(m_programs.begin(), std::move(program));
    NoteChange();
    return m_programs.front().get();
}

TVekSourceCode* TVekSourceCache::LookUp(std::wstring_view name, Lookup& last)
{
    TVekSourceCode* found = GetProgram(name);
    last = {};
    if (found != nullptr && found == m_programs.front().get())
        last = { found->GetSerial(), m_changes, found->GetName() != name };
    return found;
}

TVekSourceCode* TVekSourceCache::GetProgramAgain(uint64_t serial, std::wstring_view name)
{
    for (size_t i = 0; i < m_programs.size(); ++i) {
        const TVekSourceCode& program = *m_programs[i];
        if (program.GetSerial() == serial)
            return Promote(i); // its name is the name (a program's name never changes)
        if (program.GetName() == name)
            break; // the name finds this one first
    }
    return GetProgram(name);
}

TVekSourceCode* TVekSourceCache::MoveToFront(size_t i)
{
    const auto begin = m_programs.begin();
    std::rotate(begin, begin + static_cast<std::ptrdiff_t>(i), begin + static_cast<std::ptrdiff_t>(i) + 1);
    return m_programs.front().get();
}

TVekSourceCache::Unloaded TVekSourceCache::UnloadProgram(std::wstring_view path)
{
    std::wstring_view name = path;
    const size_t slash = name.rfind(L'\\');
    if (slash != std::wstring_view::npos)
        name.remove_prefix(slash + 1);
    const size_t dot = name.rfind(L'.');
    if (dot != std::wstring_view::npos)
        name = name.substr(0, dot);

    Unloaded result;
    for (size_t i = 0; i < m_programs.size(); ++i) {
        if (!Platform::EqualsNoCase(m_programs[i]->GetName(), name))
            continue;
        result.WasLast = i + 1 == m_programs.size();
        result.Program = std::move(m_programs[i]);
        m_programs.erase(m_programs.begin() + static_cast<std::ptrdiff_t>(i));
        NoteChange();
        break;
    }
    return result;
}

void TVekSourceCache::Clear(const TVekSourceCode* keep)
{
    std::unique_ptr<TVekSourceCode> kept;
    for (auto& program : m_programs) {
        if (program.get() == keep)
            kept = std::move(program);
    }
    m_programs.clear();
    if (kept)
        m_programs.push_back(std::move(kept));
    NoteChange();
}

TVekSourceCode* TVekSourceCache::GetAt(uint32_t i) const
{
    return i < m_programs.size() ? m_programs[i].get() : nullptr;
}

bool TVekSourceCache::Contains(const TVekSourceCode* program) const
{
    return std::any_of(m_programs.begin(), m_programs.end(),
        [program](const auto& entry) { return entry.get() == program; });
}
