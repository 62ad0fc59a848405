// Map: service binding; read cycle (Initialize ... GetData); enabled decoders
// and check mask; per-symbology parameter texts; reader parameters; beep time.
#include "TScannerSymbol.h"

#include "Symbologies.h"

#include "platform/MessageQueue.h"
#include "platform/Text.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <cwchar>
#include <string>
#include <vector>

// Loads the service library and binds each function when the record is built. Members initialize
// in declaration order, so Module is loaded before any binding reads it. Call answers for any
// binding that holds no function.
struct TScannerSymbol::Adc {
    Platform::Library Module = LoadVendorLibrary("ADCSVCAPI.dll");
    AdcOpenFunction Open = BindVendor<AdcOpenFunction>(Module, "ADCAPI_Open");
    AdcCloseFunction Close = BindVendor<AdcCloseFunction>(Module, "ADCAPI_Close");
    AdcFlagFunction ScanEnable = BindVendor<AdcFlagFunction>(Module, "ADCAPI_ScanEnable");
    AdcFlagFunction SoftTrigger = BindVendor<AdcFlagFunction>(Module, "ADCAPI_SoftTrigger");
    AdcReadLabelFunction ReadLabel = BindVendor<AdcReadLabelFunction>(Module, "ADCAPI_ReadLabel");
    AdcLabelFunction ReadLabelQueue = BindVendor<AdcLabelFunction>(Module, "ADCAPI_ReadLabelQueue");
    AdcHandleFunction FlushReadLabel = BindVendor<AdcHandleFunction>(Module, "ADCAPI_FlushReadLabel");
    AdcReaderParamsFunction GetReaderParams = BindVendor<AdcReaderParamsFunction>(Module, "ADCAPI_GetReaderParams");
    AdcReaderParamsFunction SetReaderParams = BindVendor<AdcReaderParamsFunction>(Module, "ADCAPI_SetReaderParams");
    AdcDecoderListFunction GetSupported = BindVendor<AdcDecoderListFunction>(Module, "ADCAPI_GetSupportedDecoders");
    AdcDecoderListFunction GetEnabled = BindVendor<AdcDecoderListFunction>(Module, "ADCAPI_GetEnabledDecoders");
    AdcDecoderListFunction SetEnabled = BindVendor<AdcDecoderListFunction>(Module, "ADCAPI_SetEnabledDecoders");
    AdcScanParamsFunction GetScanParams = BindVendor<AdcScanParamsFunction>(Module, "ADCAPI_GetScanParameters");
    AdcScanParamsFunction SetScanParams = BindVendor<AdcScanParamsFunction>(Module, "ADCAPI_SetScanParameters");
    AdcDecoderParamsFunction GetDecoder = BindVendor<AdcDecoderParamsFunction>(Module, "ADCAPI_GetDecoderParams");
    AdcDecoderParamsFunction SetDecoder = BindVendor<AdcDecoderParamsFunction>(Module, "ADCAPI_SetDecoderParams");
    AdcUpcEanParamsFunction GetUpcEan = BindVendor<AdcUpcEanParamsFunction>(Module, "ADCAPI_GetUPCEANParams");
    AdcUpcEanParamsFunction SetUpcEan = BindVendor<AdcUpcEanParamsFunction>(Module, "ADCAPI_SetUPCEANParams");
};

