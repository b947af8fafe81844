#pragma once

#include <QIcon>

// Tarvo's own icon, every drawn size of it.
QIcon TarvoIcon();
