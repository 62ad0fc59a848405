// HeadlessPresenter: keeps the presented screen in memory for screenshots.
//
// Nothing is shown; Present copies the changed part into its own screen,
// which tests and tools read (GetScreen) or write as a PNG. Any thread may
// present and read; an internal lock guards the copy.
#pragma once

#include "platform/ui/Presenter.h"
#include "platform/ui/gfx/Outcome.h"

#include <filesystem>
#include <mutex>

namespace Ui {

class HeadlessPresenter : public Presenter {
public:
    void Present(const Gfx::Surface& screen, const Gfx::Rect& area) override;

    // A copy of the screen as last presented (empty before the first Present).
    [[nodiscard]] Gfx::Surface GetScreen() const;
    // The screen as last presented, as a PNG file replaced whole.
    [[nodiscard]] Gfx::Status WritePng(const std::filesystem::path& path) const;

private:
    mutable std::mutex m_lock;
    Gfx::Surface m_screen; // guarded by m_lock
};

} // namespace Ui
