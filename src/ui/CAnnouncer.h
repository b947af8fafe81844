#pragma once

#include <QObject>
#include <QString>

#include <chrono>
#include <functional>
#include <optional>

class CChatWindow;
class CSessionList;
class QWidget;

// Tells a screen reader, without moving the focus, of a mention or a
// private message in a window the user is not looking at; at most once in
// kInterval, so that a busy channel does not drown everything else out.
class CAnnouncer : public QObject
{
    Q_OBJECT

public:
    static constexpr std::chrono::seconds kInterval{5};
    using Clock = std::function<std::chrono::steady_clock::time_point()>;

    // Listens to the sessions' mentions; owner is the window it speaks for.
    CAnnouncer(
        CSessionList& sessions, QWidget* owner,
        Clock clock = [] { return std::chrono::steady_clock::now(); });

    // Says text unless something was said less than kInterval ago; true
    // when it was said.
    bool Announce(const QString& text);
    // What was said last: the accessible name of the announcement.
    const QString& Text() const { return m_text; }
    QWidget* Owner() const;

private:
    void OnMention(const CSessionList& sessions, const CChatWindow* window, const QString& sender);

    Clock m_clock;
    std::optional<std::chrono::steady_clock::time_point> m_last;
    QString m_text;
};