namespace {

// A missing service function answers as the service does for one it lacks.
template <typename Function, typename... Args>
int32_t Call(Function function, Args... args)
{
    return function ? function(args...) : kAdcMissingFunction;
}

template <typename Record>
Record NewRecord()
{
    // Every record reaches the service zeroed, with Head set from sizeof(Record) so the service
    // gets that record's real size. The records built by hand further down set Head the same way.
    Record record {};
    record.Head = { sizeof(Record), 8 };
    return record;
}

// A text the caller frees with free(); null when memory is short.
char* NewText(const std::string& text)
{
    // Allocates the length plus one and copies the terminator with the text, so the result is a
    // complete C string.
    auto* copy = static_cast<char*>(std::malloc(text.size() + 1));
    if (copy)
        std::memcpy(copy, text.c_str(), text.size() + 1);
    return copy;
}

// Fields of a setter's text: split at every ";", the rest after the last ";"
// being a final (possibly empty) field.
std::vector<std::string> SplitFields(std::string_view text)
{
    // Every text gives at least one field: "" gives [""], "Y;N" gives ["Y","N"], and "Y;" gives
    // ["Y",""].
    std::vector<std::string> fields;
    size_t start = 0;
    for (;;) {
        size_t end = text.find(';', start);
        fields.emplace_back(text.substr(start, end == std::string_view::npos ? std::string_view::npos : end - start));
        if (end == std::string_view::npos)
            return fields;
        start = end + 1;
    }
}

bool IsNumber(const std::string& field)
{
    // Nine digits at most keep stoul's result below 1,000,000,000, inside uint32_t. Signs, spaces
    // and empty fields do not count as numbers, so the setters leave those values as they are.
    return !field.empty() && field.size() <= 9
        && std::all_of(field.begin(), field.end(), [](char c) { return c >= '0' && c <= '9'; });
}

// --- Field grammar of the per-symbology texts -------------------------------------

// One field of a symbology's text, bound to a member of its decoder record.
enum class FieldKind {
    Flag,       // "Y"/"N" on a member
    Unknown,    // a literal "?" (written as it stands, ignored when set)
    LengthPart, // F, M, L1, L2
    Preamble,   // "N" 0, "S" 1 (the setter also takes "Y"), "0" 2
    Check3,     // "N" 0, "U" 1, "O" 2 (I25)
    Digit3,     // "0", "1", "2" (C11)
    CheckC39,   // "N" off, "Y" on, "M" on with the second check member
    CheckMsi,   // "1" for 0; for 1: "2" with the second member 1, else "3"
    Composite,  // "N" 0, "Y" 1, "A" 2
    UpcAsEan13, // the scanner object's UPC-A-as-EAN-13 flag
};

struct Field {
    FieldKind Kind;
    // Member defaults to 0, so the Unknown and UpcAsEan13 entries, which name no member, carry 0.
    int Member = 0; // index into the decoder record's members
    int Second = 0; // the second member of the two-member checks
};

struct SymbologyText {
    const char* Name;
    std::vector<Field> Fields;
    int CheckMember; // the member that the check mask mirrors; -1 none
};

// Members of the decoder records, as this scanner lays them out: member 0 is
// the symbology's leading flag (check digit for the UPC family, F for the
// symbologies with lengths); the others follow in the order of the text.
const std::vector<SymbologyText>& SymbologyTexts()
{
    // Built once, on the first call, as a function-local static. Fields are listed in text order,
    // and a LengthPart entry stands for four text fields. For C39 the text is F;M;L1;L2, then the
    // check, member 3, two "?", and members 4 and 5: ten fields in all.
    static const std::vector<SymbologyText> kTexts = {
        { "UPA", { { FieldKind::Flag, 0 }, { FieldKind::Preamble, 1 }, { FieldKind::UpcAsEan13 } }, 0 },
        { "UE0", { { FieldKind::Flag, 0 }, { FieldKind::Preamble, 1 }, { FieldKind::Flag, 2 }, { FieldKind::Unknown } }, 0 },
        { "UE1", { { FieldKind::Flag, 0 }, { FieldKind::Preamble, 1 }, { FieldKind::Flag, 2 }, { FieldKind::Unknown } }, 0 },
        { "EA8", { { FieldKind::Flag, 0 } }, -1 },
        { "D25", { { FieldKind::LengthPart }, { FieldKind::Unknown }, { FieldKind::Unknown } }, -1 },
        { "I25", { { FieldKind::LengthPart }, { FieldKind::Unknown }, { FieldKind::Flag, 1 }, { FieldKind::Check3, 2 },
                     { FieldKind::Flag, 3 } }, 3 },
        { "C39", { { FieldKind::LengthPart }, { FieldKind::CheckC39, 1, 2 }, { FieldKind::Flag, 3 }, { FieldKind::Unknown },
                     { FieldKind::Unknown }, { FieldKind::Flag, 4 }, { FieldKind::Flag, 5 } }, 3 },
        { "COD", { { FieldKind::LengthPart }, { FieldKind::Unknown }, { FieldKind::Unknown }, { FieldKind::Flag, 1 },
                     { FieldKind::Flag, 2 } }, -1 },
        { "128", { { FieldKind::LengthPart }, { FieldKind::Unknown }, { FieldKind::Unknown }, { FieldKind::Unknown },
                     { FieldKind::Flag, 1 }, { FieldKind::Flag, 2 } }, -1 },
        { "C93", { { FieldKind::LengthPart } }, -1 },
        { "C11", { { FieldKind::LengthPart }, { FieldKind::Digit3, 1 }, { FieldKind::Flag, 2 } }, -1 },
        { "MSI", { { FieldKind::LengthPart }, { FieldKind::CheckMsi, 1, 2 }, { FieldKind::Flag, 3 } }, 3 },
        { "CC-AB", { { FieldKind::Composite, 0 } }, -1 },
    };
    return kTexts;
}

// Linear search by exact name. The names match those in the symbology table, which is how callers
// pair a text with its BarcodeType.
const SymbologyText* FindText(std::string_view name)
{
    for (const SymbologyText& text : SymbologyTexts()) {
        if (name == text.Name)
            return &text;
    }
    return nullptr;
}

// One-character field from a member value; "?" for a value outside the set.
char FieldChar(const char* set, uint8_t value)
{
    // The value indexes the set: FieldChar("NS0", 2) gives '0', while 3 or more gives '?'.
    return value < std::strlen(set) ? set[value] : '?';
}

int IndexIn(const char* set, const std::string& field)
{
    if (field.size() != 1)
        return -1;
    // strchr also finds the set's terminator for a '\0' character, so the test on field[0] turns
    // that case into -1. IndexIn("NUO", "U") gives 1, and "UO" gives -1.
    const char* found = std::strchr(set, field[0]);
    return found && field[0] ? static_cast<int>(found - set) : -1;
}

void AppendLengthPart(std::string& text, const AdcDecoderParams& params)
{
    // Both lengths 0 give V, equal lengths give S, a smaller second length gives D, and anything
    // else gives R. So 6 and 6 give S, 10 and 4 give D, and 4 and 10 give R.
    char mode = params.Length1 == 0 && params.Length2 == 0 ? 'V'
        : params.Length1 == params.Length2                 ? 'S'
        : params.Length2 < params.Length1                  ? 'D'
                                                           : 'R';
    char part[48];
    // The % 100000 keeps each length to five digits, so the four fields, each closed by ';', stay
    // well inside part; for example "Y;R;4;10;".
    std::snprintf(part, sizeof part, "%c;%c;%u;%u;", params.Members[0] ? 'Y' : 'N', mode, params.Length1 % 100000,
        params.Length2 % 100000);
    text += part;
}

// Applies F, M, L1 and L2 from fields[at..at+3].
void ApplyLengthPart(const std::vector<std::string>& fields, size_t at, AdcDecoderParams& params)
{
    // A position past the end reads as an empty field, which no branch below accepts, so a short
    // text leaves the rest unchanged.
    auto field = [&](size_t i) { return at + i < fields.size() ? fields[at + i] : std::string(); };
    if (field(0) == "Y" || field(0) == "N")
        params.Members[0] = field(0) == "Y";
    // A missing or non-numeric length keeps the current one.
    uint32_t first = IsNumber(field(2)) ? static_cast<uint32_t>(std::stoul(field(2))) : params.Length1;
    uint32_t second = IsNumber(field(3)) ? static_cast<uint32_t>(std::stoul(field(3))) : params.Length2;
    std::string mode = field(1);
    // V clears both lengths, and S needs a number in L1 and sets both to it. D stores the larger
    // value in Length1 and R the smaller, so "R;10;4" stores 4 and 10 and reads back as "R;4;10".
    // Any other mode leaves the lengths as they were, numbers or not.
    if (mode == "V") {
        params.Length1 = params.Length2 = 0;
    } else if (mode == "S") {
        if (IsNumber(field(2)))
            params.Length1 = params.Length2 = first;
    } else if (mode == "D") {
        params.Length1 = std::max(first, second);
        params.Length2 = std::min(first, second);
    } else if (mode == "R") {
        params.Length1 = std::min(first, second);
        params.Length2 = std::max(first, second);
    }
}

} // namespace

