/*
 * The communication worker's command loop and link handling. Construction adds a scan-service
 * device entry; Run takes each posted command, maps its message parameter back to a reply record,
 * and runs the transfer commands through RunCommand. RunCommand turns thrown exceptions into frame
 * outcomes, fills the exchange results, and Run then signals the reply and wakes the interpreter.
 * Connect, OpenAuxLinkDevice and OpenLinkByConnection pick a connection, protocol and link device
 * from the configured lists, and keep the current ones when the names match. The link device
 * changes only through SetLinkDevice under m_deviceLock, so PostQuit can interrupt it from any
 * thread, and CloseLink waits on m_runLock for a running command before tearing the link down.
 */
#include "comms/TCommThread.h"

#include "comms/ModemServices.h"

#include "comms/FtpClient.h"
#include "comms/TDevSerialLine.h"
#include "comms/TDeviceSockFTP.h"
#include "comms/TDeviceNetTCP.h"
#include "comms/TDeviceNetUDP.h"
#include "comms/TDeviceNetUDPWan.h"
#include "comms/TDeviceNetUDPWanUSB.h"

#include "foundation/TException.h"
#include "foundation/TLogicalFiles.h"
#include "platform/Clock.h"
#include "platform/Text.h"

#include <cstdio>
#include <cstring>
#include <utility>

TCommThread::TCommThread(
    TLogicalFiles& files, TCommCompletion& completion, std::function<void()> wakeInterpreter)
    : TThread(QueueMode::With)
    , m_files(files)
    , m_completion(completion)
    , m_wakeInterpreter(std::move(wakeInterpreter))
{
    SetStage("Wait...");
    // The "SCANSVC" entry goes in front of "Default", so the device list starts with two entries;
    // its port default is cleared because the scan service opens no port.
    TDeviceEntry scan;
    scan.Name = L"SCANSVC";
    scan.Type = kDeviceScanService;
    scan.Port.clear();
    m_lists.Devices.AddOrUpdate(std::move(scan));
}

// PostQuit first interrupts the device and queues the quit, so the join below cannot wait on a
// blocked device call.
TCommThread::~TCommThread()
{
    // Whatever the thread waits for ends now, so it is joined without a
    // limit: nothing it uses may go before it has.
    PostQuit();
    // The thread is joined only when Start resumed it; a thread that never ran has no loop to end.
    if (m_started)
        (void)GetThreadHandle().Join(Platform::kInfinite);
    m_connection.reset();
    // The progress sink captures this object through SetHooks' lambda, so both sinks are cleared
    // before the members it reaches are destroyed.
    ModemServices::SetProgressSink(nullptr);
    ModemServices::SetTraceSink(nullptr);
    m_protocol.reset();
    SetLinkDevice(nullptr);
    m_bluetoothConnection.reset();
    m_connection.reset();
}

std::unique_ptr<IVekCommThread> TCommThread::Make(
    TLogicalFiles& files, TCommCompletion& completion, std::function<void()> wakeInterpreter)
{
    return std::make_unique<TCommThread>(files, completion, std::move(wakeInterpreter));
}

// When Resume throws a TException the answer is false and m_started stays false, so the destructor
// does not join.
bool TCommThread::Start()
{
    try {
        Resume();
        m_started = true;
        return true;
    } catch (const TException&) {
        return false;
    }
}

void TCommThread::PostQuit()
{
    // m_stopping is set first so that SetLinkDevice interrupts any device installed after this
    // point; InterruptLinkDevice below only reaches the current one.
    m_stopping.store(true);
    m_interruptEvent.Set();
    InterruptLinkDevice();
    PostCommand(kCmdQuit);
}

void TCommThread::RequestAbort()
{
    // Run zeroes the counter when it takes a command, so a request counted between commands does
    // not abort the next one.
    m_abortCounter.fetch_add(1);
    m_interruptEvent.Set();
}

// The event is manual-reset, so once an abort or stop sets it each Wait returns at once and the
// next loop check answers false. A Wait that times out falls to the deadline check: with ms 1000,
// Wait is asked for whatever remains of the 1000 ms.
bool TCommThread::PauseUnlessAborted(uint32_t ms)
{
    const uint64_t deadline = Platform::ClockNowMs() + ms;
    for (;;) {
        if (AbortRequested())
            return false;
        const uint64_t now = Platform::ClockNowMs();
        if (now >= deadline)
            return true;
        (void)m_interruptEvent.Wait(static_cast<uint32_t>(deadline - now));
    }
}

