/*
 * Builds the picture, shape, gauge, ink-input and picture-input elements of a form. Each Display
 * reads its arguments in order, refuses a bad one with TXCeptInterpreterBadParam carrying that
 * argument's number, creates a native control in the screen host's window and links a screen
 * object into the TVekScreen, tagged with its instruction name. PC and SH create the control first
 * and hand it to the screen object. GG, II and PI link the screen object first and then create the
 * control it owns, because Create needs the object's id. A failed Create throws a plain
 * TException.
 */
#include "display/DisplayPictureInstructions.h"

#include "display/IVekScreenHost.h"
#include "display/PictureSource.h"
#include "display/TVekScrObjGauge.h"
#include "display/TVekScrObjOldSign.h"
#include "display/TVekScrObjPictureInput.h"
#include "display/TVekScrObjPlainControl.h"
#include "display/TVekScreen.h"

#include "foundation/TException.h"
#include "foundation/TVekVariableTable.h"
#include "interpreter/TVekInterpreter.h"
#include "screen/CFormBackground.h"
#include "screen/CVekStyles.h"
#include "screen/ColorText.h"
#include "screen/FieldText.h"

#include <algorithm>
#include <cstdlib>
#include <initializer_list>
#include <string>
#include <utility>
#include <vector>

namespace {

// True only for a non-empty run of ASCII digits, so "", "+1" and " 7" are all false.
bool IsDecimal(std::string_view text)
{
    return !text.empty() && std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; });
}

// Digits as a number kept in 16 bits; anything else is 0.
int32_t DecimalField16(std::string_view text)
{
    // Masking at every step equals taking the whole number modulo 65536, so "65537" gives 6, 65,
    // 655, 6553 and then 65537 & 0xFFFF = 1.
    if (!IsDecimal(text))
        return 0;
    uint32_t value = 0;
    for (char c : text)
        value = (value * 10 + static_cast<uint32_t>(c - '0')) & 0xFFFF;
    return static_cast<int32_t>(value);
}

// Colours "R:G:B" separated by ";" into the targets in order; an empty or
// absent field keeps its target's default.
void ReadColourFields(std::string_view text, std::initializer_list<uint32_t*> targets, uint32_t argument)
{
    // Each field advances the target iterator, so the split must yield no more fields than there
    // are targets.
    const std::vector<std::string_view> fields = SplitSemicolonFields(text, targets.size());
    auto target = targets.begin();
    for (const std::string_view field : fields) {
        uint32_t* colour = *target++;
        // An empty field still uses up its target, so ";0:0:255" keeps the first default and sets
        // only the second colour.
        if (field.empty())
            continue;
        try {
            *colour = ParseColorSpec(field);
        } catch (const TException&) {
            // A colour that fails to parse is reported against the caller's argument number, not
            // as the parser's own exception.
            throw TXCeptInterpreterBadParam(static_cast<int32_t>(argument));
        }
    }
}

// Any letter other than T, F or S, including the default 'C', centres the picture.
CVekBitmap::ScaleMode FitLetterMode(char letter)
{
    switch (letter) {
    case 'T': return CVekBitmap::ScaleMode::Tile;
    case 'F': return CVekBitmap::ScaleMode::Stretch;
    case 'S': return CVekBitmap::ScaleMode::Fit;
    default: return CVekBitmap::ScaleMode::Center;
    }
}

// A format name of the signature's texts and files; none for any other.
std::optional<Gfx::PrinterImageKind> SignatureFormat(std::string_view name, bool bitmapFile)
{
    // Only ASCII letters are upper-cased, so "blc" and "Blc" also match.
    std::string upper(name);
    for (char& c : upper)
        c = static_cast<char>(c >= 'a' && c <= 'z' ? c - 'a' + 'A' : c);
    if (upper == "BLC")
        return Gfx::PrinterImageKind::Blc;
    if (upper == "ZBR")
        return Gfx::PrinterImageKind::Zpl;
    if (upper == "HEX")
        return Gfx::PrinterImageKind::Hex;
    // BMP is accepted only for a file, so a variable's format "BMP" is refused.
    if (bitmapFile && upper == "BMP")
        return Gfx::PrinterImageKind::Bitmap;
    return std::nullopt;
}

