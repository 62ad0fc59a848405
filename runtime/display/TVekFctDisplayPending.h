// A display instruction whose screen object the runtime does not have yet:
// it keeps the family's argument-count rule and then reports
// TXCeptInterpreterNotYetImplemented, so a script learns at once which line
// the runtime cannot show.
#pragma once

#include "display/TVekFctDisplayV3.h"

class TVekFctDisplayPending : public TVekFctDisplayV3 {
public:
    using TVekFctDisplayV3::TVekFctDisplayV3;

protected:
    int32_t Display() override;
};
