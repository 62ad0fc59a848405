// Divisions: the family's conventions (results, logical files, releasing);
// the key list; the record builder.
#include "instructions/TVekFctFile.h"

#include "interpreter/TVekInterpreter.h"
#include "interpreter/TVekSourceCode.h"
#include "interpreter/TVekToken.h"
#include "interpreter/TVekTokenList.h"

#include "foundation/NumberText.h"
#include "foundation/OpenDataFile.h"
#include "foundation/TException.h"
#include "foundation/TFileDescription.h"
#include "foundation/TLogicalFiles.h"
#include "foundation/TPathAliases.h"
#include "foundation/TVekVariableTable.h"
#include "platform/Text.h"

#include <algorithm>

// --- The family's conventions ------------------------------------------------

TVekFctFile::TVekFctFile(TVekTokenList& tokens, TVekVariableTable& variables, TLogicalFiles& logicalFiles,
    uint32_t minimumArguments)
    : TVekFunction(tokens, variables)
    , TVekFileStatement(TVekStatementArgs{}, variables, logicalFiles)
    , m_minimumArguments(minimumArguments)
    , m_views(tokens, tokens.GetCount())
{
    // Bases are built before members, so TVekFileStatement was given empty arguments in the
    // initializer list. Only now that m_views exists can it see the token views.
    m_args = m_views.Get();
}

void TVekFctFile::CheckParams()
{
    // The family minimum counts only the arguments after the mnemonic, so one is added for the
    // mnemonic, which m_args includes.
    CheckAtLeast(m_minimumArguments + 1);
}

const char* TVekFileStatement::FileErrorText(uint32_t code)
{
    // Codes come from TXCeptFile. Any code without a case here falls back to the generic text
    // instead of failing.
    switch (code) {
    case TXCeptFile::kNotFound:
        return "File Not Found";
    case TXCeptFile::kAccessDenied:
        return "Access Denied";
    case TXCeptFile::kDiskFull:
        return "The disk is full";
    default:
        return "Unhandled Error";
    }
}

std::wstring TVekFileStatement::WideName(std::string_view bytes, unsigned codePage)
{
    // Each byte below 0x80 widens to the same code unit in both code pages, so such a name is
    // copied byte for byte. Any other byte or code page goes through the platform conversion.
    const bool ascii = std::all_of(bytes.begin(), bytes.end(), [](char c) { return static_cast<unsigned char>(c) < 0x80; });
    if (ascii && (codePage == Platform::kAnsiCodePage || codePage == Platform::kUtf8CodePage))
        return std::wstring(bytes.begin(), bytes.end());
    return Platform::AnsiToWide(bytes, codePage);
}

uint32_t TVekFileStatement::FormatSixDigits(int32_t value, char* text)
{
    char digits[10];
    uint32_t count = 0;
    // The magnitude is taken in unsigned arithmetic, so INT32_MIN, whose negation overflows
    // int32_t, still yields 2147483648.
    uint32_t magnitude = value < 0 ? 0u - static_cast<uint32_t>(value) : static_cast<uint32_t>(value);
    // Digits are collected least significant first; the do-while gives zero its single digit '0'.
    do {
        digits[count++] = static_cast<char>('0' + magnitude % 10);
        magnitude /= 10;
    } while (magnitude != 0);
    uint32_t length = 0;
    if (value < 0)
        text[length++] = '-';
    // Zeros are added until the digits fill the width. Example: -42 has digits "24" (count 2), a
    // sign and width 5, so three zeros go in and the text is "-00042", length 6. A number of seven
    // or more digits gets no zeros.
    for (uint32_t width = value < 0 ? 5 : 6; count < width; --width)
        text[length++] = '0'; // the sign counts in the width
    // The digits are copied back in reverse, most significant first.
    while (count > 0)
        text[length++] = digits[--count];
    return length;
}

void TVekFileStatement::SetVarInt(uint32_t n, int32_t value)
{
    // Twelve bytes hold the longest result, a sign and ten digits.
    char text[12];
    const uint32_t length = FormatSixDigits(value, text);
    m_variableTable->SetValue(n, std::string_view(text, length));
}

void TVekFileStatement::SetVarText(uint32_t n, const char* text)
{
    m_variableTable->SetValue(n, text);
}

bool TVekFileStatement::FindArgVariable(uint32_t i, bool writable, TVekArgVariable& variable) const
{
    // An argument the statement lacks names no variable, so the lookup returns false without
    // consulting the table.
    const TVekArgView* arg = m_args.Find(i);
    if (arg == nullptr)
        return false;
    return TVekFunction::FindViewVariable(*m_variableTable, arg->Text, arg->Memo, writable, variable);
}

