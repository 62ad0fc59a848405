// The style-definition instruction (SD): kind code (two letters), style
// number (for "MB" the icon letter: "E" error, "Q" question, "W" warning,
// any other information), description, and for "MB" an icon picture
// (scaled to 32 x 32). "TX", "IN", "PB", "RB", "KB", "CB", "LS", "FL" and
// "MB" set the runtime's style tables; "FB" sets the file list's own style
// (a refused description leaves it silently). Runs on the interpreter
// thread.
#pragma once

#include "display/TVekFctDisplayV3.h"

class TVekFctDisplayStyleDefinition : public TVekFctDisplayV3 {
public:
    using TVekFctDisplayV3::TVekFctDisplayV3;

    // The file list's own style; none until "FB" set one.
    [[nodiscard]] static const CVekStyles::CFileListStyle* GetFileListOwnStyle();

protected:
    int32_t Display() override;
};