// --- Life and read cycle -------------------------------------------------------------

TScannerSymbol::TScannerSymbol()
{
    // 0xFF in a slot means the service reported no decoder code for that type; WriteEnabled skips
    // such slots.
    std::memset(m_supported, 0xFF, sizeof m_supported);
}

TScannerSymbol::~TScannerSymbol()
{
    // The handle is closed and any pending read cancelled first. Cancelling m_stopReader then ends
    // the reader's wait, and the join ensures the thread has stopped before m_readEvent, m_label
    // and m_adc are destroyed with the members.
    Uninitialize();
    m_stopReader.Cancel();
    if (m_reader.joinable())
        m_reader.join();
}

void TScannerSymbol::SetHandle(AdcHandle handle)
{
    // Writes happen under m_readLock, the lock the reader thread holds while it uses the handle.
    std::lock_guard guard(m_readLock);
    m_adcHandle = handle;
}

bool TScannerSymbol::IsReadPending() const
{
    std::lock_guard guard(m_readLock);
    return m_readPending;
}

int TScannerSymbol::Initialize(int)
{
    // With a handle already open, a repeated Initialize succeeds without reopening.
    if (HasHandle())
        return 1;
    // The label record is made once and kept across Uninitialize and Initialize.
    if (!m_label) {
        m_label = std::make_unique<AdcLabel>();
        m_label->Head = { sizeof(AdcLabel), 8 };
    }
    if (!m_adc)
        m_adc = std::make_unique<Adc>();
    // A missing Open binding and a failed open both leave the handle 0, and Initialize answers 0.
    AdcHandle handle = m_adc->Open ? m_adc->Open(3, "VEKScan_SBL") : 0;
    if (handle == 0)
        return 0;
    SetHandle(handle);
    // Scanning starts off; SubmitRead enables it.
    Disable();

    // The thread and its event are made once; a later Initialize after Uninitialize reuses both.
    if (!m_reader.joinable()) {
        // The event exists before the thread, so a read submitted at once has its event.
        if (!m_readEvent) {
            auto created = Platform::ServiceEvent::Create();
            if (!created)
                return 0;
            m_readEvent = std::move(created.Value());
        }
        try {
            m_reader = std::thread([this] { ReaderThread(); });
        } catch (...) {
            return 0;
        }
    }

    // The reader parameters are cached here. SetFocus and SetDecoderParam change fields of this
    // copy and write the whole record back.
    m_readerParams = NewRecord<AdcReaderParams>();
    AdcDecoderList supported = NewRecord<AdcDecoderList>();
    if (Call(m_adc->GetReaderParams, m_adcHandle, &m_readerParams) != 0
        || Call(m_adc->GetSupported, m_adcHandle, &supported) != 0)
        return 0;
    // The supported map is rebuilt on each successful open, with the count bounded by the size of
    // Codes. Each code fills the slot of its type, and 'L', 'M' and 'N' also set
    // m_reducedSpace[0..2]; for example 'M' maps to type 41 and sets m_reducedSpace[1].
    std::memset(m_supported, 0xFF, sizeof m_supported);
    std::fill(std::begin(m_reducedSpace), std::end(m_reducedSpace), false);
    for (uint32_t i = 0; i < std::min<uint32_t>(supported.Count, sizeof supported.Codes); ++i) {
        char code = supported.Codes[i];
        int type = BarcodeTypeFromCode(static_cast<uint8_t>(code));
        if (type < kEnabledSlots)
            m_supported[type] = static_cast<uint8_t>(code);
        if (code >= 'L' && code <= 'N')
            m_reducedSpace[code - 'L'] = true;
    }
    return 1;
}

