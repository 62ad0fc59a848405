// Divisions: the variables; construction and the start of the input; the
// events (scan, character, tag, time-out); validity, acceptance and the
// value; the other operations.
#include "display/TVekScrObjInputBox.h"

#include "display/DisplayInputDevices.h"
#include "display/IVekScreenHost.h"
#include "display/TVekScreen.h"

#include "comms/IVekCommThread.h"
#include "foundation/TString.h"
#include "foundation/TVekVariable.h"
#include "foundation/TVekVariableTable.h"
#include "input/CVekDeviceWrappers.h"
#include "interpreter/TVekInterpreter.h"
#include "platform/Text.h"
#include "platform/ui/Dump.h"
#include "platform/ui/Messages.h"
#include "platform/ui/WindowCalls.h"
#include "shell/HalLibrary.h"
#include "shell/KeyCodes.h"

#include <algorithm>
#include <array>
#include <cstdio>

namespace {

// The scan hand-over flag shared by every input box: the scan that ended a
// keyboard field waits for the next field that reads the scanner.
// User-interface thread.
bool g_scanHandedOver = false;

// These are frequencies in hertz and durations in milliseconds for the hardware beep. A scan's
// tone lasts the scanner's decode beep time, while an RFID tag gets the fixed short duration.
constexpr int32_t kScanBeepHz = 3000;
constexpr int32_t kRefusedBeepHz = 440;
constexpr int32_t kShortBeepMs = 100;

void Beep(int32_t frequencyHz, int32_t durationMs, int32_t repeats)
{
    // When the hardware library cannot be bound or has no beep entry, nothing sounds.
    if (!BindHalLibrary())
        return;
    if (auto beep = GetHalEntries().VEKHAL_Beep)
        (void)beep(frequencyHz, durationMs, repeats, 1);
}

std::shared_ptr<CVekScanner> Scanner()
{
    CVekDeviceWrappers* devices = CVekDeviceWrappers::GetForProcess();
    // Both accessors give null when the process has no device wrappers, so every caller tests the
    // pointer.
    return devices != nullptr ? devices->GetScanner() : nullptr;
}

std::shared_ptr<CVekRFID> Rfid()
{
    CVekDeviceWrappers* devices = CVekDeviceWrappers::GetForProcess();
    return devices != nullptr ? devices->GetRfid() : nullptr;
}

// Scan types whose text is taken without the length and pattern checks.
bool IsUncheckedScanType(int32_t type)
{
    static constexpr std::array<int32_t, 8> kTypes{14, 17, 18, 19, 20, 24, 25, 27};
    // kNoScanType (255) is not in this list, so text that did not come from a scan is always
    // checked.
    return std::find(kTypes.begin(), kTypes.end(), type) != kTypes.end();
}

} // namespace

// --- The variables -------------------------------------------------------------------------

void TVekScrObjInputBox::WriteVariable(std::string_view name, std::string_view bytes)
{
    TVekScrBlockObject::WriteVariable(*m_variables, name, bytes);
}

void TVekScrObjInputBox::WriteNumbered(uint32_t number, std::string_view bytes)
{
    TVekScrBlockObject::WriteNumbered(*m_variables, number, bytes);
}

unsigned TVekScrObjInputBox::CodePage() const
{
    const int32_t page = m_edit.GetStyle().GetCodePage();
    // A negative code page in the style falls back to the script's code page.
    return page < 0 ? GetScriptCodePage() : static_cast<unsigned>(page);
}

void TVekScrObjInputBox::SetSourceVariables()
{
    // A scanner source falls through to "KB" here; scans name their symbology through
    // SetScanVariables instead.
    const char* name = m_source == kVoice ? "VO" : m_source == kRfid ? "RFID" : "KB";
    WriteNumbered(90, name);
    WriteNumbered(98, name);
}

