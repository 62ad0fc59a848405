// The SDL window presenter.
#include "platform/ui/SdlPresenter.h"

#include "platform/ui/Display.h"
#include "platform/ui/Input.h"
#include "platform/ui/Messages.h"

#ifdef VEK_HAVE_SDL2
#include "platform/SdlLibrary.h"
#include "platform/terminal/SimulatorControl.h"
#endif

#include <algorithm>
#include <chrono>
#include <cstring>
#include <thread>

namespace Ui {

#ifdef VEK_HAVE_SDL2

namespace {

// Bound before any Impl exists (Open).
const Platform::SdlEntries& Sdl()
{
    return *Platform::GetSdl();
}

} // namespace

struct SdlPresenter::Impl {
    SdlOptions Options;
    SDL_Window* Window = nullptr;
    SDL_Renderer* Renderer = nullptr;
    SDL_Texture* Texture = nullptr;
    Gfx::Size Screen;

    ~Impl()
    {
        if (Texture)
            Sdl().DestroyTexture(Texture);
        if (Renderer)
            Sdl().DestroyRenderer(Renderer);
        if (Window)
            Sdl().DestroyWindow(Window);
        Sdl().QuitSubSystem(SDL_INIT_VIDEO);
        // The last user of SDL (sound may still use it) shuts it down whole,
        // which also ends SDL's desktop-bus connection.
        if (Sdl().WasInit(0) == 0)
            Sdl().Quit();
    }

    bool MakeTexture(Gfx::Size screen)
    {
        if (Texture)
            Sdl().DestroyTexture(Texture);
        Screen = screen;
        // Our pixels are 0x00RRGGBB words, SDL's RGB888.
        Texture = Sdl().CreateTexture(Renderer, SDL_PIXELFORMAT_RGB888, SDL_TEXTUREACCESS_STREAMING, screen.Width,
                                    screen.Height);
        Sdl().SetWindowSize(Window, screen.Width * Options.Zoom, screen.Height * Options.Zoom);
        return Texture != nullptr;
    }

    // The simulated terminal's scanner and trigger; none when it cannot be opened.
    static std::shared_ptr<Platform::SimulatorControl> Simulator()
    {
        auto control = Platform::SimulatorControl::ForCurrentTerminal();
        return control.Ok() ? control.Value() : nullptr;
    }

    void OnKey(const SDL_KeyboardEvent& key)
    {
        const bool down = key.type == SDL_KEYDOWN;
        if (key.keysym.sym == SDLK_INSERT) {
            if (down && !key.repeat) {
                if (auto simulator = Simulator())
                    (void)simulator->InjectLabel(Options.BarCodeType, Options.BarCode);
            }
            return;
        }
        if (key.keysym.sym == SDLK_HOME) {
            if (!key.repeat) {
                if (auto simulator = Simulator())
                    simulator->SetTriggerPressed(down);
            }
            return;
        }
        const uint32_t virtualKey = TerminalKeyOf(key.keysym.sym);
        if (virtualKey == 0)
            return;
        const auto scanCode = static_cast<uint8_t>(key.keysym.scancode);
        if (down)
            (void)InjectKeyDown(virtualKey, scanCode);
        else
            (void)InjectKeyUp(virtualKey, scanCode);
    }