int TScannerSymbol::Uninitialize()
{
    // Closing an unopened scanner succeeds.
    if (!HasHandle())
        return 1;
    // The pending read is cancelled and scanning disabled while the handle is still valid; only
    // then is the handle closed and marked kClosed.
    CancelRead();
    Disable();
    // The label record stays until destruction: the reader thread may still hold it.
    Call(m_adc->Close, m_adcHandle);
    SetHandle(kClosed);
    return 1;
}

int TScannerSymbol::Enable()
{
    // Answers 1 only when a handle is open and the service answers 0.
    return HasHandle() && Call(m_adc->ScanEnable, m_adcHandle, 1u) == 0 ? 1 : 0;
}

int TScannerSymbol::Disable()
{
    return HasHandle() && Call(m_adc->ScanEnable, m_adcHandle, 0u) == 0 ? 1 : 0;
}

int TScannerSymbol::Trigger(int stop)
{
    if (!HasHandle())
        return 0;
    // SoftTrigger with 0 is always sent. Trigger(0) follows it with 1, while Trigger(1) stops
    // after the first call, which is how CancelRead and OnScanDone use it.
    Call(m_adc->SoftTrigger, m_adcHandle, 0u);
    if (stop == 0)
        Call(m_adc->SoftTrigger, m_adcHandle, 1u);
    return 1;
}

int TScannerSymbol::SubmitRead(uintptr_t window)
{
    // Fails when Initialize has not run or the handle is closed, since Enable needs a handle.
    if (!m_readEvent || !Enable())
        return 0;
    std::lock_guard guard(m_readLock);
    // One read is pending at a time: a second SubmitRead keeps the first window and answers 1
    // without a new ReadLabel.
    if (!m_readPending) {
        m_window = window;
        // m_readPending is set only when the service accepts the read, so a refused read answers 0
        // and can be submitted again.
        if (Call(m_adc->ReadLabel, m_adcHandle, m_readEvent->GetDescriptor(), m_label.get(), -1) == 0)
            m_readPending = true;
    }
    return m_readPending ? 1 : 0;
}

void TScannerSymbol::ReaderThread()
{
    // Any result other than Signaled ends the thread; that is how the destructor's cancel of
    // m_stopReader stops it.
    while (m_readEvent->Wait(Platform::kInfinite, &m_stopReader) == Platform::WaitResult::Signaled) {
        // Reset before taking the label: a label signalled meanwhile is seen by the next wait.
        m_readEvent->Reset();
        std::lock_guard guard(m_readLock);
        AdcLabel* label = m_label.get();
        // The handle is checked under m_readLock so that no label is fetched after Uninitialize
        // has closed it.
        if (label && HasHandle()) {
            // DataLength is reset to the full buffer before each fetch; OnScanDone reads whatever
            // length the service leaves there.
            label->DataLength = sizeof label->Data;
            // A message goes out only for a fetched label with a window still set. CancelRead
            // clears m_window, so a cancelled read posts nothing.
            if (Call(m_adc->ReadLabelQueue, m_adcHandle, label) == 0 && m_window)
                Platform::PostMessage(static_cast<Platform::WindowHandle>(m_window), kScanMessage, 0, 0);
        }
    }
}

int TScannerSymbol::CancelRead()
{
    // Sent even when the scanner is closed, in which case Trigger does nothing.
    Trigger(1);
    // A failed Disable, as with no handle, answers 1 without touching the pending state.
    if (!Disable())
        return 1;
    std::lock_guard guard(m_readLock);
    if (m_readPending) {
        m_window = 0;
        // m_readPending is cleared even when the flush fails; only the answer reports the failure.
        bool flushed = Call(m_adc->FlushReadLabel, m_adcHandle) == 0;
        m_readPending = false;
        if (!flushed)
            return 0;
    }
    return 1;
}

int TScannerSymbol::OnScanDone(uintptr_t, intptr_t)
{
    Trigger(1);
    std::unique_lock readGuard(m_readLock);
    m_readPending = false;
    // An empty label answers 0 and keeps the previous m_text and m_type.
    if (!m_label || m_label->DataLength == 0)
        return 0;
    int type = BarcodeTypeFromCode(m_label->Type);
    // The copy is limited to the Data buffer even if the service reports more. The two locks are
    // never held together, since m_readLock is released before m_mutex is taken.
    std::wstring text = Platform::AnsiToWide(
        std::string_view(m_label->Data, std::min<size_t>(m_label->DataLength, sizeof m_label->Data)));
    readGuard.unlock();
    // With the UPC-A-as-EAN-13 flag set, a UPC-A label becomes type 3 with a leading '0', so
    // "012345678905" becomes "0012345678905".
    if (type == kTypeUpcA && m_upcAAsEan13) {
        type = kTypeEan13;
        text.insert(0, 1, L'0');
    }
    std::lock_guard guard(m_mutex);
    m_text = std::move(text);
    m_hasText = true;
    m_length = static_cast<int>(m_text.size());
    m_type = type;
    return 1;
}