void TCommThread::SetLinkDevice(std::shared_ptr<TDevice> device)
{
    // gone is declared before the lock guard, so the guard is released first and the old device is
    // destroyed outside m_deviceLock.
    std::shared_ptr<TDevice> gone;
    std::lock_guard lock(m_deviceLock);
    if (device && m_stopping.load())
        device->Interrupt();
    gone = std::exchange(m_linkDevice, std::move(device));
}

void TCommThread::InterruptLinkDevice()
{
    std::lock_guard lock(m_deviceLock);
    if (m_linkDevice)
        m_linkDevice->Interrupt();
}

void TCommThread::PostCommand(uint32_t code, TCommCompletion* reply)
{
    uint32_t parameter = 0;
    {
        std::lock_guard lock(m_lock);
        // Each post takes a fresh parameter and Run erases the entry it finds, so several queued
        // commands each keep their own reply record.
        parameter = m_nextReply++;
        m_replies[parameter] = reply != nullptr ? reply : &m_completion;
    }
    PostMessage(code, parameter);
}

void TCommThread::SetStage(const char* label)
{
    // Only a pointer to a literal is published for fault reports, so relaxed ordering is enough.
    m_stageLabel.store(label, std::memory_order_relaxed);
}

// --- Settings ---------------------------------------------------------------

void TCommThread::SetTerminalID(uint32_t value)
{
    // The value is stored before the repaint so the status bar reads the new one; a protocol made
    // later gets it from SelectProtocol.
    m_terminalId = value;
    if (m_hooks.RepaintStatusBar)
        m_hooks.RepaintStatusBar();
    if (m_protocol)
        m_protocol->SetTerminalID(value);
}

void TCommThread::SetSubNetID(uint32_t value)
{
    m_subNetId = value;
    if (m_protocol)
        m_protocol->SetSubNetID(value);
    // The UDP devices bind their ports by the identifier: the next link opens
    // a new device.
    if (m_linkDevice) {
        // The next OpenLinkDevice no longer finds a matching name, so MakeDevice builds a device
        // with the new identifier.
        SetLinkDevice(nullptr);
        m_linkDeviceName.clear();
    }
}

std::wstring TCommThread::GetHostAddress() const
{
    std::lock_guard lock(m_lock);
    return m_hostAddress;
}

void TCommThread::SetHostAddress(std::wstring_view address)
{
    std::lock_guard lock(m_lock);
    // At most kHostAddressLength - 1 characters are kept; longer input is cut, not refused.
    m_hostAddress = std::wstring(address.substr(0, kHostAddressLength - 1));
}

TDeviceEntry& TCommThread::AddDevice(
    std::wstring_view name, uint32_t type, std::wstring_view port, std::wstring_view parameters)
{
    TDeviceEntry entry;
    entry.Name = name;
    entry.Type = type;
    entry.Port = port;
    entry.Parameters = parameters;
    // Adding under an existing name replaces that entry's fields in place, so the returned
    // reference points to the list's own entry.
    return m_lists.Devices.AddOrUpdate(std::move(entry));
}

// --- Shell hooks --------------------------------------------------------------

void TCommThread::RepaintStatusBar() const
{
    if (m_hooks.RepaintStatusBar)
        m_hooks.RepaintStatusBar();
}

void TCommThread::CommsActivity(bool on, uint32_t value)
{
    if (m_hooks.CommsActivity)
        m_hooks.CommsActivity(on, value);
}

void TCommThread::ShowMessage(std::wstring_view title, std::wstring_view text)
{
    if (m_hooks.ShowMessage)
        m_hooks.ShowMessage(title, text);
}

void TCommThread::Log(std::string_view line)
{
    if (m_hooks.Log)
        m_hooks.Log(line);
}

void TCommThread::Indicate(bool sending)
{
    // No hook or mode kIndicatorNone shows nothing; kIndicatorTexts shows words and any other mode
    // shows arrows.
    if (!m_hooks.ShowIndicator || m_indicatorMode == kIndicatorNone)
        return;
    if (m_indicatorMode == kIndicatorTexts)
        m_hooks.ShowIndicator(sending ? L"Sending..." : L"Receiving...");
    else
        m_hooks.ShowIndicator(sending ? L">>>>" : L"<<<<");
}