TFileDescription* TVekFileStatement::GetLogicalFile(uint32_t i)
{
    // The name is converted in the script's code page, and the table is asked to create the entry
    // when it is missing. A missing argument reaches the entry of the empty name.
    return m_logicalFiles.Find(WideName(ArgOrEmpty(i), GetScriptCodePage()), true);
}

std::wstring TVekFileStatement::ResolvePath(std::wstring_view name, Extension extension) const
{
    // Extension::None passes true to the alias table, which is what suppresses the default
    // extension.
    return m_logicalFiles.GetAliases().GetFullPath(name, extension == Extension::None);
}

std::wstring TVekFileStatement::PathOf(const TFileDescription& entry)
{
    // The entry's lock is held while both path and name are read, so the choice and the returned
    // text come from one state of the entry.
    Platform::CriticalSectionGuard guard(entry.GetLock());
    return entry.GetFullPath().empty() ? entry.GetLogicalName() : entry.GetFullPath();
}

bool TVekFileStatement::IsPattern(std::wstring_view name)
{
    return name.find_first_of(L"*?") != std::wstring_view::npos;
}

std::unique_ptr<TVekDatabase> TVekFileStatement::OpenDataFile(TFileDescription* entry, const char* failureText)
{
    std::unique_ptr<TVekDatabase> database;
    // A null entry, from a table that could not make one, is reported the same way as a refused
    // open.
    if (entry != nullptr)
        database = ::OpenDataFile(*entry);
    if (!database)
        SetFailure(failureText);
    return database;
}

void TVekFileStatement::ReleaseDataFile(std::unique_ptr<TVekDatabase>& database, Access access)
{
    // A failed open left no object, so there is nothing to release.
    if (!database)
        return;
    // TFile's close policies are the entry's open mode: flag 1 keeps the file
    // unless the mode is 1, flag 2 closes it unless the mode is 2.
    try {
        database->Release(access == Access::Reading ? 1 : 2);
    } catch (const TXCeptFile& error) {
        SetFileError(error.GetCode()); // the held bytes could not be written as it closed
    }
    // The object is deleted after a caught file error too, so the caller's pointer is empty once
    // the release reported its error.
    database.reset();
}

TVekFileStatement::Position TVekFileStatement::SavePosition(const TVekDatabase& database)
{
    const TFileDescription& entry = database.GetDescription();
    // Record and offset are read under the entry's lock so that the pair matches.
    Platform::CriticalSectionGuard guard(entry.GetLock());
    return Position{entry.GetCurrentRecord(), entry.GetCurrentPosition()};
}

void TVekFileStatement::RestorePosition(TVekDatabase& database, const Position& position)
{
    TFileDescription& entry = database.GetDescription();
    Platform::CriticalSectionGuard guard(entry.GetLock());
    entry.SetCurrentRecord(position.Record);
    entry.SetCurrentPosition(position.Offset);
}

void TVekFileStatement::CloseKeptFile(TFileDescription& entry)
{
    Platform::CriticalSectionGuard guard(entry.GetLock());
    // TakeKeptFile leaves the entry without a kept file. The taken file is aborted, and a null
    // result means nothing was kept.
    if (std::unique_ptr<Platform::File> kept = entry.TakeKeptFile())
        kept->Abort();
}

void TVekFileStatement::ResetPosition(TFileDescription& entry)
{
    Platform::CriticalSectionGuard guard(entry.GetLock());
    entry.SetCurrentRecord(0);
    entry.SetCurrentPosition(0); // the delimited file's offset of record 0
    entry.SetCountKnown(false);
}

void TVekFileStatement::SetFileErrorText(uint32_t code)
{
    SetVarText(95, FileErrorText(code));
}

void TVekFileStatement::SetFileError(uint32_t code)
{
    SetVarText(99, "1");
    SetFileErrorText(code);
}

void TVekFileStatement::SetFailure(const char* text)
{
    SetVarText(99, "1");
    SetVarText(95, text);
}

void TVekFileStatement::JumpTo(uint32_t i) const
{
    const TVekArgView* target = m_args.Find(i);
    TVekInterpreter* interpreter = TVekInterpreter::GetRunning();
    // Without the argument, a running interpreter or its current program there is no line to
    // resolve, and the call does nothing.
    if (target == nullptr || interpreter == nullptr || interpreter->GetCurrentProgram() == nullptr)
        return;
    try {
        SetJumpLine(*interpreter->GetCurrentProgram(), target->Text.data(), static_cast<uint32_t>(target->Text.size()),
            target->Memo);
    } catch (const TException&) {
        // Any TException from resolving the target, such as an unknown label, becomes a bad
        // parameter for argument i, so the error report names the argument.
        throw TXCeptInterpreterBadParam(static_cast<int32_t>(i));
    }
}

