#pragma once

#include <QString>

// "yyyy.mm.dd" from a compiler build date such as "Dec 28 2008" (day padded
// with a space). An unknown month reads as 00.
QString VersionFromBuildDate(const char* buildDate);

// The program's version: the date this library was built.
QString VersionString();
