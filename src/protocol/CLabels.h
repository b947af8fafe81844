#pragma once

#include <QString>
#include <QStringView>

#include <cstdint>
#include <deque>
#include <optional>
#include <utility>

// The user's own messages sent with a label, and the window each was typed
// in, so that the server's refusal of one is shown there. Bounded: a server
// that never answers lets the oldest go.
class CLabels
{
public:
    static constexpr std::size_t kMaxPending = 64;

    // A new label for a line typed in that window.
    QString Attach(const QString& window);
    // The window of that label, forgotten once asked for; none for a label
    // not given out or already answered.
    std::optional<QString> Take(QStringView label);
    void Clear() { m_pending.clear(); }
    std::size_t PendingCount() const { return m_pending.size(); }

private:
    std::deque<std::pair<QString, QString>> m_pending;
    std::uint32_t m_next = 0;
};
