/*
 * Implements the signature capture object. While it blocks, OnNotify watches the characters typed
 * into the box, and Enter calls TakeSignature. That method first begins input, which disables the
 * box, then reads its bitmap. It writes the encoded text into the variable and saves the file,
 * each only when one is named, and then ends the input so the script goes on.
 */
#include "display/TVekScrObjOldSign.h"

#include "platform/Text.h"
#include "platform/ui/Dump.h"
#include "platform/ui/WindowCalls.h"

TVekScrObjOldSign::TVekScrObjOldSign(TVekScreen& owner, int32_t x, int32_t y, TVekVariableTable& variables,
    std::string variable, Gfx::PrinterImageKind textKind, std::wstring file, Gfx::PrinterImageKind fileKind)
    : TVekScrBlockObject(owner, x, y, kKindSignature)
    , m_variables(&variables)
    , m_variable(std::move(variable))
    , m_textKind(textKind)
    , m_file(std::move(file))
    , m_fileKind(fileKind)
    , m_control(this)
{
}

TVekScrObjOldSign::~TVekScrObjOldSign() = default;

void TVekScrObjOldSign::SetFocus()
{
    if (m_control.IsCreated())
        (void)Ui::SetFocus(m_control.GetHandle());
}

void TVekScrObjOldSign::Show(bool shown)
{
    if (m_control.IsCreated())
        (void)Ui::ShowWindow(m_control.GetHandle(), shown ? Ui::ShowMode::Show : Ui::ShowMode::Hide);
}

void TVekScrObjOldSign::BeginInput()
{
    // A second call returns at once, so the box is disabled and the base BeginInput runs only
    // once.
    if (IsInputBegun())
        return;
    if (m_control.IsCreated())
        (void)Ui::EnableWindow(m_control.GetHandle(), false);
    TVekScrBlockObject::BeginInput();
}

int32_t TVekScrObjOldSign::OnNotify(uint32_t code, uintptr_t data)
{
    constexpr uint32_t kAmountEnter = 0x700;
    constexpr wchar_t kEnter = 13;
    // Once the signature is taken, or when the object does not block, 0 is returned and nothing is
    // done.
    if (IsInputBegun() || !IsBlocking())
        return 0;
    if (code != CVekSignature::kNotifyCharacter && code != kAmountEnter)
        return 1;
    // The low 16 bits of data hold the character, and 13 (carriage return) is Enter.
    if (static_cast<wchar_t>(data & 0xFFFF) == kEnter)
        TakeSignature();
    return 1;
}

void TVekScrObjOldSign::TakeSignature()
{
    // Beginning input first disables the box, so no stroke can change the bitmap read next.
    BeginInput();
    const CVekBitmap signature = m_control.GetBitmap();
    if (!m_variable.empty()) {
        std::string text;
        switch (m_textKind) {
        // When the BLC encoding gives no value, an empty text is written.
        case Gfx::PrinterImageKind::Blc: text = signature.EncodeBlc().value_or(std::string()); break;
        case Gfx::PrinterImageKind::Zpl: text = signature.EncodeZpl(); break;
        // Any other kind, bitmap included, is written as hex text.
        default: text = signature.EncodeHex(); break;
        }
        WriteVariable(*m_variables, m_variable, text);
    }
    // The save result is ignored, and the input ends whether or not it succeeded.
    if (!m_file.empty())
        (void)signature.SaveToFile(m_file, m_fileKind);
    EndInput(true);
}

void TVekScrObjOldSign::DescribeState(Ui::DumpWriter& writer) const
{
    TVekScrBlockObject::DescribeState(writer);
    // The kind's value is masked to 0..3 to pick its name here.
    static constexpr const char* kKinds[] = {"bmp", "blc", "zpl", "hex"};
    if (!m_variable.empty()) {
        writer.Field("variable", m_variable);
        writer.Field("text", kKinds[static_cast<int32_t>(m_textKind) & 3]);
    }
    if (!m_file.empty()) {
        writer.TextField("file", m_file);
        writer.Field("file-kind", kKinds[static_cast<int32_t>(m_fileKind) & 3]);
    }
}
