// What the input controls ask of the terminal around them: the scanner's
// trigger as an edit box takes the focus, the release of the scanner's
// trigger key, the end of pending reads as a field goes, and the soft input
// method a picker selects. The controls know no device library; their
// screen object hands them the terminal's devices.
#pragma once

#include <cstdint>
#include <string_view>

class IVekInputDevices {
public:
    virtual ~IVekInputDevices() = default;
    // The scanner's trigger operation: 1 stops a read beam, 0 starts one.
    virtual void TriggerScanner(int stop) = 0;
    // The scanner's trigger key came up.
    virtual void ScannerKeyUp(uint32_t key) = 0;
    // Ends the scanner's and the RFID reader's pending reads.
    virtual void CancelReads() = 0;
    // Selects soft input method 1 (keyboard), 2 or 3 (the recognisers).
    virtual void SelectInputMethod(int32_t method) = 0;
};

// The soft input panel a field asks for (the input instructions' "M", "A",
// "A0" to "A3"): manual, or automatic with a kind 0 to 3.
struct CVekSoftInputRequest {
    bool Automatic = false;
    int32_t Kind = 0;

    // "A" first asks for the automatic panel, a digit "0" to "3" second
    // gives its kind; anything else is the manual panel, kind 0.
    [[nodiscard]] static CVekSoftInputRequest Parse(std::string_view text)
    {
        CVekSoftInputRequest request;
        request.Automatic = !text.empty() && text[0] == 'A';
        if (request.Automatic && text.size() >= 2 && text[1] >= '0' && text[1] <= '3')
            request.Kind = text[1] - '0';
        return request;
    }
};
