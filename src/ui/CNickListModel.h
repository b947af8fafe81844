#pragma once

#include <QAbstractListModel>
#include <QColor>
#include <QList>
#include <QString>

#include <cstdint>
#include <functional>
#include <vector>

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

    // Rows isDimmed says yes to are drawn in colour.
    void SetDimmed(std::function<bool(const QString& text)> isDimmed, const QColor& colour);

    int rowCount(const QModelIndex& parent = QModelIndex()) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;

    int Count() const { return static_cast<int>(m_order.size()); }
    const SRow& At(int index) const { return m_pool[m_order.at(static_cast<std::size_t>(index))]; }

    void Insert(int index, SRow row);
    void Remove(int index);
    // Row from goes to index to (counted without it) and takes text.
    void Move(int from, int to, QString text);
    // The rows as they come, with order giving each place's row.
    void Reset(std::vector<SRow> rows, std::vector<std::uint32_t> order);

private:
    // The rows stay where they are made; the list order is a vector of their
    // slots, so a row going in, out or elsewhere in a list of 50 000 shifts
    // four bytes a row, not a whole row.
    std::vector<SRow> m_pool;
    std::vector<std::uint32_t> m_order;
    std::vector<std::uint32_t> m_freeSlots;
    std::function<bool(const QString& text)> m_isDimmed;
    QColor m_dimColour;
};

Q_DECLARE_TYPEINFO(CNickListModel::SRow, Q_RELOCATABLE_TYPE);