    Gfx::Point StylusPoint(int32_t x, int32_t y) const { return {x / Options.Zoom, y / Options.Zoom}; }
};

namespace {

// SDL's last error as a failure. SDL keeps the error text in storage of the
// calling thread that nothing frees when a thread SDL did not start ends:
// it is freed here, once copied.
Gfx::Failure SdlFailure()
{
    Gfx::Failure failure{std::string("sdl: ") + Sdl().GetError()};
    Sdl().TLSCleanup();
    return failure;
}

} // namespace

Gfx::Outcome<std::unique_ptr<SdlPresenter>> SdlPresenter::Open(const SdlOptions& options)
{
    // The screen is composed in software, so the window's framebuffer is a
    // plain shared-memory image: no GL driver (and its threads) is loaded just
    // to copy pixels. SDL_FRAMEBUFFER_ACCELERATION in the environment overrides.
    Sdl().SetHintWithPriority(SDL_HINT_FRAMEBUFFER_ACCELERATION, "0", SDL_HINT_DEFAULT);
    if (Sdl().InitSubSystem(SDL_INIT_VIDEO) != 0)
        return SdlFailure();
    auto impl = std::make_unique<Impl>();
    impl->Options = options;
    impl->Options.Zoom = std::clamp(options.Zoom, 1, 8);
    const Gfx::Size screen = Display::GetScreenSize();
    impl->Window = Sdl().CreateWindow(options.Title.c_str(), 0, 0, screen.Width * impl->Options.Zoom,
                                    screen.Height * impl->Options.Zoom, SDL_WINDOW_SHOWN);
    if (!impl->Window)
        return SdlFailure();
    impl->Renderer = Sdl().CreateRenderer(impl->Window, -1, SDL_RENDERER_SOFTWARE);
    if (!impl->Renderer || !impl->MakeTexture(screen))
        return SdlFailure();
    // The whole screen goes out first.
    Display::Damage({0, 0, screen.Width, screen.Height});
    return std::unique_ptr<SdlPresenter>(new SdlPresenter(std::move(impl)));
}

void SdlPresenter::Present(const Gfx::Surface& screen, const Gfx::Rect& area)
{
    Impl& impl = *m_impl;
    if (screen.GetSize() != impl.Screen && !impl.MakeTexture(screen.GetSize()))
        return;
    const SDL_Rect rect{area.Left, area.Top, area.Width(), area.Height()};
    Sdl().UpdateTexture(impl.Texture, &rect, screen.Row(area.Top) + area.Left, screen.GetStrideBytes());
    Sdl().RenderClear(impl.Renderer);
    Sdl().RenderCopy(impl.Renderer, impl.Texture, nullptr, nullptr);
    Sdl().RenderPresent(impl.Renderer);
}

bool SdlPresenter::Run(const Platform::CancelToken& cancel)
{
    Impl& impl = *m_impl;
    // SDL's blocking wait wakes itself with an event sent to the window over a
    // second display connection. The X server may take that event after the
    // window is gone at shutdown, and Xlib's default error handler then ends
    // the process with status 1. So the loop polls, idling a few milliseconds
    // of real time between polls that found nothing.
    while (!cancel.IsCancelled()) {
        SDL_Event event;
        bool any = false;
        while (Sdl().PollEvent(&event)) {
            any = true;
            switch (event.type) {
            case SDL_QUIT:
                return true;
            case SDL_KEYDOWN:
            case SDL_KEYUP:
                impl.OnKey(event.key);
                break;
            case SDL_MOUSEBUTTONDOWN:
            case SDL_MOUSEBUTTONUP:
                if (event.button.button == SDL_BUTTON_LEFT)
                    (void)InjectStylus(event.type == SDL_MOUSEBUTTONDOWN ? StylusAction::Down : StylusAction::Up,
                                       impl.StylusPoint(event.button.x, event.button.y));
                break;
            case SDL_MOUSEMOTION:
                if (event.motion.state & SDL_BUTTON_LMASK)
                    (void)InjectStylus(StylusAction::Move, impl.StylusPoint(event.motion.x, event.motion.y));
                break;
            case SDL_WINDOWEVENT:
                if (event.window.event == SDL_WINDOWEVENT_EXPOSED) {
                    const Gfx::Size screen = Display::GetScreenSize();
                    Display::Damage({0, 0, screen.Width, screen.Height});
                }
                break;
            default:
                break;
            }
        }
        (void)Display::Refresh(*this);
        if (!any)
            std::this_thread::sleep_for(std::chrono::milliseconds(kIdlePollMs));
    }
    return false;
}

uint32_t SdlPresenter::TerminalKeyOf(int32_t sdlKey)
{
    if (sdlKey >= SDLK_a && sdlKey <= SDLK_z)
        return static_cast<uint32_t>('A' + (sdlKey - SDLK_a));
    if (sdlKey >= SDLK_0 && sdlKey <= SDLK_9)
        return static_cast<uint32_t>('0' + (sdlKey - SDLK_0));
    if (sdlKey >= SDLK_F1 && sdlKey <= SDLK_F12)
        return VK_F1 + static_cast<uint32_t>(sdlKey - SDLK_F1);
    if (sdlKey >= SDLK_KP_1 && sdlKey <= SDLK_KP_9)
        return VK_NUMPAD0 + 1 + static_cast<uint32_t>(sdlKey - SDLK_KP_1);
    switch (sdlKey) {
    case SDLK_KP_0:
        return VK_NUMPAD0;
    case SDLK_RETURN:
    case SDLK_KP_ENTER:
        return VK_RETURN;
    case SDLK_BACKSPACE:
        return VK_BACK;
    case SDLK_ESCAPE:
        return VK_ESCAPE;
    case SDLK_TAB:
        return VK_TAB;
    case SDLK_SPACE:
        return VK_SPACE;
    case SDLK_LEFT:
        return VK_LEFT;
    case SDLK_RIGHT:
        return VK_RIGHT;
    case SDLK_UP:
        return VK_UP;
    case SDLK_DOWN:
        return VK_DOWN;
    case SDLK_DELETE:
        return VK_DELETE;
    case SDLK_END:
        return VK_END;
    case SDLK_PAGEUP:
        return VK_PRIOR;
    case SDLK_PAGEDOWN:
        return VK_NEXT;
    case SDLK_LSHIFT:
    case SDLK_RSHIFT:
        return VK_SHIFT;
    case SDLK_LCTRL:
    case SDLK_RCTRL:
        return VK_CONTROL;
    case SDLK_PERIOD:
        return 0xBE;
    case SDLK_COMMA:
        return 0xBC;
    case SDLK_MINUS:
        return 0xBD;
    default:
        return 0;
    }
}

#else

struct SdlPresenter::Impl {
};

Gfx::Outcome<std::unique_ptr<SdlPresenter>> SdlPresenter::Open(const SdlOptions&)
{
    return Gfx::Failure{"sdl: the window system was built without SDL2"};
}

void SdlPresenter::Present(const Gfx::Surface&, const Gfx::Rect&) {}

bool SdlPresenter::Run(const Platform::CancelToken&)
{
    return false;
}

uint32_t SdlPresenter::TerminalKeyOf(int32_t)
{
    return 0;
}

#endif

SdlPresenter::SdlPresenter(std::unique_ptr<Impl> impl) : m_impl(std::move(impl)) {}

SdlPresenter::~SdlPresenter() = default;

} // namespace Ui
