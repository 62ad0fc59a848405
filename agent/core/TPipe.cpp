#include "core/TPipe.h"

#include "platform/NamedObjects.h"
#include "platform/TerminalPath.h"
#include "platform/Text.h"

#include <cstdio>

TPipe::TPipe(std::wstring_view name) : m_name(name) {}

TPipe::~TPipe() = default;

std::string TPipe::GetHoldName(std::wstring_view name)
{
    // The host path names the file whatever the spelling; letter case is
    // folded for a file that does not exist yet. Hashed, as a host path may be
    // longer than a name of the named objects.
    auto host = Platform::ToHostPath(name);
    const std::string key = Platform::AnsiToLower(
        host ? host->string() : Platform::WideToUtf8(name));
    uint64_t hash = 14695981039346656037ull; // FNV-1a
    for (const char c : key) {
        hash ^= static_cast<uint8_t>(c);
        hash *= 1099511628211ull;
    }
    char text[40];
    std::snprintf(text, sizeof text, "VekPipe.%016llx", static_cast<unsigned long long>(hash));
    return text;
}

bool TPipe::Hold()
{
    if (!m_hold) {
        auto created = Platform::NamedMutex::Create(GetHoldName(m_name), false);
        if (!created)
            return false;
        m_hold = std::move(*created);
    }
    const Platform::WaitResult held = m_hold->Lock(0);
    // Abandoned: a program died in the middle of an operation; the file is
    // whole all the same, since a rewrite goes through a temporary file.
    return held == Platform::WaitResult::Signaled || held == Platform::WaitResult::Abandoned;
}

void TPipe::Release()
{
    m_hold->Unlock();
}

char* TPipe::ReadLine(char* buffer, size_t size)
{
    if (!Hold())
        return nullptr;
    char* line = nullptr;
    if (Open(m_name, kModeReadWrite)) {
        line = TFile::ReadLine(buffer, size);
        if (line) {
            // The position stands just after the line and its line ends.
            const int64_t taken = Seek(0);
            if (taken < 0 || !RemoveHead(taken))
                line = nullptr; // the line stays in the file for the next call
        }
        Close();
    }
    Release();
    return line;
}

int TPipe::WriteLine(std::string_view text)
{
    if (!Hold())
        return -1;
    int result = -1;
    if (Open(m_name, kModeReadWrite)) {
        result = TFile::WriteLine(text);
        Close();
    }
    Release();
    return result;
}

char* TPipe::PeekLine(char* buffer, size_t size)
{
    if (!Hold())
        return nullptr;
    char* line = nullptr;
    if (Open(m_name, kModeRead)) {
        line = TFile::ReadLine(buffer, size);
        Close();
    }
    Release();
    return line;
}
