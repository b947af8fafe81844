/*
 * Serves list rows through two levels: a pool of rows, and an order vector that gives the pool
 * slot shown at each place. Insert, Remove and Move change the order vector between the begin and
 * end calls Qt requires, so an attached view follows each step, while Reset replaces everything at
 * once.
 */
#include "CNickListModel.h"

#include <algorithm>

int CNickListModel::rowCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : Count();
}

void CNickListModel::SetDimmed(std::function<bool(const QString& text)> isDimmed,
                               const QColor& colour)
{
    m_isDimmed = std::move(isDimmed);
    m_dimColour = colour;
}

QVariant CNickListModel::data(const QModelIndex& index, int role) const
{
    if (!index.isValid() || index.row() >= Count())
        return QVariant();
    if (role == Qt::DisplayRole)
        return At(index.row()).text;
    if (role == Qt::ForegroundRole && m_isDimmed && m_isDimmed(At(index.row()).text))
        return m_dimColour;
    return QVariant();
}

// A slot freed by Remove is used again before the pool grows. Filling the pool before
// beginInsertRows is harmless, since Count and At go by m_order.
void CNickListModel::Insert(int index, SRow row)
{
    std::uint32_t slot;
    if (m_freeSlots.empty()) {
        slot = static_cast<std::uint32_t>(m_pool.size());
        m_pool.push_back(std::move(row));
    } else {
        slot = m_freeSlots.back();
        m_freeSlots.pop_back();
        m_pool[slot] = std::move(row);
    }
    beginInsertRows(QModelIndex(), index, index);
    m_order.insert(m_order.begin() + index, slot);
    endInsertRows();
}

void CNickListModel::Move(int from, int to, QString text)
{
    // Qt counts the destination with the moved row still in place, hence to + 1 when moving down.
    // Moving 0 to 2 in a b c d passes 3, and the rotation gives b c a d.
    if (from != to &&
        beginMoveRows(QModelIndex(), from, from, QModelIndex(), to > from ? to + 1 : to)) {
        // One shift of the slots between the two places, not a removal and
        // an insertion that each shift half the list.
        const auto begin = m_order.begin();
        if (to > from)
            std::rotate(begin + from, begin + from + 1, begin + to + 1);
        else
            std::rotate(begin + to, begin + from, begin + from + 1);
        endMoveRows();
    }
    m_pool[m_order[static_cast<std::size_t>(to)]].text = std::move(text);
    const QModelIndex changed = index(to);
    Q_EMIT dataChanged(changed, changed, {Qt::DisplayRole});
}

void CNickListModel::Remove(int index)
{
    beginRemoveRows(QModelIndex(), index, index);
    const std::uint32_t slot = m_order[static_cast<std::size_t>(index)];
    m_order.erase(m_order.begin() + index);
    // The text goes now; the slot waits for the next row.
    m_pool[slot] = SRow();
    m_freeSlots.push_back(slot);
    endRemoveRows();
}

void CNickListModel::Reset(std::vector<SRow> rows, std::vector<std::uint32_t> order)
{
    beginResetModel();
    m_pool = std::move(rows);
    m_order = std::move(order);
    // Old free slots would now point at live rows, and Insert would overwrite them.
    m_freeSlots.clear();
    endResetModel();
}