void TCommThread::HideIndicator()
{
    if (m_hooks.ShowIndicator)
        m_hooks.ShowIndicator(L"");
}

// --- The command loop -----------------------------------------------------------

uint32_t TCommThread::Run()
{
    for (;;) {
        // Each round shows the link as idle before waiting, so a status left by the last command
        // does not linger.
        SetLinkStatus(0, L"");
        SetStage("Wait...");
        uint32_t code = 0;
        uint32_t parameter = 0;
        // GetMessage answering false ends the loop just as a quit does.
        if (!GetMessage(code, parameter))
            return 0;
        TCommCompletion* reply = nullptr;
        {
            // The reply entry is taken even for codes that are skipped below, so m_replies does
            // not keep entries for ignored commands.
            std::lock_guard lock(m_lock);
            auto found = m_replies.find(parameter);
            if (found != m_replies.end()) {
                reply = found->second;
                m_replies.erase(found);
            }
        }
        // A stop that comes while the event is cleared sets it again.
        m_interruptEvent.Reset();
        // An abort left over from an earlier command does not end this one.
        m_abortCounter = 0;
        if (m_stopping.load())
            m_interruptEvent.Set();
        // A quit signals no reply record and does not wake the interpreter.
        if (code == kCmdQuit)
            return 0;
        switch (code) {
        case kCmdSend:
        case kCmdReceive:
        case kCmdCheck:
        case kCmdServerMode:
        case kCmdDirectOut:
        case kCmdDirectIn:
        case kCmdModemDial:
        case kCmdFilePrint:
            break;
        default:
            continue; // connect and unknown codes: nothing, no reply
        }
        {
            // m_running is set under m_runLock, and the condition variable is notified only after
            // it is cleared, so CloseLink's wait sees a consistent flag.
            std::lock_guard lock(m_runLock);
            m_running = true;
        }
        const int32_t result = RunCommand(code);
        {
            std::lock_guard lock(m_runLock);
            m_running = false;
        }
        m_runEnded.notify_all();
        // reply is null only when no entry was found for the parameter; then only the interpreter
        // is woken.
        if (reply != nullptr) {
            reply->Status = result;
            reply->Event.Set();
        }
        if (m_wakeInterpreter)
            m_wakeInterpreter();
    }
}

int32_t TCommThread::RunCommand(uint32_t code)
{
    // Only codes 3 to 8, 10 and 11 get past Run's filter, so the empty slots are never used; code
    // 10, for example, gives "CmdModemDial".
    static constexpr const char* kStages[] = { "", "", "CmdConnect", "CmdSend", "CmdReceive", "CmdCheck",
        "CmdServerMode", "CmdDirectOut", "CmdDirectIn", "", "CmdModemDial", "CmdFilePrint" };
    SetStage(kStages[code]);
    // Direct output is too short for the hot keys to end it; everything else
    // may be aborted while it runs.
    const bool transfer = code != kCmdDirectOut;
    if (transfer) {
        CommsActivity(true, 1);
        m_busy = true;
    }
    // Only send, receive and server mode start fresh results and clear the last answer; the other
    // commands report the answer left by an earlier exchange.
    if (code == kCmdSend || code == kCmdReceive || code == kCmdServerMode) {
        m_results = TCommExchangeResults {};
        m_results.StartTick = Platform::GetTickCount();
        m_lastReplyCommand.clear();
        m_lastReplyData.clear();
    }
    // The logical files are closed before commands in which the host may touch them; direct output
    // and input, and dialling, keep them open.
    if (code == kCmdSend || code == kCmdReceive || code == kCmdCheck || code == kCmdServerMode
        || code == kCmdFilePrint)
        m_files.CloseAll(); // the host may read or replace them

    int32_t result = kResultRejected;
    try {
        result = RunCommandWork(code);
    } catch (const TXCeptNetwork& e) {
        result = NetworkFailure(code, e);
    } catch (const TException& e) {
        // Whatever a command's work throws ends that command, never the
        // thread: the link is closed and the script hears of the failure.
        char line[96];
        std::snprintf(line, sizeof line, "TCommThread %s: %s", GetStageLabel(), e.GetClassName());
        Log(line);
        CloseLinkDevice();
        result = kResultRejected;
    }
    if (code == kCmdServerMode) {
        // Server mode always ends here, and the indicator mode falls back to none, so the next
        // server mode needs SetIndicatorMode again.
        m_serverMode = false;
        m_indicatorMode = kIndicatorNone;
        HideIndicator();
    }

    if (transfer) {
        CommsActivity(false, 0);
        m_busy = false;
    }
    // An abort replaces any outcome, including a good one.
    if (AbortRequested())
        result = kResultAborted;
    // The two-character result code comes from the last answer's command, padded with spaces: a
    // command "A" gives 'A' and ' ', and an empty one gives two spaces.
    m_results.ResultCode[0] = m_lastReplyCommand.size() > 0 ? m_lastReplyCommand[0] : ' ';
    m_results.ResultCode[1] = m_lastReplyCommand.size() > 1 ? m_lastReplyCommand[1] : ' ';
    if (m_lastReplyCommand.empty())
        m_results.ResultCode[0] = m_results.ResultCode[1] = ' ';
    m_results.ResultText = m_lastReplyData;
    m_results.Received.assign(m_frame.Data, m_frame.Length);
    // On an FTP link the script's error text is what the server said last.
    m_results.LinkType = m_protocolEntry != nullptr ? static_cast<int32_t>(m_protocolEntry->Kind) : -1;
    m_results.LastLinkText = m_results.LinkType == TProtocolEntry::kFileTransfer ? FtpGetLastReply() : "";
    return result;
}

