// The voice-input screen object (SPI): no control of its own; it blocks the
// script until the voice engine recognises what the user says for it, writes
// the words into the script's result variable and lets the script go on.
//
// User-interface thread, owned by its screen like every screen object.
#pragma once

#include "display/TVekScrBlockObject.h"

#include <string>

class TVekScrObjVoiceInput final : public TVekScrBlockObject {
public:
    static constexpr int32_t kKindVoiceInput = 17;

    // target: the result variable's name as the statement gave it.
    TVekScrObjVoiceInput(TVekScreen& owner, int32_t x, int32_t y, bool confirm, std::string target,
        TVekVariableTable& variables);

    int32_t OnVoice(std::wstring_view words) override;

protected:
    void DescribeState(Ui::DumpWriter& writer) const override;

private:
    std::string m_target;
    TVekVariableTable* m_variables;
    bool m_confirm; // the statement's switch, handed to the engine with the registration
};
