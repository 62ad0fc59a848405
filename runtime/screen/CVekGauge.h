// CVekGauge: a bar that shows a value between a minimum and a maximum,
// growing from the left edge (horizontal) or up from the bottom (vertical).
// The value is asked of its source at every paint; with a refresh period,
// timer 100 repaints every period, so the bar follows the value by itself.
//
// Owned by its screen object; created, ticking, painting and destroyed on the
// user-interface thread (the source is called there).
#pragma once

#include "screen/IVekControlOwner.h"

#include "platform/ui/Window.h"

#include <cstdint>
#include <functional>

class CVekGauge : public Ui::Window {
public:
    static constexpr wchar_t kClassName[] = L"CVekGauge";
    static constexpr uintptr_t kRefreshTimer = 100;

    struct Settings {
        double Minimum = 0.0; // below Maximum
        double Maximum = 100.0;
        bool Vertical = false;
        uint32_t RefreshMs = 0; // 0: repaints only when asked
        uint32_t Background = 0xC0C0C0;
        uint32_t Bar = 0xC80000;
    };

    explicit CVekGauge(IVekControlOwner* owner = nullptr);
    ~CVekGauge() override;
    void SetOwner(IVekControlOwner* owner) { m_owner = owner; }

    // Created hidden.
    bool Create(bool enabled, const Gfx::Rect& rect, const Settings& settings, std::function<double()> source,
        Ui::WindowHandle parent, uint32_t id);
    // The bar's extent in pixels for the source's value now.
    [[nodiscard]] int32_t GetBarPixels() const;
    void Refresh();

protected:
    bool OnEraseBackground(Gfx::Painter&) override { return true; }
    void OnPaint(Gfx::Painter& painter, const Gfx::Rect& dirty) override;
    void OnTimer(uintptr_t id) override;
    void OnStylusUp(Gfx::Point point) override;
    void DescribeTo(Ui::DumpWriter& writer) const override;

private:
    IVekControlOwner* m_owner;
    Settings m_settings;
    std::function<double()> m_source;
};
