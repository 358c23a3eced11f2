#pragma once
#include <memory>
#include <vector>

// An owning list of records: freeing the list frees its records. Add takes the record and
// returns its index; items stay the list's.
template <class T>
class TListaDto {
public:
    int Count() const { return int(fItens.size()); }
    bool IsEmpty() const { return fItens.empty(); }
    T *operator[](int i) const { return fItens.at(size_t(i)).get(); }
    T *GetObject(int i) const { return fItens.at(size_t(i)).get(); }
    // Replaces (and frees) the record at i.
    void SetObject(int i, std::unique_ptr<T> item) { fItens.at(size_t(i)) = std::move(item); }
    int Add(std::unique_ptr<T> item)
    {
        fItens.push_back(std::move(item));
        return int(fItens.size()) - 1;
    }
    void Clear() { fItens.clear(); }

protected:
    std::vector<std::unique_ptr<T>> fItens;
};