int32_t TCommThread::NetworkFailure(uint32_t code, const TXCeptNetwork& e)
{
    const uint32_t kind = e.GetCode();
    CloseLinkDevice();
    // While stopping nobody is left to read a box. A receive shows every
    // failure; the other commands leave out a closed or unreachable link.
    const bool shown = code == kCmdReceive || (kind != TXCeptNetwork::kConnectionClosed && kind != 2);
    if (shown && !m_stopping.load()) {
        wchar_t text[256];
        // When the exception names no source file, "?" stands in the box; swprintf is bounded by
        // the 256-character buffer.
        const std::wstring source = e.GetSourceFile() ? *e.GetSourceFile() : std::wstring(L"?");
        std::swprintf(text, sizeof text / sizeof text[0], L"Unhandled %ld [%ls @ %d]",
            static_cast<long>(e.GetSystemError()), source.c_str(), static_cast<int>(e.GetSourceLine()));
        ShowMessage(L"ThreadHandler : Network Error", text);
    }
    // Every network failure, shown or not, answers kFrameLinkLost.
    return kFrameLinkLost;
}

int32_t TCommThread::RunCommandWork(uint32_t code)
{
    switch (code) {
    case kCmdSend:
        return SendCommand(m_frame);
    case kCmdReceive: {
        // The expected answer is the first two bytes of the command the script put in the frame
        // record.
        const std::string expected(m_frame.Command, 2);
        return ReceiveAndDispatch(expected);
    }
    case kCmdCheck: {
        // Check sends "SR" with data "1" and waits for "ST"; when the send itself fails, its
        // outcome is answered without waiting.
        m_frame.SetCommand("SR");
        m_frame.Separator = '|';
        m_frame.SetData("1");
        const int32_t sent = SendFrame(m_frame);
        if (sent != kFrameGood)
            return sent;
        return ReceiveAndDispatch("ST");
    }
    case kCmdServerMode: {
        m_serverMode = true;
        int32_t result = kFrameGood;
        // Only an abort, a lost link, or the dispatcher clearing m_serverMode ends the loop; other
        // receive outcomes just go round again.
        while (m_serverMode) {
            SetLinkStatus(0, L"");
            const int32_t received = ReceiveFrame(m_frame, kNoTimeLimit);
            if (received == kFrameAborted) {
                result = kFrameAborted;
                break;
            }
            if (received == kFrameLinkLost) {
                result = kFrameLinkLost;
                break;
            }
            if (received == kFrameGood)
                (void)DispatchHostCommand(m_frame, "??");
        }
        return result;
    }
    case kCmdDirectOut:
        SetLinkStatus(6, L"");
        return DirectOut();
    case kCmdDirectIn:
        SetLinkStatus(7, L"");
        return DirectIn();
    case kCmdModemDial:
        return DialModem();
    case kCmdFilePrint:
        return PrintFile();
    default:
        return kResultRejected;
    }
}

