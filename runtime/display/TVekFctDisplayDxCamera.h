// ZZ: the camera. Shows a camera preview at a place of the current screen,
// waits until the user has taken a picture and saves it to the file the
// script names (TVekScrObjDxCamera).
//
//   DZZ|line|column|height|width|attributes||tap action|target|extension|
//      resolution|mode|flash|auto-focus|icons
//
// Checks, in this order, each refused with TXCeptInterpreterBadParam and its
// number before anything is shown: height and width at least 120 pixels
// (width at least 160 in mode "P"); extension "jpg" (the default) or "png",
// any letter case; resolution "width;height" or "height" of digits (640 and
// 480 by default; only the width goes to the camera library); mode "A"
// automatic, "S" single (the default), "P" preview with choice or "B"
// bracketing, any letter case. Flash: a yes letter on, a no letter off,
// anything else automatic; auto-focus and the icon column: on unless the
// argument is there and does not begin with "Y".
#pragma once

#include "display/TVekFctDisplayV3.h"

#include <optional>
#include <string_view>

class TVekFctDisplayDxCamera : public TVekFctDisplayV3 {
public:
    using TVekFctDisplayV3::TVekFctDisplayV3;
    static constexpr int32_t kMinimumSize = 120;
    static constexpr int32_t kMinimumPreviewWidth = 160; // mode "P": room for the bar of five thumbnails
    static constexpr int32_t kDefaultWidth = 640;
    static constexpr int32_t kDefaultHeight = 480;

    // Argument 10 as width and height: "w;h" both, "h" the height alone, an
    // empty item keeps the default. None when an item is not all digits, is
    // beyond 65535, or there are more than two.
    struct Resolution {
        int32_t Width = kDefaultWidth;
        int32_t Height = kDefaultHeight;
    };
    [[nodiscard]] static std::optional<Resolution> ParseResolution(std::string_view text);

protected:
    int32_t Display() override;
};
