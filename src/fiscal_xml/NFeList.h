#pragma once
#include "core/ClassErrors.h"

#include <QString>
#include <memory>
#include <vector>

namespace fis {

// An index outside 0 .. Count() - 1 of a document-model list.
class EListIndexError : public EParamError {
public:
    using EParamError::EParamError;
    QString className() const override { return QStringLiteral("EListError"); }
};

// Ordered list that owns its items. Copying a list copies every item, so two lists never share
// an item; replacing or removing an item releases it.
template <class T>
class TOwningList {
public:
    TOwningList() = default;
    TOwningList(const TOwningList &other) { Assign(other); }
    TOwningList &operator=(const TOwningList &other)
    {
        if (this != &other)
            Assign(other);
        return *this;
    }
    TOwningList(TOwningList &&) noexcept = default;
    TOwningList &operator=(TOwningList &&) noexcept = default;
    virtual ~TOwningList() = default;

    // Appends an item with its defaults and returns it (the list keeps it).
    T *New()
    {
        m_items.push_back(std::make_unique<T>());
        return m_items.back().get();
    }
    T *Add() { return New(); }

    T &Items(int index) { return *m_items[checked(index)]; }
    const T &Items(int index) const { return *m_items[checked(index)]; }
    T *GetItem(int index) { return m_items[checked(index)].get(); }
    const T *GetItem(int index) const { return m_items[checked(index)].get(); }
    T &operator[](int index) { return Items(index); }
    const T &operator[](int index) const { return Items(index); }

    // Puts the item at the index, taking it over and releasing the one it replaces. Out of range:
    // the error is raised and the given item is released, never leaked.
    void SetItems(int index, std::unique_ptr<T> item)
    {
        const size_t i = checked(index);
        if (!item)
            item = std::make_unique<T>();
        m_items[i] = std::move(item);
    }
    void SetItems(int index, const T &value) { SetItems(index, std::make_unique<T>(value)); }

    void Delete(int index) { m_items.erase(m_items.begin() + checked(index)); }
    int Count() const { return int(m_items.size()); }
    bool isEmpty() const { return m_items.empty(); }
    void Clear() { m_items.clear(); }

    // Empties the list, then appends a copy of every item of the source, in order.
    void Assign(const TOwningList &source)
    {
        if (this == &source)
            return;
        std::vector<std::unique_ptr<T>> copy;
        copy.reserve(source.m_items.size());
        for (const auto &it : source.m_items)
            copy.push_back(std::make_unique<T>(*it));
        m_items = std::move(copy);
    }

    class iterator {
    public:
        using inner = typename std::vector<std::unique_ptr<T>>::iterator;
        explicit iterator(inner i) : m_i(i) {}
        T &operator*() const { return **m_i; }
        T *operator->() const { return m_i->get(); }
        iterator &operator++() { ++m_i; return *this; }
        bool operator!=(const iterator &o) const { return m_i != o.m_i; }
        bool operator==(const iterator &o) const { return m_i == o.m_i; }
    private:
        inner m_i;
    };
    class const_iterator {
    public:
        using inner = typename std::vector<std::unique_ptr<T>>::const_iterator;
        explicit const_iterator(inner i) : m_i(i) {}
        const T &operator*() const { return **m_i; }
        const T *operator->() const { return m_i->get(); }
        const_iterator &operator++() { ++m_i; return *this; }
        bool operator!=(const const_iterator &o) const { return m_i != o.m_i; }
        bool operator==(const const_iterator &o) const { return m_i == o.m_i; }
    private:
        inner m_i;
    };
    iterator begin() { return iterator(m_items.begin()); }
    iterator end() { return iterator(m_items.end()); }
    const_iterator begin() const { return const_iterator(m_items.begin()); }
    const_iterator end() const { return const_iterator(m_items.end()); }

private:
    size_t checked(int index) const
    {
        if (index < 0 || index >= int(m_items.size()))
            throw EListIndexError(QStringLiteral("Índice da lista fora dos limites (%1)").arg(index));
        return size_t(index);
    }

    std::vector<std::unique_ptr<T>> m_items;
};

} // namespace fis
