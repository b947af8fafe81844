#include "CNickListModel.h"

#include <cstring>

int CNickListModel::rowCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : Count();
}

QVariant CNickListModel::data(const QModelIndex& index, int role) const
{
    if (role != Qt::DisplayRole || !index.isValid() || index.row() >= Count())
        return QVariant();
    return At(index.row()).text;
}

void CNickListModel::Insert(int index, SRow row)
{
    beginInsertRows(QModelIndex(), index, index);
    m_rows.insert(index, std::move(row));
    endInsertRows();
}

void CNickListModel::Move(int from, int to, QString text)
{
    if (from != to &&
        beginMoveRows(QModelIndex(), from, from, QModelIndex(), to > from ? to + 1 : to)) {
        // One shift of the rows between the two places, not a removal and
        // an insertion that each shift half the list; rows are relocatable.
        SRow* rows = m_rows.data();
        alignas(SRow) unsigned char moving[sizeof(SRow)];
        std::memcpy(moving, static_cast<void*>(rows + from), sizeof(SRow));
        if (to > from)
            std::memmove(static_cast<void*>(rows + from), static_cast<void*>(rows + from + 1),
                         static_cast<std::size_t>(to - from) * sizeof(SRow));
        else
            std::memmove(static_cast<void*>(rows + to + 1), static_cast<void*>(rows + to),
                         static_cast<std::size_t>(from - to) * sizeof(SRow));
        std::memcpy(static_cast<void*>(rows + to), moving, sizeof(SRow));
        endMoveRows();
    }
    m_rows[to].text = std::move(text);
    const QModelIndex changed = index(to);
    Q_EMIT dataChanged(changed, changed, {Qt::DisplayRole});
}

void CNickListModel::Remove(int index)
{
    beginRemoveRows(QModelIndex(), index, index);
    m_rows.remove(index);
    endRemoveRows();
}

void CNickListModel::Reset(QList<SRow> rows)
{
    beginResetModel();
    m_rows = std::move(rows);
    endResetModel();
}
