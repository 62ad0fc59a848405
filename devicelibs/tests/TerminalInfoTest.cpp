/*
 * Checks the identity exports of the terminal library against simulated terminal profiles. Each
 * test builds a DeviceTestTerminal from an INI-style profile, then loads VekTerminal.so and calls
 * exports by name. AskTerminal collects every answer of one profile, so the table tests compare a
 * whole set per case. ManufacturerCode, WildcardMatch and SerialFromRawText are called directly,
 * with no terminal. In every test the terminal is constructed before the library is loaded and
 * stays alive while the exports are called.
 */
#include "DeviceTestTerminal.h"

#include "terminal/PlatformTable.h"
#include "terminal/SerialNumber.h"

#include <cstring>
#include <cwchar>

namespace {

using WideExport = int (*)(wchar_t*);

// Answers of one profile. Header holds text only when HeaderLength is nonzero.
struct TerminalAnswers {
    std::wstring Manufacturer, Platform, Version, Serial;
    int PlatformId = 0;
    int HeaderLength = 0;
    std::string Header;
};

// The terminal is built first and the library loaded second, and both end with this function in
// reverse order. Each call therefore gets a fresh terminal and a fresh load.
TerminalAnswers AskTerminal(const std::string& profile)
{
    DeviceTestTerminal terminal(profile);
    LoadedLibrary library("VekTerminal.so");
    TerminalAnswers answers;
    wchar_t buffer[260];
    // The buffer is refilled with '#' before each export, so text left by the previous call cannot
    // pass as an answer. The result is read up to the first zero.
    auto text = [&](const char* name) {
        std::wmemset(buffer, L'#', 260);
        library.Get<WideExport>(name)(buffer);
        return std::wstring(buffer);
    };
    answers.Manufacturer = text("GetManufacturer");
    answers.Platform = text("GetVEKPlatform");
    answers.Version = text("GetOSVersion");
    answers.Serial = text("GetSN");
    answers.PlatformId = library.Get<int (*)()>("GetPlatformID")();
    // Header holds seven 'x' and a zero. When the returned length is 0, Header becomes empty
    // whatever the buffer holds, so the test never reads bytes the export left alone.
    char header[8] = "xxxxxxx";
    answers.HeaderLength = library.Get<int (*)(char*)>("GetLinkLiteHeader")(header);
    answers.Header = answers.HeaderLength ? header : "";
    return answers;
}

// For example, Profile("LXE_MX8", "PocketPC", "6.5.3") gives
// "[Identity]\nOem=LXE_MX8\nPlatformType=PocketPC\nOsVersion=6.5.3\n".
std::string Profile(const std::string& oem, const std::string& type, const std::string& version)
{
    return "[Identity]\nOem=" + oem + "\nPlatformType=" + type + "\nOsVersion=" + version + "\n";
}

} // namespace

// The OEM text selects the maker code, platform name, id and header. An unknown OEM answers UNK,
// the OEM text itself as platform, and id -1. The returned length must equal the expected header's
// strlen, for example 4 for "_27_" and 0 for "".
TEST(TerminalInformation, NamesTheTerminalOfTheOemText)
{
    struct Case {
        const char* Oem;
        const char* Type;
        const char* Version;
        const wchar_t* Manufacturer;
        const wchar_t* Platform;
        int Id;
        const char* Header;
    } cases[] = {
        { "Symbol MC9090-G", "PocketPC", "5.1.1700", L"MOT", L"MOT_MC9090_WM5", 6, "" },
        { "MOTOROLA MT2070", "CEDevice", "5.0.0", L"MOT", L"MOT_MT2070_CE50", 13, "_27_" },
        { "Intermec CK60 NI", "PocketPC", "5.2.0", L"IMC", L"IMC_CK60_WM6", 33, "" }, // never the second CK60 record
        { "Intermec 741", "PocketPC", "4.21.0", L"IMC", L"IMC_7x1_WM3", 36, "" },
        { "LXE_MX8", "PocketPC", "6.5.3", L"LXE", L"LXE_MX8_6.5.3", 24, "" },
        { "Acme Gizmo 3000", "CEDevice", "5.0.0", L"UNK", L"Acme Gizmo 3000", -1, "" },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Oem);
        TerminalAnswers answers = AskTerminal(Profile(c.Oem, c.Type, c.Version));
        EXPECT_EQ(answers.Manufacturer, c.Manufacturer);
        EXPECT_EQ(answers.Platform, c.Platform);
        EXPECT_EQ(answers.PlatformId, c.Id);
        EXPECT_EQ(answers.Header, c.Header);
        EXPECT_EQ(answers.HeaderLength, static_cast<int>(std::strlen(c.Header)));
    }
}

