// The window tree: creation, z-order, state calls and the structural dump.
#include "UiTestSupport.h"

#include "platform/ui/Display.h"
#include "platform/ui/Dump.h"

#include <atomic>

namespace {

using namespace UiTest;
using Ui::WindowHandle;

TEST(UiTree, CreationFailsForAMissingParentOrAnOnCreateOfMinusOne)
{
    RecordingWindow orphan;
    // The fields are class name, style, bounds, parent, id and text. Handle 12345 names no window,
    // so a child cannot be attached to it.
    EXPECT_FALSE(orphan.Create({L"Child", Ui::WS_CHILD, {0, 0, 5, 5}, static_cast<WindowHandle>(12345), 0, L""}));
    EXPECT_FALSE(orphan.IsCreated());

    // A local class whose OnCreate answers -1, which makes Create fail.
    class Refusing : public Ui::Window {
    protected:
        int OnCreate() override { return -1; }
    } refused;
    EXPECT_FALSE(refused.Create({L"No", Ui::WS_VISIBLE, {0, 0, 5, 5}, WindowHandle::None, 0, L""}));
    EXPECT_FALSE(refused.IsCreated());
    // Neither failed attempt leaves an entry in the top-level list.
    EXPECT_TRUE(Ui::GetTopLevelWindows().empty());

    // A destroyed window's object can be created again, with a new handle.
    RecordingWindow again;
    ASSERT_TRUE(again.CreateTopLevel({0, 0, 5, 5}));
    const WindowHandle first = again.GetHandle();
    EXPECT_TRUE(again.Destroy());
    // A second Destroy of the same window reports failure.
    EXPECT_FALSE(again.Destroy());
    ASSERT_TRUE(again.CreateTopLevel({0, 0, 5, 5}));
    // Creating the same object again gives it a fresh handle, and the old handle no longer names a
    // window.
    EXPECT_NE(again.GetHandle(), first);
    EXPECT_FALSE(Ui::IsWindow(first));
}

TEST(UiTree, TopmostWindowsStayAboveAndSiblingsWalkInZOrder)
{
    RecordingWindow back, front, popup;
    // The trailing true creates the window topmost. It therefore stays ahead of the two windows
    // created after it.
    ASSERT_TRUE(popup.Create({L"Tip", Ui::WS_POPUP | Ui::WS_VISIBLE, {0, 0, 5, 5}, WindowHandle::None, 0, L"", true}));
    ASSERT_TRUE(back.CreateTopLevel({0, 0, 5, 5}));
    ASSERT_TRUE(front.CreateTopLevel({0, 0, 5, 5}));
    // The list runs front to back. Among windows that are not topmost, the newest is in front.
    EXPECT_EQ(Ui::GetTopLevelWindows(), (std::vector{popup.GetHandle(), front.GetHandle(), back.GetHandle()}));
    ASSERT_TRUE(Ui::SetWindowZOrder(back.GetHandle(), Ui::ZOrder::Top));
    EXPECT_EQ(Ui::GetTopLevelWindows(), (std::vector{popup.GetHandle(), back.GetHandle(), front.GetHandle()}));
    // The popup drops out of the topmost band while front joins it. Even after being sent to the
    // bottom, front stays ahead of every window that is not topmost.
    ASSERT_TRUE(Ui::SetWindowZOrder(popup.GetHandle(), Ui::ZOrder::NotTopmost));
    ASSERT_TRUE(Ui::SetWindowZOrder(front.GetHandle(), Ui::ZOrder::Topmost));
    ASSERT_TRUE(Ui::SetWindowZOrder(front.GetHandle(), Ui::ZOrder::Bottom)); // still above the others
    EXPECT_EQ(Ui::GetTopLevelWindows(), (std::vector{front.GetHandle(), popup.GetHandle(), back.GetHandle()}));
    // All three windows cover (1, 1); the front-most one is the one returned.
    EXPECT_EQ(Ui::WindowFromPoint({1, 1}), front.GetHandle());

    RecordingWindow a, b, c;
    ASSERT_TRUE(a.CreateChild(back, {0, 0, 1, 1}, 1));
    ASSERT_TRUE(b.CreateChild(back, {0, 0, 1, 1}, 2));
    ASSERT_TRUE(c.CreateChild(back, {0, 0, 1, 1}, 3));
    // Children also run top to bottom. Child and First give c, the last created; Next walks
    // downward, so a, the first created, has no next sibling.
    EXPECT_EQ(Ui::GetRelatedWindow(back.GetHandle(), Ui::Relation::Child), c.GetHandle());
    EXPECT_EQ(Ui::GetRelatedWindow(c.GetHandle(), Ui::Relation::Next), b.GetHandle());
    EXPECT_EQ(Ui::GetRelatedWindow(a.GetHandle(), Ui::Relation::Next), WindowHandle::None);
    EXPECT_EQ(Ui::GetRelatedWindow(a.GetHandle(), Ui::Relation::First), c.GetHandle());
    EXPECT_EQ(Ui::GetRelatedWindow(a.GetHandle(), Ui::Relation::Parent), back.GetHandle());
    // Children are found by the id given at creation; an unused id gives None.
    EXPECT_EQ(Ui::GetChildById(back.GetHandle(), 2), b.GetHandle());
    EXPECT_EQ(Ui::GetChildById(back.GetHandle(), 9), WindowHandle::None);
}

// The first move changes only the position (50x50 both times), so it sends WM_MOVE alone. The
// second changes only the size to 60x30, so it sends WM_SIZE alone.
TEST(UiTree, MovingSendsMoveAndSizeForWhatChangedAndCallsFromOtherThreadsRunOnTheOwner)
{
    RecordingWindow window;
    ASSERT_TRUE(window.CreateTopLevel({0, 0, 50, 50}, Ui::WS_VISIBLE | Ui::WS_BORDER));
    Pump();
    window.Clear();
    ASSERT_TRUE(Ui::MoveWindow(window.GetHandle(), {10, 10, 60, 60}, Ui::Repaint::No));
    ASSERT_TRUE(Ui::MoveWindow(window.GetHandle(), {10, 10, 70, 40}, Ui::Repaint::No));
    EXPECT_EQ(window.Numbers(), (std::vector<uint32_t>{Ui::WM_MOVE, Ui::WM_SIZE}));
    // WM_SIZE carries 60, the width of the 10..70 window rectangle, not the 58-pixel client width.
    EXPECT_EQ(Ui::PointParamX(window.Messages()[1].LParam), 60);
    EXPECT_EQ(Ui::GetWindowRect(window.GetHandle()), (Gfx::Rect{10, 10, 70, 40}));
    // A one-pixel border on each side takes 60x30 down to a 58x28 client area whose origin lies at
    // screen (11, 11).
    EXPECT_EQ(Ui::GetClientRect(window.GetHandle()), (Gfx::Rect{0, 0, 58, 28})); // inside the border
    EXPECT_EQ(Ui::ClientToScreen(window.GetHandle(), {0, 0}), (Gfx::Point{11, 11}));

    window.Clear();
    std::atomic<bool> done{false};
    // The calls are made from another thread while this thread serves messages until the flag is
    // set, so they are handled here on the window's owner thread.
    std::thread other([&] {
        Ui::SetWindowText(window.GetHandle(), L"Caption");
        Ui::EnableWindow(window.GetHandle(), false);
        Ui::ShowWindow(window.GetHandle(), Ui::ShowMode::Hide);
        done = true;
    });
    ServeUntil([&] { return done.load(); });
    other.join();
    // Paint and erase are left out; the remaining three messages arrive in the order the calls
    // were made.
    EXPECT_EQ(window.Numbers({Ui::WM_PAINT, Ui::WM_ERASEBKGND}),
              (std::vector<uint32_t>{Ui::WM_SETTEXT, Ui::WM_ENABLE, Ui::WM_SHOWWINDOW}));
    EXPECT_EQ(Ui::GetWindowText(window.GetHandle()), L"Caption");
    EXPECT_FALSE(Ui::IsWindowEnabled(window.GetHandle()));
    EXPECT_FALSE(Ui::IsWindowVisible(window.GetHandle()));
}

// A control that adds its own fields and lines to the dump.
class ListLike : public RecordingWindow {
protected:
    // Field appends key=value to the window's own line. Each Line becomes a separate line,
    // indented one level deeper than the window.
    void DescribeTo(Ui::DumpWriter& writer) const override
    {
        writer.Field("items", 2);
        writer.Line("item 0 \"one\"");
        writer.Line("item 1 \"two\"");
    }
};

TEST(UiTree, TheDumpListsEveryWindowWithItsStateAndTheControlsOwnLines)
{
    ASSERT_TRUE(Ui::Display::SetScreenSize({240, 320}));
    RecordingWindow main;
    // The quote and newline in the text show the dump's escaping: Main "1" plus a newline becomes
    // Main \"1\"\n.
    ASSERT_TRUE(main.Create({L"Main", Ui::WS_VISIBLE, {0, 0, 240, 320}, WindowHandle::None, 0, L"Main \"1\"\n"}));
    ListLike list;
    ASSERT_TRUE(list.Create({L"List", Ui::WS_CHILD | Ui::WS_VISIBLE | Ui::WS_BORDER | Ui::WS_VSCROLL,
                             {5, 10, 105, 60}, main.GetHandle(), 1011, L"\u00e9t\u00e9"}));
    RecordingWindow edit;
    // Without WS_VISIBLE this child is listed as hidden. Though created after List, it is dumped
    // first because children are listed from the top of the z-order.
    ASSERT_TRUE(edit.Create({L"Edit", Ui::WS_CHILD | Ui::WS_DISABLED, {5, 70, 105, 90}, main.GetHandle(), 7, L""}));
    Gfx::FontDescription font;
    font.Face = L"Courier New";
    font.Height = -12;
    font.Weight = 700;
    ASSERT_TRUE(Ui::SetWindowFont(list.GetHandle(), font, Ui::Repaint::No));
    // Colours are written with their bytes reversed: 0x0000FF appears as text-color=#FF0000, while
    // 0xC0C0C0 reads the same either way.
    ASSERT_TRUE(Ui::SetWindowColors(list.GetHandle(), 0x0000FF, 0xC0C0C0));
    Ui::SetFocus(list.GetHandle());

    // The dump asks each window's owner: from another thread while this one pumps.
    std::string dump;
    std::atomic<bool> dumped{false};
    // The dump runs on another thread and asks each window's owner, so this thread must keep
    // serving messages until the dump is done.
    std::thread reader([&] {
        dump = Ui::DumpWindows();
        dumped = true;
    });
    ServeUntil([&] { return dumped.load(); });
    reader.join();
    // The accented text is written as UTF-8 bytes.
    EXPECT_EQ(dump, "vek-ui-dump 1\n"
                    "screen 240x320\n"
                    "window class=\"Main\" id=0 rect=0,0,240,320 visible enabled text=\"Main \\\"1\\\"\\n\"\n"
                    "  window class=\"Edit\" id=7 rect=5,70,105,90 hidden disabled text=\"\"\n"
                    "  window class=\"List\" id=1011 rect=5,10,105,60 visible enabled focus border vscroll "
                    "text=\"\xC3\xA9t\xC3\xA9\" font=\"Courier New\",-12,700 text-color=#FF0000 "
                    "back-color=#C0C0C0 items=2\n"
                    "    item 0 \"one\"\n"
                    "    item 1 \"two\"\n");
    // Focus is cleared so that later tests do not start with it on a destroyed window.
    Ui::SetFocus(WindowHandle::None);
}

} // namespace