void TVekScrObjInputBox::SetScanVariables(int32_t type)
{
    // Accept reads this type later, so the last scan's type decides whether the length and pattern
    // checks are skipped.
    m_lastScanType = type;
    std::string name;
    std::string aim = "??";
    if (auto scanner = Scanner()) {
        char buffer[32] = {};
        if (scanner->BarcodeTypeToText(type, buffer) != 0) {
            // The name is cut at 31 bytes, whatever the scanner wrote.
            buffer[sizeof buffer - 1] = '\0';
            name = buffer;
        }
        char code[8] = {};
        if (scanner->BarcodeTypeToAIMCode(type, code) != 0 && code[0] != '\0') {
            code[2] = '\0';
            aim = code;
        }
    }
    // With no symbology name, a box that also reads the keyboard reports "KB"; otherwise 90 and 98
    // become empty.
    if (name.empty() && (m_settings.Sources & 1) != 0)
        name = "KB";
    WriteNumbered(90, name);
    WriteNumbered(98, name);
    WriteNumbered(89, aim);
}

// --- Construction and the start of the input ------------------------------------------------

TVekScrObjInputBox::TVekScrObjInputBox(TVekScreen& owner, int32_t x, int32_t y, TVekVariableTable& variables,
    TVekInputBoxSettings settings)
    : TVekScrBlockObject(owner, x, y, kKind)
    , m_variables(&variables)
    , m_settings(std::move(settings))
{
    // A start position of 0 is taken as 1, the first character.
    if (m_settings.StartPosition == 0)
        m_settings.StartPosition = 1;
}

TVekScrObjInputBox::~TVekScrObjInputBox() = default;

void TVekScrObjInputBox::ResetScanHandOver()
{
    g_scanHandedOver = false;
}

bool TVekScrObjInputBox::Create(const Gfx::Rect& rect, const CVekInputStyleRef& style, bool enabled, bool shown,
    bool automaticWidth)
{
    // A failure returns before any device is touched, so the scanner and the RFID reader stay as
    // they were.
    if (!m_edit.Create(enabled, rect, style, m_settings.MultiLine, m_settings.Password, m_settings.UpperCase,
            GetMainWindow(), GetId()))
        return false;
    m_edit.SetAutomaticWidth(automaticWidth);
    m_edit.SetDevices(&GetInputDevices());
    m_edit.SetSoftInputRequest(m_settings.SoftInput);
    SetDeferredShow(shown);
    m_edit.SetInputMode(m_settings.EditMode);
    // Bit 0 of Sources allows typing; bit 1, tested below, arms the scanner.
    m_edit.SetKeyboardAllowed((m_settings.Sources & 1) != 0);
    // A keyboard mode of -1 leaves the hardware keyboard mode as it is.
    if (m_settings.KeyboardMode >= 0 && BindHalLibrary()) {
        if (auto setMode = GetHalEntries().VEKHAL_SetKeyboardMode)
            (void)setMode(m_settings.KeyboardMode);
    }
    const bool readsScanner = (m_settings.Sources & 2) != 0;
    const auto window = static_cast<uintptr_t>(GetMainWindow());
    // A hand-over box arms the scanner even without bit 1, so that the scan which ends it can be
    // caught and passed on.
    if (readsScanner || m_settings.HandOver) {
        // Where the scanner and the infrared port are one piece of hardware,
        // an infrared link gives the port up first.
        if (TVekInterpreter* interpreter = TVekInterpreter::GetRunning()) {
            if (IVekCommThread* comms = interpreter->GetCommThread())
                comms->ReleaseIrDALink();
        }
        uint32_t triggerKey = 0;
        if (auto scanner = Scanner()) {
            (void)scanner->Enable();
            (void)scanner->SubmitRead(window);
            triggerKey = static_cast<uint32_t>(scanner->GetTrigger());
        }
        // The trigger key is 0 when there is no scanner.
        m_edit.SetScannerSwitch(m_settings.ScannerInverse, triggerKey);
    }
    // The RFID reader is armed for every box, whatever Sources says.
    if (auto rfid = Rfid()) {
        (void)rfid->Enable();
        (void)rfid->SubmitRead(0);
    }
    // A MaxLength of 0 makes no SetLimit call.
    if (m_settings.MaxLength != 0)
        m_edit.SetLimit(m_settings.MaxLength);
    m_initialText = m_settings.InitialText.value_or(std::wstring());
    // The initial text is set as unmodified, so leaving the box without typing stores nothing.
    m_edit.SetTextUnmodified(m_initialText);
    SetSourceVariables();
    SetFocus();
    if (!m_settings.KeepCaret)
        SelectAll();
    if (IVekScreenHost* host = GetScreenHost())
        host->AdjustForSoftInput(Ui::GetWindowRect(m_edit.GetHandle()).Bottom);
    ArmInputHotKeys();
    // A flag still set from the previous hand-over field makes this box read the scanner's result
    // again at once; OnScan clears the flag before it does anything else.
    if (g_scanHandedOver && readsScanner)
        (void)OnScan(); // the scan that ended the previous field
    return true;
}

