// The GSM modem control of the agent's link layer: AT commands to the
// terminal's GSM module on its port, for an interface type that brings a
// cellular link up itself (nothing in the agent builds one yet).
//
// Module-level state: the control hold (the module's power) and the
// command port, each closed at start. One thread at a time; no lock.
#pragma once

#include "platform/ModemLine.h"

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace VekAgent::GsmModemControl {

// Opens the port for the AT exchange; a baud rate of 0 keeps the port's.
[[nodiscard]] bool OpenModemPort(std::wstring_view port, uint32_t baudRate);
// Holds the module's device (its power) for as long as the control is open.
[[nodiscard]] bool OpenControl(std::wstring_view deviceName);
bool ClosePort();
bool CloseControl();

// The command as written (its own CR LF); lines gets every reply line.
[[nodiscard]] bool ModemCommand(std::string_view command, uint32_t timeoutMs, std::vector<std::string>* lines = nullptr);
[[nodiscard]] bool ProbeModem();
[[nodiscard]] Platform::SimPinState PinState();
// Sends the PIN: only 4 to 8 digits are ever sent.
[[nodiscard]] bool EnterPin(std::wstring_view pin);
[[nodiscard]] bool UnlockSim(std::wstring_view pin);
[[nodiscard]] bool CurrentOperator(std::wstring& name);
[[nodiscard]] bool SelectOperator(int32_t operatorNumber);
[[nodiscard]] bool WaitRegistered(int tries);
[[nodiscard]] int32_t GetRegistrationState();

} // namespace VekAgent::GsmModemControl
