/*
 * Splits the parameter text into numbered pieces and passes each to the virtual SetParam, so each
 * subclass decides what every index means.
 */
#include "comms/TConnection.h"

#include "comms/ParamText.h"

void TConnection::ApplyParams(std::string_view text)
{
    ForEachParam(text, [this](uint32_t index, std::string_view piece) { SetParam(index, piece); });
}