void TVekScrObjInputBox::SelectAll()
{
    m_edit.SelectAll();
}

// --- The events -------------------------------------------------------------------------------

int32_t TVekScrObjInputBox::OnNotify(uint32_t code, uintptr_t data)
{
    switch (code) {
    case kEventScan:
        return OnScan();
    case CVekEditBox::kNotifyCharacter:
        // The low 16 bits of data carry the character, and the kNotifyInjected bit marks
        // characters posted by InjectInput.
        return OnCharacter(static_cast<wchar_t>(data & 0xFFFF), (data & CVekEditBox::kNotifyInjected) != 0);
    case CVekEditBox::kNotifyFocusLeft:
        // A field whose input has ended stores what the user changed in it
        // since. Its shown text is the stored value, so storing it again
        // unchanged would cut it a second time (a start position past the
        // value's length would empty it).
        if (!IsBlocking() && m_edit.IsModified() &&
            IsValidText(m_settings, Platform::WideToAnsi(m_edit.GetEditText(), Platform::kAnsiCodePage), kNoScanType)) {
            m_source = kKeyboard;
            SetSourceVariables();
            StoreResult(true);
        }
        return 0;
    case CVekEditBox::kNotifyTimer:
        // The edit box's timer puts the initial text back, and a non-blocking box also stores it.
        // The timer is then killed, so it fires only once.
        m_source = kKeyboard;
        m_edit.SetTextUnmodified(m_initialText);
        if (!IsBlocking())
            StoreResult(true);
        (void)Ui::KillTimer(m_edit.GetHandle(), CVekEditBox::kTimerId);
        SelectAll();
        return 0;
    case kEventRfid:
        return OnRfid();
    case kEventVoiceEcho:
        return 0; // no voice engine: its time-out never runs
    default:
        return 1;
    }
}

int32_t TVekScrObjInputBox::OnScan()
{
    const bool readsScanner = (m_settings.Sources & 2) != 0;
    // A box that neither reads the scanner nor hands over ignores the event and returns 0.
    if (!readsScanner && !m_settings.HandOver)
        return 0;
    auto scanner = Scanner();
    std::wstring text;
    int type = kNoScanType;
    // With no scanner, the text stays empty and the type stays kNoScanType.
    const bool read = scanner != nullptr && scanner->ReadScanResult(text, type) != 0;
    (void)Ui::KillTimer(m_edit.GetHandle(), CVekEditBox::kTimerId);
    // The flag is cleared before acceptance, so a handed-over scan is consumed once, even when
    // this box refuses it.
    g_scanHandedOver = false;
    // A hand-over box keeps its own text: the scan only serves to accept what was typed, and it is
    // then passed to the next field.
    if (!m_settings.HandOver) {
        m_edit.SetTextUnmodified(text);
        if (!IsBlocking())
            StoreResult(true);
        m_source = kScanner;
        SetScanVariables(type);
        // The buffer is set even after a failed read (as empty text), so StoreResult takes the
        // scan data rather than the box text until the user edits the box.
        m_scanBuffer = read ? std::optional<std::wstring>(text) : std::optional<std::wstring>(std::wstring());
    }
    const auto goodReadBeep = [&] {
        if (scanner != nullptr) {
            if (const int beepMs = scanner->GetDecodeBeepTime(); beepMs > 0)
                Beep(kScanBeepHz, beepMs, 1);
        }
    };
    // When bit 1 of EndMode is clear (EndMode 0 or 1), a scan only fills the box and the input
    // stays open. A hand-over box always tries to end.
    if ((m_settings.EndMode & 2) == 0 && !m_settings.HandOver) {
        goodReadBeep(); // the scan only fills the box
        return 1;
    }
    const int32_t accepted = Accept();
    if (accepted != 0 && !m_settings.HandOver)
        goodReadBeep();
    // Only an accepted hand-over sets the flag. This box does not beep, and the next scanner field
    // takes the scan.
    if (accepted != 0 && m_settings.HandOver)
        g_scanHandedOver = true;
    // On refusal the scanner is re-armed only when this box reads it. The text is selected, so the
    // next entry replaces it.
    if (accepted == 0) {
        if (readsScanner && scanner != nullptr) {
            (void)scanner->Enable();
            (void)scanner->SubmitRead(static_cast<uintptr_t>(GetMainWindow()));
        }
        SelectAll();
    }
    return 1;
}

