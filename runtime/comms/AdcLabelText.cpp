/*
 * Turns a "symbology|label" text into calls on the ADC service's library. The symbology picks a
 * type byte, and the label goes out either as one label or, when it holds key escapes, inside a
 * data session as alternating label pieces and key presses. Every service function is looked up by
 * name on each call, and a missing one yields kAdcMissingFunction. Records are built in
 * word-aligned buffers so the service sees the head, the fields and the data bytes as one block.
 */
#include "comms/AdcLabelText.h"

#include "platform/terminal/AdcApi.h"
#include "platform/terminal/AdcSymbology.h"

#include <algorithm>
#include <cstring>
#include <vector>

namespace {

constexpr int32_t kKeyTimeoutMs = 5000;
constexpr int32_t kUseRawChannel = -10; // the service takes no labels: raw bytes instead
constexpr uint8_t kUnknownType = 255;
constexpr size_t kMaxSymbologyName = 15;
constexpr size_t kEscapeLength = 5; // "~", the modifier, three digits

// A record of the data (16 bytes of head and fields, then the data).
std::vector<uint32_t> MakeRecord(std::string_view text, uint8_t type)
{
    // The byte count is the fixed part plus the text; the storage rounds it up to whole 32-bit
    // words and adds one more zeroed word, so with a 16-byte fixed part, 5 bytes of text make 21
    // bytes, 6 words, plus one.
    const size_t bytes = offsetof(AdcDataRecord, Data) + text.size();
    std::vector<uint32_t> storage((bytes + sizeof(uint32_t) - 1) / sizeof(uint32_t) + 1, 0);
    auto* record = reinterpret_cast<AdcDataRecord*>(storage.data());
    record->Head = { static_cast<uint32_t>(bytes), 8 };
    record->Word = type;
    record->DataLength = static_cast<uint32_t>(text.size());
    if (!text.empty())
        std::memcpy(record->Data, text.data(), text.size());
    return storage;
}

AdcStatusRecord MakeStatus()
{
    AdcStatusRecord status {};
    status.Head = { sizeof(AdcStatusRecord), 8 };
    return status;
}

// The key escape at the front of text: "~", a digit 1-7, three digits up to
// 255.
bool ReadEscape(std::string_view text, uint32_t& modifier, uint32_t& keyCode)
{
    // For example, "~1013" gives modifier 1 and key 13. "~1300" parses but fails the 255 check,
    // and "~0013" or "~1a13" fail at once, so the caller treats that "~" as text.
    if (text.size() < kEscapeLength || text[0] != '~' || text[1] < '1' || text[1] > '7')
        return false;
    keyCode = 0;
    for (size_t i = 2; i < kEscapeLength; ++i) {
        if (text[i] < '0' || text[i] > '9')
            return false;
        keyCode = keyCode * 10 + static_cast<uint32_t>(text[i] - '0');
    }
    modifier = static_cast<uint32_t>(text[1] - '0');
    return keyCode <= 255;
}

} // namespace

namespace {

int32_t SendOneLabel(const Platform::Library& service, uint32_t session, std::string_view text, uint8_t type,
    int32_t labelTimeoutMs)
{
    Platform::Result<void*> send = service.GetFunction("ADCAPI_SendLabel");
    if (!send)
        return kAdcMissingFunction;
    std::vector<uint32_t> label = MakeRecord(text, type);
    AdcStatusRecord status = MakeStatus();
    const int32_t result = reinterpret_cast<AdcSendLabelFunction>(send.Value())(
        session, 0, reinterpret_cast<AdcDataRecord*>(label.data()), &status, labelTimeoutMs);
    // A call that returns 0 hands the per-label outcome back through the status record, so that
    // status becomes the result.
    if (result == 0)
        return static_cast<int32_t>(status.Result);
    // Only -10 falls back. The raw retry sends the same bytes with type 0 and a wait of -1, and
    // its result is returned unchanged.
    if (result != kUseRawChannel)
        return result;
    Platform::Result<void*> raw = service.GetFunction("ADCAPI_WriteRawChannel");
    if (!raw)
        return kAdcMissingFunction;
    std::vector<uint32_t> data = MakeRecord(text, 0);
    status = MakeStatus();
    return reinterpret_cast<AdcWriteRawFunction>(raw.Value())(
        session, 0, reinterpret_cast<AdcDataRecord*>(data.data()), &status, -1);
}

int32_t SendOneKey(const Platform::Library& service, uint32_t session, uint32_t modifier, uint32_t keyCode)
{
    Platform::Result<void*> send = service.GetFunction("ADCAPI_SendKey");
    if (!send)
        return kAdcMissingFunction;
    AdcStatusRecord status = MakeStatus();
    return reinterpret_cast<AdcSendKeyFunction>(send.Value())(session, 0, modifier, keyCode, &status, kKeyTimeoutMs);
}

} // namespace

uint8_t AdcLabelTypeOf(std::string_view name)
{
    return Platform::FindAdcSymbology(name).value_or(kUnknownType);
}

int32_t SendAdcLabelText(const Platform::Library& service, uint32_t session, std::string_view text, int32_t labelTimeoutMs)
{
    const size_t bar = text.find('|');
    if (bar == std::string_view::npos)
        return AdcLabelText::kNoBar;
    // The name is cut to 15 characters before the lookup; "KB" takes the type of C128.
    const std::string_view name = text.substr(0, std::min(bar, kMaxSymbologyName));
    const uint8_t type = Platform::SymbologyNamesEqual(name, "KB") ? AdcLabelTypeOf("C128") : AdcLabelTypeOf(name);
    const std::string_view label = text.substr(bar + 1);
    // A label shorter than an escape or without "~" cannot hold one, so it needs no session.
    if (label.size() < kEscapeLength || label.find('~') == std::string_view::npos)
        return SendOneLabel(service, session, label, type, labelTimeoutMs);

    auto call = [&](const char* function) {
        Platform::Result<void*> found = service.GetFunction(function);
        return found ? reinterpret_cast<AdcHandleFunction>(found.Value())(session) : kAdcMissingFunction;
    };
    // If the session does not start, the loop and the tail are skipped, but the session end below
    // is still called.
    int32_t result = call("ADCAPI_DataSessionStart");
    size_t sent = 0; // the text from here on is not sent yet
    // The loop stops on the first failure or when fewer than 5 characters follow a "~". Tracing
    // "ab~1013cd": the escape at 2 sends "ab" and then key (1, 13); at and sent become 7, no "~"
    // follows, and the tail "cd" goes after the loop.
    for (size_t at = label.find('~'); result == 0 && at != std::string_view::npos && label.size() - at >= kEscapeLength;
         at = label.find('~', at)) {
        uint32_t modifier = 0, keyCode = 0;
        if (!ReadEscape(label.substr(at), modifier, keyCode)) {
            ++at; // a "~" of the text itself
            continue;
        }
        // Two escapes side by side send no empty label between them.
        if (at > sent)
            result = SendOneLabel(service, session, label.substr(sent, at - sent), type, labelTimeoutMs);
        if (result == 0)
            result = SendOneKey(service, session, modifier, keyCode);
        at += kEscapeLength;
        sent = at;
    }
    if (result == 0 && sent < label.size())
        result = SendOneLabel(service, session, label.substr(sent), type, labelTimeoutMs);
    // The session ends whatever happened in it.
    const int32_t ended = call("ADCAPI_DataSessionEnd");
    // A failure inside the session wins over the end call's result; only a clean run reports the
    // end's result.
    return result != 0 ? result : ended;
}