uint32_t TVekFileStatement::PairField(uint32_t i, int64_t previous, uint32_t fieldCount) const
{
    const std::string_view text = ArgOrEmpty(i);
    int64_t number = 0;
    try {
        // An empty number reads as 0, the same as an explicit 0. A text ParseInteger rejects
        // becomes bad parameter i.
        number = text.empty() ? 0 : ParseInteger(text);
    } catch (const TException&) {
        throw TXCeptInterpreterBadParam(static_cast<int32_t>(i));
    }
    // A negative number names no field: it would address bytes before the
    // record.
    if (number < 0)
        throw TXCeptInterpreterBadParam(static_cast<int32_t>(i));
    // Example with previous 2 and fieldCount 4: "0" or empty gives field 3, which is accepted. "5"
    // gives field 4, which is rejected below.
    const int64_t field = number == 0 ? previous + 1 : number - 1;
    if (field >= int64_t(fieldCount))
        throw TXCeptInterpreterBadParam(static_cast<int32_t>(i));
    return static_cast<uint32_t>(field);
}

bool TVekFileStatement::ReadPositionalMode() const
{
    const char mode = ArgLetterOr(2, 'F');
    if (mode != 'F' && mode != 'P')
        throw TXCeptInterpreterBadParam(2);
    // After the mnemonic come the file, the mode and then field-value pairs, so a complete
    // statement has an even count. File, mode and two pairs make 6.
    if (mode == 'P' && GetArgCount() % 2 != 0)
        throw TXCeptInterpreterBadParamsNumber();
    return mode == 'P';
}

void TVekFileStatement::CheckValueCount(const TFileDescription& description, bool positional)
{
    if (positional)
        return;
    // A delimited file takes the whole record as one value, so it accepts a single value.
    const uint32_t fields = description.IsFixedLayout() ? description.GetFieldCount() : 1;
    // GetArgCount() - 2 is the number of values after the file and the mode.
    if (GetArgCount() - 2 > fields) {
        SetVarText(99, "1");
        throw TXCeptInterpreterBadParamsNumber();
    }
}

bool TVekFileStatement::GetDelimitedValue(const TFileDescription& description, bool positional,
    std::string_view& value) const
{
    if (!positional) {
        value = ArgOrEmpty(3);
        return true;
    }
    bool given = false;
    // A description with no fields still counts as one, so a pair for field 1 is accepted on a
    // delimited file.
    const uint32_t fieldCount = std::max<uint32_t>(description.GetFieldCount(), 1);
    int64_t previous = -1;
    // The i + 1 < Count bound keeps each pair's value inside the statement. Every pair's field
    // number is checked, and when several pairs name field 1 the last value wins.
    for (uint32_t i = 3; i + 1 < m_args.Count; i += 2) {
        const uint32_t field = PairField(i, previous, fieldCount);
        previous = field;
        if (field == 0) {
            value = ArgOrEmpty(i + 1);
            given = true;
        }
    }
    return given;
}

// --- The key list --------------------------------------------------------------

std::vector<TVekFileKey> TVekFileStatement::BuildKeyList(TVekDatabase& database, uint32_t first, uint32_t count) const
{
    constexpr uint32_t kMaxKeys = 64;
    const TFileDescription& description = database.GetDescription();
    // Keys beyond count or beyond 64 are not built. Each built key gets its field index even when
    // its text is empty, and then Set is not called for it.
    std::vector<TVekFileKey> keys(std::min(count, kMaxKeys));
    for (uint32_t k = 0; k < keys.size(); ++k) {
        std::string_view text = ArgOrEmpty(first + k);
        TVekFileKey& key = keys[k];
        key.Field = static_cast<int32_t>(k);
        if (text.empty())
            continue;
        if (text.size() >= TVekFileKey::kMaxText) {
            key.Set(static_cast<int32_t>(k), text.substr(0, TVekFileKey::kMaxText));
            // Overwriting the last kept byte with '*' makes the cut text a pattern, like a key
            // written with "*".
            key.Text[TVekFileKey::kMaxText - 1] = '*';
            continue;
        }
        const bool pattern = text.find_first_of("*?") != std::string_view::npos;
        if (pattern || !description.IsFixedLayout()) {
            key.Set(static_cast<int32_t>(k), text);
            continue;
        }
        // PadField gives field k's stored form, so a plain key compares with the stored bytes. The
        // padded text is cut to kMaxText like any other key.
        const std::string stored = TVekDatabase::PadField(description, k, text);
        key.Set(static_cast<int32_t>(k), std::string_view(stored).substr(0, TVekFileKey::kMaxText));
    }
    return keys;
}

