/*
 * Carries out FDF, FDS and FST on a logical file's entry. FDF parses and checks all its arguments
 * first, throwing before anything changes. Then, under the entry's lock, it closes any kept file,
 * resets the entry and stores the key count, field count, separator, terminator, close policy,
 * path and widths. FDS, under the same lock, splits each descriptor with SplitDescriptor and
 * ReadDecimal and applies it, with its default text, to fields that FDF created. FST sorts the
 * data file through RunOnDataFile with write access.
 */
#include "instructions/FileDefinitionInstructions.h"

#include "interpreter/TVekToken.h"

#include "foundation/NumberText.h"
#include "foundation/TException.h"
#include "foundation/TFileDescription.h"
#include "foundation/TLogicalFiles.h"
#include "foundation/TPathAliases.h"

#include <vector>

namespace {

// The parts of a text split at ";".
std::vector<std::string_view> SplitDescriptor(std::string_view text)
{
    // Always yields at least one part: "R;Z" gives "R" and "Z", "L;" gives "L" and an empty part,
    // and an empty text gives one empty part. The views point into the caller's text.
    std::vector<std::string_view> parts;
    for (;;) {
        const size_t end = text.find(';');
        parts.push_back(text.substr(0, end));
        if (end == std::string_view::npos)
            return parts;
        text.remove_prefix(end + 1);
    }
}

// Optional blanks, decimal digits, optional blanks; none otherwise.
bool ReadDecimal(std::string_view text, int32_t& value)
{
    // Accumulates in 64 bits and fails above INT32_MAX, so the cast is exact: " 12 " gives 12,
    // while "1 2", "-3" and blanks alone fail.
    size_t i = 0;
    while (i < text.size() && text[i] == ' ')
        ++i;
    const size_t digits = i;
    int64_t number = 0;
    while (i < text.size() && text[i] >= '0' && text[i] <= '9') {
        number = number * 10 + (text[i] - '0');
        if (number > INT32_MAX)
            return false;
        ++i;
    }
    if (i == digits)
        return false;
    while (i < text.size() && text[i] == ' ')
        ++i;
    if (i != text.size())
        return false;
    value = static_cast<int32_t>(number);
    return true;
}

bool BothDigits(std::wstring_view name)
{
    // True only for exactly two digits: "07" yes, "A7" or "007" no.
    return name.size() == 2 && iswdigit(name[0]) && iswdigit(name[1]);
}

} // namespace

// --- FDF -----------------------------------------------------------------------

int32_t TVekFctFileDefine::Execute()
{
    SetSuccess();
    const std::wstring fileName = GetArgWideString(2, L"");
    const char modeLetter = GetArgLetterOr(3, 'A');
    const int32_t definerValue = GetArgUIntOr(4, 0);
    (void)GetArgUIntOr(5, 0);

    char separator = '|';
    std::string terminator = "\r\n";
    // The separator is the first character; the terminator is the third character when the text
    // has three, and the third and fourth when it has four or more. So ";,AB" gives ";" and "AB",
    // while one or two characters keep CR LF.
    if (const std::string_view text = ArgOrEmpty(6); !text.empty()) {
        separator = text[0];
        if (text.size() == 3)
            terminator = text.substr(2, 1);
        else if (text.size() >= 4)
            terminator = text.substr(2, 2);
    }

    const int32_t keyCount = GetArgUIntOr(7, 0);
    if (keyCount < 0 || keyCount > int32_t(kMaxKeyFields))
        throw TXCeptInterpreterBadParam(7);

    std::vector<uint32_t> widths;
    const uint32_t widthCount = m_count > 8 ? m_count - 8 : 0;
    // Widths are arguments 8 onward; when any are given there must be at least as many as keys, so
    // 3 keys with two widths throws, while no widths skips the check.
    if (widthCount > TFileDescription::kMaxFields || (widthCount > 0 && widthCount < uint32_t(keyCount)))
        throw TXCeptInterpreterBadParamsNumber();
    for (uint32_t i = 8; i < m_count; ++i) {
        const int32_t width = GetArgUInt(i);
        // A zero width is accepted only as the single width.
        if (width < 0 || (width == 0 && widthCount > 1))
            throw TXCeptInterpreterBadParam(static_cast<int32_t>(i));
        widths.push_back(static_cast<uint32_t>(width));
    }

    TFileDescription* entry = GetLogicalFile(1);
    if (entry == nullptr)
        throw TXCeptInterpreterBadParam(1);
    // The kept file is closed and the position reset before the entry itself is reset, all while
    // holding the entry's lock.
    Platform::CriticalSectionGuard guard(entry->GetLock());
    CloseKeptFile(*entry);
    ResetPosition(*entry);
    entry->Reset();
    entry->SetFullPath(L"");

    entry->SetKeyFieldCount(static_cast<uint32_t>(keyCount));
    // The first keyCount key slots get 1 and the rest 0, so 2 keys give 1, 1, 0, ...
    for (uint32_t key = 0; key < kMaxKeyFields; ++key)
        entry->SetKeySetting(key, key < uint32_t(keyCount) ? 1 : 0);
    (void)entry->SetFieldCount(widthCount);
    entry->SetSeparator(separator);
    entry->SetTerminator(terminator);
    entry->SetDefinerValue(definerValue);
    // "A" closes always, "W" gives policy 0, and every other letter keeps the file open.
    entry->SetClosePolicy(modeLetter == 'A' ? TFileDescription::kCloseAlways : modeLetter == 'W' ? 0 : TFileDescription::kKeepOpen);

    // The path resolver gives a two-character name its ".vek" or ".dat".
    std::wstring name = fileName.empty() ? entry->GetLogicalName() : fileName;
    // Only an empty file name falls back to the logical name, and only a two-character one gets an
    // extension: "07" becomes "07.vek", "AB" becomes "AB.dat".
    if (fileName.empty() && name.size() == 2)
        name += BothDigits(name) ? L".vek" : L".dat";
    entry->SetFullPath(m_logicalFiles.GetAliases().GetFullPath(name, false));

    // The layout stays fixed unless some width is 0; with no widths it stays fixed.
    entry->SetFixedLayout(true);
    for (uint32_t field = 0; field < widths.size(); ++field) {
        (void)entry->SetFieldWidth(field, widths[field]);
        if (widths[field] == 0)
            entry->SetFixedLayout(false);
    }
    return 0;
}

