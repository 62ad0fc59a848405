/*
 * Owns a form's screen objects in creation order, a pool of up to 25 hidden static texts for
 * reuse, and the blocking object waiting for input. Every removal goes through Unlink, which hands
 * ownership back and clears the active input when that object leaves, so the display context does
 * not keep a removed object's pointer. Lookups and replacement by id walk newest first. The screen
 * itself lives in the display context's current-screen word until Release deletes it.
 */
#include "display/TVekScreen.h"

#include "screen/TVekDisplayContext.h"

#include <algorithm>

TVekScreen::TVekScreen(TVekDisplayContext& display)
    : m_display(&display)
{
}

TVekScreen::~TVekScreen()
{
    // Newest first, as a clear of the screen goes.
    while (!m_objects.empty()) {
        // Each object is destroyed at the end of its iteration, after the active input is cleared
        // if it was this one.
        std::unique_ptr<TVekScrObject> object = std::move(m_objects.back());
        m_objects.pop_back();
        if (object.get() == m_activeInput)
            SetActiveInput(nullptr);
    }
    m_pool.clear();
}

TVekScreen& TVekScreen::Current(TVekDisplayContext& display)
{
    if (TVekScreen* screen = Find(display))
        return *screen;
    auto* screen = new TVekScreen(display);
    // The pointer is stored as an integer in the context's current-screen word; Release zeroes it
    // before deleting.
    display.Words[TVekDisplayContext::kCurrentScreen] = reinterpret_cast<uintptr_t>(screen);
    return *screen;
}

TVekScreen* TVekScreen::Find(const TVekDisplayContext& display)
{
    return reinterpret_cast<TVekScreen*>(display.GetCurrentScreen());
}

void TVekScreen::Release(TVekDisplayContext& display)
{
    TVekScreen* screen = Find(display);
    if (screen == nullptr)
        return;
    // This also resets the position ids; any static texts it pools are freed by the destructor.
    screen->ClearScreenObjects();
    display.Words[TVekDisplayContext::kCurrentScreen] = 0;
    delete screen;
}

TVekScrObject* TVekScreen::FindScreenObject(uint32_t id) const
{
    // Newest first, so the most recent object holding the id wins.
    for (auto it = m_objects.rbegin(); it != m_objects.rend(); ++it) {
        const std::vector<uint32_t>& ids = (*it)->GetIds();
        if (std::find(ids.begin(), ids.end(), id) != ids.end())
            return it->get();
    }
    return nullptr;
}

TVekScrObject* TVekScreen::FindScreenObjectAt(int32_t x, int32_t y) const
{
    return FindScreenObject(GetPositionId(x, y));
}

std::unique_ptr<TVekScrObject> TVekScreen::Unlink(TVekScrObject& object)
{
    auto it = std::find_if(m_objects.begin(), m_objects.end(), [&](const auto& item) { return item.get() == &object; });
    if (it == m_objects.end())
        return nullptr;
    std::unique_ptr<TVekScrObject> owned = std::move(*it);
    m_objects.erase(it);
    // The context's waiting-object word must not outlive the object, so it is cleared with it.
    if (owned.get() == m_activeInput)
        SetActiveInput(nullptr);
    return owned;
}

void TVekScreen::AddScreenObject(const std::vector<uint32_t>& ids)
{
    for (auto it = m_objects.rbegin(); it != m_objects.rend(); ++it) {
        const std::vector<uint32_t>& held = (*it)->GetIds();
        const bool shares = std::any_of(ids.begin(), ids.end(),
            [&](uint32_t id) { return std::find(held.begin(), held.end(), id) != held.end(); });
        if (shares) {
            // The returned owner is dropped at the return, destroying the old object; at most one
            // object is replaced per call.
            std::unique_ptr<TVekScrObject> old = Unlink(**it);
            return; // destroyed here
        }
    }
}

void TVekScreen::RemoveScreenObject(TVekScrObject& object)
{
    std::unique_ptr<TVekScrObject> owned = Unlink(object);
    if (!owned)
        return;
    // The 26th static text and every other kind fall through and are destroyed when owned leaves
    // scope.
    if (owned->GetKind() == TVekScrObject::kKindStaticText && m_pool.size() < kMessagePoolLimit) {
        owned->Show(false);
        owned->SetPooled(true);
        m_pool.push_back(std::move(owned));
    }
}

void TVekScreen::RemoveScreenObjectAt(int32_t x, int32_t y)
{
    if (TVekScrObject* object = FindScreenObjectAt(x, y))
        std::unique_ptr<TVekScrObject> destroyed = Unlink(*object);
}

void TVekScreen::ClearScreenArea(uint32_t x1, uint32_t y1, uint32_t x2, uint32_t y2)
{
    // Collected first because RemoveScreenObject erases from the vector being walked.
    std::vector<TVekScrObject*> inside;
    for (auto it = m_objects.rbegin(); it != m_objects.rend(); ++it) {
        const auto x = static_cast<uint32_t>((*it)->GetX());
        const auto y = static_cast<uint32_t>((*it)->GetY());
        // Half-open on both axes: for (0,0)-(100,50) an object at (99,49) goes and one at (100,20)
        // stays. A negative coordinate becomes a large unsigned value.
        if (x1 <= x && x < x2 && y1 <= y && y < y2)
            inside.push_back(it->get());
    }
    for (TVekScrObject* object : inside)
        RemoveScreenObject(*object);
}

void TVekScreen::ClearScreenObjects()
{
    while (!m_objects.empty())
        RemoveScreenObject(*m_objects.back());
    // Pooled objects keep their old ids; MoveTo gives a reused one a new id.
    ResetPositionIds();
}

std::unique_ptr<TVekScrObject> TVekScreen::TakePooledMessage()
{
    if (m_pool.empty())
        return nullptr;
    std::unique_ptr<TVekScrObject> object = std::move(m_pool.back());
    m_pool.pop_back();
    object->SetPooled(false);
    return object;
}

void TVekScreen::FocusFirstObject()
{
    for (const auto& object : m_objects) {
        if (object->CanFocus()) {
            object->SetFocus();
            return;
        }
    }
}

void TVekScreen::FocusNextObject(TVekScrObject& object)
{
    auto start = std::find_if(m_objects.begin(), m_objects.end(), [&](const auto& item) { return item.get() == &object; });
    if (start == m_objects.end())
        return;
    const size_t count = m_objects.size();
    const auto first = static_cast<size_t>(start - m_objects.begin());
    // Wraps around: with four objects starting at index 2, the walk tries 3, 0 and 1, never the
    // start.
    for (size_t step = 1; step < count; ++step) {
        TVekScrObject& candidate = *m_objects[(first + step) % count];
        if (candidate.CanFocus()) {
            candidate.SetFocus();
            return;
        }
    }
    object.SetFocus(); // no other object takes it: back where the walk began
}

void TVekScreen::DeferShowWindow()
{
    // An object's show may not change the list; walk a copy all the same.
    std::vector<TVekScrObject*> objects;
    objects.reserve(m_objects.size());
    for (const auto& object : m_objects)
        objects.push_back(object.get());
    for (TVekScrObject* object : objects)
        object->ShowDeferred();
}

void TVekScreen::SetActiveInput(TVekScrObject* object)
{
    m_activeInput = object;
    m_display->SetWaitingObject(reinterpret_cast<uintptr_t>(object));
}
