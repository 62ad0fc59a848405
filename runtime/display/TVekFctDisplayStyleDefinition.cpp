/*
 * Applies the SD instruction to the screen host's style tables. The file list's own style is kept
 * in a single slot for the whole process, guarded by a mutex. Display parses a new file-list style
 * before taking the lock and holds the lock only to swap it in; GetFileListOwnStyle reads the slot
 * under the same lock.
 */
#include "display/TVekFctDisplayStyleDefinition.h"

#include "display/IVekScreenHost.h"

#include "foundation/TException.h"

#include <memory>
#include <mutex>

namespace {

std::mutex g_fileListLock;
// Empty until the first accepted "FB"; each later accepted description replaces and destroys the
// one before.
std::unique_ptr<CVekStyles::CFileListStyle> g_fileListOwnStyle; // guarded by g_fileListLock

} // namespace

const CVekStyles::CFileListStyle* TVekFctDisplayStyleDefinition::GetFileListOwnStyle()
{
    std::lock_guard lock(g_fileListLock);
    return g_fileListOwnStyle.get();
}

// Always returns 1. A kind code that is not two characters long, or an unknown two-letter code,
// changes nothing.
int32_t TVekFctDisplayStyleDefinition::Display()
{
    const std::string_view code = ArgText(1);
    if (code.size() != 2)
        return 1;
    IVekScreenHost* host = GetScreenHost();
    // Without a screen host there are no style tables to write, so the run is refused with
    // TException.
    if (host == nullptr)
        throw TException();
    CVekStyles& styles = host->GetStyles();
    if (code == "MB") {
        const char icon = ArgText(2).empty() ? 'I' : ArgText(2)[0];
        // Key by icon letter, case-sensitive: "E" 16, "Q" 32, "W" 48, anything else (an empty
        // argument too, read as "I") 64.
        const uint32_t key = icon == 'E' ? 16 : icon == 'Q' ? 32 : icon == 'W' ? 48 : 64;
        std::unique_ptr<CVekBitmap> picture = EvalPicture(4);
        std::unique_ptr<Gfx::Dib> iconPicture;
        if (picture && !picture->IsEmpty()) {
            // A picture already 32 x 32 is moved in as it is; any other size is stretched to 32 x
            // 32.
            CVekBitmap sized = picture->GetWidth() == 32 && picture->GetHeight() == 32
                ? std::move(*picture)
                : CVekBitmap::CreateScaled(*picture, 32, 32, CVekBitmap::ScaleMode::Stretch, 0xFFFFFF, 0);
            if (!sized.IsEmpty())
                iconPicture = std::make_unique<Gfx::Dib>(sized.GetDib());
        }
        // The description is checked only after the picture has loaded, so a bad picture in
        // argument 4 is reported before a missing argument 3.
        if (!HasArg(3))
            throw TXCeptInterpreterBadParam(3);
        styles.SetMessageBoxStyle(key, ArgText(3), std::move(iconPicture));
        return 1;
    }
    // Every code other than "MB" takes argument 2 as the style number.
    const uint32_t number = GetArgUInt16(2);
    if (!HasArg(3))
        throw TXCeptInterpreterBadParam(3);
    const std::string_view spec = ArgText(3);
    using Kind = CVekStyles::Kind;
    if (code == "TX") styles.SetStyle(Kind::Text, number, spec);
    else if (code == "IN") styles.SetStyle(Kind::Input, number, spec);
    else if (code == "PB") styles.SetStyle(Kind::PushButton, number, spec);
    else if (code == "RB") styles.SetStyle(Kind::RadioButton, number, spec);
    else if (code == "KB") styles.SetStyle(Kind::CheckBox, number, spec);
    else if (code == "CB") styles.SetStyle(Kind::ComboBox, number, spec);
    else if (code == "LS") styles.SetStyle(Kind::ListBox, number, spec);
    else if (code == "FL") styles.SetStyle(Kind::FileList, number, spec);
    else if (code == "FB") {
        const std::string_view trimmed = CVekStyles::TrimDescription(spec);
        // A blank description leaves the current file-list style in place.
        if (trimmed.empty())
            return 1;
        try {
            auto style = std::make_unique<CVekStyles::CFileListStyle>(CVekStyles::ParseFileListStyle(trimmed, false));
            std::lock_guard lock(g_fileListLock);
            g_fileListOwnStyle = std::move(style);
        } catch (const TException&) {
            // A refused description leaves the file list's style as it was.
        }
    }
    return 1;
}