// PocketPC 5.2.1 gives WM6 and 5.1.0 gives WM5. Lowercase "pocketpc" 4.21.0 still gives WM3, as
// does 3.0.0. SmartPhone answers the version text itself, and 0.0.0 gives CE00.
TEST(TerminalInformation, NamesTheOperatingSystemVersion)
{
    struct Case {
        const char* Type;
        const char* Version;
        const wchar_t* Name;
    } cases[] = {
        { "CEDevice", "5.0.1", L"CE50" }, { "PocketPC", "5.2.1", L"WM6" }, { "PocketPC", "5.1.0", L"WM5" },
        { "pocketpc", "4.21.0", L"WM3" }, { "SmartPhone", "6.5.21", L"6.5.21" }, { "PocketPC", "3.0.0", L"WM3" },
        { "PocketPC", "0.0.0", L"CE00" },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Version);
        EXPECT_EQ(AskTerminal(Profile("Symbol MC9090-G", c.Type, c.Version)).Version, c.Name);
    }
}

// Maker names or model prefixes map to three-letter codes; for example, "Apollo X" maps to MOT.
// Text that matches nothing gives UNK.
TEST(TerminalInformation, KnowsTheMakerCodes)
{
    struct Case {
        const wchar_t* Oem;
        const wchar_t* Code;
    } cases[] = {
        { L"Apollo X", L"MOT" }, { L"Casio PX-798", L"CAS" }, { L"CPT9400CE", L"CPH" }, { L"Viper-Net", L"DTL" },
        { L"Honeywell 99EX", L"HHP" }, { L"Intermec CN50", L"IMC" }, { L"F&S Elektronik", L"IND" },
        { L"Falcon 4410", L"PSC" }, { L"Psion Teklogix 7535", L"PSI" }, { L"Unitech PA600", L"UNI" },
        { L"Metrologic SP5500", L"MTL" }, { L"Something", L"UNK" },
    };
    for (const Case& c : cases)
        EXPECT_EQ(ManufacturerCode(c.Oem), c.Code) << c.Oem;
}

// Matching ignores case and must cover the whole text. "*CK3" fails on "ck31" because nothing
// takes the trailing "1". Consecutive stars may match nothing, "*" matches empty text, and "?"
// needs exactly one character.
TEST(TerminalInformation, MatchesWildcardsOverTheWholeText)
{
    EXPECT_TRUE(WildcardMatch(L"*MC9090*", L"symbol mc9090-g"));
    EXPECT_TRUE(WildcardMatch(L"Intermec 7?1*", L"intermec 751"));
    EXPECT_FALSE(WildcardMatch(L"*CK3", L"intermec ck31"));
    EXPECT_TRUE(WildcardMatch(L"*CK3**", L"intermec ck3"));
    EXPECT_FALSE(WildcardMatch(L"LXE_HX2", L"lxe_hx2 plus"));
    EXPECT_TRUE(WildcardMatch(L"*", L""));
    EXPECT_FALSE(WildcardMatch(L"?", L""));
}

// Expected values computed independently from the CRC-16 rule (register 0xA001, complemented).
TEST(TerminalInformation, FoldsARawSerialIntoEighteenDigits)
{
    // Raw texts from one character to a long run each fold to exactly 18 digits.
    struct Case {
        const wchar_t* Raw;
        const wchar_t* Serial;
    } cases[] = {
        { L"000102030405060708090A0B0C0D0E0F10111213", L"756799267567532724" },
        { L"?", L"225445744574457490" },
        { L"ABC", L"393436142959457440" },
        { L"{12345678-9ABC-DEF0-1122-334455667788}", L"129408550881209733" },
        { L"XXXXXXXXXXXXXXXXXXXXXXXXXXXXXXXXXXXXXXXXXXXXXXXXXXXXXXXXXXXXXXXXXXXXXX", L"731469456945694550" },
    };
    for (const Case& c : cases)
        EXPECT_EQ(SerialFromRawText(c.Raw), c.Serial) << c.Raw;
}

