/*
 * Turns kept numbers and screen areas into window rectangles, a member list width and a scale for
 * the Options pages. The rectangle code adds and subtracts in plain int, so it relies on input
 * bounded the way KeptWindowRect does it.
 */
#include "WindowPlacement.h"

#include "FirstWindowGeometry.h"

#include <algorithm>

namespace {

// Less than this of a window on a screen cannot be grabbed to move it back.
constexpr int kMinVisibleWidth = 100;
constexpr int kMinVisibleHeight = 50;

QRect MovedInside(const QRect& rect, const QRect& area)
{
    // Shrunk first, so the upper bounds below never fall under the lower ones, which std::clamp
    // requires. A window 800 wide at 1500 on a screen from 0 to 1920 moves to 1120.
    const QSize size = rect.size().boundedTo(area.size());
    const int left =
        std::clamp(rect.left(), area.left(), area.left() + area.width() - size.width());
    const int top = std::clamp(rect.top(), area.top(), area.top() + area.height() - size.height());
    return {QPoint(left, top), size};
}

} // namespace

QRect KeptWindowRect(int left, int top, int width, int height)
{
    constexpr int kFar = 1 << 20;
    // A negative size becomes 0, which RestoredWindowGeometry treats as nothing kept.
    return {std::clamp(left, -kFar, kFar), std::clamp(top, -kFar, kFar), std::clamp(width, 0, kFar),
            std::clamp(height, 0, kFar)};
}

bool IsDesktopArea(const QRect& available)
{
    return available.width() >= 800 && available.height() >= 700;
}

QRect RestoredWindowGeometry(const QRect& saved, const QList<QRect>& screens, const QRect& home)
{
    if (saved.width() > 0 && saved.height() > 0) {
        // The screen showing most of it, should it straddle two.
        const QRect* best = nullptr;
        long long bestArea = 0;
        for (const QRect& screen : screens) {
            const QRect shown = saved.intersected(screen);
            const long long area = static_cast<long long>(shown.width()) * shown.height();
            // Both sides must reach the minimum; of equal areas the earlier screen wins.
            if (shown.width() >= kMinVisibleWidth && shown.height() >= kMinVisibleHeight &&
                area > bestArea) {
                best = &screen;
                bestArea = area;
            }
        }
        if (best)
            return MovedInside(saved, *best);
    }
    return FirstWindowGeometry(home);
}

int MemberListWidth(int kept, int nickWidth, int windowWidth)
{
    if (windowWidth <= 0)
        return 0;
    // With kept 80, nickWidth 120 and a window of 250, the 40 % cap of 100 wins; a kept width
    // above the cap stays.
    const int widened = std::max(kept, std::min(nickWidth, windowWidth * 2 / 5));
    return std::clamp(widened, 0, windowWidth);
}

double OptionsWidthScale(const QRect& available, int pageWidth, int fieldWidth, int textWidth)
{
    if (!IsDesktopArea(available) || fieldWidth <= 0 || pageWidth <= 0)
        return 1.0;
    // At least 1, so the clamp's bounds stay in order even when the page is wider than the screen.
    const double limit = std::max(1.0, available.width() * 0.9 / pageWidth);
    return std::clamp(static_cast<double>(textWidth) / fieldWidth, 1.0, limit);
}
