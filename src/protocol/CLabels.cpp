/*
 * Pairs each label with its window in a queue that drops its oldest entry at kMaxPending.
 */
#include "CLabels.h"

#include <algorithm>

using namespace Qt::Literals::StringLiterals;

QString CLabels::Attach(const QString& window)
{
    if (m_pending.size() >= kMaxPending)
        m_pending.pop_front();
    // Clear leaves m_next alone, so labels from before it do not recur until the counter wraps.
    QString label = u"t"_s + QString::number(++m_next);
    m_pending.emplace_back(label, window);
    return label;
}

std::optional<QString> CLabels::Take(QStringView label)
{
    const auto found =
        std::find_if(m_pending.begin(), m_pending.end(),
                     [label](const auto& pending) { return pending.first == label; });
    if (found == m_pending.end())
        return std::nullopt;
    QString window = std::move(found->second);
    m_pending.erase(found);
    return window;
}