// The expected serial is the same as the fold of the first raw text in the previous test.
TEST(TerminalInformation, SerialComesFromTheUniqueIdOfASymbolTerminal)
{
    EXPECT_EQ(AskTerminal(kMc9090Profile).Serial, L"756799267567532724");
}

// With no serial source for the maker, GetSN returns 0 and writes "?".
TEST(TerminalInformation, ATerminalWithoutSerialSourceAnswersAQuestionMark)
{
    DeviceTestTerminal terminal(Profile("Unitech PA600", "PocketPC", "5.0.0"));
    LoadedLibrary library("VekTerminal.so");
    wchar_t buffer[260];
    EXPECT_EQ(library.Get<WideExport>("GetSN")(buffer), 0);
    EXPECT_STREQ(buffer, L"?");
}

// GetESN returns 1 and the ESN without its trailing blanks.
TEST(TerminalInformation, EsnLosesTrailingBlanks)
{
    DeviceTestTerminal terminal(kMc9090Profile);
    LoadedLibrary library("VekTerminal.so");
    wchar_t buffer[260];
    EXPECT_EQ(library.Get<WideExport>("GetESN")(buffer), 1);
    EXPECT_STREQ(buffer, L"S1234567890");
}

// The profile declares an "Application" volume, and the test creates its folder under the root.
// "sd" answers 1 with an empty path. RAM falls back to \My Documents and Flash to the declared
// volume. An unknown name or null answers 0.
TEST(TerminalInformation, SpecialPathsFallBackWhenNothingNamesAFolder)
{
    DeviceTestTerminal terminal(std::string(kMc9090Profile) + "[Storage]\nVolumes=Application\n");
    std::filesystem::create_directory(terminal.Root() / "Application");
    LoadedLibrary library("VekTerminal.so");
    auto special = library.Get<int (*)(const wchar_t*, wchar_t*)>("GetSpecialPath");
    wchar_t buffer[260];
    EXPECT_EQ(special(L"sd", buffer), 1);
    EXPECT_STREQ(buffer, L"");
    EXPECT_EQ(special(L"RAM", buffer), 1);
    EXPECT_STREQ(buffer, L"\\My Documents");
    EXPECT_EQ(special(L"Flash", buffer), 1);
    EXPECT_STREQ(buffer, L"\\Application");
    EXPECT_EQ(special(L"CD", buffer), 0);
    EXPECT_EQ(special(nullptr, buffer), 0);
}

// The request is UTF-16 and includes its terminator (sizeof request). size counts bytes including
// the terminator, so size / 2 - 1 is the character count: "MOT_MC9090_WM5" has 14 characters,
// giving 30 bytes. The caller frees the output with std::free. Any other request returns 1 and
// leaves output null.
TEST(TerminalInformation, RemoteCallAnswersOnlyThePlatformName)
{
    DeviceTestTerminal terminal(kMc9090Profile);
    LoadedLibrary library("VekTerminal.so");
    auto rapi = library.Get<int (*)(uint32_t, const uint8_t*, uint32_t*, uint8_t**, void*)>("RapiDllMain");
    const char16_t request[] = u"getvekplatform";
    uint32_t size = 0;
    uint8_t* output = nullptr;
    ASSERT_EQ(rapi(sizeof request, reinterpret_cast<const uint8_t*>(request), &size, &output, nullptr), 0);
    ASSERT_NE(output, nullptr);
    EXPECT_EQ(std::u16string(reinterpret_cast<const char16_t*>(output), size / 2 - 1), u"MOT_MC9090_WM5");
    std::free(output);
    const char16_t other[] = u"GetSN";
    output = nullptr;
    EXPECT_EQ(rapi(sizeof other, reinterpret_cast<const uint8_t*>(other), &size, &output, nullptr), 1);
    EXPECT_EQ(output, nullptr);
}
