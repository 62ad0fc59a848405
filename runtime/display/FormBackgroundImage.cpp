/*
 * Applies a background description to the shared form background. It splits the description at the
 * first semicolon into a picture part and a mode letter, then loads the picture from a numbered
 * resource or a file. The loaded picture and its layout go to CFormBackground, which also records
 * the whole description as its name.
 */
#include "display/FormBackgroundImage.h"

#include "display/TVekFctDisplayV3.h"

#include "screen/CFormBackground.h"

namespace {

// "#n": picture resource n + 100 of the runtime's libraries.
CVekBitmap LoadResourcePicture(std::wstring_view digits)
{
    // Nine digits at most keep number * 10 + digit and the added 100 within 32 bits; a longer run
    // yields an empty picture, which the caller turns into plain white.
    constexpr size_t kMaxDigits = 9;
    if (digits.size() > kMaxDigits)
        return {};
    uint32_t number = 0;
    for (wchar_t digit : digits)
        number = number * 10 + static_cast<uint32_t>(digit - L'0');
    CVekBitmap picture;
    (void)picture.LoadResource(100 + number);
    return picture;
}

} // namespace

bool ApplyBackgroundImage(std::wstring_view spec, Gfx::Size windowSize)
{
    CFormBackground& background = CFormBackground::Get();
    // The name stored is the whole description even after a failed load, so repeating a
    // description that loaded nothing also returns false.
    if (spec == background.GetName())
        return false;
    const size_t separator = spec.find(L';');
    const std::wstring_view picture = spec.substr(0, separator);
    const std::wstring_view mode = separator == std::wstring_view::npos ? std::wstring_view() : spec.substr(separator + 1);
    if (picture.empty()) {
        background.DropPicture();
        background.SetName(std::wstring(spec));
        return true;
    }
    CVekBitmap loaded;
    // A lone "#", or one followed by any non-digit, is treated as a file name.
    const bool resource = picture.size() > 1 && picture[0] == L'#' &&
        picture.find_first_not_of(L"0123456789", 1) == std::wstring_view::npos;
    if (resource)
        loaded = LoadResourcePicture(picture.substr(1));
    else
        (void)TVekFctDisplayV3::LoadPictureFile(picture, loaded);
    CFormBackground::Mode laid = CFormBackground::Mode::Center;
    switch (mode.empty() ? L'\0' : mode[0]) {
    case L'T': laid = CFormBackground::Mode::Tile; break;
    case L'F': laid = CFormBackground::Mode::Stretch; break;
    case L'S': laid = CFormBackground::Mode::Fit; break;
    default: break;
    }
    if (loaded.IsEmpty())
        laid = CFormBackground::Mode::PlainWhite;
    background.SetPicture(loaded.IsEmpty() ? nullptr : &loaded, laid, windowSize);
    background.SetName(std::wstring(spec));
    return true;
}
