/*
 * Collects the square PNG resources no larger than largest; below 16 the icon stays null.
 */
#include "AppIcon.h"

#include <QString>

using namespace Qt::Literals::StringLiterals;

QIcon TarvoIcon(int largest)
{
    QIcon icon;
    for (int size : {16, 24, 32, 48, 64, 128, 256})
        if (size <= largest)
            icon.addFile(u":/tarvo/tarvo-%1.png"_s.arg(size), QSize(size, size));
    return icon;
}
