#include "foundation/CVekLocalisator.h"

#include "foundation/NumberText.h"
#include "foundation/TException.h"
#include "foundation/TFile.h"
#include "platform/Text.h"

#include <cstring>

namespace {

constexpr uint32_t kChunkBytes = 4096;
// Longest key kept; a line with a longer key is ignored (no reference could
// name it, and the index stays small whatever the file holds).
constexpr size_t kMaxKeyBytes = 256;
// A reference name lies within this many bytes after "@{", its '}' included.
constexpr uint32_t kReferenceWindow = 30;

std::wstring FolderOf(std::wstring_view path)
{
    size_t last = path.rfind(L'\\');
    return last == std::wstring_view::npos ? std::wstring() : std::wstring(path.substr(0, last + 1));
}

} // namespace

CVekLocalisator::CVekLocalisator(std::wstring_view programPath, bool search)
{
    std::wstring name(programPath);
    if (search) {
        name += L".loc";
        if (!TFile::Exists(name))
            name = FolderOf(programPath) + L"project.loc";
    }
    // Asked first: most programs have no message file, and opening one that
    // is not there throws (an unwinding at every start of such a program).
    if (!TFile::Exists(name))
        return; // no message file: the program keeps its own texts
    try {
        m_file = std::make_unique<TFile>(name, 0);
        if (m_file->GetLength() == 0) {
            m_file.reset();
            m_exhausted = true;
        }
    } catch (const TException&) {
        m_file.reset(); // no message file: the program keeps its own texts
    }
}

CVekLocalisator::~CVekLocalisator() = default;

void CVekLocalisator::Close()
{
    m_file.reset();
    FreeRecords();
}

void CVekLocalisator::FreeRecords()
{
    m_byNumber.clear();
    m_byName.clear();
}

CVekLocalisator::Key CVekLocalisator::MakeKey(std::string_view text)
{
    Key key;
    if (IsInteger(text)) {
        key.Numbered = true;
        key.Number = ParseInteger(text);
    } else {
        key.Name = Platform::AnsiToUpper(text);
    }
    return key;
}

const CVekLocalisator::SString* CVekLocalisator::FindRecord(const Key& key) const
{
    if (key.Numbered) {
        auto it = m_byNumber.find(key.Number);
        return it == m_byNumber.end() ? nullptr : &it->second;
    }
    auto it = m_byName.find(key.Name);
    return it == m_byName.end() ? nullptr : &it->second;
}

bool CVekLocalisator::AddRecord(
    std::string_view keyText, uint32_t offset, uint32_t length, const Key& target)
{
    Key key = MakeKey(keyText);
    SString record{offset, length};
    if (key.Numbered) {
        m_byNumber[key.Number] = record; // a later line replaces an earlier one
        return target.Numbered && target.Number == key.Number;
    }
    bool isTarget = !target.Numbered && target.Name == key.Name;
    m_byName[std::move(key.Name)] = record;
    return isTarget;
}

