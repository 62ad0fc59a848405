/*
 * Drives a modem with AT commands through one module-wide state: a command port opened by
 * OpenModemPort and a flag set by OpenControl. Every command function answers false (or Unknown,
 * or 0) while no port is open, so OpenModemPort must succeed before any command is sent. Opening a
 * port again drops the previous port before the new one is tried.
 */
#include "links/GsmModemControl.h"

#include "platform/SerialPort.h"
#include "platform/Text.h"

#include <memory>

namespace VekAgent::GsmModemControl {

namespace {

constexpr uint32_t kPinTimeoutMs = 10000;

struct State {
    std::unique_ptr<Platform::ModemLine> Port;
    bool ControlOpen = false;
};

// A function-local static, made on first use and shared by every function here without a lock.
State& Module()
{
    static State state;
    return state;
}

} // namespace

bool OpenModemPort(std::wstring_view port, uint32_t baudRate)
{
    // The old port goes before the new open, so a failed open leaves no port at all rather than
    // the previous one.
    Module().Port.reset();
    auto opened = Platform::SerialPort::Open(port);
    if (!opened.Ok())
        return false;
    // A baudRate of 0 skips Configure, so the port keeps its current settings.
    if (baudRate != 0) {
        Platform::SerialSettings settings;
        settings.BaudRate = baudRate; // any rate is taken
        if (!(*opened)->Configure(settings).Ok())
            return false;
    }
    Module().Port = std::make_unique<Platform::ModemLine>(std::move(*opened));
    return true;
}

bool OpenControl(std::wstring_view deviceName)
{
    // The module is powered while its device is held; a port of ours is not
    // opened twice, so the hold is its being there.
    if (!Platform::SerialPort::Open(deviceName).Ok())
        return false;
    Module().ControlOpen = true;
    return true;
}

bool ClosePort()
{
    Module().Port.reset();
    return true;
}

bool CloseControl()
{
    Module().ControlOpen = false;
    return true;
}

bool ModemCommand(std::string_view command, uint32_t timeoutMs, std::vector<std::string>* lines)
{
    if (!Module().Port)
        return false;
    Platform::ModemAnswer answer = Module().Port->Command(command, timeoutMs);
    // When lines is given it receives the reply lines whatever the outcome; only a Success reply
    // makes the result true.
    if (lines)
        *lines = std::move(answer.Lines);
    return answer.Reply == Platform::ModemReply::Success;
}

bool ProbeModem()
{
    return Module().Port && Module().Port->Probe();
}

Platform::SimPinState PinState()
{
    return Module().Port ? Module().Port->GetSimPinState() : Platform::SimPinState::Unknown;
}

bool EnterPin(std::wstring_view pin)
{
    const std::string digits = Platform::WideToAnsi(pin);
    // A PIN that is not 4 to 8 digits would carry other text into the
    // command line; it is never sent.
    if (!Module().Port || !Platform::ModemLine::IsValidPin(digits))
        return false;
    // The PIN is quoted and the line ends with its own CR LF; the answer is awaited for up to
    // kPinTimeoutMs (10 s).
    return ModemCommand("AT+CPIN=\"" + digits + "\"\r\n", kPinTimeoutMs);
}

bool UnlockSim(std::wstring_view pin)
{
    const Platform::SimPinState state = PinState();
    // Ready already counts as unlocked and sends nothing. Only PinNeeded gets the PIN, and success
    // is checked by asking the state again, so any state other than Ready afterwards still fails.
    if (state == Platform::SimPinState::Ready)
        return true;
    return state == Platform::SimPinState::PinNeeded && EnterPin(pin) && PinState() == Platform::SimPinState::Ready;
}

bool CurrentOperator(std::wstring& name)
{
    std::string text;
    if (!Module().Port || !Module().Port->GetCurrentOperator(text))
        return false;
    name = Platform::AnsiToWide(text);
    return true;
}

bool SelectOperator(int32_t operatorNumber)
{
    // Numbers below 1, negatives included, are passed on as 0.
    return Module().Port && Module().Port->SelectOperator(operatorNumber < 1 ? 0 : operatorNumber);
}

bool WaitRegistered(int tries)
{
    return Module().Port && Module().Port->WaitNetworkRegistration(tries);
}

int32_t GetRegistrationState()
{
    return Module().Port ? Module().Port->GetLastRegistrationState() : 0;
}

} // namespace VekAgent::GsmModemControl
