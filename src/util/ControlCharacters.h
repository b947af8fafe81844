#pragma once

#include <QString>

// C0 and C1 controls and DEL, which no text meant for a person holds.
constexpr bool IsControlCharacter(char16_t c)
{
    return c < 0x20 || (c >= 0x7f && c <= 0x9f);
}

// The marks that set or override the direction of the text after them, so
// that a few letters of it are read in another order.
constexpr bool IsDirectionControl(char16_t c)
{
    return c == 0x061c || c == 0x200e || c == 0x200f || (c >= 0x202a && c <= 0x202e) ||
           (c >= 0x2066 && c <= 0x2069);
}

// Text from a server for a place that would act on those characters (a
// desktop notification): both kinds taken out.
QString WithoutControls(QString text);
