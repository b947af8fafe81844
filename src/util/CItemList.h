#pragma once

#include <algorithm>
#include <functional>
#include <memory>
#include <vector>

// The program's owning list: removing an item disposes of it, destroying the
// list disposes of them all. Storage grows geometrically, so a long
// scrollback costs amortised constant time per addition.
template <typename T> class CItemList
{
public:
    using Compare = std::function<int(const T&, const T&)>;

    CItemList() = default;
    CItemList(const CItemList&) = delete;
    CItemList& operator=(const CItemList&) = delete;
    CItemList(CItemList&&) noexcept = default;
    CItemList& operator=(CItemList&&) noexcept = default;

    void Add(std::unique_ptr<T> item) { m_items.push_back(std::move(item)); }

    // Out-of-range indexes are ignored rather than trusted.
    void RemoveAt(int index)
    {
        if (index >= 0 && index < GetCount())
            m_items.erase(m_items.begin() + index);
    }

    // Hands the item at index to the caller without disposing of it.
    std::unique_ptr<T> TakeAt(int index)
    {
        if (index < 0 || index >= GetCount())
            return nullptr;
        std::unique_ptr<T> item = std::move(m_items[static_cast<std::size_t>(index)]);
        m_items.erase(m_items.begin() + index);
        return item;
    }

    T* GetAt(int index) const
    {
        if (index < 0 || index >= GetCount())
            return nullptr;
        return m_items[static_cast<std::size_t>(index)].get();
    }

    int GetCount() const { return static_cast<int>(m_items.size()); }

    void RemoveAll() { m_items.clear(); }

    void Sort(const Compare& compare)
    {
        std::sort(m_items.begin(), m_items.end(),
                  [&compare](const std::unique_ptr<T>& a, const std::unique_ptr<T>& b) {
                      return compare(*a, *b) < 0;
                  });
    }

    int IndexOf(const T* item) const
    {
        for (std::size_t i = 0; i < m_items.size(); ++i) {
            if (m_items[i].get() == item)
                return static_cast<int>(i);
        }
        return -1;
    }

    auto begin() const { return m_items.begin(); }
    auto end() const { return m_items.end(); }

private:
    std::vector<std::unique_ptr<T>> m_items;
};
