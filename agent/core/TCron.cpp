/*
 * Turns lines in crontab style into bit sets, one per field, and runs the commands of jobs due at
 * a given minute against the agent's operation interface. The TJob constructor splits a line on
 * tabs, applies the first five fields through ApplyCronField and keeps the sixth field as the
 * command. Matches tests each field's bit for a local time. RunDueJobs walks the jobs in the order
 * they were added and hands each due command, as single-byte text, to ExecuteLine. ExecuteLine
 * splits the command on '|' and calls the agent's Disconnect, Connect or Send.
 */
#include "core/TCron.h"

#include "core/Tokenizers.h"
#include "platform/Text.h"
#include "rpc/IVekAgent.h"

#include <algorithm>
#include <cstdio>
#include <span>
#include <string>
#include <vector>

namespace {

constexpr size_t kCronHostChars = 128;

// A run of decimal digits at text[at...]; saturates rather than wraps, so a
// huge number is clamped into the field's range like any other.
uint32_t ReadCronNumber(const wchar_t*& at)
{
    uint32_t value = 0;
    while (*at >= L'0' && *at <= L'9') {
        // With value at most 1000000, value * 10 + 9 stays far below 2^32, so the multiply never
        // wraps before the clamp.
        value = std::min<uint32_t>(value * 10 + static_cast<uint32_t>(*at - L'0'), 1000000);
        ++at;
    }
    return value;
}

// Applies one field's comma-separated items to the set of bits low..high.
template <typename Set>
void ApplyCronField(wchar_t* field, uint32_t low, uint32_t high, Set& set)
{
    for (uint32_t bit = low; bit <= high; ++bit)
        set = static_cast<Set>(set & ~(Set{1} << bit));
    wchar_t* saved = nullptr;
    // The item tokenizer keeps its own saved pointer because the TJob constructor is still in the
    // middle of splitting the line on tabs.
    for (wchar_t* item = WcsTokR(field, L",", &saved); item != nullptr; item = WcsTokR(nullptr, L",", &saved)) {
        const wchar_t* at = item;
        uint32_t first = 0;
        uint32_t last = 0;
        if (*at == L'*') {
            ++at;
            first = low;
            last = high;
        } else {
            // An item that does not start with a digit counts as 0.
            first = ReadCronNumber(at);
            last = first;
            if (*at == L'-') {
                ++at;
                last = ReadCronNumber(at);
            }
        }
        uint32_t step = 1;
        if (*at == L'/') {
            ++at;
            step = ReadCronNumber(at);
            if (step == 0)
                continue; // a step of 0 would never reach the end of the range
        }
        // Items are clipped to the field's range. For the minutes, "50-70/5" sets bits 50 and 55.
        // A reversed range such as "10-5" sets nothing.
        first = std::max(first, low);
        last = std::min(last, high);
        for (uint32_t value = first; value <= last; value += step)
            set = static_cast<Set>(set | (Set{1} << value));
    }
}

template <typename Set>
bool HasCronBit(Set set, int value)
{
    // A value outside the set's width answers false instead of shifting by too many bits.
    return value >= 0 && value < static_cast<int>(sizeof(Set) * 8) && ((set >> value) & 1) != 0;
}

} // namespace

TCron::TJob::TJob(std::wstring_view line)
{
    std::vector<wchar_t> copy(line.begin(), line.end());
    // WcsTokR writes terminators into its input, so it needs a writable, zero-terminated copy of
    // the view.
    copy.push_back(L'\0');
    wchar_t* saved = nullptr;
    wchar_t* field = WcsTokR(copy.data(), L"\t", &saved);
    int index = 0;
    for (; field != nullptr && index < 5; ++index) {
        switch (index) {
        case 0: ApplyCronField(field, 0, 59, m_minutes); break;
        case 1: ApplyCronField(field, 0, 23, m_hours); break;
        case 2: ApplyCronField(field, 1, 31, m_days); break;
        case 3: ApplyCronField(field, 1, 12, m_months); break;
        default: ApplyCronField(field, 0, 7, m_weekdays); break;
        }
        field = WcsTokR(nullptr, L"\t", &saved);
    }
    // A "7" item sets only bit 7, but Matches tests tm_wday, which runs 0 to 6. Copying either
    // Sunday bit onto the other keeps such a job due on Sundays.
    if (m_weekdays & 0x81)
        m_weekdays |= 0x81;
    // Only the sixth tab-separated field becomes the command. Text after a further tab is dropped.
    if (index == 5 && field != nullptr)
        m_command = field;
}

bool TCron::TJob::Matches(const std::tm& localTime) const
{
    std::printf("%02d/%02d/%04d %02d:%02d:00\r\n", localTime.tm_mday, localTime.tm_mon + 1,
        localTime.tm_year + 1900, localTime.tm_hour, localTime.tm_min);
    std::fflush(stdout);
    return HasCronBit(m_minutes, localTime.tm_min) && HasCronBit(m_hours, localTime.tm_hour) && HasCronBit(m_days, localTime.tm_mday) &&
        HasCronBit(m_months, localTime.tm_mon + 1) && HasCronBit(m_weekdays, localTime.tm_wday);
}

TCron::TCron(IVekAgent* agent) : m_agent(agent) {}

TCron::~TCron()
{
    for (auto* node = m_jobs.GetHead(); node != nullptr; node = node->GetNext())
        delete node->GetItem();
    m_jobs.Clear();
}

void TCron::AddJob(std::wstring_view line)
{
    m_jobs.Add(new TJob(line), false);
}

int32_t TCron::RunDueJobs(const std::tm& localTime)
{
    int32_t ran = 0;
    for (auto* node = m_jobs.GetHead(); node != nullptr; node = node->GetNext()) {
        const TJob& job = *node->GetItem();
        // A due job with no command is not counted in the result.
        if (!job.Matches(localTime) || job.GetCommand().empty())
            continue;
        (void)ExecuteLine(Platform::WideToAnsi(job.GetCommand()));
        ++ran;
    }
    return ran;
}

bool TCron::ExecuteLine(std::string_view line)
{
    std::vector<char> copy(line.begin(), line.end());
    copy.push_back('\0');
    char* saved = nullptr;
    const char* verb = StrTokR(copy.data(), "|", &saved);
    // An empty line or a missing agent runs nothing and counts as success.
    if (verb == nullptr || m_agent == nullptr)
        return true;
    const std::string_view name(verb);
    if (name != "CNO" && name != "CNC" && name != "CND")
        return true;
    std::wstring host = L"Default";
    if (const char* field = StrTokR(nullptr, "|", &saved))
        host = Platform::AnsiToWide(std::string_view(field).substr(0, kCronHostChars));
    int32_t status = 0;
    if (name == "CND")
        return m_agent->Disconnect(host, &status);
    // For CNO the send happens only when the connect succeeded.
    if (!m_agent->Connect(host, L"", &status))
        return false;
    if (name == "CNC")
        return true;
    const char* code = StrTokR(nullptr, "|", &saved);
    if (code == nullptr)
        return true; // nothing to send
    // The command takes the first two characters of the code. code[1] is read only when code[0] is
    // not the terminator, so a one-character code never reads past its end. For example, "XX"
    // gives {'X', 'X'}.
    TAgentCommand command{code[0], code[0] != '\0' ? code[1] : '\0'};
    // The rest of the line after the code is handed on byte for byte as the data, and is empty
    // when nothing follows.
    const std::string_view rest = saved != nullptr ? std::string_view(saved) : std::string_view();
    return m_agent->Send(host, command,
        std::span<const uint8_t>(reinterpret_cast<const uint8_t*>(rest.data()), rest.size()), &status);
}
