// The system-variable host plug-in (library "VekPlugin", sort key 0, so the
// agent offers every request to it before the file-transfer plug-in).
//
//   "PR" names '|' ...      answers "AK", then sends "PT" with the values,
//                           one field per name ('|' between), within 1024
//                           bytes in all; an unknown name gives an empty field
//   "PS" x '|' name '|' value ...   nothing is settable: answers "AK"
//   "QX" "2" / "4"          restarts / pauses the runtime: "AK" when it
//                           answered, else "RJ"; other data is not taken
//   "RZ" "5..."             pauses the runtime and leaves the request to the
//                           next plug-in
//
// Variables (names without regard to case): VEK_VER, VEK_DTE (the runtime
// program's version and build date), SYS_OS_VER, SYS_OS_TYPE,
// SYS_OEM_PLATFORM, SYS_VEK_PLATFORM, SYS_MANUFACTURER, SYS_SSN, SYS_ESN (the
// terminal information library's answers).
//
// Keeps nothing between requests: OnCommand runs on the agent's host receiver
// thread and may block it for the controller's connect plus one second.
// Made by InstanciateClass, destroyed by Release.
#pragma once

#include "core/THostPlugin.h"
#include "hostsysvars/VekPluginRuntimeControl.h"

#include <memory>
#include <string_view>

namespace VekAgent {

class TSysVarPlugin final : public THostPlugin {
public:
    static constexpr intptr_t kSortKey = 0;
    // Bytes of one "PR" answer.
    static constexpr size_t kAnswerBytes = 1024;

    TSysVarPlugin();
    // For tests: another way to the runtime (null: every operation fails).
    explicit TSysVarPlugin(std::unique_ptr<IVekPluginRuntimeControl> control);
    ~TSysVarPlugin() override;

    bool OnCommand(IConnection* connection) override;
    bool OnData(IConnection*, uint8_t*) override { return false; }

    // One variable's value into out (at most size bytes, zero included);
    // false when the name is unknown or its source fails.
    bool LookupVariable(std::string_view name, char* out, size_t size);
    // The "PT" answer to a "PR" request's data.
    [[nodiscard]] std::string QueryVariables(std::string_view names);

private:
    std::unique_ptr<IVekPluginRuntimeControl> m_control;
};

} // namespace VekAgent
