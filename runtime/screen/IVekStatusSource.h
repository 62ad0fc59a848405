// What the status windows show of the runtime beyond the terminal's own
// state (power, connections), which they read themselves: the link of the
// communication worker, the script's clock mode, variable 71 and the
// interpreter's position.
//
// The application shell installs one (SetStatusSource) for as long as its
// main window lives; without one the status windows show the clock. Called
// on the user-interface thread while the windows paint.
#pragma once

#include <cstdint>
#include <string>

// The link as the status windows draw it.
struct TStatusLink {
    // 0 idle, 1 sending a frame, 2 unknown command received, 3 sending a file,
    // 4 receiving a file, 5 connecting, 6 direct output, 7 direct input, 8
    // printing.
    int32_t State = 0;
    uint32_t Percent = 101; // 0..100; above 100: none
    std::wstring Name;      // the file in transfer, or empty
    bool Active = false;    // an exchange runs
};

class IVekStatusSource {
public:
    virtual ~IVekStatusSource() = default;
    // False when there is no communication worker.
    [[nodiscard]] virtual bool GetLink(TStatusLink& link) = 0;
    // The script's clock shows 12 hours with an am/pm mark.
    [[nodiscard]] virtual bool IsClock12Hour() = 0;
    // Variable 71 as text (empty without a script).
    [[nodiscard]] virtual std::wstring GetInfoText() = 0;
    // "'program' @ line instruction" (empty without a script).
    [[nodiscard]] virtual std::wstring GetPositionText() = 0;
    // The WLAN signal in bars 0..5 from the WLAN library the script loaded;
    // -1 without a reading.
    [[nodiscard]] virtual int32_t GetWlanLevel() { return -1; }
};

void SetStatusSource(IVekStatusSource* source);
[[nodiscard]] IVekStatusSource* GetStatusSource();
