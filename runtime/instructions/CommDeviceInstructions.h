// The device instructions (CDC, CDD, CDF, CDI, CDO, CDP): they drive the
// script's own auxiliary devices, made by PCD, by name (default "Default"),
// on the interpreter thread. They exist in both generations.
//
// Variables: 99 "0" success / "1" failure; 95 the failure text: "Unknown
// device" (no device of that name), "Device Open failed", "Device Close
// failed", "Device Flush failed", "Device Send failed", "Print File failed",
// "Invalid data start", "Not enough buffer space" ("Device open failed" for
// the first open of CDP). A read that runs out of time runs the keyboard
// wait's time-out (97 "TO" when it is armed). Reads wait without limit: the
// runtime's communication time-out is 0.
//
// Made by CreateCommFunction on the interpreter thread and run there once.
#pragma once

#include "instructions/CommAgentInstructions.h"

class CVekAuxDevice;

class TVekFctCommsDevice : public TVekFctCommsAgent {
public:
    using TVekFctCommsAgent::TVekFctCommsAgent;

    // The receive buffer of CDI and the most it reads.
    static constexpr size_t kBufferSize = 4096;
    // The longest start or end pattern of CDI.
    static constexpr size_t kMaxPattern = 64;

protected:
    // The device argument 1 names; none: 99 "1" and 95 "Unknown device".
    [[nodiscard]] CVekAuxDevice* Device();
    // 99 "1" and 95 text.
    void Fail(const char* text);
    // The device reads' time-out: the communication time-out, no limit (-1)
    // for 0.
    [[nodiscard]] static int32_t ReadTimeout();
};

// CDC device: opens it.
class TVekFctCommsDeviceConnectV4 final : public TVekFctCommsDevice {
public:
    using TVekFctCommsDevice::TVekFctCommsDevice;

protected:
    void CheckParams() override { CheckAtLeast(2); }
    int32_t Execute() override;
};

// CDD device: closes it.
class TVekFctCommsDeviceDisconnectV4 final : public TVekFctCommsDevice {
public:
    using TVekFctCommsDevice::TVekFctCommsDevice;

protected:
    void CheckParams() override { CheckAtLeast(2); }
    int32_t Execute() override;
};

// CDF [device]: opens it and drops pending input.
class TVekFctCommsDeviceFlushV4 final : public TVekFctCommsDevice {
public:
    using TVekFctCommsDevice::TVekFctCommsDevice;

protected:
    void CheckParams() override { }
    int32_t Execute() override;
};

// CDI device variable start end maximum trailing: waits for the start
// pattern (consumed), reads up to the end pattern (removed) or the maximum,
// drops the trailing bytes, and stores what was read in the variable. A
// pattern that is empty or begins with "?" is none.
class TVekFctCommsDeviceInputV4 final : public TVekFctCommsDevice {
public:
    using TVekFctCommsDevice::TVekFctCommsDevice;

protected:
    void CheckParams() override { CheckAtLeast(7); }
    int32_t Execute() override;

private:
    // Argument i as a pattern: empty for none; BadParam(i) when longer than
    // kMaxPattern.
    [[nodiscard]] std::string_view Pattern(uint32_t i) const;
};

// CDO device fields...: writes the fields joined by "|".
class TVekFctCommsDeviceOutputV4 final : public TVekFctCommsDevice {
public:
    using TVekFctCommsDevice::TVekFctCommsDevice;

protected:
    void CheckParams() override { CheckAtLeast(3); }
    int32_t Execute() override;
};

// CDP device "file;start;end" variables escapes CR LF: sends a file, or the
// bytes from start to end (1-based), through the print conversion: "&" and
// a variable name, "\" and two hex digits, carriage returns and line feeds
// kept or dropped (each switch "Y" or not, "Y" when missing).
class TVekFctCommsDevicePrintV4 final : public TVekFctCommsDevice {
public:
    using TVekFctCommsDevice::TVekFctCommsDevice;

protected:
    void CheckParams() override { CheckAtLeast(7); }
    int32_t Execute() override;
};
