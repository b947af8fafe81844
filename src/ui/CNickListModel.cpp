#include "CNickListModel.h"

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
