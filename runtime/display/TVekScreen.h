// A screen: the list of the screen objects of the current form, the pool of
// hidden static-text objects kept for reuse, and the object that blocks the
// script while it waits for input.
//
// The interpreter's display context holds the current screen; the first
// display instruction makes it (Current) and the shell releases it at
// shutdown (Release). The list is kept in creation order, the newest last;
// the Parts' walks "from the head" go newest first.
//
// Bounds: ClearScreenArea removes the objects whose position lies in
// [x1, x2) x [y1, y2), so a cleared text line or area never takes the object
// that starts at its bottom or right edge.
//
// Made on the interpreter thread (its first display instruction); from then
// on used and destroyed on the user-interface thread, which runs while the
// interpreter thread waits in its sends.
#pragma once

#include "display/TVekScrObject.h"

#include "screen/CVekStyles.h"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

struct TVekDisplayContext;

// The column headers and the footer that the list header and list footer
// instructions keep for the file list.
struct TVekListDecoration {
    struct Column {
        std::wstring Title;
        int32_t Width = 0;
    };
    std::vector<Column> Columns;
    std::wstring FooterText;
    std::unique_ptr<CVekStyles::CTextStyle> FooterStyle; // none until a footer is set
};

class TVekScreen {
public:
    static constexpr size_t kMessagePoolLimit = 25;

    explicit TVekScreen(TVekDisplayContext& display);
    ~TVekScreen();
    TVekScreen(const TVekScreen&) = delete;
    TVekScreen& operator=(const TVekScreen&) = delete;

    // The context's current screen, made when there is none.
    [[nodiscard]] static TVekScreen& Current(TVekDisplayContext& display);
    // The context's current screen or none.
    [[nodiscard]] static TVekScreen* Find(const TVekDisplayContext& display);
    // Releases every object, the pool and the screen (shutdown).
    static void Release(TVekDisplayContext& display);

    // Links a new object at the head and answers it.
    template <typename T>
    T& Link(std::unique_ptr<T> object)
    {
        T& linked = *object;
        m_objects.push_back(std::move(object));
        return linked;
    }

    [[nodiscard]] TVekScrObject* FindScreenObject(uint32_t id) const;
    [[nodiscard]] TVekScrObject* FindScreenObjectAt(int32_t x, int32_t y) const;
    // Destroys the first object (from the head) that holds one of ids.
    void AddScreenObject(const std::vector<uint32_t>& ids);
    // Unlinks the object: a static text is hidden and pooled while the pool
    // has room; anything else is destroyed.
    void RemoveScreenObject(TVekScrObject& object);
    // Unlinks and destroys the object at the position (no pooling).
    void RemoveScreenObjectAt(int32_t x, int32_t y);
    // RemoveScreenObject for every object in [x1, x2) x [y1, y2) (unsigned).
    void ClearScreenArea(uint32_t x1, uint32_t y1, uint32_t x2, uint32_t y2);
    // Removes every object, then starts the ids at 5000 again.
    void ClearScreenObjects();

    // The pooled static text taken most recently, unlinked from the pool
    // (none when the pool is empty).
    [[nodiscard]] std::unique_ptr<TVekScrObject> TakePooledMessage();
    [[nodiscard]] size_t GetPoolSize() const { return m_pool.size(); }

    void FocusFirstObject();
    void FocusNextObject(TVekScrObject& object);
    // Shows every object held hidden, in creation order.
    void DeferShowWindow();

    // The blocking object that waits for input (also the context's word).
    [[nodiscard]] TVekScrObject* GetActiveInput() const { return m_activeInput; }
    void SetActiveInput(TVekScrObject* object);

    [[nodiscard]] const std::wstring& GetFormName() const { return m_formName; }
    void SetFormName(std::wstring name) { m_formName = std::move(name); }
    [[nodiscard]] TVekDisplayContext& GetDisplayContext() const { return *m_display; }
    [[nodiscard]] TVekListDecoration& GetListDecoration() { return m_listDecoration; }

    // In creation order (the newest last).
    [[nodiscard]] const std::vector<std::unique_ptr<TVekScrObject>>& GetObjects() const { return m_objects; }

private:
    // Unlinks the object and hands it over (none when not in the list).
    std::unique_ptr<TVekScrObject> Unlink(TVekScrObject& object);

    TVekDisplayContext* m_display;
    std::vector<std::unique_ptr<TVekScrObject>> m_objects;
    std::vector<std::unique_ptr<TVekScrObject>> m_pool; // the newest last
    TVekScrObject* m_activeInput = nullptr;
    std::wstring m_formName;
    TVekListDecoration m_listDecoration;
};
