#include "core/TPipe.h"

TPipe::TPipe(std::wstring_view name) : m_name(name) {}

char* TPipe::ReadLine(char* buffer, size_t size)
{
    if (!Open(m_name, kModeReadWrite))
        return nullptr;
    char* line = TFile::ReadLine(buffer, size);
    if (line) {
        // The position stands just after the line and its line ends.
        const int64_t taken = Seek(0);
        if (taken < 0 || !RemoveHead(taken))
            line = nullptr; // the line stays in the file for the next call
    }
    Close();
    return line;
}

int TPipe::WriteLine(std::string_view text)
{
    if (!Open(m_name, kModeReadWrite))
        return -1;
    const int result = TFile::WriteLine(text);
    Close();
    return result;
}

char* TPipe::PeekLine(char* buffer, size_t size)
{
    if (!Open(m_name, kModeRead))
        return nullptr;
    char* line = TFile::ReadLine(buffer, size);
    Close();
    return line;
}