int32_t TCommThread::ReceiveAndDispatch(std::string_view expected)
{
    for (;;) {
        // Outcomes other than good, aborted or link lost, and good frames the dispatcher answers 0
        // for, keep the loop waiting with no time limit.
        const int32_t received = ReceiveFrame(m_frame, kNoTimeLimit);
        if (received == kFrameAborted || received == kFrameLinkLost)
            return received;
        if (received == kFrameGood && DispatchHostCommand(m_frame, expected) == 1)
            return kFrameGood;
    }
}

// --- Links ---------------------------------------------------------------------

int32_t TCommThread::Connect(std::wstring_view linkName, std::wstring_view linkHeader)
{
    // The connection is selected first because it may close the current link; the protocol, the
    // device, the dial-up connect, activation and opening then follow in that order.
    SetStage("Connect");
    TLinkEntry* link = m_lists.Links.Find(linkName);
    // An unknown link name answers -1 before anything of the current link changes.
    if (link == nullptr)
        return -1;
    // The name is set before SelectConnection, which saves and restores it around its CloseLink.
    m_linkEntryName = linkName;
    try {
        SelectConnection(link->Connection);
        SelectProtocol(link->Protocol);
        if (m_protocol) {
            // A host address of 0 leaves the protocol's own peer address.
            if (link->HostAddress != 0)
                m_protocol->SetPeerAddress(link->HostAddress);
            if (!linkHeader.empty())
                m_protocol->SetLinkHeader(Platform::WideToAnsi(linkHeader.substr(0, 4)));
        }
        const TConnectionEntry* connection = m_lists.Connections.Find(link->Connection);
        if (connection == nullptr)
            connection = m_lists.Connections.Find(L"Default");
        // With no protocol entry, the device comes from the connection's device name, as for
        // kOnDevice.
        OpenLinkDevice(connection != nullptr ? connection->Device : L"Default",
            m_protocolEntry != nullptr ? m_protocolEntry->Kind : TProtocolEntry::kOnDevice);
        if (m_connection)
            m_connection->Connect();
        m_linkDevice->Activate();
        // A link entry without an address opens on the address set by SetDefaultAddress.
        const std::wstring address = link->Address.empty() ? m_defaultAddress : link->Address;
        std::optional<std::wstring> dialAddress = m_connection ? m_connection->GetAddress() : std::nullopt;
        const std::wstring_view dialView
            = dialAddress ? std::wstring_view(*dialAddress) : std::wstring_view();
        // The dial-up connection's address is passed only when a connection exists and gives one;
        // otherwise the device gets a null pointer.
        const int32_t opened = m_linkDevice->Open(address, dialAddress ? &dialView : nullptr);
        // An FTP link reports a failed log-in by staying closed.
        if (m_protocolEntry != nullptr && m_protocolEntry->Kind == TProtocolEntry::kFileTransfer
            && !m_linkDevice->IsOpen())
            return -1;
        if (opened == 1 && m_protocol && m_protocol->GetVersion() == 20) {
            // A radio host speaks first, with the clock. Its frame goes into
            // a record of its own: the script's record may already hold what
            // it is about to send.
            m_abortCounter = 0;
            TCommFrame clock;
            const int32_t received = ReceiveFrame(clock, kNoTimeLimit);
            if (received != kFrameGood || DispatchHostCommand(clock, "TT") != 1) {
                m_linkDevice->Close();
                m_linkDevice->Deactivate();
                return -1;
            }
        }
        return 0;
    } catch (const TXCeptNetwork& e) {
        // Codes up to 2 close and deactivate the device, 3 and 4 drop the dial-up connection, any
        // code up to 4 answers -1, and the rest are rethrown to the caller.
        const uint32_t kind = e.GetCode();
        if (kind == TXCeptNetwork::kDeviceBusy && m_linkDevice) {
            ShowMessage(L"VEK Information",
                L"Device : " + m_linkDevice->GetTypeName()
                    + L" is busy. Probably taken by another application");
        }
        if (kind <= 2 && m_linkDevice) {
            m_linkDevice->Close();
            m_linkDevice->Deactivate();
        }
        if (kind == 3 || kind == 4)
            m_connection.reset();
        if (kind <= 4)
            return -1;
        throw;
    }
}

