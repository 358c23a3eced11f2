#pragma once
#include "core/ClassErrors.h"
#include "core/Dto.h"

#include <QFlags>
#include <QHash>
#include <QList>
#include <QString>
#include <QVariant>
#include <initializer_list>
#include <memory>

// The list in which selects return records: ordered, owning its records unless told otherwise,
// with look-ups and sorting by property, and optionally a mirror (TObjLstModel, a table model
// for grids). The list writes every record it receives and every later field change into the
// mirror; rows a view appends, edits or removes come back as new, changed or removed records.

class TObjLstModel;

enum class TOrdem { Crescente, Decrecente };

enum TLocateOption { loCaseInsensitive = 0x1, loPartialKey = 0x2 };
Q_DECLARE_FLAGS(TLocateOptions, TLocateOption)
Q_DECLARE_OPERATORS_FOR_FLAGS(TLocateOptions)

class TObjLstBase {
public:
    virtual ~TObjLstBase();
    TObjLstBase(const TObjLstBase &) = delete;
    TObjLstBase &operator=(const TObjLstBase &) = delete;

    int Count() const { return int(fItems.size()); }
    bool IsEmpty() const { return fItems.isEmpty(); }
    bool OwnsObjects() const { return fOwnsObjects; }
    void SetOwnsObjects(bool aOwns) { fOwnsObjects = aOwns; }
    int IndexOf(const TDto *aValue) const;

    // "_index" with a mirror, empty without.
    const QString &IndexFieldName() const { return fIndexFieldName; }
    // The mirror's table model (none without a mirror); the list owns it.
    TObjLstModel *FDMenTable() const { return fFDM.get(); }
    TObjLstModel *DataSource() const { return fFDM.get(); }
    TOrigemOperacao OrigemOperacao() const { return fOrigemOperacao; }
    qint64 LastRegId() const { return fRegId; }

    // Ranges the list does not offer.
    [[noreturn]] void ExtractItem();
    [[noreturn]] void RemoveItem();
    [[noreturn]] void DeleteRange(int aIndex, int aCount);

    // A bulk read (a select's rows): room for about aExpected records; the mirror's rows reach
    // its views together at EndBulk.
    void BeginBulk(int aExpected);
    void EndBulk();

    // Empties the list (freeing owned records) and the mirror.
    void Clear();
    // Deletes the record at aIndex (freed when owned) and its mirror row; an index outside the
    // list raises before anything changes.
    void Delete(int aIndex);
    // Sorts by the typed field of a property (letter case ignored in the name).
    void Sort(const QString &aPropertyName, TOrdem aOrdem);
    // Sorts by the property (normally one) whose field has aField's column name.
    void Sort(const TBaseField &aField, TOrdem aOrdem);

protected:
    explicit TObjLstBase(bool aOwnsObjects);
    // Builds the mirror from a sample record of the list's class.
    void createMirror(std::unique_ptr<TDto> aSample);
    virtual TDto *CreateRecord() const = 0;

    TDto *itemAt(int i) const { return fItems.at(i); }
    TDto *findBase(const QString &aPropertyName, const QVariant &aValue) const;
    TDto *findBase(const TBaseField &aCampo, const QVariant &aValue) const;
    bool locateBase(const QString &aKeyFields, const QVariant &aKeyValues, TLocateOptions aOptions);
    TDto *getObjectBase() const;
    TDto *recordOfRow(int aRow) const;
    int addBase(TDto *aValue);
    void insertBase(int aIndex, TDto *aValue);
    void insertRangeBase(int aIndex, const QList<TDto *> &aValues);
    int removeBase(TDto *aValue);
    TDto *extractBase(TDto *aValue);

    QList<TDto *> fItems;
    TDto *fRegistro = nullptr;

private:
    friend class TObjLstModel;

    void checkIndex(int aIndex, int aLimit) const;
    qint64 NewRegId() { return ++fRegId; }
    void attach(TDto *aRecord, qint64 aRegId);
    static void detach(TDto *aRecord);
    void release(TDto *aRecord);
    TDto *FindByRegId(qint64 aRegId) const;
    void UpdateDataSetField(qint64 aRegId, const QString &aFieldName, const QVariant &aValue,
                            const QString &enumToString);
    void DoCalcFields(int aRow);
    // A record made from a row that a view appended (no second mirror row).
    void adoptFromMirror(TDto *aRecord, qint64 aRegId);
    // The record of a row that a view removed.
    void dropFromMirror(TDto *aRecord);
    TBaseField *propertyField(const TDto *aRecord, const QString &aPropertyName) const;
    void sortBy(const QString &aPropertyName, TOrdem aOrdem);