int32_t TVekScrObjInputBox::OnCharacter(wchar_t character, bool injected)
{
    bool enter = character == L'\r';
    // Any character other than Enter only records its source, unless it completes the box. With
    // EndMode bit 0 set and a MaxLength of 6, a character that arrives while the text is 6 long
    // counts as Enter.
    if (!enter) {
        m_source = injected ? kVoice : kKeyboard;
        const bool full = (m_settings.EndMode & 1) != 0 && m_settings.MaxLength != 0 &&
            m_edit.GetEditText().size() == m_settings.MaxLength;
        if (!full)
            return 0;
        enter = true; // the box is full: as good as Enter
    }
    (void)Ui::KillTimer(m_edit.GetHandle(), CVekEditBox::kTimerId);
    if (injected)
        m_source = kVoice;
    SetSourceVariables();
    (void)Accept();
    return 0;
}

int32_t TVekScrObjInputBox::OnRfid()
{
    auto rfid = Rfid();
    if (rfid == nullptr)
        return 0;
    std::wstring tag;
    const int length = rfid->GetDataLength();
    // A length outside 1 to 0xFFFFF gives no tag. The extra wide character leaves room for a
    // terminator, and c_str cuts the tag at its first null.
    if (length > 0 && length < 0x100000) {
        std::wstring buffer(static_cast<size_t>(length) + 1, L'\0');
        if (rfid->GetData(buffer.data(), length + 1) != 0)
            tag.assign(buffer.c_str());
    }
    (void)Ui::KillTimer(m_edit.GetHandle(), CVekEditBox::kTimerId);
    // Even an empty tag replaces the box text and the scan buffer, so the value is then taken from
    // the tag.
    m_edit.SetTextUnmodified(tag);
    m_source = kRfid;
    SetSourceVariables();
    m_scanBuffer = tag;
    const int32_t accepted = Accept();
    if (accepted != 0) {
        // A tag gets the fixed short beep, unlike a scan. On refusal the reader is re-armed for
        // the next tag.
        Beep(kScanBeepHz, kShortBeepMs, 1);
    } else {
        (void)rfid->Enable();
        (void)rfid->SubmitRead(0);
        SelectAll();
    }
    return accepted;
}

// --- Validity, acceptance and the value ------------------------------------------------------

bool TVekScrObjInputBox::IsValidText(const TVekInputBoxSettings& settings, std::string_view text, int32_t scanType)
{
    if (IsUncheckedScanType(scanType))
        return true;
    // Lengths are counted in bytes of the converted text. For example, with MinLength 3 and
    // MaxLength 0, "AB" is refused and "ABCD" passes.
    if (text.size() < settings.MinLength)
        return false;
    if (settings.MaxLength != 0 && text.size() > settings.MaxLength)
        return false;
    // An empty pattern accepts any text whose length is in range.
    return settings.Pattern.empty() || TString(text).MatchPattern(settings.Pattern);
}