// --- The record builder ----------------------------------------------------------

std::string TVekFileStatement::PaddedDefault(const TFileDescription& description, uint32_t field)
{
    return TVekDatabase::PadField(description, field, description.GetFieldName(field));
}

void TVekFileStatement::BuildRecord(TVekDatabase& database, std::string& record, bool positional, bool update)
{
    const TFileDescription& description = database.GetDescription();
    const uint32_t fieldCount = description.GetFieldCount();
    // Key fields are the first fields of the record. Capping at the field count stops a
    // description with more key fields than fields from indexing past them.
    const uint32_t keyCount = std::min(description.GetKeyFieldCount(), fieldCount);
    bool keyChanged = false;

    int64_t previous = -1;
    for (uint32_t i = 3; i < m_args.Count; ++i) {
        uint32_t field = 0;
        if (positional) {
            // In mode "P", PairField reads the field number, and the loop's own ++i later steps
            // past the value, so each pass takes one pair.
            field = PairField(i, previous, fieldCount);
            ++i; // the value
        } else {
            // In mode "F", argument 3 fills field 0, argument 4 field 1, and so on. A value past
            // the last field is bad parameter i.
            field = i - 3;
            if (field >= fieldCount)
                throw TXCeptInterpreterBadParam(static_cast<int32_t>(i));
        }
        // previous is updated before the "&?" skip, so an unchanged field still counts for the
        // next pair's empty field number.
        previous = field;
        const std::string_view value = ArgOrEmpty(i);
        std::string stored;
        if (value == "&?" && update)
            continue; // the field stays as it is
        if (value == "&!" || value == "&?")
            stored = PaddedDefault(description, field);
        else
            stored = TVekDatabase::PadField(description, field, value);
        const uint32_t offset = description.GetFieldOffset(field);
        // A field whose offset lies past the record's end is not written. Otherwise the stored
        // text replaces at most the bytes left from the offset.
        if (offset < record.size())
            record.replace(offset, std::min(stored.size(), record.size() - offset), stored);
        // Any value laid into a key field counts as a key change, even one equal to the stored
        // bytes, and sends the record through the ordered placement below.
        if (field < keyCount)
            keyChanged = true;
    }

    if (update && !keyChanged) {
        // An update that left every key field alone writes the record back at its current place,
        // so the file's order is unchanged.
        database.WriteRecord(record.data(), static_cast<uint32_t>(record.size()), false);
        return;
    }
    if (update)
        database.DeleteRecord(TVekDatabase::kDeleteMode);
    if (keyCount == 0) {
        // Without key fields there is no order to keep, so the record is added as a new one.
        database.NewRecord();
    } else {
        // The key as the record holds it, field by field, so that fields the
        // statement left alone take part in the search as they are stored.
        std::vector<TVekFileKey> keys(keyCount);
        for (uint32_t k = 0; k < keyCount; ++k) {
            const uint32_t offset = description.GetFieldOffset(k);
            const std::string_view field = std::string_view(record).substr(
                std::min<size_t>(offset, record.size()), description.GetFieldWidth(k));
            keys[k].Set(static_cast<int32_t>(k), field);
            if (field.size() > TVekFileKey::kMaxText)
                keys[k].Text[TVekFileKey::kMaxText - 1] = '*';
        }
        // The search runs backwards from the last record, so found is the highest-numbered record
        // with an equal key. Example: with 5 records and equal keys at 1 and 2, found is 2 and
        // record 3 becomes current for the write.
        const uint32_t count = database.GetRecordCount();
        uint32_t found = 0;
        if (count == 0) {
            database.NewRecord();
        } else if (database.Find(count - 1, TVekDatabase::kBackward, keys.data(), keyCount, found)) {
            // After the last record of an equal key: equal keys keep the order
            // they were written in.
            if (found + 1 >= database.GetRecordCount()) {
                database.NewRecord();
            } else {
                (void)database.GoToRecord(found + 1);
                database.DeleteRecord(TVekDatabase::kInsertMode);
            }
        } else {
            // The search left current the record the key belongs before.
            database.DeleteRecord(TVekDatabase::kInsertMode);
        }
    }
    // Each branch leaves current the place the record belongs, and this one write puts it there,
    // which is why the placed record ends as the current one.
    database.WriteRecord(record.data(), static_cast<uint32_t>(record.size()), false);
}
