/*
 * Turns a build date into a version whose parts are padded with zeros, so that comparing two
 * versions as text follows their dates. VersionString passes in __DATE__, which is fixed when this
 * source is compiled.
 */
#include "VersionString.h"

#include <array>
#include <cstring>

namespace {

int DigitsAt(const char* text, std::size_t length, std::size_t first, std::size_t count)
{
    int value = 0;
    for (std::size_t i = first; i < first + count; ++i) {
        // A padding space or a position past the end counts as 0, so the day " 3" reads as 3 and a
        // short text is never read beyond its length.
        const char c = i < length ? text[i] : ' ';
        value = value * 10 + ((c >= '0' && c <= '9') ? c - '0' : 0);
    }
    return value;
}

} // namespace

QString VersionFromBuildDate(const char* buildDate)
{
    static constexpr std::array<const char*, 12> kMonths{"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                                         "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
    const std::size_t length = std::strlen(buildDate);
    int month = 0;
    for (std::size_t i = 0; i < kMonths.size(); ++i) {
        if (length >= 3 && std::strncmp(buildDate, kMonths[i], 3) == 0) {
            month = static_cast<int>(i) + 1;
            break;
        }
    }
    const int day = DigitsAt(buildDate, length, 4, 2);
    const int year = DigitsAt(buildDate, length, 7, 4);
    return QString::asprintf("%04d.%02d.%02d", year, month, day);
}

QString VersionString()
{
    return VersionFromBuildDate(__DATE__);
}
