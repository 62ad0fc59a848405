// Key names both ways: ParseKeyName and KeyCodeToName.
#include "shell/KeyCodes.h"
#include "shell/ParseKeyName.h"

#include <gtest/gtest.h>

#include <string>

namespace {

// The buffer starts filled with 'x', so a call that fails to write the terminator fails the check
// on name[2]. The function returns the two name characters and, when asked, whether the code had a
// name.
std::string NameOf(uint32_t code, bool* named = nullptr)
{
    char name[3] = {'x', 'x', 'x'};
    const bool result = KeyCodeToName(code, name);
    if (named != nullptr)
        *named = result;
    EXPECT_EQ(name[2], '\0');
    return std::string(name, 2);
}

struct NamedKey {
    const wchar_t* Name;
    uint32_t Code;
    const char* NameBack; // what KeyCodeToName gives for Code
};

TEST(KeyNames, ReadAndWriteTheSameCodes)
{
    const NamedKey keys[] = {
        {L"F1", 0x00700000, "F1"}, {L"F0", 0x00790000, "F0"}, {L"S1", 0x01700000, "S1"},
        {L"S3", 0x01720000, "S3"}, {L"C0", 0x02790000, "C0"}, {L"XF", 0x200F0000, "XF"},
        {L"Xa", 0x200A0000, "XA"}, {L"X0", 0x20000000, "X0"}, {L"^A", 0x02410000, "^A"},
        {L"^a", 0x02410000, "^A"}, {L"^7", 0x02370000, "^7"}, {L"EN", 13, "EN"}, {L"BS", 8, "BS"},
        {L"TB", 9, "TB"}, {L"CL", 27, "CL"}, {L"FL", 27, "CL"}, {L"SL", 27, "CL"},
        {L"PU", 0x210000, "PU"}, {L"PD", 0x220000, "PD"}, {L"ED", 0x230000, "ED"}, {L"HM", 0x240000, "HM"},
        {L"LF", 0x250000, "LF"}, {L"UP", 0x260000, "UP"}, {L"RG", 0x270000, "RG"}, {L"DW", 0x280000, "DW"},
        {L"TG", 0x80200000, "TG"}, {L"MT", 0x80210000, "MT"}, {L"**", 0x80FF0000, "**"},
        {L"PW", 0xC0130000, "PW"}, {L"_S", 0xC0160000, "_S"}, {L"V0", 0xC0010000, "V0"},
        {L"V+", 0xC0030000, "V+"}, {L"VT", 0xC0120000, "VT"}, {L"VL", 0xC0110000, "VL"},
        {L"N5", '5', "N5"}, {L"A5", '5', "N5"}, {L"AQ", 'Q', "AQ"}, {L"Aq", 'q', "Aq"}, {L"A|", '|', "A|"},
        // Codes the reader knows but that have no name of their own.
        {L"B+", 0x80240000, "??"}, {L"B-", 0x80280000, "??"}, {L"VV", 0xC0090000, "??"},
        {L"V>", 0xC0140000, "??"}, {L"V<", 0xC0150000, "??"}, {L"VS", 0xC0060000, "??"},
    };
    for (const NamedKey& key : keys) {
        SCOPED_TRACE(std::wstring(key.Name));
        EXPECT_EQ(ParseKeyName(key.Name), key.Code);
        bool named = false;
        EXPECT_EQ(NameOf(key.Code, &named), key.NameBack);
        EXPECT_EQ(named, std::string(key.NameBack) != "??");
    }
}

TEST(KeyNames, UnknownNamesGiveNoKey)
{
    // The rejected names include wrong lengths, a trailing blank, unknown letters or symbols after
    // a known first character, and lower-case forms of valid names ("en", "f1").
    for (const wchar_t* name : {L"Q1", L"ZZ", L"", L"F", L"FFF", L"EN ", L"XG", L"X", L"^!", L"^", L"V9", L"Vx",
             L"en", L"f1", L"B*"}) {
        SCOPED_TRACE(std::wstring(name));
        EXPECT_EQ(ParseKeyName(name), 0u);
    }
}

TEST(KeyNames, CodesWithoutAReaderNameStillHaveNames)
{
    // No name parses to these codes, yet KeyCodeToName still names them. Both 0x80200000 and
    // 0x80220000 come back as "TG".
    EXPECT_EQ(NameOf(0x2D0000), "IN");
    EXPECT_EQ(NameOf(0x2E0000), "DL");
    EXPECT_EQ(NameOf(0x80220000), "TG"); // the trigger notification
    EXPECT_EQ(NameOf(0x20030000), "X3"); // platform key 0xC3
    EXPECT_EQ(NameOf(0x02750000), "C6"); // control F6 is a function key before a control key
    bool named = true;
    EXPECT_EQ(NameOf(0xC0100000, &named), "??");
    EXPECT_FALSE(named);
    EXPECT_EQ(NameOf(0x12345678, &named), "??");
    EXPECT_FALSE(named);
}

} // namespace
