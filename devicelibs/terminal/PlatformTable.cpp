/*
 * Resolves an OEM text to a terminal record and a maker code. LookUpPlatform first rewrites
 * Datalogic texts, using a device-id preset or the vendor library's device name, and HHP or
 * Honeywell texts, using the kernel's model number. It then returns the first kPlatforms record
 * that WildcardMatch accepts. ManufacturerCode works on the text as given, without those rewrites.
 */
#include "PlatformTable.h"

#include "../common/CoreServices.h"
#include "../common/VendorBinding.h"

#include "platform/Text.h"

#include <cstdio>
#include <cstring>
#include <vector>

namespace {

// First match wins: the second CK60 record (038) is never reached.
constexpr PlatformRecord kPlatforms[] = {
    { L"*MC1000*", L"MOT", L"MC1000", L"001", L"" },
    { L"*MC3000*", L"MOT", L"MC3000", L"002", L"" },
    { L"*MC3090*", L"MOT", L"MC3090", L"003", L"" },
    { L"*MC3100*", L"MOT", L"MC3100", L"004", L"" },
    { L"*MC9000*", L"MOT", L"MC9000", L"005", L"" },
    { L"*MC9090*", L"MOT", L"MC9090", L"006", L"" },
    { L"*WT4070*", L"MOT", L"WT4070", L"007", L"" },
    { L"*WT4090*", L"MOT", L"WT4090", L"008", L"" },
    { L"*MC35*", L"MOT", L"MC35", L"009", L"" },
    { L"*MC50*", L"MOT", L"MC50", L"010", L"" },
    { L"*MC70*", L"MOT", L"MC70", L"011", L"" },
    { L"*MC75*", L"MOT", L"MC75", L"012", L"" },
    { L"*MT2070*", L"MOT", L"MT2070", L"013", L"_27_" },
    { L"*MT2090*", L"MOT", L"MT2090", L"014", L"_27_" },
    { L"*MK500*", L"MOT", L"MK500", L"015", L"" },
    { L"*MK4000*", L"MOT", L"MK4000", L"016", L"" },
    { L"*Psion Teklogix 7535*", L"PSI", L"7535", L"017", L"" },
    { L"*Psion Teklogix 8515*", L"PSI", L"8515", L"018", L"" },
    { L"*Psion Teklogix 7527C*", L"PSI", L"7527", L"019", L"" },
    { L"*Psion Teklogix PX750", L"PSI", L"PX750", L"020", L"" },
    { L"LXE_HX2", L"LXE", L"HX2", L"021", L"" },
    { L"LXE_HX3", L"LXE", L"HX3", L"022", L"" },
    { L"LXE_MX7", L"LXE", L"MX7", L"023", L"" },
    { L"LXE_MX8", L"LXE", L"MX8", L"024", L"" },
    { L"*CK3", L"IMC", L"CK3", L"025", L"" },
    { L"Intermec CX", L"IMC", L"CK31", L"026", L"" },
    { L"Intermec 751*", L"IMC", L"751", L"027", L"" },
    { L"Intermec CK32*", L"IMC", L"CK32", L"028", L"" },
    { L"Intermec CN30*", L"IMC", L"CN30", L"029", L"" },
    { L"Intermec CN3*", L"IMC", L"CN3", L"030", L"" },
    { L"Intermec CN2*", L"IMC", L"CN2", L"031", L"" },
    { L"Intermec CV30*", L"IMC", L"CV30", L"032", L"" },
    { L"Intermec CK60*", L"IMC", L"CK60", L"033", L"" },
    { L"Intermec CK61*", L"IMC", L"CK61", L"034", L"" },
    { L"Intermec 730*", L"IMC", L"730", L"035", L"" },
    { L"Intermec 7?1*", L"IMC", L"7x1", L"036", L"" },
    { L"Intermec 7*", L"IMC", L"7xx", L"037", L"" },
    { L"Intermec CK60*", L"IMC", L"CK60", L"038", L"" },
    { L"Intermec CK30*", L"IMC", L"CK30", L"039", L"" },
    { L"Intermec CN50*", L"IMC", L"CN50", L"040", L"" },
    { L"Datalogic Memor", L"DTL", L"MEMOR", L"041", L"" },
    { L"HHP 6100", L"HHP", L"6100", L"042", L"" },
    { L"HHP 6500", L"HHP", L"6500", L"043", L"" },
    { L"HHP 7600", L"HHP", L"7600", L"044", L"" },
    { L"HHP 7850", L"HHP", L"7850", L"045", L"" },
    { L"HHP 7900", L"HHP", L"7900", L"046", L"" },
    { L"HHP 9500", L"HHP", L"9500", L"047", L"" },
    { L"HHP 9550", L"HHP", L"9550", L"048", L"" },
    { L"HHP 9700", L"HHP", L"9700", L"049", L"" },
    { L"HHP 9900", L"HHP", L"9900", L"050", L"" },
};

// Device ids whose preset id names the Memor.
constexpr uint32_t kMemorPresetIds[] = { 0x01A4004D, 0x01F4004D, 0x01F4004E };

// Signature under which DLDEVICE_GetName is bound from dl_api.dll.
typedef int32_t (*DlGetNameFunction)(wchar_t* text, uint32_t size);

// Returns "Datalogic Memor" when the device id's preset is listed in kMemorPresetIds. Otherwise it
// returns the vendor library's device name, or the text unchanged when that entry cannot be bound.
std::wstring RewriteDatalogic(std::wstring oemText)
{
    uint8_t record[256] = {};
    // The head is seeded with the record's size and copied into the buffer before the call. After
    // a successful call it is read back to locate the preset.
    CoreDeviceId head { sizeof record, 0, 0, 0, 0 };
    std::memcpy(record, &head, sizeof head);
    if (CoreServices::KernelIoControl(kIoctlHalGetDeviceId, nullptr, 0, record, sizeof record)) {
        std::memcpy(&head, record, sizeof head);
        // Keeps the 4-byte read inside the 256-byte record: offset 252 reads bytes 252..255, and
        // offset 253 is refused.
        if (head.PresetIdOffset <= sizeof record - 4) {
            uint32_t preset = 0;
            std::memcpy(&preset, record + head.PresetIdOffset, 4);
            for (uint32_t id : kMemorPresetIds) {
                // The returned text equals record 041's pattern exactly, and that pattern has no
                // wildcards.
                if (preset == id)
                    return L"Datalogic Memor";
            }
        }
    }
    Platform::Library datalogic = LoadVendorLibrary("dl_api.dll");
    if (auto getName = BindVendor<DlGetNameFunction>(datalogic, "DLDEVICE_GetName")) {
        wchar_t name[128] = {};
        // Passes one character less than the buffer holds and then forces the terminator, so even
        // a name that fills the buffer ends in range.
        getName(name, 127);
        name[127] = 0;
        oemText = name;
    }
    return oemText;
}

} // namespace

