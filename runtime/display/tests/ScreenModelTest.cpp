// The screen-object model: ids from exact positions, replacing, pooling,
// clearing areas with exclusive bounds, focus walks and the deferred show.
#include "DisplayFixture.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using VekTest::DisplayFixture;

// A screen object that records what happens to it in a shared log.
class Probe : public TVekScrObject {
public:
    // The log is kept by pointer, so it must outlive the probe, including its destructor, which
    // writes to it.
    Probe(TVekScreen& screen, int32_t x, int32_t y, std::vector<std::string>& log, std::string name,
        int32_t kind = kKindPlain, bool focusable = false)
        : TVekScrObject(screen, x, y, kind)
        , m_log(&log)
        , m_name(std::move(name))
    {
        // m_focusable belongs to the base class and is set after the base is constructed; the
        // focus walks skip probes left false.
        m_focusable = focusable;
    }
    // Each destruction, whether by replacement, removal or a clear that does not pool, adds one
    // "destroyed" line, and the tests count these lines.
    ~Probe() override { m_log->push_back(m_name + " destroyed"); }
    // Pooling logs "hidden" and the deferred show logs "shown".
    void Show(bool shown) override { m_log->push_back(m_name + (shown ? " shown" : " hidden")); }
    void SetFocus() override { m_log->push_back(m_name + " focused"); }

private:
    std::vector<std::string>* m_log;
    std::string m_name;
};

class ScreenModel : public DisplayFixture {
protected:
    void SetUp() override
    {
        DisplayFixture::SetUp();
        // The tests expect the first position to get id 5000, so the position ids are reset before
        // each test.
        ResetPositionIds();
    }
    Probe& Add(int32_t x, int32_t y, const std::string& name, int32_t kind = TVekScrObject::kKindPlain,
        bool focusable = false)
    {
        // All probes share the fixture's m_log, and Link hands back the linked object so tests can
        // keep a reference to it.
        return Screen().Link(std::make_unique<Probe>(Screen(), x, y, m_log, name, kind, focusable));
    }
    std::vector<std::string> Names()
    {
        std::vector<std::string> ids;
        // Ids come out in GetObjects order, which the clear-area cases compare against oldest
        // first.
        for (const auto& object : Screen().GetObjects())
            ids.push_back(std::to_string(object->GetId()));
        return ids;
    }

    std::vector<std::string> m_log;
};

TEST_F(ScreenModel, IdsComeFromTheExactPositionAndStartAt5000)
{
    EXPECT_EQ(Add(0, 0, "a").GetId(), 5000u);
    EXPECT_EQ(Add(10, 0, "b").GetId(), 5001u);
    EXPECT_EQ(Add(0, 16, "c").GetId(), 5002u);
    // Positions whose x lies beyond the screen's width stay apart from
    // their neighbours on the next line.
    EXPECT_EQ(Add(240 + 5, 0, "d").GetId(), 5003u);
    EXPECT_EQ(Add(5, 1, "e").GetId(), 5004u);
    EXPECT_TRUE(m_log.empty()); // nothing was replaced
    // Look-up is by exact position: (5,1) finds 5004, while (6,1) finds nothing.
    EXPECT_EQ(Screen().FindScreenObjectAt(245, 0)->GetId(), 5003u);
    EXPECT_EQ(Screen().FindScreenObjectAt(5, 1)->GetId(), 5004u);
    EXPECT_EQ(Screen().FindScreenObjectAt(6, 1), nullptr);
}

TEST_F(ScreenModel, ASecondObjectAtAPositionReplacesTheFirst)
{
    Add(20, 30, "first");
    Add(40, 30, "other");
    Probe& second = Add(20, 30, "second");
    EXPECT_EQ(m_log, (std::vector<std::string>{"first destroyed"}));
    // The id belongs to the position, so the replacement takes 5000 again rather than 5002.
    EXPECT_EQ(second.GetId(), 5000u);
    EXPECT_EQ(Screen().GetObjects().size(), 2u);
    EXPECT_EQ(Screen().FindScreenObjectAt(20, 30), &second);
}

TEST_F(ScreenModel, ClearingTheScreenStartsTheIdsAgain)
{
    Add(1, 1, "a");
    Add(2, 2, "b");
    Screen().ClearScreenObjects();
    EXPECT_EQ(m_log, (std::vector<std::string>{"b destroyed", "a destroyed"})); // newest first
    EXPECT_TRUE(Screen().GetObjects().empty());
    // (2,2) had 5001 before the clear; it now gets 5000 because ids restart.
    EXPECT_EQ(Add(2, 2, "c").GetId(), 5000u);
}

TEST_F(ScreenModel, StaticTextsArePooledUpToTwentyFive)
{
    // 27 static texts at y = 0, 16, ... 416 each have a position of their own.
    for (int32_t i = 0; i < 27; ++i)
        Add(0, i * 16, "t" + std::to_string(i), TVekScrObject::kKindStaticText);
    Add(100, 0, "plain");
    Screen().ClearScreenObjects();
    // Twenty-five texts are hidden into the pool; the other two texts and the plain object are
    // destroyed, giving three "destroyed" lines.
    EXPECT_EQ(Screen().GetPoolSize(), 25u);
    // The plain object and the two texts past the pool's room are destroyed.
    EXPECT_EQ(std::count_if(m_log.begin(), m_log.end(),
                  [](const std::string& line) { return line.find("destroyed") != std::string::npos; }),
        3);
    EXPECT_EQ(std::count_if(m_log.begin(), m_log.end(),
                  [](const std::string& line) { return line.find("hidden") != std::string::npos; }),
        25);
    // Taking a pooled object hands its ownership to the caller and shrinks the pool by one.
    std::unique_ptr<TVekScrObject> pooled = Screen().TakePooledMessage();
    ASSERT_NE(pooled, nullptr);
    EXPECT_EQ(Screen().GetPoolSize(), 24u);
}