    bool fOwnsObjects = true;
    QString fIndexFieldName;
    qint64 fRegId = 0;
    std::unique_ptr<TObjLstModel> fFDM;
    TOrigemOperacao fOrigemOperacao = TOrigemOperacao::Sem;
    TCalcFieldEvent fOnCalFields;
    QHash<qint64, TDto *> fByRegId;
};

template <class T>
class TObjLst : public TObjLstBase {
public:
    explicit TObjLst(bool AOwnsObjects = true) : TObjLstBase(AOwnsObjects) {}
    TObjLst(bool CreateDataSet, bool AOwnsObjects) : TObjLstBase(AOwnsObjects)
    {
        if (CreateDataSet) createMirror(std::make_unique<T>());
    }

    T *operator[](int i) const { return static_cast<T *>(fItems.at(i)); }
    T *Items(int i) const { return static_cast<T *>(fItems.at(i)); }
    T *First() const { return fItems.isEmpty() ? nullptr : static_cast<T *>(fItems.first()); }
    T *Last() const { return fItems.isEmpty() ? nullptr : static_cast<T *>(fItems.last()); }
    // The record found by the last Locate.
    T *Registro() const { return static_cast<T *>(fRegistro); }

    // The first record whose field in that property has the value's text (case-sensitive).
    T *Find(const QString &PropertyName, const QVariant &value) const
    {
        return static_cast<T *>(findBase(PropertyName, value));
    }
    T *Find(const TBaseField &campo, const QVariant &value) const { return static_cast<T *>(findBase(campo, value)); }
    bool Locate(const QString &KeyFields, const QVariant &KeyValues, TLocateOptions Options = {})
    {
        return locateBase(KeyFields, KeyValues, Options);
    }
    // The record of the mirror's current row, found by its "_index"; none without rows.
    T *GetObject() const { return static_cast<T *>(getObjectBase()); }
    // The record of a mirror row, found by its "_index".
    T *ObjectOfRow(int aRow) const { return static_cast<T *>(recordOfRow(aRow)); }

    int Add(T *Value) { return addBase(Value); }
    void AddRange(std::initializer_list<T *> Values) { AddRange(QList<T *>(Values)); }
    void AddRange(const QList<T *> &Values)
    {
        for (T *v : Values) addBase(v);
    }
    [[noreturn]] void AddRange(const TObjLstBase &) { throw EMavoError(QStringLiteral("Função inacessível")); }
    void Insert(int Index, T *Value) { insertBase(Index, Value); }
    void InsertRange(int Index, std::initializer_list<T *> Values) { InsertRange(Index, QList<T *>(Values)); }
    void InsertRange(int Index, const QList<T *> &Values) { insertRangeBase(Index, QList<TDto *>(Values.begin(), Values.end())); }
    [[noreturn]] void InsertRange(int, const TObjLstBase &) { throw EMavoError(QStringLiteral("Função indisponível")); }
    int Remove(T *Value) { return removeBase(Value); }
    // Takes the record out (and its mirror row) without freeing it; the caller owns it.
    T *Extract(T *Value) { return static_cast<T *>(extractBase(Value)); }

    class const_iterator {
    public:
        explicit const_iterator(QList<TDto *>::const_iterator it) : m_it(it) {}
        T *operator*() const { return static_cast<T *>(*m_it); }
        const_iterator &operator++() { ++m_it; return *this; }
        bool operator!=(const const_iterator &o) const { return m_it != o.m_it; }
        bool operator==(const const_iterator &o) const { return m_it == o.m_it; }

    private:
        QList<TDto *>::const_iterator m_it;
    };
    const_iterator begin() const { return const_iterator(fItems.cbegin()); }
    const_iterator end() const { return const_iterator(fItems.cend()); }

protected:
    TDto *CreateRecord() const override { return new T(); }
};
