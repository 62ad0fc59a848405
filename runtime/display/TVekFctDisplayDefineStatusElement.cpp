/*
 * Carries out the status-element definition. It finds the named element through the screen host
 * and moves it. It then reads a semicolon-separated colour argument and the optional picture
 * arguments into the element and marks it dirty. Each colour field is trimmed before parsing; a
 * field that does not parse leaves the background following the form's colour or sets the fill to
 * 0.
 */
#include "display/TVekFctDisplayDefineStatusElement.h"

#include "display/IVekScreenHost.h"
#include "interpreter/TVekInterpreter.h"
#include "screen/CFormBackground.h"
#include "screen/CVekStatusElement.h"
#include "screen/ColorText.h"

#include "foundation/TException.h"

#include <optional>
#include <string>
#include <vector>

namespace {

// A colour field: leading blanks and zeros and trailing blanks dropped (a
// red part written "0" is then missing and counts as 0); none when empty.
std::optional<std::string> TrimmedColourField(std::string_view field)
{
    // "  0:128:255 " loses its leading blanks and zero and its trailing blank, becoming ":128:255"
    // and then "0:128:255"; "000" or all blanks give none.
    const size_t first = field.find_first_not_of(" 0");
    if (first == std::string_view::npos)
        return std::nullopt;
    field.remove_prefix(first);
    const size_t last = field.find_last_not_of(' ');
    field = field.substr(0, last + 1);
    std::string text(field);
    if (text.front() == ':')
        text.insert(0, "0");
    return text;
}

// "T": the form's colour now; a colour spec; none for a refused text.
std::optional<uint32_t> ReadColour(const std::string& text)
{
    if (text == "T" || text == "t")
        return CFormBackground::Get().GetColor();
    try {
        return ParseColorSpec(text);
    } catch (const TException&) {
        return std::nullopt;
    }
}

// Picture names go through the running interpreter's path aliases; without an interpreter the name
// is used as given.
std::wstring FullPath(std::wstring_view name)
{
    TVekInterpreter* interpreter = TVekInterpreter::GetRunning();
    return interpreter != nullptr ? interpreter->GetPathAliases().GetFullPath(name, false) : std::wstring(name);
}

} // namespace

int32_t TVekFctDisplayDefineStatusElement::Display()
{
    // An unknown name is bad argument 1 before anything is moved.
    CVekStatusElement* element = RequireScreenHost().FindStatusElement(GetArgWideString(1, L""));
    if (element == nullptr)
        throw TXCeptInterpreterBadParam(1);
    const int32_t x = EvalX(3);
    const int32_t y = EvalY(2);
    const int32_t width = EvalWidth(5);
    const int32_t height = EvalHeight(4);
    (void)element->Move(x, y, width, height);
    // The element has already been moved when a missing colour argument throws.
    if (!HasArg(6))
        throw TException();

    std::vector<std::string_view> fields;
    const std::string_view colours = ArgText(6);
    // Splits at every ";" and keeps empty fields, so an empty argument still gives one field, and
    // fields[0] always exists.
    for (size_t start = 0;;) {
        const size_t end = colours.find(';', start);
        fields.push_back(colours.substr(start, end == std::string_view::npos ? std::string_view::npos : end - start));
        if (end == std::string_view::npos)
            break;
        start = end + 1;
    }
    // Background: follows the form's colour unless a colour is given.
    element->SetUseRecordColour(true);
    if (const std::optional<std::string> field = TrimmedColourField(fields[0])) {
        if (const std::optional<uint32_t> colour = ReadColour(*field)) {
            element->SetBackgroundColour(*colour);
            element->SetUseRecordColour(false);
        }
    }
    // The fill is set only when a second field exists; an empty or refused field sets it to 0.
    if (fields.size() >= 2) {
        uint32_t fill = 0;
        if (const std::optional<std::string> field = TrimmedColourField(fields[1]))
            fill = ReadColour(*field).value_or(0);
        element->SetFillColour(fill);
    }

    element->SetUseSharedPicture(true);
    const std::wstring picture = GetArgWideString(7, L"");
    // "T" or "t" keeps the current picture; an empty argument clears it.
    if (picture != L"T" && picture != L"t")
        (void)element->SetPicture(picture.empty() ? std::wstring() : FullPath(picture));
    if (const std::wstring strip = GetArgWideString(8, L""); !strip.empty())
        (void)element->SetFramePicture(FullPath(strip));
    element->MarkDirty();
    return 0;
}
