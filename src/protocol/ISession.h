#pragma once

#include <QString>

#include <cstdint>

// What the server-line handlers may do to the session. The session
// implements it; tests implement it with a recorder and no widgets.
class ISession
{
public:
    virtual ~ISession() = default;

    virtual void AddStatusLine(const QString& text, std::int32_t colour) = 0;
    virtual void AddDebugLine(const QString& text, std::int32_t colour) = 0;
    virtual void SendLine(const QString& text) = 0;
    // The shown window never keeps an activity colour.
    virtual void ClearShownActivity() = 0;
};
