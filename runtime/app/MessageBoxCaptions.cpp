/*
 * Keeps one process-wide caption dictionary behind its own mutex, and each of the three functions
 * holds that lock for its single dictionary call, so sets, lookups and clears made from different
 * threads never interleave.
 */
#include "app/MessageBoxCaptions.h"

#include "foundation/TStringDictionary.h"

#include <mutex>

namespace {

struct Captions {
    std::mutex Lock;
    TStringDictionary Dictionary; // guarded by Lock
};

Captions& GetCaptions()
{
    // A function-local static is built on first use, and C++ makes that first construction
    // thread-safe.
    static Captions captions;
    return captions;
}

} // namespace

void SetMessageBoxCaption(std::wstring_view key, std::wstring_view caption)
{
    Captions& captions = GetCaptions();
    std::lock_guard lock(captions.Lock);
    captions.Dictionary.Set(key, caption);
}

std::wstring LookupMessageBoxCaption(std::wstring_view key, std::wstring_view defaultCaption)
{
    Captions& captions = GetCaptions();
    std::lock_guard lock(captions.Lock);
    return captions.Dictionary.Lookup(key, defaultCaption);
}

void ClearMessageBoxCaptions()
{
    Captions& captions = GetCaptions();
    std::lock_guard lock(captions.Lock);
    captions.Dictionary.Clear(TStringDictionary::ClearMode::ResetArray);
}