CVekPictureBox::Look ParsePictureOptions(std::string_view options, uint32_t argument)
{
    const std::vector<std::string_view> fields = SplitSemicolonFields(options, 4);
    // A missing field reads as empty, so "0:0:0" alone leaves the frame, its colour and its width
    // at their defaults.
    auto field = [&](size_t n) { return n < fields.size() ? fields[n] : std::string_view(); };
    auto colour = [&](std::string_view text) {
        try {
            return ParseColorSpec(text);
        } catch (const TException&) {
            throw TXCeptInterpreterBadParam(static_cast<int32_t>(argument));
        }
    };
    CVekPictureBox::Look look;
    look.Background = field(0).empty() ? CFormBackground::Get().GetColor() : colour(field(0));
    // Anything that is not exactly 1 or 2 gives no frame, including "3", "" and "x".
    switch (DecimalField16(field(1))) {
    case 1: look.Frame = CVekPictureBox::FrameKind::Single; break;
    case 2: look.Frame = CVekPictureBox::FrameKind::Double; break;
    default: look.Frame = CVekPictureBox::FrameKind::None; break;
    }
    look.FrameColor = field(2).empty() ? 0 : colour(field(2));
    // The width is read only when a fourth field exists. Both "0" and "x" become 1, and "65537"
    // wraps to 1 as well.
    look.FrameWidth = fields.size() > 3 ? std::max(DecimalField16(field(3)), 1) : 1;
    return look;
}

} // namespace

int32_t TVekFctDisplayPicture::Display()
{
    const auto [x, y, height, width, show, enable] = EvalPlacement();
    CVekPictureBox::Look look = ParsePictureOptions(ArgText(6), 6);
    (void)EvalTapAction(7); // a picture takes no taps, but a malformed action is refused
    look.Scaling = FitLetterMode(GetArgLetterOr(9, 'C'));
    CVekPictureBox::Animation animation;
    // A clamp to kMaxFramesPerSecond, so 45 frames per second becomes 30.
    animation.FramesPerSecond = static_cast<int32_t>(std::min(GetArgUInt16Or(10, 0), kMaxFramesPerSecond));
    animation.Bounce = GetArgLetterOr(11, 'R') == 'B';
    // A still picture is cut to its frame; an animated one keeps the whole sheet.
    std::unique_ptr<CVekBitmap> picture;
    // Without a picture argument, a null picture is passed to Create and the frame fields keep
    // their defaults.
    if (HasArg(8) && !ArgText(8).empty()) {
        PictureFrame frame;
        // A still picture (0 frames per second) is cut to its frame. An animated one loads the
        // whole sheet, and the frame size then marks out each animation cell.
        picture = LoadPictureSource(animation.FramesPerSecond == 0 ? FrameCut::CutFrame : FrameCut::WholePicture,
            ArgText(8), &frame);
        if (!picture)
            throw TXCeptInterpreterBadParam(8);
        animation.CellWidth = frame.Width;
        animation.CellHeight = frame.Height;
        animation.FirstFrame = frame.Number;
    }
    auto control = std::make_unique<CVekPictureBox>();
    // The rectangle is right and bottom exclusive: x 10 and width 50 give 10 to 60.
    const Gfx::Rect rect{x, y, x + width, y + height};
    if (!control->Create(std::move(picture), enable, look, rect, RequireScreenHost().GetWindow(),
            GetPositionId(x, y), animation))
        throw TException();
    // Link takes ownership and returns a reference to the linked object, which is then tagged and
    // told whether to show.
    auto& object = GetScreen().Link(std::make_unique<TVekScrObjCeBitmap>(GetScreen(), x, y, std::move(control)));
    object.SetInstruction("PC");
    object.SetDeferredShow(show);
    return 1;
}

