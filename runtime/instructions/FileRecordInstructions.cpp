#include "instructions/FileRecordInstructions.h"

#include "interpreter/TVekToken.h"

#include "foundation/TException.h"
#include "foundation/TFileDescription.h"
#include "foundation/TLogicalFiles.h"
#include "foundation/OpenDataFile.h"
#include "foundation/TVekVariable.h"

#include <algorithm>

// --- FOP ---------------------------------------------------------------------

int32_t TVekFctFileOpen::Execute()
{
    SetSuccess();
    try {
        TFileDescription* entry = GetLogicalFile(1);
        if (entry == nullptr || !::OpenDataFile(*entry))
            SetVarText(99, "1");
        // The data-file object goes; the entry keeps the file open.
    } catch (const TException&) {
        SetVarText(99, "1");
    }
    return 0;
}

// --- FCL ---------------------------------------------------------------------

int32_t TVekFctFileClose::Execute()
{
    SetSuccess();
    try {
        TFileDescription* entry = GetLogicalFile(1);
        if (entry == nullptr) {
            SetVarText(99, "1");
            return 0;
        }
        std::unique_ptr<TVekDatabase> database = ::OpenDataFile(*entry);
        CloseKeptFile(*entry);
        ResetPosition(*entry);
        if (!database)
            SetVarText(99, "1");
    } catch (const TException&) {
        SetVarText(99, "1");
    }
    return 0;
}

// --- FRD ---------------------------------------------------------------------

namespace {

// The field texts of a read, in a vector the thread keeps from one read to
// the next (its strings keep their room); taken while in use, so a read
// inside another (a variable's class reading a file) gets one of its own.
class KeptFieldTexts {
public:
    KeptFieldTexts() { m_texts.swap(Kept()); }
    ~KeptFieldTexts() { m_texts.swap(Kept()); }
    KeptFieldTexts(const KeptFieldTexts&) = delete;
    KeptFieldTexts& operator=(const KeptFieldTexts&) = delete;

    std::vector<std::string>& Get() { return m_texts; }

private:
    static std::vector<std::string>& Kept()
    {
        thread_local std::vector<std::string> kept;
        return kept;
    }
    std::vector<std::string> m_texts;
};

} // namespace

void TVekFileRead::ReadInOrder(TVekDatabase& database)
{
    // The record's fields in one pass (a delimited record is scanned once).
    KeptFieldTexts kept;
    std::vector<std::string>& texts = kept.Get();
    database.ReadFieldTexts(texts);
    const auto fieldCount = static_cast<uint32_t>(texts.size());
    const uint32_t last = m_args.Count - 1;
    for (uint32_t i = 3; i < m_args.Count; ++i) {
        const uint32_t field = i - 3;
        TVekArgVariable variable;
        if (!FindArgVariable(i, false, variable))
            continue;
        if (field >= fieldCount) {
            variable->Set(nullptr, 0); // more variables than fields
            continue;
        }
        // The last of several variables takes the rest of the record.
        if (i == last && i > 3 && !variable->IsSystem() && field + 1 < fieldCount) {
            std::string text = texts[field];
            for (uint32_t rest = field + 1; rest < fieldCount; ++rest)
                text += texts[rest];
            variable->Set(text.data(), static_cast<uint32_t>(text.size()));
            continue;
        }
        variable->Set(texts[field].data(), static_cast<uint32_t>(texts[field].size()));
    }
}

void TVekFileRead::ReadByPosition(TVekDatabase& database)
{
    KeptFieldTexts kept;
    std::vector<std::string>& texts = kept.Get();
    database.ReadFieldTexts(texts);
    const auto fieldCount = static_cast<uint32_t>(texts.size());
    int64_t previous = -1;
    for (uint32_t i = 3; i + 1 < m_args.Count; i += 2) {
        uint32_t field = 0;
        try {
            field = PairField(i, previous, fieldCount);
        } catch (const TException&) {
            database.Release(0); // a field the record lacks closes the file
            throw;
        }
        previous = field;
        TVekArgVariable variable;
        if (!FindArgVariable(i + 1, false, variable))
            continue;
        variable->Set(texts[field].data(), static_cast<uint32_t>(texts[field].size()));
    }
}

int32_t TVekFctFileRead::Execute()
{
    TVekFileRead(m_args, *m_variables, m_logicalFiles).Run();
    return 0;
}

void TVekFileRead::Run()
{
    SetSuccess();
    const bool positional = ReadPositionalMode();
    RunOnDataFile(Access::Reading, [&](TVekDatabase& database) {
        if (positional)
            ReadByPosition(database);
        else
            ReadInOrder(database);
    });
}

// --- FWR ---------------------------------------------------------------------

void TVekFileWrite::WriteFixed(TVekDatabase& database, bool positional)
{
    const TFileDescription& description = database.GetDescription();
    const uint32_t fieldCount = description.GetFieldCount();
    // Every field starts as its default text, so that fields the statement
    // does not give (mode "P", or after the last value in mode "F") hold
    // their defaults rather than stale bytes.
    std::string record;
    for (uint32_t field = 0; field < fieldCount; ++field) {
        if (field != 0 && description.HasSeparator())
            record += description.GetSeparator();
        record += PaddedDefault(description, field);
    }
    BuildRecord(database, record, positional, false);
}

void TVekFileWrite::WriteDelimited(TVekDatabase& database, bool positional)
{
    const TFileDescription& description = database.GetDescription();
    std::string_view value;
    const bool given = GetDelimitedValue(description, positional, value);
    // "&!", "&?" or no value for field 1: the field's default text.
    const std::string_view text = !given || value == "&!" || value == "&?" ? std::string_view(description.GetFieldName(0)) : value;
    database.NewRecord();
    database.WriteRecord(text.data(), static_cast<uint32_t>(text.size()), false);
}

int32_t TVekFctFileWrite::Execute()
{
    TVekFileWrite(m_args, *m_variables, m_logicalFiles).Run();
    return 0;
}

void TVekFileWrite::Run()
{
    SetSuccess();
    const bool positional = ReadPositionalMode();
    RunOnDataFile(Access::Writing, [&](TVekDatabase& database) {
        CheckValueCount(database.GetDescription(), positional);
        if (database.GetDescription().IsFixedLayout())
            WriteFixed(database, positional);
        else
            WriteDelimited(database, positional);
        SetVarInt(96, static_cast<int32_t>(database.GetCurrentRecord() + 1));
    });
}