TEST_F(ScreenModel, ClearScreenAreaLeavesItsBottomAndRightEdges)
{
    struct Case {
        uint32_t X1, Y1, X2, Y2;
        std::vector<std::string> Left; // ids of the objects that stay, oldest first
    };
    // Objects at (0,0) 5000, (0,16) 5001, (0,32) 5002, (100,16) 5003, (240,16) 5004.
    const Case cases[] = {
        {0, 16, 240, 32, {"5000", "5002", "5004"}},              // one text line: not the next one
        {0, 0, 240, 320, {"5004"}},                              // the right edge stays
        {0, 0, 241, 320, {}},
        {100, 16, 100, 32, {"5000", "5001", "5002", "5003", "5004"}}, // an empty area
        {200, 0, 100, 320, {"5000", "5001", "5002", "5003", "5004"}}, // x1 beyond x2
        {100, 16, 101, 17, {"5000", "5001", "5002", "5004"}},
    };
    // Each case clears first, which restarts the ids, so the five objects are again 5000 to 5004.
    for (const Case& c : cases) {
        Screen().ClearScreenObjects();
        Add(0, 0, "a");
        Add(0, 16, "b");
        Add(0, 32, "c");
        Add(100, 16, "d");
        Add(240, 16, "e");
        // The area includes x1 and y1 but excludes x2 and y2: in the first case the objects at
        // y=16 go, but 5004 at x=240 and 5002 at y=32 stay.
        Screen().ClearScreenArea(c.X1, c.Y1, c.X2, c.Y2);
        EXPECT_EQ(Names(), c.Left) << c.X1 << "," << c.Y1 << "," << c.X2 << "," << c.Y2;
    }
}

TEST_F(ScreenModel, RemovingAtAPositionDestroysWithoutPooling)
{
    Add(5, 5, "text", TVekScrObject::kKindStaticText);
    // Removal by position destroys even a static text and leaves the pool empty; an empty position
    // is ignored.
    Screen().RemoveScreenObjectAt(5, 5);
    Screen().RemoveScreenObjectAt(6, 6); // nothing there
    EXPECT_EQ(m_log, (std::vector<std::string>{"text destroyed"}));
    EXPECT_EQ(Screen().GetPoolSize(), 0u);
}

TEST_F(ScreenModel, FocusWalks)
{
    Probe& a = Add(0, 0, "a", TVekScrObject::kKindPlain, false);
    Probe& b = Add(0, 16, "b", TVekScrObject::kKindPlain, true);
    Add(0, 32, "c", TVekScrObject::kKindPlain, false);
    Probe& d = Add(0, 48, "d", TVekScrObject::kKindPlain, true);
    // Focus goes to b, the first focusable object in creation order; the next from b is d, and
    // from d it wraps past a to b.
    Screen().FocusFirstObject();
    Screen().FocusNextObject(b);
    Screen().FocusNextObject(d); // wraps round to b
    EXPECT_EQ(m_log, (std::vector<std::string>{"b focused", "d focused", "b focused"}));

    // Nothing else can take it: the object itself, whatever it says.
    m_log.clear();
    // The clear itself logs "destroyed" lines, so the log is emptied again afterwards.
    Screen().ClearScreenObjects();
    m_log.clear();
    Probe& only = Add(0, 0, "only");
    Screen().FocusFirstObject();
    // With only one object, which is not focusable, both calls focus it.
    Screen().FocusNextObject(only);
    EXPECT_EQ(m_log, (std::vector<std::string>{"only focused"}));
    (void)a;
}

TEST_F(ScreenModel, TheDeferredShowShowsHeldObjectsOnceInCreationOrder)
{
    Add(0, 0, "a").SetDeferredShow(true);
    Add(0, 16, "b");
    Add(0, 32, "c").SetDeferredShow(true);
    // Only held objects are shown, in creation order; the second call shows nothing more.
    Screen().DeferShowWindow();
    Screen().DeferShowWindow();
    EXPECT_EQ(m_log, (std::vector<std::string>{"a shown", "c shown"}));
}

TEST_F(ScreenModel, TheActiveInputIsTheContextsWaitingObject)
{
    Probe& a = Add(0, 0, "a");
    Screen().SetActiveInput(&a);
    // The display context stores the active input's address as its waiting object; removing that
    // object resets the waiting object to 0 and the active input to null.
    EXPECT_EQ(m_display.GetWaitingObject(), reinterpret_cast<uintptr_t>(&a));
    Screen().RemoveScreenObject(a);
    EXPECT_EQ(m_display.GetWaitingObject(), 0u);
    EXPECT_EQ(Screen().GetActiveInput(), nullptr);
}

} // namespace
