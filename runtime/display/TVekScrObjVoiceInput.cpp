/*
 * Blocks the script until the voice engine hands over recognised words. The words go into the
 * target variable before the input ends with the script resumed.
 */
#include "display/TVekScrObjVoiceInput.h"

#include "interpreter/TVekInterpreter.h"
#include "platform/Text.h"
#include "platform/ui/Dump.h"

TVekScrObjVoiceInput::TVekScrObjVoiceInput(TVekScreen& owner, int32_t x, int32_t y, bool confirm, std::string target,
    TVekVariableTable& variables)
    : TVekScrBlockObject(owner, x, y, kKindVoiceInput)
    , m_target(std::move(target))
    , m_variables(&variables)
    , m_confirm(confirm)
{
    ArmInputHotKeys();
}

int32_t TVekScrObjVoiceInput::OnVoice(std::wstring_view words)
{
    // Only a blocking object whose input has not begun takes words; answering 0 leaves them
    // untaken.
    if (!IsBlocking() || IsInputBegun())
        return 0;
    // The running interpreter's code page, else the ANSI one when none runs.
    uint32_t codePage = Platform::kAnsiCodePage;
    if (TVekInterpreter* interpreter = TVekInterpreter::GetRunning())
        codePage = interpreter->GetCodePage();
    BeginInput();
    WriteVariable(*m_variables, m_target, Platform::WideToAnsi(std::wstring(words), codePage));
    EndInput(true);
    return 1;
}

void TVekScrObjVoiceInput::DescribeState(Ui::DumpWriter& writer) const
{
    TVekScrBlockObject::DescribeState(writer);
    writer.Field("target", m_target);
    writer.Field("confirm", m_confirm ? 1 : 0);
}
