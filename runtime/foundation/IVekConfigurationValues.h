// The values that the settings record "VEK.cfg" keeps across restarts, as
// their owners hold them: the interpreter (language, date style, decimal and
// file separators, clock display, the texts of script variables 13, 14, 23 and
// 24, the terminal identifier text) and the communication settings (terminal
// and sub-network identifiers, host address). The date and time separators
// are not here: they live in DateTimeSettings.
//
// Implemented by the interpreter; SaveConfiguration and LoadConfiguration call
// it on the thread that saves or loads (start-up, shutdown, the interpreter
// thread after a dynamic variable changed a setting). Not owned by them.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

class IVekConfigurationValues {
public:
    virtual ~IVekConfigurationValues() = default;

    // 0-4; 1 French, 2 Dutch, 3 English.
    [[nodiscard]] virtual int32_t GetLanguage() const = 0;
    virtual void SetLanguage(int32_t language) = 0;
    // 4 month before day, 3 day before month.
    [[nodiscard]] virtual int32_t GetDateStyle() const = 0;
    virtual void SetDateStyle(int32_t style) = 0;
    [[nodiscard]] virtual char GetDecimalSeparator() const = 0;
    virtual void SetDecimalSeparator(char separator) = 0;
    // 1 for 24 hours, 2 for 12 hours.
    [[nodiscard]] virtual int32_t GetClockDisplay() const = 0;
    virtual void SetClockDisplay(int32_t display) = 0;
    // The field separator of delimited data files.
    [[nodiscard]] virtual char GetFileSeparator() const = 0;
    virtual void SetFileSeparator(char separator) = 0;

    // The value bytes of script variable 13, 14, 23 or 24 (any byte, NUL too).
    [[nodiscard]] virtual std::string GetVariableText(uint32_t number) const = 0;
    virtual void SetVariableText(uint32_t number, std::string_view bytes) = 0;

    // The terminal identifier text; the getter first refreshes the
    // interpreter's copy from the application shell.
    [[nodiscard]] virtual std::wstring GetTerminalIdText() = 0;
    virtual void SetTerminalIdText(std::wstring_view text) = 0;

    // Communication settings. Identifiers are 0-254.
    [[nodiscard]] virtual int32_t GetTerminalId() const = 0;
    virtual void SetTerminalId(int32_t id) = 0;
    [[nodiscard]] virtual int32_t GetSubNetworkId() const = 0;
    virtual void SetSubNetworkId(int32_t id) = 0;
    [[nodiscard]] virtual std::wstring GetHostAddress() const = 0;
    virtual void SetHostAddress(std::wstring_view address) = 0;
};