std::string TVekScrObjInputBox::BuildValue(const TVekInputBoxSettings& settings, std::string text)
{
    if (settings.UpperCase)
        std::transform(text.begin(), text.end(), text.begin(), [](char c) { return Platform::AnsiToUpper(c); });
    // StartPosition is 1-based, and 0 is read as 1. From "ABCDEFG", start 3 with count 2 gives
    // "CD", and start 9 gives an empty value.
    const size_t start = std::max<uint32_t>(settings.StartPosition, 1) - 1;
    std::string value = start <= text.size() ? text.substr(start, settings.Count == 0 ? std::string::npos : settings.Count)
                                             : std::string();
    // Filling needs an alignment, a fill character and room. With MaxLength 6 and fill '0', "CD"
    // becomes "0000CD" under alignment 1 and "CD0000" under any other non-zero alignment.
    if (settings.Alignment != 0 && settings.FillCharacter >= 0 && settings.MaxLength > value.size()) {
        const std::string fill(settings.MaxLength - value.size(), static_cast<char>(settings.FillCharacter));
        value = settings.Alignment == 1 ? fill + value : value + fill;
    }
    // Line ends are removed after the filling, so a filled value that held a CR or LF ends up
    // shorter than MaxLength.
    std::erase_if(value, [](char c) { return c == '\r' || c == '\n'; });
    return value;
}

int32_t TVekScrObjInputBox::Accept()
{
    // The check converts with the ANSI code page, while StoreResult converts with the box's own
    // code page.
    const std::string text = Platform::WideToAnsi(m_edit.GetEditText(), Platform::kAnsiCodePage);
    if (!IsValidText(m_settings, text, m_lastScanType)) {
        Beep(kRefusedBeepHz, kShortBeepMs, 2);
        return 0;
    }
    const bool blocking = IsBlocking();
    // A blocking box first begins its input, which disables the edit box and writes 91. It then
    // stores the target, and EndInput lets the script go on. A non-blocking box only stores the
    // target and moves the focus to the next object.
    if (blocking)
        BeginInput();
    StoreResult(true);
    if (blocking)
        EndInput(true);
    else
        GetOwner().FocusNextObject(*this);
    return 1;
}

void TVekScrObjInputBox::StoreResult(bool store)
{
    std::string value;
    // The scan buffer gives the value only while the box is unmodified; any edit after a scan
    // switches back to the box text.
    const bool fromText = !m_scanBuffer || m_edit.IsModified();
    if (fromText) {
        const std::string text = Platform::WideToAnsi(m_edit.GetEditText(), CodePage());
        // When not storing, 91 receives the raw text, whereas the scan branch writes the built
        // value to 91.
        if (!store)
            WriteNumbered(91, text);
        value = BuildValue(m_settings, text);
        if (store) {
            WriteVariable(m_settings.Target, value);
            // The box then shows the stored value as unmodified, so a later focus loss does not
            // store it a second time.
            m_edit.SetTextUnmodified(Platform::AnsiToWide(value, CodePage()));
        }
    } else {
        value = BuildValue(m_settings, Platform::WideToAnsi(*m_scanBuffer, CodePage()));
        if (store)
            WriteVariable(m_settings.Target, value);
        else
            WriteNumbered(91, value);
    }
    char length[32];
    // 92 and 97 are written whether or not the target was stored. A 7-byte value gives "000007".
    std::snprintf(length, sizeof length, "%0*lu", 6, static_cast<unsigned long>(value.size()));
    WriteNumbered(92, length);
    WriteNumbered(97, "?");
}

// --- The other operations ---------------------------------------------------------------------

void TVekScrObjInputBox::BeginInput()
{
    // This runs once and only for a blocking box, so the second call that Accept makes after an
    // earlier begin returns at once.
    if (!IsBlocking() || IsInputBegun())
        return;
    if (IVekScreenHost* host = GetScreenHost())
        host->ScrollBackFromSoftInput();
    (void)Ui::KillTimer(m_edit.GetHandle(), CVekEditBox::kTimerId);
    m_edit.SetEnabled(false);
    // With store false, the raw text or the scan value goes to 91, and the target variable is left
    // alone.
    StoreResult(false);
    if ((m_settings.Sources & 2) != 0 || m_settings.HandOver) {
        if (auto scanner = Scanner())
            (void)scanner->Disable();
    }
    if (auto rfid = Rfid())
        (void)rfid->Disable();
    TVekScrBlockObject::BeginInput();
    SetDeferredShow(true);
}

