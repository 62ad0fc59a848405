/*
 * Looks special folders up in one constant table, by name or by number, and builds the system
 * folder from the base folder. Names are compared without regard to case. An entry with a null
 * path is a known name whose number has no folder, so GetSpecialFolderPath answers none for it.
 */
#include "foundation/LogicalPaths.h"

#include "foundation/RuntimeFolders.h"
#include "platform/Text.h"


namespace {

struct SpecialFolder {
    const wchar_t* Name;
    int Number;
    const wchar_t* Path; // null: a view without a folder
};

// Each number appears once in the table, so the first entry that matches a number is the only one.
constexpr SpecialFolder kSpecialFolders[] = {
    {L"APPDATA", 26, L"\\Application Data"},
    {L"PROGRAM_FILES", 38, L"\\Program Files"},
    {L"PROGRAMS", 2, L"\\Windows\\Start Menu\\Programs"},
    {L"PERSONAL", 5, L"\\My Documents"},
    {L"FAVORITES", 6, L"\\Windows\\Favorites"},
    {L"STARTUP", 7, L"\\Windows\\StartUp"},
    {L"RECENT", 8, L"\\Windows\\Recent"},
    {L"STARTMENU", 11, L"\\Windows\\Start Menu"},
    {L"DESKTOPDIRECTORY", 16, L"\\Windows\\Desktop"},
    {L"FONTS", 20, L"\\Windows\\Fonts"},
    {L"CONTROLS", 3, nullptr},
    {L"PRINTERS", 4, nullptr},
    {L"SENDTO", 9, L"\\Windows\\SendTo"},
    {L"BITBUCKET", 10, nullptr},
    {L"MYMUSIC", 13, L"\\My Documents\\My Music"},
    {L"DRIVES", 17, nullptr},
    {L"NETWORK", 18, nullptr},
    {L"NETHOOD", 19, L"\\Windows\\NetHood"},
    {L"TEMPLATES", 21, L"\\Windows\\Templates"},
    {L"WINDOWS", 36, L"\\Windows"},
};

} // namespace

bool IsAbsolutePath(std::wstring_view text)
{
    // Only a leading backslash counts: "\" alone is a single character and is not absolute, and
    // "C:\x" starts with a letter and is not absolute either.
    return text.size() >= 2 && text[0] == L'\\';
}

std::wstring GetSystemFolder()
{
    return GetBaseFolder() + L"System\\";
}

std::optional<int> FindSpecialFolderNumber(std::wstring_view name)
{
    for (const SpecialFolder& folder : kSpecialFolders) {
        if (Platform::EqualsNoCase(name, folder.Name))
            return folder.Number;
    }
    return std::nullopt;
}

std::optional<std::wstring> GetSpecialFolderPath(int number)
{
    // A view number such as 3 fails the path test, so the loop ends and answers none.
    for (const SpecialFolder& folder : kSpecialFolders) {
        if (folder.Number == number && folder.Path != nullptr)
            return std::wstring(folder.Path);
    }
    return std::nullopt;
}
