#pragma once

#include <QObject>
#include <QString>
#include <QTimer>

#include <chrono>
#include <functional>
#include <optional>

// The lag: how long the server took to answer the keep-alive probe. While a
// probe waits longer than the last lag took, the wait so far is shown
// instead, ticking each second, so a link going dead is seen growing.
class CLagMeter : public QObject
{
    Q_OBJECT

public:
    using Clock = std::function<std::chrono::steady_clock::time_point()>;

    explicit CLagMeter(Clock clock = [] { return std::chrono::steady_clock::now(); });

    // The keep-alive was written at that moment; a probe already waiting
    // keeps its start.
    void ProbeSent(std::chrono::steady_clock::time_point at);
    // Its answer (PONG, or the ISON reply) arrived; nothing without a probe.
    void AnswerReceived();
    // Not connected: nothing to show.
    void Reset();

    std::optional<std::chrono::milliseconds> LastLag() const { return m_lastLag; }
    // "Lag 0.4 s", "Lag >12 s" while waiting, empty without a probe.
    QString Text() const;
    // Seconds, one decimal under ten: short enough for a narrow screen.
    static QString FormatSeconds(std::chrono::milliseconds time);

Q_SIGNALS:
    void TextChanged(const QString& text);

private:
    void Publish();

    Clock m_clock;
    std::optional<std::chrono::steady_clock::time_point> m_probeSent;
    std::optional<std::chrono::milliseconds> m_lastLag;
    QString m_shown;
    QTimer m_ticker;
};
