#pragma once

#include <QColor>
#include <QFont>
#include <QFontMetrics>
#include <QRect>
#include <QString>
#include <QTime>

#include <cstdint>

// What a text view draws for a stored line: "[hh:mm:ss] " first when
// Timestamps is on, with the time the line was added.
QString GetDisplayText(const QTime& time, const QString& text);

// Removes bold (U+0002), underline (U+001F) and colour codes (U+0003 with
// the digits of the first matching pattern) in place.
void StripControlCodes(QString& text);

// Inserts one space so that word wrap can break a word wider than rect;
// false when the text already fits.
bool BreakLongWord(QString& text, const QRect& rect, const QFontMetrics& metrics);
// How many texts BreakLongWord has measured since the program started, so
// that tests can tell how much a draw lays out.
std::uint64_t LongWordMeasurements();

// A font of the settings: face (at most 31 characters), pixel height (the
// face's default size when not above 0), normal weight.
QFont MakeSettingFont(const QString& face, int pixelSize);

// 0x00BBGGRR to a colour.
QColor ToQColor(std::int32_t colorRef);
