// The values the settings record keeps, as plain fields: what the
// interpreter and the communication settings hold, for the record's tests and
// its fuzz target. Counts the refreshes of the terminal identifier text.
#pragma once

#include "foundation/IVekConfigurationValues.h"

#include <cstdint>
#include <map>
#include <string>
#include <string_view>

namespace VekTest {

// Each getter returns and each setter overwrites one public field directly, with no checks or
// clamping, so a test can set a starting state or read the result straight from the fields.
class FakeConfigurationValues : public IVekConfigurationValues {
public:
    int32_t GetLanguage() const override { return Language; }
    void SetLanguage(int32_t language) override { Language = language; }
    int32_t GetDateStyle() const override { return DateStyle; }
    void SetDateStyle(int32_t style) override { DateStyle = style; }
    char GetDecimalSeparator() const override { return DecimalSeparator; }
    void SetDecimalSeparator(char separator) override { DecimalSeparator = separator; }
    int32_t GetClockDisplay() const override { return ClockDisplay; }
    void SetClockDisplay(int32_t display) override { ClockDisplay = display; }
    char GetFileSeparator() const override { return FileSeparator; }
    void SetFileSeparator(char separator) override { FileSeparator = separator; }
    // An unset number gives an empty string; find is used rather than operator[], so a read never
    // adds an entry to the map.
    std::string GetVariableText(uint32_t number) const override
    {
        auto it = Variables.find(number);
        return it == Variables.end() ? std::string() : it->second;
    }
    // Replaces any earlier text under the same number, and copies the bytes, so the caller's view
    // need not outlive the call.
    void SetVariableText(uint32_t number, std::string_view bytes) override
    {
        Variables[number] = std::string(bytes);
    }
    // Not const, unlike the other getters, because each call first bumps TerminalIdRefreshes; two
    // reads leave the count at 2.
    std::wstring GetTerminalIdText() override
    {
        ++TerminalIdRefreshes;
        return TerminalIdText;
    }
    // Setting the text leaves TerminalIdRefreshes unchanged; only reads are counted.
    void SetTerminalIdText(std::wstring_view text) override { TerminalIdText = text; }
    int32_t GetTerminalId() const override { return TerminalId; }
    void SetTerminalId(int32_t id) override { TerminalId = id; }
    int32_t GetSubNetworkId() const override { return SubNetworkId; }
    void SetSubNetworkId(int32_t id) override { SubNetworkId = id; }
    std::wstring GetHostAddress() const override { return HostAddress; }
    void SetHostAddress(std::wstring_view address) override { HostAddress = address; }

    int32_t Language = 3;
    int32_t DateStyle = 3;
    char DecimalSeparator = '.';
    int32_t ClockDisplay = 1;
    char FileSeparator = ',';
    std::map<uint32_t, std::string> Variables;
    std::wstring TerminalIdText;
    // Starts at zero and the class never resets it, so a test wanting a fresh count assigns it
    // itself.
    int TerminalIdRefreshes = 0;
    int32_t TerminalId = 0;
    int32_t SubNetworkId = 0;
    std::wstring HostAddress;
};

} // namespace VekTest
