#pragma once

#include <QAbstractListModel>
#include <QList>
#include <QString>

#include <cstdint>

// The rows of a nick list: each a text and a tag its owner can find it by.
// Changes are told to the view row by row, or as one reset for a whole list,
// so that a channel of many thousand members costs no per-row widget.
class CNickListModel : public QAbstractListModel
{
    Q_OBJECT

public:
    struct SRow {
        QString text;
        std::uint64_t tag = 0;
    };

    explicit CNickListModel(QObject* parent = nullptr) : QAbstractListModel(parent) {}

    int rowCount(const QModelIndex& parent = QModelIndex()) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;

    int Count() const { return static_cast<int>(m_rows.size()); }
    const SRow& At(int index) const { return m_rows.at(index); }
    const QList<SRow>& Rows() const { return m_rows; }

    void Insert(int index, SRow row);
    void Remove(int index);
    // Row from goes to index to (counted without it) and takes text.
    void Move(int from, int to, QString text);
    void Reset(QList<SRow> rows);

private:
    // Rows move by memmove when one goes in or out in the middle.
    QList<SRow> m_rows;
};

Q_DECLARE_TYPEINFO(CNickListModel::SRow, Q_RELOCATABLE_TYPE);
