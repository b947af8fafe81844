#pragma once

#include <QByteArray>

#include <sys/types.h>

// A virtual X display of its own for the GUI clients, gone with this object.
class CXvfb
{
public:
    CXvfb(int width, int height);
    ~CXvfb();
    CXvfb(const CXvfb&) = delete;
    CXvfb& operator=(const CXvfb&) = delete;

    bool Started() const { return !m_display.isEmpty(); }
    // ":N", for DISPLAY.
    QByteArray Display() const { return m_display; }

private:
    pid_t m_pid = -1;
    QByteArray m_display;
};