int32_t TVekScrObjInputBox::InjectInput(const TInjectedInput& input)
{
    const Platform::WindowHandle edit = GetInputWindow();
    // With no edit window the input is dropped, and 1 is still returned.
    if (edit == Platform::WindowHandle::None)
        return 1;
    switch (input.InputKind) {
    case TInjectedInput::Kind::Text:
        for (const wchar_t character : input.Text)
            (void)Platform::PostMessage(edit, Ui::WM_CHAR, static_cast<uintptr_t>(character),
                CVekEditBox::kInjectedBit);
        break;
    case TInjectedInput::Kind::Keys:
        for (const uint32_t code : input.Keys) {
            // A code carrying the control marker over a letter is posted as the control character:
            // 'C' gives 3.
            constexpr uint32_t kControlMarker = 0x02000000;
            const uint32_t letter = code & 0xFFFF;
            if ((code & kControlMarker) != 0 && letter >= 'A' && letter <= 'Z') {
                (void)Platform::PostMessage(edit, Ui::WM_CHAR, letter - 'A' + 1, CVekEditBox::kInjectedBit);
                continue;
            }
            // Codes wider than 24 bits go to the runtime key handler rather than to the edit box.
            if (code > 0xFFFFFF) {
                InjectRuntimeKey(code);
                continue;
            }
            bool shift = false;
            bool control = false;
            // Codes that map to no virtual key are dropped.
            if (const uint32_t virtualKey = KeyCodeToVirtualKey(code, shift, control); virtualKey != 0)
                (void)Platform::PostMessage(edit, Ui::WM_KEYDOWN, virtualKey, 1);
        }
        break;
    case TInjectedInput::Kind::Clear:
        // A clear empties the box without marking it modified and without writing any variable.
        m_edit.SetTextUnmodified(std::wstring());
        break;
    }
    return 1;
}

Platform::WindowHandle TVekScrObjInputBox::GetInputWindow() const
{
    return m_edit.GetHandle();
}

void TVekScrObjInputBox::SetFocus()
{
    (void)Ui::SetWindowZOrder(m_edit.GetFrame().GetHandle(), Ui::ZOrder::Top);
    (void)Ui::SetFocus(m_edit.GetHandle());
}

int32_t TVekScrObjInputBox::OnKey(uint32_t code)
{
    // Only Escape is handled: before the input begins it empties a non-empty box and returns 0.
    // Every other case returns 1.
    if (code != TranslateVirtualKey(static_cast<int32_t>(Ui::VK_ESCAPE), false, false))
        return 1;
    if (IsInputBegun() || m_edit.GetEditText().empty())
        return 1;
    m_edit.SetTextUnmodified(L"");
    return 0;
}

int32_t TVekScrObjInputBox::SetValue(std::wstring_view text)
{
    m_edit.SetTextUnmodified(std::wstring(text));
    // The text is written straight into the target without BuildValue, and only by a box that no
    // longer blocks; a blocking box only changes what it shows.
    if (!IsBlocking())
        WriteVariable(m_settings.Target, Platform::WideToAnsi(text, CodePage()));
    return 1;
}

int32_t TVekScrObjInputBox::OnVoice(std::wstring_view words)
{
    // Words are ignored by a non-blocking box and after the input has begun.
    if (!IsBlocking() || IsInputBegun())
        return 0;
    (void)Ui::KillTimer(m_edit.GetHandle(), CVekEditBox::kTimerId);
    m_edit.SetTextUnmodified(std::wstring(words));
    m_scanBuffer.reset(); // the words are the value, not an earlier scan
    m_source = kKeyboard;
    const int32_t accepted = Accept();
    if (accepted == 0)
        SelectAll();
    return accepted;
}

void TVekScrObjInputBox::Show(bool shown)
{
    m_edit.Show(shown);
    // Hidden until now, the box could not take the focus when it was built.
    if (shown && IsBlocking() && !IsInputBegun() && GetOwner().GetActiveInput() == this)
        SetFocus();
}

void TVekScrObjInputBox::DescribeState(Ui::DumpWriter& writer) const
{
    TVekScrBlockObject::DescribeState(writer);
    writer.Field("source", m_source);
    writer.Field("scan-type", m_lastScanType);
}
