#pragma once

#include "ChatWindowKind.h"

#include <QString>
#include <QWidget>

#include <cstdint>

// What every chat window has: a name, a kind and the activity level that
// colours its button on the channel bar.
class CChatWindow : public QWidget
{
    Q_OBJECT

public:
    static constexpr int kMaxNameLength = 49;

    CChatWindow(ChatWindowKind kind, const QString& name, QWidget* parent);

    const QString& Name() const { return m_name; }
    ChatWindowKind Kind() const { return m_kind; }
    int Activity() const { return m_activity; }

    // The session sets the level back to 0 when the user has seen the window;
    // everything else only raises it through SetActivity.
    void ClearActivity() { m_activity = 0; }

    // Raises the level; never lowers it.
    virtual void SetActivity(int level);
    virtual void AddLine(const QString& text, std::int32_t colour);
    virtual void SetName(const QString& name);

    // A name cut to what a window holds, never inside a surrogate pair.
    static QString BoundName(const QString& name);

protected:
    QString m_name;
    ChatWindowKind m_kind;
    int m_activity = 0;
};