int32_t TVekFctDisplayShape::Display()
{
    // One group per pass while the group's height argument exists. With 13 arguments, groups start
    // at 0 and 10, and the second group stops after its height.
    for (uint32_t base = 0; HasArg(base + 3); base += kGroupArguments) {
        const int32_t x = EvalX(base + 2);
        const int32_t y = EvalY(base + 1);
        const int32_t height = EvalHeight(base + 3);
        const int32_t width = EvalWidth(base + 4);
        // Either size may be 0 to draw a line, but both 0 is refused and reported at the height
        // argument.
        if (height == 0 && width == 0)
            throw TXCeptInterpreterBadParam(static_cast<int32_t>(base + 3));
        // Show and enable both come from the same attribute argument.
        const bool show = EvalShowFlag(base + 5);
        const bool enable = EvalEnableFlag(base + 5);
        CVekShape::Look look;
        const std::vector<std::string_view> colours = SplitSemicolonFields(ArgText(base + 6), 3);
        std::optional<uint32_t>* targets[] = {&look.Pen, &look.Fill, &look.Background};
        // targets has three entries, so this relies on the split returning at most three colours.
        for (size_t n = 0; n < colours.size(); ++n) {
            const std::string_view field = colours[n];
            std::optional<uint32_t>* target = targets[n];
            if (field.empty())
                continue;
            CVekStyles::ColorKind kind = CVekStyles::ColorKind::Explicit;
            uint32_t colour = 0;
            try {
                CVekStyles::ParseColor(field, kind, colour);
            } catch (const TException&) {
                throw TXCeptInterpreterBadParam(static_cast<int32_t>(base + 6));
            }
            // "T" is no colour of its own: the form's background colour.
            *target = kind == CVekStyles::ColorKind::Explicit ? std::optional<uint32_t>(colour) : std::nullopt;
        }
        (void)EvalTapAction(base + 7); // a shape takes no taps, but a malformed action is refused
        look.Line = static_cast<int32_t>(GetArgUInt16Or(base + 8, CVekShape::kSingle));
        look.PenWidth = static_cast<int32_t>(GetArgUInt16Or(base + 9, 1));
        look.Shape = static_cast<int32_t>(GetArgUInt16Or(base + 10, CVekShape::kRectangle));
        auto control = std::make_unique<CVekShape>();
        const Gfx::Rect rect{x, y, x + width, y + height};
        if (!control->Create(enable, rect, look, RequireScreenHost().GetWindow(), GetPositionId(x, y)))
            throw TException();
        // Each group is linked before the next one is read, so earlier groups are already linked
        // if a later group throws.
        auto& object = GetScreen().Link(std::make_unique<TVekScrObjShape>(GetScreen(), x, y, std::move(control)));
        object.SetInstruction("SH");
        object.SetDeferredShow(show);
    }
    return 1;
}

int32_t TVekFctDisplayGauge::Display()
{
    const auto [x, y, height, width, show, enable] = EvalPlacement();
    CVekGauge::Settings settings;
    // These defaults are set before the colour fields are read, so an empty field keeps them.
    settings.Background = 0xFFFFFF;
    settings.Bar = 0xFF0000;
    ReadColourFields(ArgText(6), {&settings.Background, &settings.Bar}, 6);
    TapAction action = EvalTapAction(7);
    const std::string_view source = ArgText(8);
    std::string variable;
    double constant = 0.0;
    // atof turns "C12.5" into 12.5. A non-numeric tail gives 0 and is not refused.
    if (!source.empty() && source[0] == 'C') {
        constant = std::atof(std::string(source.substr(1)).c_str());
    } else if (!source.empty() && source[0] == 'V') {
        variable = std::string(source.substr(1));
        try {
            (void)TVekVariableTable::GetVariableNumber(variable); // a numbered variable
        } catch (const TException&) {
            throw TXCeptInterpreterBadParam(8);
        }
    } else {
        // An empty source or any other leading letter is refused.
        throw TXCeptInterpreterBadParam(8);
    }
    settings.Minimum = HasArg(9) && !ArgText(9).empty() ? std::atof(std::string(ArgText(9)).c_str()) : 0.0;
    settings.Maximum = HasArg(10) && !ArgText(10).empty() ? std::atof(std::string(ArgText(10)).c_str()) : 100.0;
    // Equal bounds are always reported at argument 9, even when the maximum is the one given.
    if (settings.Minimum == settings.Maximum)
        throw TXCeptInterpreterBadParam(9);
    // Reversed bounds are accepted: a minimum of 100 and a maximum of 0 become 0 and 100.
    if (settings.Minimum > settings.Maximum)
        std::swap(settings.Minimum, settings.Maximum);
    settings.Vertical = GetArgLetterOr(11, 'H') == 'V';
    // A constant never changes by itself: no refresh.
    settings.RefreshMs = variable.empty() ? 0 : GetArgUInt16Or(12, 5000);
    // The gauge is linked before its control is created. The value callback reads through that
    // gauge object, and Create takes the gauge's id.
    TVekScrObjGauge& gauge = GetScreen().Link(
        std::make_unique<TVekScrObjGauge>(GetScreen(), x, y, std::move(action), std::move(variable), constant));
    const Gfx::Rect rect{x, y, x + width, y + height};
    if (!gauge.GetControl().Create(enable, rect, settings, [&gauge] { return gauge.ParseValue(); },
            RequireScreenHost().GetWindow(), gauge.GetId()))
        throw TException();
    gauge.SetInstruction("GG");
    gauge.SetDeferredShow(show);
    return 1;
}

