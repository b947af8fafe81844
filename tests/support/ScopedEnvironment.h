/*
 * The constructor saves and replaces the value, the destructor restores it, so nested instances
 * unwind in reverse order.
 */
#pragma once

#include <QString>

#include <cstdlib>
#include <optional>
#include <string>

// Sets an environment variable for one test and puts the old value back.
class CScopedEnvironment
{
public:
    CScopedEnvironment(const char* name, const QString& value) : m_name(name)
    {
        // Copied before setenv, which may invalidate the pointer; m_old stays empty for an unset
        // variable, and an empty value counts as set.
        if (const char* old = std::getenv(name))
            m_old = old;
        setenv(name, value.toLocal8Bit().constData(), 1);
    }

    ~CScopedEnvironment()
    {
        if (m_old)
            setenv(m_name, m_old->c_str(), 1);
        else
            unsetenv(m_name);
    }

    CScopedEnvironment(const CScopedEnvironment&) = delete;
    CScopedEnvironment& operator=(const CScopedEnvironment&) = delete;

private:
    // Only the pointer is kept, so the name must outlive this object, as a literal does.
    const char* m_name;
    std::optional<std::string> m_old;
};
