/*
 * Strips control and direction characters from its own copy of a text.
 */
#include "ControlCharacters.h"

QString WithoutControls(QString text)
{
    text.removeIf(
        [](QChar c) { return IsControlCharacter(c.unicode()) || IsDirectionControl(c.unicode()); });
    return text;
}
