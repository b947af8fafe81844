#include "FirstWindowGeometry.h"

#include <algorithm>
#include <cmath>

namespace {

QRect Centred(const QSize& size, const QRect& available)
{
    const QSize fitted = size.boundedTo(available.size());
    return {available.left() + (available.width() - fitted.width()) / 2,
            available.top() + (available.height() - fitted.height()) / 2, fitted.width(),
            fitted.height()};
}

} // namespace

QRect FirstWindowGeometry(const QRect& available)
{
    if (available.width() < 800 || available.height() < 700)
        return Centred(QSize(400, 640), available);
    // A share of the screen, but neither cramped nor so wide that lines of
    // chat become hard to follow.
    const int width = std::clamp(static_cast<int>(std::lround(available.width() * 0.6)), 640, 1280);
    const int height =
        std::clamp(static_cast<int>(std::lround(available.height() * 0.75)), 480, 900);
    return Centred(QSize(width, height), available);
}