int32_t TVekFctDisplayInkInput::Display()
{
    // Placement is read argument by argument here; the attribute flags are evaluated only so that
    // a malformed one is refused.
    const int32_t x = EvalX(2);
    const int32_t y = EvalY(1);
    const int32_t height = EvalHeight(3);
    const int32_t width = EvalWidth(4);
    (void)EvalShowFlag(5); // the box is always enabled and shown with the form
    (void)EvalEnableFlag(5);
    CVekSignature::Look look;
    ReadColourFields(ArgText(6), {&look.Ink, &look.Background}, 6);
    (void)EvalTapAction(7); // the signature always blocks and has no tap action
    (void)HasBMarker();
    std::string variable;
    Gfx::PrinterImageKind textKind = Gfx::PrinterImageKind::Hex;
    // When argument 8 is a variable, argument 12 must give its text format; a missing argument 12
    // reads as empty and is refused.
    if (GetArgVariable(8, true)) {
        variable = std::string(ArgText(8));
        const auto kind = SignatureFormat(HasArg(12) ? ArgText(12) : std::string_view(), false);
        if (!kind)
            throw TXCeptInterpreterBadParam(12);
        textKind = *kind;
    }
    std::wstring file = HasArg(9) ? GetArgWide(9) : std::wstring();
    Gfx::PrinterImageKind fileKind = Gfx::PrinterImageKind::Hex;
    if (!file.empty()) {
        // A file name without argument 13 throws a plain TException rather than a bad-parameter
        // error.
        if (!HasArg(13))
            throw TException();
        const auto kind = SignatureFormat(ArgText(13), true);
        if (!kind)
            throw TXCeptInterpreterBadParam(13);
        fileKind = *kind;
        // The file name is resolved through the running interpreter's path aliases. With no
        // interpreter running, it is kept as given.
        if (TVekInterpreter* interpreter = TVekInterpreter::GetRunning())
            file = interpreter->GetPathAliases().GetFullPath(file, false);
    }
    // BLC pictures are made of 4 x 4 cells.
    const bool cells = (!variable.empty() && textKind == Gfx::PrinterImageKind::Blc) ||
        (!file.empty() && fileKind == Gfx::PrinterImageKind::Blc);
    // Checked only when BLC is used: a height of 30 is refused and 32 is accepted, and 0 is always
    // refused.
    if (cells && (height == 0 || height % 4 != 0))
        throw TXCeptInterpreterBadParam(3);
    if (cells && (width == 0 || width % 4 != 0))
        throw TXCeptInterpreterBadParam(4);
    look.ClearButton = GetArgSingleLetter(10, 'Y');
    // The pen is at least 1 pixel wide, so 0 becomes 1.
    look.PenWidth = std::max<int32_t>(static_cast<int32_t>(GetArgUInt16Or(11, kDefaultPenWidth)), 1);
    std::unique_ptr<CVekBitmap> background = EvalPicture(14);
    const CVekBitmap::ScaleMode mode = FitLetterMode(GetArgLetterOr(15, 'C'));

    TVekScreen& screen = GetScreen();
    TVekScrObjOldSign& sign = screen.Link(std::make_unique<TVekScrObjOldSign>(screen, x, y, *m_variables,
        std::move(variable), textKind, std::move(file), fileKind));
    sign.SetInstruction("II");
    if (!sign.GetControl().Create(Gfx::Rect{x, y, x + width, y + height}, look, std::move(background), mode,
            RequireScreenHost().GetWindow(), sign.GetId()))
        throw TException();
    // The signature is always shown with the form, whatever the attribute argument says.
    sign.SetDeferredShow(true);
    TVekScrBlockObject::ArmInputHotKeys();
    sign.SetFocus();
    return 1;
}

