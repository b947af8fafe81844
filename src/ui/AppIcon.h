#pragma once

#include <QIcon>

// Tarvo's own icon, every drawn size of it up to largest. Each size is
// decoded when the icon is made.
QIcon TarvoIcon(int largest = 256);
