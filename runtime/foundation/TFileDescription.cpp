/*
 * Implements the layout accessors and the teardown of a logical-file entry. Every setter checks
 * the field index against kMaxFields and refuses larger ones; getters return shared defaults
 * instead. The record length and field offsets are derived from the widths of the first
 * m_fieldCount fields, plus the separator and terminator.
 */
#include "foundation/TFileDescription.h"

#include <algorithm>

namespace {

// Module-wide objects, so out-of-range getters can still hand back a reference.
const TFileDescription::FieldSettings kDefaultSettings {};
const std::string kNoName;

} // namespace

TFileDescription::TFileDescription(std::wstring_view logicalName, char separator, std::string_view terminator)
    : m_logicalName(logicalName)
    , m_separator(separator)
{
    SetTerminator(terminator);
}

TFileDescription::~TFileDescription()
{
    m_cache.Drop(); // what it holds goes to the file before it closes
    if (m_keptFile)
        m_keptFile->Abort();
}

// Field count, widths and key settings stay as they are; swapping with an empty string releases
// each name's storage.
void TFileDescription::Reset()
{
    m_fieldSettings.fill(FieldSettings {});
    for (std::string& name : m_fieldNames)
        std::string().swap(name);
}

bool TFileDescription::SetFieldCount(uint32_t count)
{
    // Keeps m_fieldCount a valid bound for the loops over m_fieldWidths.
    if (count > kMaxFields)
        return false;
    m_fieldCount = count;
    return true;
}

uint32_t TFileDescription::GetFieldWidth(uint32_t field) const
{
    // A width may be set for any field below kMaxFields, but it reads back as 0 until the field
    // count covers that field.
    return field < m_fieldCount ? m_fieldWidths[field] : 0;
}

bool TFileDescription::SetFieldWidth(uint32_t field, uint32_t width)
{
    if (field >= kMaxFields)
        return false;
    m_fieldWidths[field] = width;
    return true;
}

const TFileDescription::FieldSettings& TFileDescription::GetFieldSettings(uint32_t field) const
{
    return field < kMaxFields ? m_fieldSettings[field] : kDefaultSettings;
}

bool TFileDescription::SetFieldSettings(uint32_t field, const FieldSettings& settings)
{
    if (field >= kMaxFields)
        return false;
    m_fieldSettings[field] = settings;
    return true;
}

const std::string& TFileDescription::GetFieldName(uint32_t field) const
{
    return field < kMaxFields ? m_fieldNames[field] : kNoName;
}

bool TFileDescription::SetFieldName(uint32_t field, std::string_view name)
{
    if (field >= kMaxFields)
        return false;
    m_fieldNames[field] = name;
    return true;
}

void TFileDescription::SetKeySetting(uint32_t key, uint8_t setting)
{
    if (key < kMaxKeySettings)
        m_keySettings[key] = setting;
}

void TFileDescription::SetTerminator(std::string_view terminator)
{
    // Example: a 3-byte terminator keeps its first 2 bytes, and the unused bytes are zeroed.
    m_terminatorLength = static_cast<uint32_t>(std::min<size_t>(terminator.size(), kMaxTerminatorLength));
    m_terminator.fill('\0');
    std::copy_n(terminator.begin(), m_terminatorLength, m_terminator.begin());
}

uint64_t TFileDescription::ComputeRecordLength() const
{
    // Example: widths 3 and 5, separator '|', and CR LF give 2 + 8 + 1 = 11.
    uint64_t length = m_terminatorLength;
    for (uint32_t field = 0; field < m_fieldCount; ++field)
        length += m_fieldWidths[field];
    // A separator between fields: none before the first, so none at all for
    // a layout without fields.
    if (HasSeparator() && m_fieldCount > 0)
        length += m_fieldCount - 1;
    return length;
}

uint32_t TFileDescription::GetFieldOffset(uint32_t field) const
{
    uint64_t offset = 0;
    const uint32_t separator = HasSeparator() ? 1 : 0;
    // Same example: field 1 starts at 3 + 1 = 4, and field 2 at 4 + 5 + 1 = 10.
    for (uint32_t j = 0; j < field && j < m_fieldCount; ++j)
        offset += uint64_t(m_fieldWidths[j]) + separator;
    return static_cast<uint32_t>(std::min<uint64_t>(offset, UINT32_MAX));
}
