#pragma once
#include "core/Connection.h"
#include "core/Dto.h"
#include "core/ObjLst.h"
#include "core/ReturnRecords.h"

#include <QList>
#include <QPair>
#include <QString>
#include <QStringList>
#include <QVariant>
#include <functional>
#include <memory>
#include <vector>

// The generic business object over one record class: builds the default select, selects by
// filters, and the INSERT, UPDATE and DELETE of the current record from the record's typed
// fields. It borrows the connection, never commits and never raises: every outcome comes back
// in a result record; statements run in the connection's open transaction, which the caller
// commits or rolls back. It does not own its current record.
//
// A table's business object derives from TBLO<TRecord> (or TBLO<TRecord, TList> when the table
// has a list class of its own, derived from TObjLst<TRecord>, that its selects return); its own
// selects take GetDefaultSelect(), append "WHERE" and condition lines and hand the lines to
// GetList. With joined columns it overrides GetDefaultSelect: the joined column lines go right
// after line 0 ("SELECT"), the join lines after the line that begins with "FROM "
// (ComJuncoes).

using TFilterPair = QPair<QString, QVariant>;

class TBLOBase {
public:
    explicit TBLOBase(TConexao *aConector) : fConector(aConector) {}
    virtual ~TBLOBase() = default;
    TBLOBase(const TBLOBase &) = delete;
    TBLOBase &operator=(const TBLOBase &) = delete;

    TConexao *Conector() const { return fConector; }
    bool CreateDataSet() const { return fCreateDataset; }
    void SetCreateDataSet(bool aValue) { fCreateDataset = aValue; }
    bool ObjectsOwnInList() const { return fObjectsOwnInList; }
    void SetObjectsOwnInList(bool aValue) { fObjectsOwnInList = aValue; }
    // The text of the last INSERT, UPDATE or DELETE that ran.
    const QString &SQL() const { return fSql; }
    void SetSQL(const QString &aValue) { fSql = aValue; }

    // The literal of a filter value: integers in digits, texts quoted and escaped, floating
    // point and currency with a point, a Boolean as 'S' or 'N'. False (and aError) for an empty
    // value or a kind without a literal.
    static bool FilterLiteral(const QVariant &aValue, QString &aLiteral, QString &aError);
    // A field as a filter value (dates as their database text, empty for a zero date).
    static QVariant FilterValue(const TBaseField &aField);

protected:
    QStringList defaultSelectOf(const TDto &aSample) const;
    // aSelect with the joined column lines after "SELECT" and the join lines after the FROM line.
    static QStringList ComJuncoes(QStringList aSelect, const QStringList &aColunas, const QStringList &aJuncoes);
    // Reads the rows of aSQL into records made by aCreate and handed to aAdd (which appends
    // them to the result's list, mirror row included).
    void readList(const QStringList &aSQL, const QString &aTableName, bool aRegistroSet,
                  const std::function<TDto *()> &aCreate, const std::function<void(TDto *)> &aAdd,
                  const std::function<void(int)> &aBeginBulk, bool &aHasError, QString &aMensage,
                  const QVariantList &aBinds = {}) const;
    // Checks the filters and builds the select's lines; false with aMensage when refused.
    bool filterLines(const QStringList &aDefault, const QList<TFilterPair> &aFilters, QStringList &aLines,
                     QString &aMensage) const;
    TReturnBoolean postRecord(TDto *aRecord, const QString &aTableName);
    TReturnBoolean insertRecord(TDto *aRecord, const QString &aTableName);
    // The records as insertRecord writes each, with all their new keys from one statement and
    // the rows in multi-row INSERTs. Nothing is written when a record has nothing to insert;
    // after a failed statement the rows of the earlier ones stay in the open transaction.
    TReturnBoolean insertRecords(const std::vector<TDto *> &aRecords, const QString &aTableName);
    TReturnBoolean updateRecord(TDto *aRecord, const QString &aTableName);
    TReturnBoolean deleteRecord(TDto *aRecord, const QString &aTableName);