int TScannerSymbol::GetData(wchar_t* buffer, int size)
{
    std::lock_guard guard(m_mutex);
    // size must leave room for the terminator, so a 12-character label needs 13. A smaller buffer
    // gets nothing, and the answer is 0.
    if (!buffer || size < m_length + 1)
        return 0;
    std::wmemcpy(buffer, m_text.c_str(), m_text.size() + 1);
    return 1;
}

// --- Type texts ----------------------------------------------------------------------

int TScannerSymbol::BarcodeTypeToText(int type, char* buffer)
{
    if (!buffer)
        return 0;
    const char* text = BarcodeTypeText(type);
    std::memcpy(buffer, text, std::strlen(text) + 1); // at most 8 bytes, as callers give
    return 1;
}

int TScannerSymbol::BarcodeTypeToAIMCode(int type, char* buffer)
{
    if (!buffer)
        return 0;
    // Every AIM code in the table is two characters, so three bytes copy it with its terminator.
    std::memcpy(buffer, BarcodeTypeAim(type), 3);
    return 1;
}

// --- Enabled decoders and check mask ------------------------------------------------

bool TScannerSymbol::ReadEnabled(bool (&enabled)[kEnabledSlots])
{
    // Cleared first, so a failed read leaves every slot false; codes of unknown types or types
    // beyond the slots are dropped.
    std::fill(std::begin(enabled), std::end(enabled), false);
    AdcDecoderList list = NewRecord<AdcDecoderList>();
    if (!HasHandle() || Call(m_adc->GetEnabled, m_adcHandle, &list) != 0)
        return false;
    for (uint32_t i = 0; i < std::min<uint32_t>(list.Count, sizeof list.Codes); ++i) {
        int type = BarcodeTypeFromCode(static_cast<uint8_t>(list.Codes[i]));
        if (type < kEnabledSlots)
            enabled[type] = true;
    }
    return true;
}

int TScannerSymbol::WriteEnabled(const bool (&enabled)[kEnabledSlots])
{
    if (!HasHandle())
        return 0;
    std::string codes;
    auto add = [&](char code) {
        if (code && codes.find(code) == std::string::npos)
            codes += code;
    };
    for (int type = 0; type < kEnabledSlots; ++type) {
        // Code 39, Trioptic 39 and RSS are handled after the loop. Code 39's code goes out
        // whenever it is enabled, and Trioptic's only when Code 39 is off, so with both enabled
        // just one code is sent. A slot holding 0xFF has no code to send.
        if (!enabled[type] || type == kTypeCode39 || type == kTypeTrioptic39 || type == kTypeRss)
            continue;
        if (m_supported[type] != 0xFF)
            add(static_cast<char>(m_supported[type]));
    }
    // Code 39 and Trioptic 39 share one decoder entry.
    if (enabled[kTypeCode39] && m_supported[kTypeCode39] != 0xFF)
        add(static_cast<char>(m_supported[kTypeCode39]));
    else if (enabled[kTypeTrioptic39] && m_supported[kTypeTrioptic39] != 0xFF)
        add(static_cast<char>(m_supported[kTypeTrioptic39]));
    // RSS stands for the reduced-space decoders found at Initialize, so enabling type 28 sends
    // whichever of 'L', 'M' and 'N' the service listed.
    if (enabled[kTypeRss]) {
        for (int i = 0; i < 3; ++i) {
            if (m_reducedSpace[i])
                add(static_cast<char>('L' + i));
        }
    }
    AdcDecoderList list = NewRecord<AdcDecoderList>();
    list.Count = static_cast<uint32_t>(codes.size());
    // Count excludes the terminator, which is copied as well. add keeps each code once, so type 40
    // and RSS both enabled still send 'L' a single time.
    std::memcpy(list.Codes, codes.c_str(), codes.size() + 1);
    int32_t result = Call(m_adc->SetEnabled, m_adcHandle, &list);
    // The flush is issued whatever SetEnabled answered; the result reports SetEnabled alone.
    Call(m_adc->FlushReadLabel, m_adcHandle);
    return result == 0 ? 1 : 0;
}

char* TScannerSymbol::GetEnabledDecoders()
{
    bool enabled[kEnabledSlots];
    (void)ReadEnabled(enabled); // all "N" when the list cannot be read
    // One character per type slot, indexed by type number: "NNNY" followed by 'N's means only
    // EAN-13 (type 3) is on.
    std::string text(kEnabledSlots, 'N');
    for (int type = 0; type < kEnabledSlots; ++type) {
        if (enabled[type])
            text[type] = 'Y';
    }
    return NewText(text);
}

int TScannerSymbol::SetEnabledDecoders(const char* text, int length)
{
    bool enabled[kEnabledSlots];
    // The current state is read first, so a text shorter than the slots changes only the slots it
    // covers.
    if (!text || length < 0 || !ReadEnabled(enabled))
        return 0;
    for (int i = 0; i < std::min(length, kEnabledSlots); ++i) {
        if (text[i] == '?')
            continue;
        // '?' keeps a slot, 'Y' or 'y' enables it, and any other character disables it; characters
        // past kEnabledSlots are ignored.
        enabled[i] = text[i] == 'Y' || text[i] == 'y';
    }
    return WriteEnabled(enabled);
}