// --- FDS -----------------------------------------------------------------------

void TVekFctFileDescription::Describe(TFileDescription& entry, uint32_t field, uint32_t i) const
{
    const std::vector<std::string_view> parts = SplitDescriptor(ArgOrEmpty(i));
    TFileDescription::FieldSettings settings;
    // parts[0] exists because the split always returns at least one part; an empty alignment means
    // left.
    const std::string_view alignment = parts[0];
    if (alignment.empty() || alignment[0] == 'L')
        settings.Alignment = 0;
    else if (alignment[0] == 'R')
        settings.Alignment = 1;
    else
        throw TXCeptInterpreterBadParam(static_cast<int32_t>(i));
    if (parts.size() > 1 && !parts[1].empty()) {
        const char fill = parts[1][0];
        // "Z" maps to '0', "B" to a blank, and any other character is the fill itself; an absent
        // or empty fill keeps the settings' default.
        settings.Fill = fill == 'Z' ? '0' : fill == 'B' ? ' ' : fill;
    }
    int32_t number = -1;
    // A missing, malformed or blank number gives -1.
    if (parts.size() > 2 && !ReadDecimal(parts[2], number))
        number = -1;
    settings.NumberSetting = static_cast<int8_t>(number);
    const std::string_view type = parts.size() > 3 ? parts[3] : std::string_view();
    // Only the first letter counts: "N" or empty gives 2, "S" 0 and "B" 1, so "Num" is numeric.
    if (type.empty() || type[0] == 'N')
        settings.Type = 2;
    else if (type[0] == 'S')
        settings.Type = 0;
    else if (type[0] == 'B')
        settings.Type = 1;
    else
        throw TXCeptInterpreterBadParam(static_cast<int32_t>(i));
    (void)entry.SetFieldSettings(field, settings);
    (void)entry.SetFieldName(field, ArgOrEmpty(i + 1));
}

int32_t TVekFctFileDescription::Execute()
{
    SetSuccess();
    TFileDescription* entry = GetLogicalFile(1);
    if (entry == nullptr)
        throw TXCeptInterpreterBadParam(1);
    const char mode = GetArgLetterOr(2, 'F');
    if (mode != 'F' && mode != 'P')
        throw TXCeptInterpreterBadParam(2);
    const uint32_t arguments = GetArgCount();
    // "F" needs an even argument count, "P" a count that exceeds 2 by a multiple of 3.
    if ((mode == 'F' && arguments % 2 != 0) || (mode == 'P' && (arguments - 2) % 3 != 0))
        throw TXCeptInterpreterBadParamsNumber();

    Platform::CriticalSectionGuard guard(entry->GetLock());
    const uint32_t fieldCount = entry->GetFieldCount();
    if (mode == 'F') {
        // Pairs fill fields 0, 1, ... in order; a pair past the field count that FDF set throws
        // with that pair's argument index.
        for (uint32_t i = 3, field = 0; i + 1 < m_count; i += 2, ++field) {
            if (field >= fieldCount)
                throw TXCeptInterpreterBadParam(static_cast<int32_t>(i));
            Describe(*entry, field, i);
        }
    } else {
        int64_t previous = -1;
        for (uint32_t i = 3; i + 2 < m_count; i += 3) {
            // The field number comes from argument i, checked by PairField against the previous
            // field and the count; previous starts at -1 for the first triple.
            const uint32_t field = PairField(i, previous, fieldCount);
            previous = field;
            Describe(*entry, field, i + 1);
        }
    }
    return 0;
}

// --- FST -----------------------------------------------------------------------

int32_t TVekFctFileSort::Execute()
{
    SetSuccess();
    RunOnDataFile(Access::Writing, [](TVekDatabase& database) { database.Sort(); });
    return 0;
}