// Example of "*CK3" against "intermec ck3": the star records its place, and each mismatch moves
// starT one character further and retries the pattern after the star, until "ck3" lines up with
// the end of the text.
bool WildcardMatch(std::wstring_view pattern, std::wstring_view text)
{
    // Iterative match with one back-track point per "*": linear in practice,
    // never recursive on hostile patterns.
    size_t p = 0, t = 0, starP = std::wstring_view::npos, starT = 0;
    while (t < text.size()) {
        if (p < pattern.size() && pattern[p] == L'*') {
            starP = p++;
            starT = t;
        } else if (p < pattern.size()
            && (pattern[p] == L'?' || Platform::ToUpper(pattern[p]) == Platform::ToUpper(text[t]))) {
            ++p;
            ++t;
        } else if (starP != std::wstring_view::npos) {
            // Only the latest star is retried; it absorbs one more text character and matching
            // resumes just after it.
            p = starP + 1;
            t = ++starT;
        } else {
            return false;
        }
    }
    // Trailing stars match nothing, so "Intermec CK60*" also matches "intermec ck60". An empty
    // text matches only an empty or all-star pattern.
    while (p < pattern.size() && pattern[p] == L'*')
        ++p;
    return p == pattern.size();
}

const PlatformRecord* LookUpPlatform(std::wstring oemText)
{
    if (oemText.size() >= 9 && Platform::EqualsNoCase(std::wstring_view(oemText).substr(0, 9), L"Datalogic"))
        oemText = RewriteDatalogic(oemText);
    oemText = Platform::ToLower(oemText);
    // Only the first maker mark found matters. The loop stops there whether or not the model query
    // succeeds, and on failure the text stays as it was.
    for (const wchar_t* maker : { L"hhp", L"d7600", L"hand held products", L"handheld products", L"honeywell" }) {
        if (oemText.find(maker) == std::wstring::npos)
            continue;
        int32_t model = 0;
        if (CoreServices::KernelIoControl(kIoctlModelNumber, nullptr, 0, &model, sizeof model)) {
            wchar_t text[32];
            std::swprintf(text, 32, L"HHP %ld", static_cast<long>(model));
            // The new text, e.g. "HHP 7600" for model 7600, is not lower-cased, but WildcardMatch
            // ignores case, so it still hits record 044.
            oemText = text;
        }
        break;
    }
    // Order decides overlaps: "intermec cn30" hits 029 before "Intermec CN3*" (030), and "intermec
    // 751" hits 027 before the 7?1 and 7* records.
    for (const PlatformRecord& record : kPlatforms) {
        if (WildcardMatch(record.Pattern, oemText))
            return &record;
    }
    return nullptr;
}

// The first maker in table order with any mark inside the upper-cased text wins, e.g. "Symbol
// MC9090" gives "MOT".
std::wstring ManufacturerCode(std::wstring_view oemText)
{
    struct Maker {
        std::vector<const wchar_t*> Marks;
        const wchar_t* Code;
    };
    static const Maker kMakers[] = {
        { { L"MOTOROLA", L"SYMBOL", L"APOLLO", L"MC35" }, L"MOT" },
        { { L"PX-798" }, L"CAS" },
        { { L"CPT9500CE", L"CPT9400CE" }, L"CPH" },
        { { L"DATALOGIC", L"VIPER-NET", L"RHINO-NET" }, L"DTL" },
        { { L"HHP", L"HAND HELD PRODUCTS", L"HONEYWELL" }, L"HHP" },
        { { L"INTERMEC" }, L"IMC" },
        { { L"F&S ELEKTRONIK" }, L"IND" },
        { { L"LXE" }, L"LXE" },
        { { L"FALCON" }, L"PSC" },
        { { L"PSION" }, L"PSI" },
        { { L"UNITECH" }, L"UNI" },
        { { L"METROLOGIC" }, L"MTL" },
    };
    std::wstring upper = Platform::ToUpper(oemText);
    for (const Maker& maker : kMakers) {
        for (const wchar_t* mark : maker.Marks) {
            if (upper.find(mark) != std::wstring::npos)
                return maker.Code;
        }
    }
    return L"UNK";
}