    TConexao *fConector;
    bool fCreateDataset = false;
    bool fObjectsOwnInList = true;
    QString fSql;

private:
    void execute(const QString &aSql) const;
    // aKeys new keys for aTableName from getId.
    QVariantList newKeys(const QString &aTableName, int aKeys) const;
};

template <class T, class L = TObjLst<T>>
class TBLO : public TBLOBase {
public:
    using TReturnLista = TReturnValue<std::shared_ptr<L>>;

    explicit TBLO(TConexao *Conector) : TBLOBase(Conector) {}

    T *Registro() const { return fObj; }
    void SetDto(T *Obj) { fObj = Obj; }
    // Frees the current record and clears the reference.
    void FreeAndNilRegister()
    {
        delete fObj;
        fObj = nullptr;
    }

    virtual QStringList GetDefaultSelect()
    {
        T sample;
        return defaultSelectOf(sample);
    }

    virtual TReturnLista SelectAll() { return GetList(GetDefaultSelect()); }

    // The list in Value belongs to the caller, also when HasError is set (it then holds the
    // records read before the failure).
    virtual TReturnLista GetList(const QStringList &SQL) { return GetList(SQL, QVariantList()); }

    // The same with the statement's "?" bound to aBinds in order.
    TReturnLista GetList(const QStringList &SQL, const QVariantList &aBinds)
    {
        TReturnLista r;
        r.Clear();
        auto list = std::make_shared<L>(fCreateDataset, fObjectsOwnInList);
        r.Value = list;
        L *raw = list.get();
        readList(SQL, T::TableName(), fObj != nullptr, [] { return static_cast<TDto *>(new T()); },
                 [raw](TDto *d) { raw->Add(static_cast<T *>(d)); }, [raw](int n) { raw->BeginBulk(n); }, r.HasError,
                 r.Mensage, aBinds);
        raw->EndBulk();
        return r;
    }

    virtual TReturnLista SelectBy(const TBaseField &aFilter)
    {
        return SelectBy(aFilter.FieldName(), FilterValue(aFilter));
    }

    virtual TReturnLista SelectBy(const QString &aFieldName, const QVariant &aFieldValue)
    {
        return selectByPairs({TFilterPair(aFieldName, aFieldValue)});
    }

    virtual TReturnLista SelectBy(const QList<const TBaseField *> &aFilters)
    {
        if (aFilters.isEmpty()) return refused(QStringLiteral("Informe no mínimo um filtro."));
        QList<TFilterPair> pairs;
        for (const TBaseField *f : aFilters) pairs.append(TFilterPair(f->FieldName(), FilterValue(*f)));
        return SelectBy(pairs);
    }

    virtual TReturnLista SelectBy(const QList<TFilterPair> &aFilters)
    {
        if (aFilters.isEmpty()) return refused(QStringLiteral("Informe no mínimo um filtro."));
        return selectByPairs(aFilters);
    }

    // By the current record's state: New/Insert insert, Update updates, Delete deletes,
    // Ready/Excluded succeed without touching the database.
    virtual TReturnBoolean Post() { return postRecord(fObj, T::TableName()); }
    virtual TReturnBoolean Insert() { return insertRecord(fObj, T::TableName()); }
    // The records given (not the current one), each written as Insert writes it, in fewer
    // statements; see insertRecords.
    TReturnBoolean InsertAll(const std::vector<T *> &aRecords)
    {
        return insertRecords(std::vector<TDto *>(aRecords.begin(), aRecords.end()), T::TableName());
    }
    virtual TReturnBoolean Update() { return updateRecord(fObj, T::TableName()); }
    virtual TReturnBoolean Delete() { return deleteRecord(fObj, T::TableName()); }

protected:
    T *fObj = nullptr;

private:
    static TReturnLista refused(const QString &aMensage)
    {
        TReturnLista r;
        r.Clear();
        r.Mensage = aMensage;
        return r;
    }

    TReturnLista selectByPairs(const QList<TFilterPair> &aFilters)
    {
        QStringList lines;
        QString msg;
        if (!filterLines(GetDefaultSelect(), aFilters, lines, msg)) return refused(msg);
        return GetList(lines);
    }
};