void TCommThread::SelectConnection(std::wstring_view name)
{
    const TConnectionEntry* entry = m_lists.Connections.Find(name);
    if (entry == nullptr)
        entry = m_lists.Connections.Find(L"Default");
    // A connection of the same entry name is kept as it is, connected or not.
    if (m_connection && entry != nullptr && m_connection->GetName() == entry->Name)
        return;
    // Every other case drops the current connection; only PPP and GPRS entries build a new one
    // below.
    m_connection.reset();
    if (entry == nullptr)
        return;
    if (entry->Kind != TConnectionEntry::kPPP && entry->Kind != TConnectionEntry::kGPRS)
        return;
    // The modem: a serial device's port at that device's speed, or the
    // link of another kind of device.
    const TDeviceEntry* device = m_lists.Devices.Find(entry->Device);
    if (device == nullptr)
        device = m_lists.Devices.Find(L"Default");
    // The link goes with the old connection; the link being opened stays
    // the current one.
    const std::wstring linkEntryName = m_linkEntryName;
    // Mode 1 also drops the device, the protocol and the Bluetooth device-connection, so Connect's
    // later steps build them again.
    CloseLink(1);
    m_linkEntryName = linkEntryName;
    std::wstring modemName;
    uint32_t speed = 0;
    bool internalModem = false;
    if (device != nullptr) {
        switch (device->Type) {
        case kDeviceSerial: {
            // The serial device is made only to parse the entry's parameters for its speed; a
            // parsed speed of 0 becomes 115200.
            TDevSerialLine serial(device->Port);
            serial.ApplyParams(Platform::WideToAnsi(device->Parameters));
            modemName = device->Port;
            speed = serial.GetSettings().BaudRate != 0 ? serial.GetSettings().BaudRate : 115200;
            const std::wstring internal = GetInternalModemName();
            // The flag is set only when the hardware library names a port equal to this one; an
            // empty answer never matches.
            internalModem = !internal.empty() && internal == modemName;
            break;
        }
        case kDeviceIrCOMM:
            modemName = L"Generic IrDA";
            break;
        case kDeviceBluetooth:
            modemName = L"Bluetooth";
            break;
        case kDeviceSerialUSB:
            modemName = L"USB Cable:";
            break;
        default:
            break;
        }
    }
    // A GPRS entry goes through the library's dialer when the hook gives one, and over the modem
    // otherwise.
    std::shared_ptr<IGprsDialer> gprs = m_hooks.GetGprs ? m_hooks.GetGprs() : nullptr;
    if (entry->Kind == TConnectionEntry::kPPP)
        m_connection = std::make_unique<TConnectionPPP>(entry->Name, modemName, internalModem, speed);
    else if (gprs)
        m_connection = std::make_unique<TConnectionGPRSDLL>(entry->Name, modemName, internalModem, speed, gprs);
    else
        m_connection = std::make_unique<TConnectionGPRS>(entry->Name, modemName, internalModem, speed);
    m_connection->ApplyParams(Platform::WideToAnsi(entry->Parameters));
}

void TCommThread::SetHooks(TCommHooks hooks)
{
    m_hooks = std::move(hooks);
    ModemServices::SetTraceSink(m_hooks.TraceApi);
    // An empty text shows the link as idle; any other text shows state 5 with percent out of 100.
    // A percent of 0 keeps the stored count, as SetLinkStatus does for any 0.
    ModemServices::SetProgressSink([this](std::wstring_view text, uint32_t percent) {
        if (text.empty())
            SetLinkStatus(0, L"");
        else
            SetLinkStatus(5, text, percent, 100);
    });
}