int32_t TVekFctDisplayPictureInput::Display()
{
    const auto [x, y, height, width, show, enable] = EvalPlacement();
    (void)EvalTapAction(7); // a picture input takes no taps, but a malformed action is refused
    // Only the "_B" marker of the tap action makes the script wait.
    const bool blocking = HasBMarker();
    std::wstring file = HasArg(8) ? GetArgWide(8) : std::wstring();
    CVekCaptureSettings capture;
    // The format is upper-cased before the lookup, so "png" matches.
    std::string format = HasArg(9) && !ArgText(9).empty() ? std::string(ArgText(9)) : std::string("BMP");
    for (char& c : format)
        c = static_cast<char>(c >= 'a' && c <= 'z' ? c - 'a' + 'A' : c);
    static constexpr const char* kFormats[] = {"BMP", "JPG", "TIF", "PNG"};
    const auto known = std::find(std::begin(kFormats), std::end(kFormats), format);
    if (known == std::end(kFormats))
        throw TXCeptInterpreterBadParam(9);
    // The format is stored as its index in kFormats: BMP 0, JPG 1, TIF 2, PNG 3.
    capture.ImageFormat = static_cast<int>(known - std::begin(kFormats));
    const char canvas = GetArgLetterOr(10, 'F');
    if (canvas != 'F' && canvas != 'S')
        throw TXCeptInterpreterBadParam(10);
    // Capture size "height;width"; a field left empty keeps the whole frame's.
    const std::vector<std::string_view> size = SplitSemicolonFields(HasArg(11) ? ArgText(11) : std::string_view(), 2);
    // An empty or missing field gives the full canvas size. More than five digits is refused
    // before atoi, which keeps the number within int range for the limit check.
    auto sizeField = [&](size_t n, int32_t limit) {
        if (n >= size.size() || size[n].empty())
            return limit;
        if (!IsDecimal(size[n]) || size[n].size() > 5 || std::atoi(std::string(size[n]).c_str()) > limit)
            throw TXCeptInterpreterBadParam(11);
        return static_cast<int32_t>(std::atoi(std::string(size[n]).c_str()));
    };
    capture.Height = sizeField(0, CVekPictureInput::kCanvasHeight);
    capture.Width = sizeField(1, CVekPictureInput::kCanvasWidth);
    // A size of zero in either field, such as "0;640", is refused.
    if (capture.Height == 0 || capture.Width == 0)
        throw TXCeptInterpreterBadParam(11);
    // A smaller capture is centred on the canvas. For example, width 320 on a 640-wide canvas
    // gives Left 160, and a full height of 480 gives Top 0.
    if (capture.Width < CVekPictureInput::kCanvasWidth || capture.Height < CVekPictureInput::kCanvasHeight) {
        capture.Left = (CVekPictureInput::kCanvasWidth - capture.Width) / 2;
        capture.Top = (CVekPictureInput::kCanvasHeight - capture.Height) / 2;
    }
    // The quality is passed on as given, with no range check here.
    capture.Quality = static_cast<int>(GetArgUInt16Or(12, 100));
    const bool endOnPicture = GetArgLetterOr(13, 'N') == 'Y';
    if (!file.empty()) {
        if (TVekInterpreter* interpreter = TVekInterpreter::GetRunning())
            file = interpreter->GetPathAliases().GetFullPath(file, false);
    }
    capture.File = std::move(file);

    TVekScreen& screen = GetScreen();
    // Linked before its control is created, because Create takes the input object's id.
    TVekScrObjPictureInput& input =
        screen.Link(std::make_unique<TVekScrObjPictureInput>(screen, blocking, x, y, endOnPicture));
    input.SetInstruction("PI");
    const auto mode = canvas == 'S' ? CVekPictureInput::CanvasMode::Scrolled : CVekPictureInput::CanvasMode::Fit;
    if (!input.GetControl().Create(enable, mode, capture, Gfx::Rect{x, y, x + width, y + height},
            RequireScreenHost().GetWindow(), input.GetId()))
        throw TException();
    input.SetDeferredShow(show);
    input.SetFocus();
    TVekScrBlockObject::ArmInputHotKeys();
    return 1;
}
