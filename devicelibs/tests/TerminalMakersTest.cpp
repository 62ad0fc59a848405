// Serial numbers and ESNs of the other makers' terminals, through their
// identity libraries and the cellular line of the simulated terminal.
#include "DeviceTestTerminal.h"

#include "terminal/SerialNumber.h"

#include <cwchar>

namespace {

struct Answer {
    int Result = -1;
    std::wstring Text;
};

// The buffer is filled with '#' and its last slot is zeroed, so reading it stops within 260
// characters even if the export writes nothing.
Answer Ask(const std::string& profile, const char* function)
{
    DeviceTestTerminal terminal(profile);
    LoadedLibrary library("VekTerminal.so");
    wchar_t buffer[260];
    std::wmemset(buffer, L'#', 260);
    buffer[259] = 0;
    Answer answer;
    answer.Result = library.Get<int (*)(wchar_t*)>(function)(buffer);
    answer.Text = buffer;
    return answer;
}

// The identity is always CEDevice 5.0.0. extra appends keys to the same [Identity] section, such
// as MakerSerial.
std::string Identity(const std::string& oem, const std::string& extra = "")
{
    return "[Identity]\nOem=" + oem + "\nPlatformType=CEDevice\nOsVersion=5.0.0\n" + extra;
}

} // namespace

// When a maker has a source, GetSN returns 1 and the fold of that raw serial. An empty maker
// serial, or a maker without a source, returns 0 and "?".
TEST(TerminalMakers, SerialsComeFromEachMakersIdentityLibrary)
{
    struct Case {
        const char* Oem;
        const char* MakerSerial;
        const wchar_t* Raw; // null: no source answers
    } cases[] = {
        { "LXE_MX8", "LXE-0042", L"LXE-0042" },            // LXEapi
        { "Metrologic SP5500", "MTL77", L"MTL77" },        // SharpEx
        { "Intermec CN50", "CN50SERIAL12", L"CN50SERIAL12" }, // the 12-byte platform serial
        { "LXE_MX8", "", nullptr },
        { "Unitech PA600", "U1", nullptr },                // no source for this maker
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Oem);
        Answer answer = Ask(Identity(c.Oem, std::string("MakerSerial=") + c.MakerSerial + "\n"), "GetSN");
        if (c.Raw) {
            EXPECT_EQ(answer.Result, 1);
            EXPECT_EQ(answer.Text, SerialFromRawText(c.Raw));
        } else {
            EXPECT_EQ(answer.Result, 0);
            EXPECT_EQ(answer.Text, L"?");
        }
    }
}

// The [Phone] Serial passes through unchanged, inner space included. Without a [Phone] section the
// result is 0 and the text is not checked. Intermec CN50 answers its MakerSerial instead.
TEST(TerminalMakers, EsnOfOtherMakersIsTheCellularLinesSerial)
{
    struct Case {
        std::string Profile;
        int Result;
        const wchar_t* Esn;
    } cases[] = {
        { Identity("Unitech PA600") + "[Phone]\nSerial=356938035643809\n", 1, L"356938035643809" },
        { Identity("LXE_MX8") + "[Phone]\nSerial=IMEI 01\n", 1, L"IMEI 01" },
        { Identity("Unitech PA600"), 0, nullptr }, // no cellular line
        { Identity("Intermec CN50", "MakerSerial=ITC-9\n"), 1, L"ITC-9" }, // itc50
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Profile);
        Answer answer = Ask(c.Profile, "GetESN");
        EXPECT_EQ(answer.Result, c.Result);
        if (c.Esn) {
            EXPECT_EQ(answer.Text, c.Esn);
        }
    }
}