void TCommThread::SelectProtocol(std::wstring_view name)
{
    TProtocolEntry* entry = m_lists.Protocols.Find(name);
    if (entry == nullptr)
        entry = m_lists.Protocols.Find(L"Default");
    // When neither the name nor "Default" is found, a TException ends the link opening.
    if (entry == nullptr)
        throw TException();
    // The selection is kept when a protocol object exists or the entry is a file transfer, which
    // never has one.
    if (m_protocolEntry != nullptr && m_protocolEntry->Name == entry->Name
        && (m_protocol || entry->Kind == 4))
        return;
    m_protocol.reset();
    m_protocolEntry = nullptr;
    // A kind above kFileTransfer throws after the current protocol is already dropped.
    if (entry->Kind > TProtocolEntry::kFileTransfer)
        throw TException();
    if (entry->Kind != TProtocolEntry::kFileTransfer) {
        // The minor version is the last digit of the framing version: 31 gives minor 1.
        m_protocol = TProtocol::Create(entry->Version, m_terminalId.load(), m_subNetId.load());
        m_protocol->SetMinorVersion(entry->Version % 10);
        m_protocol->ApplyParams(Platform::WideToAnsi(entry->Parameters));
        if (m_hooks.GetLinkHeader)
            m_protocol->SetHardwareLinkHeader(m_hooks.GetLinkHeader());
    }
    // The pointer refers to the list's entry, so a later update under the same name changes what
    // it sees.
    m_protocolEntry = entry;
}

std::unique_ptr<TDevice> TCommThread::MakeDevice(uint32_t type, const TDeviceEntry* entry) const
{
    // The network devices receive the sub-network identifier when they are made, which is why
    // SetSubNetID drops the link device.
    switch (type) {
    case kDeviceNetUDP:
        return std::make_unique<TDeviceNetUDP>(m_subNetId.load());
    case kDeviceNetUDPWan:
        return std::make_unique<TDeviceNetUDPWan>(m_subNetId.load());
    case kDeviceNetUDPWanUSB:
        return std::make_unique<TDeviceNetUDPWanUSB>(m_subNetId.load());
    case kDeviceNetTCP:
        return std::make_unique<TDeviceNetTCP>();
    case kDeviceSockFTP:
        return std::make_unique<TDeviceSockFTP>();
    default:
        return MakeTerminalLinkDevice(type, entry);
    }
}

void TCommThread::OpenLinkDevice(std::wstring_view deviceName, uint32_t protocolKind)
{
    std::wstring name;
    uint32_t type = 0;
    const TDeviceEntry* entry = nullptr;
    // Only kOnDevice reads a device entry; each network transport has a fixed device name and type
    // and no entry.
    switch (protocolKind) {
    case TProtocolEntry::kOnDevice:
        entry = m_lists.Devices.Find(deviceName);
        if (entry == nullptr)
            entry = m_lists.Devices.Find(L"Default");
        if (entry == nullptr)
            throw TException();
        name = entry->Name;
        type = entry->Type;
        break;
    case TProtocolEntry::kNetUDP:
        name = L"NetUDP";
        type = kDeviceNetUDP;
        break;
    case TProtocolEntry::kNetUDPWan:
        name = L"NetUDPWan";
        type = kDeviceNetUDPWan;
        break;
    case TProtocolEntry::kNetTCP:
        name = L"NetTCP";
        type = kDeviceNetTCP;
        break;
    case TProtocolEntry::kFileTransfer:
        name = L"SockFTP";
        type = kDeviceSockFTP;
        break;
    default:
        throw TException();
    }
    // A device of the same name is reused as it is, and its parameters are not applied again.
    if (m_linkDevice && name == m_linkDeviceName)
        return;
    SetLinkDevice(nullptr);
    m_linkDeviceName.clear();
    std::shared_ptr<TDevice> device = TakeLinkDevice(type, entry);
    // An FTP device takes its user, password, folder and passive settings from the protocol entry;
    // the other network devices get no parameters.
    if (entry != nullptr)
        device->ApplyParams(Platform::WideToAnsi(entry->Parameters));
    else if (type == kDeviceSockFTP && m_protocolEntry != nullptr)
        device->ApplyParams(Platform::WideToAnsi(m_protocolEntry->Parameters)); // user;password;folder;passive
    SetLinkDevice(std::move(device));
    m_linkDeviceName = name;
}