void CVekLocalisator::ReadEntries(const Key& target)
{
    if (m_file == nullptr || m_exhausted)
        return;

    // One pass over the bytes from the scan position, line by line, keeping
    // only the current line's key: no line is ever held whole in memory.
    std::string key;
    bool keyTooLong = false;
    bool comment = false;
    bool atLineStart = true;
    bool inMessage = false;
    bool lastWasCr = false;
    uint32_t messageOffset = 0;
    auto resetLine = [&] {
        key.clear();
        keyTooLong = comment = inMessage = lastWasCr = false;
        atLineStart = true;
    };

    try {
        m_file->Seek(m_scanPosition);
        char chunk[kChunkBytes];
        uint32_t chunkOffset = m_scanPosition;
        for (;;) {
            uint32_t count = m_file->Read(chunk, kChunkBytes);
            for (uint32_t i = 0; i < count; ++i) {
                const char c = chunk[i];
                const uint32_t offset = chunkOffset + i;
                if (c == '\n') {
                    bool message = inMessage && !comment && !keyTooLong;
                    uint32_t end = lastWasCr ? offset - 1 : offset;
                    m_scanPosition = offset + 1;
                    if (message && AddRecord(key, messageOffset, end - messageOffset, target))
                        return;
                    resetLine();
                    continue;
                }
                lastWasCr = c == '\r';
                if (atLineStart) {
                    atLineStart = false;
                    comment = c == ';';
                }
                if (comment || inMessage)
                    continue;
                if (c == '|') {
                    inMessage = true;
                    messageOffset = offset + 1;
                } else if (key.size() < kMaxKeyBytes) {
                    key += c;
                } else {
                    keyTooLong = true;
                }
            }
            chunkOffset += count;
            if (count < kChunkBytes)
                break; // the end of the file
        }
        // The last line may lack its line end.
        if (inMessage && !comment && !keyTooLong) {
            uint32_t end = lastWasCr ? chunkOffset - 1 : chunkOffset;
            AddRecord(key, messageOffset, end - messageOffset, target);
        }
        m_scanPosition = chunkOffset;
    } catch (const TException&) {
        // An unreadable file indexes no further; what is indexed stays usable.
    }
    m_exhausted = true;
}

int32_t CVekLocalisator::Lookup(std::string_view name, char* output, int32_t space)
{
    if (m_file == nullptr)
        return -1;
    Key key = MakeKey(name);
    const SString* record = FindRecord(key);
    if (record == nullptr) {
        ReadEntries(key);
        record = FindRecord(key);
        if (record == nullptr)
            return -1;
    }
    if (space < 0 || record->Length > static_cast<uint32_t>(space))
        return -2;
    try {
        m_file->Seek(record->Offset);
        uint32_t read = m_file->Read(output, record->Length);
        if (read != record->Length)
            return -1; // the file shrank under us: the message is gone
    } catch (const TException&) {
        return -1;
    }
    return static_cast<int32_t>(record->Length);
}

int32_t CVekLocalisator::Substitute(const char* text, uint32_t textLength, char* output,
    int32_t outputSize, int32_t* found, int32_t* replaced)
{
    int32_t foundCount = 0;
    int32_t replacedCount = 0;
    auto report = [&] {
        if (found != nullptr)
            *found = foundCount;
        if (replaced != nullptr)
            *replaced = replacedCount;
    };
    if (m_file == nullptr) {
        report();
        return 0;
    }

    const uint32_t space = outputSize > 0 ? static_cast<uint32_t>(outputSize) : 0;
    uint32_t out = 0;
    auto copy = [&](const char* bytes, uint32_t count) {
        if (count > space - out)
            return false;
        std::memcpy(output + out, bytes, count);
        out += count;
        return true;
    };

    const std::string_view whole(text, textLength);
    uint32_t position = 0;
    for (;;) {
        size_t at = whole.find("@{", position);
        if (at == std::string_view::npos || textLength - at < 4) {
            if (!copy(text + position, textLength - position)) {
                report();
                return -1;
            }
            break;
        }
        if (!copy(text + position, static_cast<uint32_t>(at) - position)) {
            report();
            return -1;
        }
        const uint32_t nameStart = static_cast<uint32_t>(at) + 2;
        const std::string_view window = whole.substr(nameStart, kReferenceWindow);
        const size_t close = window.find('}');
        if (close != std::string_view::npos && close > 0) {
            ++foundCount;
            int32_t length = Lookup(window.substr(0, close), output + out,
                static_cast<int32_t>(space - out));
            if (length == -2) {
                report();
                return -1;
            }
            if (length >= 0) {
                out += static_cast<uint32_t>(length);
                ++replacedCount;
                position = nameStart + static_cast<uint32_t>(close) + 1;
                continue;
            }
        }
        // Not a reference, or an unknown one: "@{" stays as written.
        if (!copy(text + at, 2)) {
            report();
            return -1;
        }
        position = nameStart;
    }
    report();
    return static_cast<int32_t>(out);
}
