// PGS: the named system parameters. One statement sets or reads any number
// of name/value pairs from argument 2: audio levels, backlight and suspend
// time-outs, the Bluetooth radio, scan-service and scanner parameters, the
// RFID reader, the log listener port, the agent flag, and read-only facts
// (operating system, screen size, signal strengths). Names are compared
// without regard to case, in the order of the tables in the source file; each
// maps to one call into the hardware abstraction library, the terminal
// information library, the logger or the interpreter.
//
// Results: variable 99 is "0" before the first pair and "1" once a pair
// fails; later pairs still run. Set: an unknown name, a value a row refuses
// or a missing value is TXCeptInterpreterBadParam for the value's argument
// (pairs before it stay applied); a row whose service is missing only fails.
// Get: a pair whose receiving variable is missing or a system variable is
// skipped; a failing row stores what its table says and fails.
//
// A name that names a system variable (below 100) reads or writes that
// variable instead.
//
// The agent flag (VEK_AGENT) lives in the interpreter
// (TVekInterpreter::GetAgentFlag / SetAgentFlag); see ParamFamily.h for the
// families that read it.
//
// The WLAN, RFID and scanner rows use the libraries the script loaded with its
// initialisation instruction (CVekDeviceWrappers); without one they answer
// as the tables say for a missing library.
//
// The scanner rows (SCAN_BTMAC, SCAN_ISBTCONNECTED, SCAN_LAST_TYPE,
// SCAN_LAST_AIM and the other "SCAN_" names) go to the scanner library the
// script loaded; SCAN_LAST_DATA and the scan's type are the last scan the
// main window read (the application's keys keep it).
#pragma once

#include "instructions/ParamInstruction.h"

#include "foundation/TStringDictionary.h"

class TVekFctParamsGeneralSystem final : public TVekFctParams {
public:
    using TVekFctParams::TVekFctParams;

    // The scan-service parameters set so far (name, value), process-wide.
    static TStringDictionary& GetScanServiceSettings();

protected:
    void Set() override;
    void Get() override;

private:
    // False when the row's service is missing or fails; throws
    // TXCeptInterpreterBadParam(i + 1) for a name no row takes or a value
    // the row refuses.
    bool SetOne(uint32_t i);
    // False when the row failed (the variable holds what the table says).
    bool GetOne(uint32_t i, TVekVariable& variable);
};