int32_t TCommThread::OpenAuxLinkDevice(std::wstring_view deviceName)
{
    // An unknown device name answers -1 without touching the current link.
    const TDeviceEntry* entry = m_lists.Devices.Find(deviceName);
    if (entry == nullptr)
        return -1;
    try {
        if (!m_linkDevice || deviceName != m_linkDeviceName) {
            SetLinkDevice(nullptr);
            m_linkDeviceName.clear();
            std::shared_ptr<TDevice> device = TakeLinkDevice(entry->Type, entry);
            device->ApplyParams(Platform::WideToAnsi(entry->Parameters));
            SetLinkDevice(std::move(device));
            m_linkDeviceName = entry->Name;
        }
        m_linkDevice->Activate();
        (void)m_linkDevice->Open(L"", nullptr);
        return 0;
    } catch (const TXCeptNetwork& e) {
        // Codes up to 2 close and deactivate the device and answer -1; any other network failure
        // is rethrown.
        if (e.GetCode() <= 2 && m_linkDevice) {
            m_linkDevice->Close();
            m_linkDevice->Deactivate();
            return -1;
        }
        throw;
    }
}

int32_t TCommThread::OpenLinkByConnection(std::wstring_view connectionName)
{
    const TConnectionEntry* entry = m_lists.Connections.Find(connectionName);
    // Only a known direct entry opens a device; an unknown name goes to SelectConnection, which
    // falls back to "Default".
    if (entry != nullptr && entry->Kind == TConnectionEntry::kDirect)
        return OpenAuxLinkDevice(entry->Device);
    try {
        SelectConnection(connectionName);
        if (m_connection)
            m_connection->Connect();
        return 0;
    } catch (const TXCeptNetwork& e) {
        // Codes 3 and 4 drop the connection and answer -1; any other code is rethrown.
        if (e.GetCode() != 3 && e.GetCode() != 4)
            throw;
        m_connection.reset();
        return -1;
    }
}

bool TCommThread::IsLinkUp(std::wstring_view deviceName)
{
    const TDeviceEntry* entry = m_lists.Devices.Find(deviceName);
    if (entry == nullptr)
        return false;
    // When the device is the link device, its own state decides; otherwise only a Bluetooth entry
    // can answer true, through the kept device-connection.
    if (m_linkDevice && deviceName == m_linkDeviceName)
        return m_linkDevice->IsActive() && m_linkDevice->IsOpen();
    // The Bluetooth link stays up while other devices carry links.
    if (entry->Type == kDeviceBluetooth && m_bluetoothConnection)
        return m_bluetoothConnection->IsActive() && m_bluetoothConnection->IsOpen();
    return false;
}

bool TCommThread::IsConnectionAvailable(std::wstring_view connectionName)
{
    const TConnectionEntry* entry = m_lists.Connections.Find(connectionName);
    if (entry == nullptr)
        return false;
    switch (entry->Kind) {
    case TConnectionEntry::kPPP:
        return true;
    case TConnectionEntry::kGPRS:
        return m_hooks.CellularLineUp && m_hooks.CellularLineUp();
    case TConnectionEntry::kWLan:
        return m_hooks.WLanAssociated && m_hooks.WLanAssociated();
    default:
        return false;
    }
}

void TCommThread::CloseLinkDevice()
{
    // The device is closed but stays the link device under its name, so the next link of that name
    // reuses it.
    if (m_linkDevice)
        m_linkDevice->Close();
}

// Modes other than 1 only close the device and keep it, the dial-up connection and the Bluetooth
// device-connection; the protocol and the link entry name are dropped in every mode.
void TCommThread::CloseLink(int32_t mode)
{
    // The loop starts no command while the link is being closed. A command
    // that still runs on it (the script was restarted under it) is ended
    // first: the abort and the interrupted device end its every wait, so the
    // wait for it has no limit. Its device is of no use afterwards.
    std::unique_lock lock(m_runLock);
    if (m_running) {
        RequestAbort();
        InterruptLinkDevice();
        m_runEnded.wait(lock, [this] { return !m_running; });
        // A command that was running forces mode 1, so its device is not reused.
        mode = 1;
    }
    if (m_linkDevice) {
        m_linkDevice->Close();
        if (mode == 1) {
            m_linkDevice->Deactivate();
            SetLinkDevice(nullptr);
            m_linkDeviceName.clear();
            m_connection.reset();
        }
    }
    // The Bluetooth device-connection goes with the whole link (its
    // destruction ends its link), once when it is the link device.
    if (mode == 1)
        m_bluetoothConnection.reset();
    m_protocol.reset();
    m_linkEntryName.clear();
    m_protocolEntry = nullptr;
}