int TScannerSymbol::EnableSymbology(const char* name, int on)
{
    const BarcodeType* type = name ? FindBarcodeTypeByName(name) : nullptr;
    bool enabled[kEnabledSlots];
    if (!type || type->Number >= kEnabledSlots || !ReadEnabled(enabled))
        return 0;
    // If the slot is already in the requested state, the answer is 1 and nothing is written.
    if (enabled[type->Number] == (on != 0))
        return 1;
    enabled[type->Number] = on != 0;
    return WriteEnabled(enabled);
}

int TScannerSymbol::IsSymbologyEnabled(const char* name)
{
    const BarcodeType* type = name ? FindBarcodeTypeByName(name) : nullptr;
    bool enabled[kEnabledSlots];
    if (!type || type->Number >= kEnabledSlots || !ReadEnabled(enabled))
        return 0;
    return enabled[type->Number] ? 1 : 0;
}

bool TScannerSymbol::ReadDecoder(char code, AdcDecoderParams& params)
{
    params = NewRecord<AdcDecoderParams>();
    // The record is reset on each call, so a failed read leaves zeroed values rather than stale
    // ones.
    return HasHandle() && Call(m_adc->GetDecoder, m_adcHandle, code, &params) == 0;
}

namespace {
// Check-mask positions, in the order the setter handles them.
constexpr int kCheckPositions[] = { 0, 1, 2, 7, 6, 12 };
} // namespace

char* TScannerSymbol::GetCodeCheckMask()
{
    // The mask is indexed by type number, and positions outside kCheckPositions stay 'N'.
    std::string mask(32, 'N');
    // The positions are the type numbers of UPA, UE0, UE1, C39, I25 and MSI, the six symbology
    // texts with a check member.
    for (int position : kCheckPositions) {
        const BarcodeType* type = FindBarcodeType(position);
        const SymbologyText* text = FindText(type->Name);
        AdcDecoderParams params;
        if (text && text->CheckMember >= 0 && ReadDecoder(type->Code, params) && params.Members[text->CheckMember])
            mask[position] = 'Y';
    }
    return NewText(mask);
}

int TScannerSymbol::SetCodeCheckMask(const char* text, int length)
{
    if (!text || length < 0)
        return 0;
    int32_t last = kAdcMissingFunction;
    for (int position : kCheckPositions) {
        // Positions at or past length are skipped, and any character other than 'Y' clears the
        // check.
        if (position >= length)
            continue;
        const BarcodeType* type = FindBarcodeType(position);
        const SymbologyText* symbology = FindText(type->Name);
        AdcDecoderParams params;
        if (!symbology || symbology->CheckMember < 0 || !ReadDecoder(type->Code, params)) {
            last = kAdcMissingFunction;
            continue;
        }
        params.Members[symbology->CheckMember] = text[position] == 'Y';
        last = Call(m_adc->SetDecoder, m_adcHandle, type->Code, &params);
    }
    // Only the last position handled decides the answer. With length 8, positions 0, 1, 2, 7 and 6
    // are handled, and I25's write at position 6 decides.
    return last == 0 ? 1 : 0;
}

// --- Per-symbology parameter texts -----------------------------------------------------

char* TScannerSymbol::GetBarcodeParams(const char* name)
{
    if (!name || !HasHandle())
        return nullptr;
    std::string_view which(name);
    std::string text;
    if (which == "UPCEAN") {
        AdcUpcEanParams params = NewRecord<AdcUpcEanParams>();
        if (Call(m_adc->GetUpcEan, m_adcHandle, &params) != 0)
            return nullptr;
        // Supplementals 0 gives N and 2 gives D. For 1, the two flags choose A (both), 2 or 5; any
        // other value, or 1 with neither flag set, gives '?'.
        char supplementals = params.Supplementals == 0 ? 'N'
            : params.Supplementals == 2                ? 'D'
            : params.Supplementals != 1                ? '?'
            : params.Supplemental2 && params.Supplemental5 ? 'A'
            : params.Supplemental2                     ? '2'
            : params.Supplemental5                     ? '5'
                                                       : '?';
        char part[64];
        // The % 1000000 keeps the security level to six digits, and the text is then cut to 31
        // characters.
        std::snprintf(part, sizeof part, "%c;%u;%c;%c;%c;%c;", supplementals, params.SecurityLevel % 1000000,
            FieldChar("013", params.LinearDecode), params.Flags[0] ? 'Y' : 'N', params.Flags[1] ? 'Y' : 'N',
            params.Flags[2] ? 'Y' : 'N');
        return NewText(std::string(part).substr(0, 31));
    }
    const SymbologyText* symbology = FindText(which);
    const BarcodeType* type = FindBarcodeTypeByName(which);
    if (!symbology || !type)
        return nullptr;
    AdcDecoderParams params;
    if (!ReadDecoder(type->Code, params))
        return nullptr;
    for (const Field& field : symbology->Fields) {
        // A member index of 84 or more reads as 0.
        uint8_t value = field.Member < 84 ? params.Members[field.Member] : 0;
        switch (field.Kind) {
        case FieldKind::LengthPart:
            // AppendLengthPart closes each of its four fields with ';', so the shared ';' below is
            // skipped.
            AppendLengthPart(text, params);
            continue;
        case FieldKind::Flag:
            text += value ? 'Y' : 'N';
            break;
        case FieldKind::Unknown:
            text += '?';
            break;
        case FieldKind::Preamble:
            text += FieldChar("NS0", value);
            break;
        case FieldKind::Check3:
            text += FieldChar("NUO", value);
            break;
        case FieldKind::Digit3:
            text += FieldChar("012", value);
            break;
        case FieldKind::CheckC39:
            // 'M' means the check member and the second member are both set.
            text += value == 0 ? 'N' : params.Members[field.Second] ? 'M' : 'Y';
            break;
        case FieldKind::CheckMsi:
            text += value == 0 ? '1' : value == 1 ? (params.Members[field.Second] == 1 ? '2' : '3') : '?';
            break;
        case FieldKind::Composite:
            text += FieldChar("NYA", value);
            break;
        case FieldKind::UpcAsEan13:
            text += m_upcAAsEan13 ? 'Y' : 'N';
            break;
        }
        text += ';';
    }
    // The text is cut to 32 characters; the longest, C39 with five-digit lengths, needs 28.
    return NewText(text.substr(0, 32));
}

