// libFuzzer target: untrusted bytes as a message file, looked up key by key
// and used to substitute its own text. The messages are also cut out of the
// bytes here, line by line, and every look-up must answer one of them:
// looking the keys up in file order indexes lazily and finds each key's
// first line; starting from the last key indexes the whole file first, so
// each key then finds its last line.
#include "foundation/CVekLocalisator.h"
#include "foundation/NumberText.h"
#include "platform/Text.h"
#include "platform/fuzz/FuzzRoot.h"

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <string>
#include <string_view>
#include <vector>

namespace {

// A message line of the file: its key as written and its message.
struct Line {
    std::string_view Key;
    std::string_view Message;
};

[[noreturn]] void Fail(const char* what, std::string_view key)
{
    std::fprintf(stderr, "localisator: %s (key \"%.*s\")\n", what, static_cast<int>(key.size()), key.data());
    std::abort();
}

std::vector<Line> MessageLines(std::string_view text)
{
    std::vector<Line> lines;
    size_t start = 0;
    while (start < text.size()) {
        size_t end = text.find('\n', start);
        if (end == std::string_view::npos)
            end = text.size();
        std::string_view line = text.substr(start, end - start);
        start = end + 1;
        const size_t bar = line.find('|');
        if (line.empty() || line.front() == ';' || bar == std::string_view::npos || bar > 256)
            continue; // a comment, no message, or a key too long to index
        std::string_view message = line.substr(bar + 1);
        if (!message.empty() && message.back() == '\r')
            message.remove_suffix(1);
        lines.push_back({ line.substr(0, bar), message });
    }
    return lines;
}

// The identity a look-up gives a key: a number, or the upper-cased name.
std::string Identity(std::string_view key)
{
    if (IsInteger(key))
        return "#" + std::to_string(ParseInteger(key));
    return "$" + Platform::AnsiToUpper(key);
}

// Looks up every line's key in file order, either from a fresh object or
// after a look-up of a key no line has (which indexes the whole file). The
// expected message follows the index as it grows: a look-up indexes up to
// the first line of its key not yet indexed, and a later line of an indexed
// key replaces the earlier one.
void CheckLookups(const std::vector<Line>& lines, bool indexFirst)
{
    std::map<std::string, std::string_view> indexed;
    size_t scanned = 0;
    auto indexUntil = [&](const std::string* identity) {
        while (scanned < lines.size()) {
            const Line& line = lines[scanned++];
            std::string lineIdentity = Identity(line.Key);
            const bool target = identity != nullptr && lineIdentity == *identity;
            indexed[std::move(lineIdentity)] = line.Message;
            if (target)
                return;
        }
    };
    CVekLocalisator localisator(L"\\in.loc", false);
    if (!localisator.HasFile())
        Fail("the message file did not open", {});
    std::string output(1, '\x5A');
    if (indexFirst) {
        if (localisator.Lookup("\n?", output.data(), 0) != -1)
            Fail("a key no line has was found", "\n?");
        indexUntil(nullptr);
    }
    for (const Line& line : lines) {
        const std::string identity = Identity(line.Key);
        if (indexed.count(identity) == 0)
            indexUntil(&identity);
        const std::string_view expected = indexed.at(identity);
        output.assign(expected.size() + 1, '\x5A');
        const int32_t length
            = localisator.Lookup(line.Key, output.data(), static_cast<int32_t>(expected.size()));
        if (length < 0 || std::string_view(output.data(), static_cast<size_t>(length)) != expected)
            Fail("a look-up answered another message", line.Key);
        if (output.back() != '\x5A')
            Fail("a look-up wrote past its space", line.Key);
        if (!expected.empty()
            && localisator.Lookup(line.Key, output.data(), static_cast<int32_t>(expected.size() - 1)) != -2)
            Fail("a message longer than its space was not refused", line.Key);
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size == 0)
        return 0; // an empty file is no message file
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    VekFuzz::WriteInput("in.loc", data, size);
    const std::vector<Line> lines = MessageLines(text);
    CheckLookups(lines, false);
    CheckLookups(lines, true);

    // The file's own text, references and all, through the substitution
    // into an output of a size the input chooses.
    CVekLocalisator localisator(L"\\in.loc", false);
    const size_t space = static_cast<size_t>(data[0]) * 4;
    std::string output(space + 1, '\x5A');
    int32_t found = -1;
    int32_t replaced = -1;
    const int32_t length = localisator.Substitute(text.data(), static_cast<uint32_t>(text.size()),
        output.data(), static_cast<int32_t>(space), &found, &replaced);
    if (length < -1 || static_cast<size_t>(std::max(length, 0)) > space || output.back() != '\x5A')
        Fail("the substitution wrote past its output", {});
    if (found < 0 || replaced < 0 || replaced > found)
        Fail("the substitution miscounted its references", {});
    if (length >= 0 && text.find("@{") == std::string_view::npos
        && std::string_view(output.data(), static_cast<size_t>(length)) != text)
        Fail("a text without references changed", {});
    return 0;
}
