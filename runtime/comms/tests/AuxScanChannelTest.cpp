// The label channel of the scan service ("SCANSVC") writing through the
// simulated terminal's service: labels arrive in the queue of scanned labels
// with their symbology's type, key escapes arrive as keys, and everything a
// label holds that is no escape stays text.
#include "comms/CVekAuxADCScan.h"
#include "comms/CVekAuxDeviceList.h"

#include "platform/terminal/SimulatorControl.h"
#include "platform/tests/TemporaryTerminalRoot.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

class AuxScanChannel : public VekTest::TemporaryTerminalRoot {};

TEST_F(AuxScanChannel, LabelsGoWithTheirTypeAndKeyEscapesAsKeys)
{
    auto control = Platform::SimulatorControl::ForCurrentTerminal();
    ASSERT_TRUE(control.Ok());
    CVekAuxDeviceList list;
    ASSERT_TRUE(list.Create(L"SCANSVC", L"SCANSVC", L""));
    CVekAuxDevice& device = *list.FindByName(L"SCANSVC");
    ASSERT_TRUE(device.Open()) << "the simulated terminal's scan service";

    struct Case {
        const char* Written;
        std::vector<std::string> Labels; // "type:text"
        std::vector<std::string> Keys; // "modifier:code"
    };
    const Case cases[] = {
        { "UPCA|0123456789012", { "50:0123456789012" }, {} },
        { "upca|4006381333931", { "50:4006381333931" }, {} },
        { "kb|abc", { "60:abc" }, {} },
        { "NOSUCH|hello", { "255:hello" }, {} },
        { "C39|AB~1065CD", { "55:AB", "55:CD" }, { "1:65" } },
        { "C39|~7255~2010", {}, { "7:255", "2:10" } },
        { "C39|AB~9065CD", { "55:AB~9065CD" }, {} }, // 9 is no modifier
        { "C39|AB~1300CD", { "55:AB~1300CD" }, {} }, // 300 is no key
        { "C39|~~1065x", { "55:~", "55:x" }, { "1:65" } },
        { "C39|A~10", { "55:A~10" }, {} }, // too short for an escape
        { "no bar at all", {}, {} },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Written);
        control.Value()->ClearLabels();
        control.Value()->ClearKeyEvents();
        const std::string written = c.Written;
        EXPECT_TRUE(device.Write(std::span(reinterpret_cast<const uint8_t*>(written.data()), written.size())));
        std::vector<std::string> labels, keys;
        while (auto label = control.Value()->TakeLabel())
            labels.push_back(std::to_string(label->Type) + ":" + label->Data);
        for (const auto& key : control.Value()->GetKeyEvents())
            keys.push_back(std::to_string(key.Flags >> 8) + ":" + std::to_string(key.VirtualKey));
        EXPECT_EQ(labels, c.Labels);
        EXPECT_EQ(keys, c.Keys);
    }
    device.Close();
    const std::string late = "KB|x";
    EXPECT_FALSE(device.Write(std::span(reinterpret_cast<const uint8_t*>(late.data()), late.size())))
        << "closed, the channel sends nothing";
}

} // namespace