int TScannerSymbol::SetBarcodeParams(const char* name, const char* text)
{
    // A null name or text answers 1, and nothing is written.
    if (!name || !text)
        return 1;
    std::string_view which(name);
    std::vector<std::string> fields = SplitFields(text);
    auto field = [&](size_t i) { return i < fields.size() ? fields[i] : std::string(); };
    if (which == "UPCEAN") {
        if (!HasHandle())
            return 1;
        AdcUpcEanParams params = NewRecord<AdcUpcEanParams>();
        int32_t read = Call(m_adc->GetUpcEan, m_adcHandle, &params);
        // A failed read returns the service's own code, not 0 or 1. The same holds for the decoder
        // read below and for both final writes.
        if (read != 0)
            return read;
        // Absent or unrecognised fields keep the current values. For example, "2;;1" sets
        // supplemental mode 1 with only the 2-digit flag, keeps the security level and sets
        // LinearDecode to 1.
        std::string supplementals = field(0);
        if (supplementals == "N") {
            params.Supplementals = 0;
        } else if (supplementals == "A" || supplementals == "2" || supplementals == "5") {
            params.Supplementals = 1;
            params.Supplemental2 = supplementals != "5";
            params.Supplemental5 = supplementals != "2";
        } else if (supplementals == "D") {
            params.Supplementals = 2;
        }
        if (IsNumber(field(1)))
            params.SecurityLevel = static_cast<uint32_t>(std::stoul(field(1)));
        if (int index = IndexIn("013", field(2)); index >= 0)
            params.LinearDecode = static_cast<uint8_t>(index);
        for (int i = 0; i < 3; ++i) {
            if (field(3 + i) == "Y" || field(3 + i) == "N")
                params.Flags[i] = field(3 + i) == "Y";
        }
        return Call(m_adc->SetUpcEan, m_adcHandle, &params);
    }
    const BarcodeType* type = FindBarcodeTypeByName(which);
    const SymbologyText* symbology = FindText(which);
    // Names outside the table, and RSS, CC-C and POST, answer 1 with nothing written.
    if (!type || which == "RSS" || which == "CC-C" || which == "POST")
        return 1;
    if (!symbology)
        return 0; // a known symbology without a parameter text: nothing to write
    if (!HasHandle())
        return 1;
    AdcDecoderParams params = NewRecord<AdcDecoderParams>();
    int32_t read = Call(m_adc->GetDecoder, m_adcHandle, type->Code, &params);
    if (read != 0)
        return read;
    // at follows the text: a LengthPart consumes four fields and every other entry one, "?"
    // entries included. For C39, "Y;R;3;20;M;N;?;?;Y;N" sets lengths 3 and 20, sets members 1 and
    // 2 from M, and sets members 3, 4 and 5 from N, Y and N.
    size_t at = 0;
    for (const Field& spec : symbology->Fields) {
        if (spec.Kind == FieldKind::LengthPart) {
            ApplyLengthPart(fields, at, params);
            at += 4;
            continue;
        }
        std::string value = field(at++);
        // Bound for every kind but written only by the kinds that set a member, directly or
        // through index below; UpcAsEan13 changes the object's flag instead.
        uint8_t& member = params.Members[spec.Member];
        int index = -1;
        switch (spec.Kind) {
        case FieldKind::Flag:
            if (value == "Y" || value == "N")
                member = value == "Y";
            break;
        case FieldKind::Preamble:
            // "Y" is taken as "S", giving 1.
            index = value == "Y" ? 1 : IndexIn("NS0", value);
            break;
        case FieldKind::Check3:
            index = IndexIn("NUO", value);
            break;
        case FieldKind::Digit3:
            index = IndexIn("012", value);
            break;
        case FieldKind::Composite:
            index = IndexIn("NYA", value);
            break;
        case FieldKind::CheckC39:
            if (value == "N" || value == "Y" || value == "M") {
                member = value != "N";
                params.Members[spec.Second] = value == "M";
            }
            break;
        case FieldKind::CheckMsi:
            if (value == "1") {
                member = 0;
            } else if (value == "2" || value == "3") {
                member = 1;
                params.Members[spec.Second] = value == "2";
            }
            break;
        case FieldKind::UpcAsEan13:
            if (value == "Y" || value == "N")
                m_upcAAsEan13 = value == "Y";
            break;
        case FieldKind::Unknown:
        case FieldKind::LengthPart:
            break;
        }
        // A value outside the kind's set leaves index at -1 and the member unchanged.
        if (index >= 0)
            member = static_cast<uint8_t>(index);
    }
    return Call(m_adc->SetDecoder, m_adcHandle, type->Code, &params);
}

