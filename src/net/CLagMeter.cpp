/*
 * Turns the time between a probe and its answer into a short text. ProbeSent, AnswerReceived and
 * Reset each change the state and then call Publish, as the timer does each second while a probe
 * waits. Publish signals only a text that differs from the one last shown.
 */
#include "CLagMeter.h"

using namespace Qt::Literals::StringLiterals;

namespace {

constexpr auto kTick = std::chrono::milliseconds(1000);

} // namespace

CLagMeter::CLagMeter(Clock clock) : m_clock(std::move(clock))
{
    m_ticker.setInterval(kTick);
    connect(&m_ticker, &QTimer::timeout, this, &CLagMeter::Publish);
}

void CLagMeter::ProbeSent(std::chrono::steady_clock::time_point at)
{
    // An unanswered probe keeps its start, so the wait shown keeps growing.
    if (!m_probeSent)
        m_probeSent = at;
    m_ticker.start();
    Publish();
}

void CLagMeter::AnswerReceived()
{
    if (!m_probeSent)
        return;
    m_lastLag = std::chrono::duration_cast<std::chrono::milliseconds>(m_clock() - *m_probeSent);
    m_probeSent.reset();
    m_ticker.stop();
    Publish();
}

void CLagMeter::Reset()
{
    m_probeSent.reset();
    m_lastLag.reset();
    m_ticker.stop();
    Publish();
}

QString CLagMeter::Text() const
{
    if (m_probeSent) {
        const auto waiting =
            std::chrono::duration_cast<std::chrono::milliseconds>(m_clock() - *m_probeSent);
        // With a last lag of 400 ms, a probe 300 ms old still shows "Lag 0.4 s"; at 1000 ms it
        // shows "Lag >1.0 s".
        if (waiting > m_lastLag.value_or(std::chrono::milliseconds::zero()))
            return u"Lag >"_s + FormatSeconds(waiting);
    }
    return m_lastLag ? u"Lag "_s + FormatSeconds(*m_lastLag) : QString();
}

QString CLagMeter::FormatSeconds(std::chrono::milliseconds time)
{
    const auto ms = std::max<std::int64_t>(0, time.count());
    // Rounded below ten seconds, cut above: 9960 ms gives "10.0 s", 10900 ms gives "10 s".
    if (ms < 10000)
        return QString::number(static_cast<double>(ms) / 1000, 'f', 1) + u" s"_s;
    return QString::number(ms / 1000) + u" s"_s;
}

void CLagMeter::Publish()
{
    const QString text = Text();
    if (text == m_shown)
        return;
    m_shown = text;
    Q_EMIT TextChanged(text);
}
