/*
 * Builds a dial-up connection's settings from a ';'-separated text and writes them back as text.
 * The constructor stores the kind and entry name, then parses the settings, so an empty field
 * keeps the member's value from before. Text fields too long for their width are ignored, flags
 * read Y or anything else, and number fields take digits only.
 */
#include "links/TRasConnection.h"

#include "platform/Text.h"

#include <limits>
#include <optional>
#include <vector>

namespace VekAgent {

namespace {

// Every ';' starts a new field, empty ones included: "a;;b" gives three fields, and an empty text
// gives one empty field.
std::vector<std::wstring_view> SplitFields(std::wstring_view text)
{
    std::vector<std::wstring_view> fields;
    size_t start = 0;
    for (;;) {
        const size_t end = text.find(L';', start);
        fields.push_back(text.substr(start, end == std::wstring_view::npos ? end : end - start));
        if (end == std::wstring_view::npos)
            return fields;
        start = end + 1;
    }
}

// A number field: empty keeps the default (none); decimal digits alone give
// their value; anything else, or a value beyond 32 bits, gives 0.
std::optional<int32_t> ReadNumber(std::wstring_view field)
{
    // Only an empty field means keep; a present but bad field such as "12x", or one beyond
    // INT32_MAX, yields 0, which the caller stores.
    if (field.empty())
        return std::nullopt;
    int64_t value = 0;
    for (wchar_t c : field) {
        if (c < L'0' || c > L'9')
            return 0;
        value = value * 10 + (c - L'0');
        if (value > std::numeric_limits<int32_t>::max())
            return 0;
    }
    return static_cast<int32_t>(value);
}

void ReadText(std::wstring_view field, size_t widthChars, std::wstring& target)
{
    // A text as long as the width or longer is ignored and the old value stays; only strictly
    // shorter texts are taken.
    if (!field.empty() && field.size() < widthChars)
        target = field;
}

void ReadFlag(std::wstring_view field, bool& target)
{
    if (!field.empty())
        target = Platform::ToUpper(field.front()) == L'Y';
}

} // namespace

TRasConnection::TRasConnection(Kind kind, std::wstring_view entryName, std::wstring_view settings)
    : m_kind(kind)
    , m_entryName(entryName)
{
    ReadSettings(settings);
}

void TRasConnection::ReadSettings(std::wstring_view settings)
{
    const std::vector<std::wstring_view> fields = SplitFields(settings);
    auto field
        = [&fields](size_t index) { return index < fields.size() ? fields[index] : std::wstring_view(); };
    // Assigns whenever ReadNumber has a value, including the 0 from an invalid field.
    auto number = [&field](size_t index, int32_t& target) {
        if (auto value = ReadNumber(field(index)))
            target = *value;
    };
    ReadText(field(0), kUserNameChars, m_userName);
    ReadText(field(1), kPasswordChars, m_password);
    // The third field is the phone number for Kind::Ppp and the access point for Kind::Gprs; for
    // any other kind it is ignored.
    if (m_kind == Kind::Ppp)
        ReadText(field(2), kPhoneNumberChars, m_phoneNumber);
    else if (m_kind == Kind::Gprs)
        ReadText(field(2), kAccessPointChars, m_accessPoint);
    ReadText(field(3), kPinChars, m_pin);
    ReadFlag(field(4), m_ipAutomatic);
    ReadText(field(5), kAddressChars, m_ipAddress);
    ReadFlag(field(6), m_dnsAutomatic);
    ReadText(field(7), kAddressChars, m_firstDns);
    ReadText(field(8), kAddressChars, m_secondDns);
    number(9, m_connectionTimeoutMs);
    const std::wstring_view operatorField = field(10);
    // A leading 'A' stores 0 and a leading 'C' stores -1; any other text is read as a number, like
    // the other numeric fields.
    if (!operatorField.empty() && operatorField.front() == L'A')
        m_operator = 0;
    else if (!operatorField.empty() && operatorField.front() == L'C')
        m_operator = -1;
    else
        number(10, m_operator);
    number(11, m_minSignalConnect);
    number(12, m_minSignalSend);
    number(13, m_idleTimeoutSeconds);
}

bool TRasConnection::Describe(std::wstring& text) const
{
    // The third field written is the phone number for Kind::Ppp and the access point otherwise;
    // both flags are written as Y or N.
    const std::wstring& third = m_kind == Kind::Ppp ? m_phoneNumber : m_accessPoint;
    text = m_userName + L';' + m_password + L';' + third + L';' + m_pin + L';' + (m_ipAutomatic ? L'Y' : L'N')
        + L';' + m_ipAddress + L';' + (m_dnsAutomatic ? L'Y' : L'N') + L';' + m_firstDns + L';' + m_secondDns
        + L';' + std::to_wstring(m_minSignalConnect) + L';' + std::to_wstring(m_minSignalSend) + L';'
        + std::to_wstring(m_idleTimeoutSeconds);
    return true;
}

} // namespace VekAgent