// --- Reader parameters -------------------------------------------------------------------

char* TScannerSymbol::GetDecoderParam()
{
    AdcReaderParams params = NewRecord<AdcReaderParams>();
    // Without a handle or a readable record, the fixed text is returned and the cache is left as
    // it was.
    if (!HasHandle() || Call(m_adc->GetReaderParams, m_adcHandle, &params) != 0)
        return NewText("200;0;N");
    m_readerParams = params;
    // The focus digit is read only for reader type 2: Focus 1 gives '1', 0 gives '2', and other
    // values give '0'. Reader type 2 with Focus 1 and Aim 3 gives "201;3;Y", and the aim digit is
    // capped at 9.
    char focusMode = params.ReaderType != 2 ? '0' : params.Focus == 1 ? '1' : params.Focus == 0 ? '2' : '0';
    char text[16];
    std::snprintf(text, sizeof text, "20%c;%c;%c", focusMode, static_cast<char>('0' + std::min<uint32_t>(params.Aim, 9)),
        params.Focus == 1 ? 'Y' : 'N');
    return NewText(text);
}

int TScannerSymbol::SetDecoderParam(const char* text, int length)
{
    if (!HasHandle() || !text || length < 0)
        return 0;
    // strnlen stops at length or at a terminator, whichever comes first.
    std::vector<std::string> fields = SplitFields(std::string_view(text, strnlen(text, static_cast<size_t>(length))));
    auto field = [&](size_t i) { return i < fields.size() ? fields[i] : std::string(); };
    // Only a first field of at least four characters is examined. Its third character '1' calls
    // SetFocus(0), and '2' calls SetFocus(1).
    if (field(0).size() > 3) {
        if (field(0)[2] == '1')
            SetFocus(0);
        else if (field(0)[2] == '2')
            SetFocus(1);
    }
    // Aim values 0 to 4 are stored into the cached record, which is written whole at once.
    if (IsNumber(field(1)) && std::stoul(field(1)) <= 4) {
        m_readerParams.Aim = static_cast<uint32_t>(std::stoul(field(1)));
        Call(m_adc->SetReaderParams, m_adcHandle, &m_readerParams);
    }
    if (field(2) == "Y" || field(2) == "N") {
        m_readerParams.Focus = field(2) == "Y";
        Call(m_adc->SetReaderParams, m_adcHandle, &m_readerParams);
    }
    // Answers 1 once a handle and text are given, whatever the service answered to the writes.
    return 1;
}

int TScannerSymbol::SetFocus(int mode)
{
    // Focus applies to reader type 2 only, per the cached record. Mode 0 stores Focus 1 and mode 1
    // stores Focus 0, which GetDecoderParam reports back as '1' and '2'.
    if (!HasHandle() || m_readerParams.ReaderType != 2 || (mode != 0 && mode != 1))
        return 0;
    m_readerParams.Focus = mode == 0 ? 1 : 0;
    return Call(m_adc->SetReaderParams, m_adcHandle, &m_readerParams) == 0 ? 1 : 0;
}

// --- Decode beep ------------------------------------------------------------------------------

int TScannerSymbol::GetDecodeBeepTime()
{
    auto params = std::make_unique<AdcScanParams>();
    params->Head = { sizeof(AdcScanParams), 8 };
    // A failed read answers 0, the same as a beep time of 0.
    if (!HasHandle() || Call(m_adc->GetScanParams, m_adcHandle, params.get()) != 0)
        return 0;
    return static_cast<int>(params->DecodeBeepTime);
}

int TScannerSymbol::SetDecodeBeepTime(int timeMs)
{
    auto params = std::make_unique<AdcScanParams>();
    params->Head = { sizeof(AdcScanParams), 8 };
    if (!HasHandle() || Call(m_adc->GetScanParams, m_adcHandle, params.get()) != 0)
        return 0;
    // The answer is 1 whatever SetScanParams returns.
    params->DecodeBeepTime = static_cast<uint32_t>(timeMs);
    Call(m_adc->SetScanParams, m_adcHandle, params.get());
    return 1;
}

int TScannerSymbol::DisableScannerBeep()
{
    auto params = std::make_unique<AdcScanParams>();
    params->Head = { sizeof(AdcScanParams), 8 };
    if (!HasHandle() || Call(m_adc->GetScanParams, m_adcHandle, params.get()) != 0)
        return 0;
    params->DecodeBeepTime = 0;
    // Unlike SetDecodeBeepTime, the answer here reports the result of the write.
    return Call(m_adc->SetScanParams, m_adcHandle, params.get()) == 0 ? 1 : 0;
}
