#pragma once
#include "core/CustomField.h"

#include <QLatin1StringView>
#include <QList>
#include <QString>
#include <functional>
#include <initializer_list>

// Base of the records of the entity framework: one record class per table, one typed field
// per column. A record class
//   - declares its typed fields as members named like its properties, created with the
//     record as parent and the column name,
//   - publishes them in its constructor with publish({{"Prop", &Prop}, ...}) in declaration
//     order (the first is the key and the record's text),
//   - names its class and table with MAVO_DTO(TClasse, "tabela").
// Fields of a derived record class come before the inherited ones.

enum class TState { New, Insert, Ready, Update, Delete, Excluded };

class TObjLstModel;
// The calculated-fields hook of a record class: called with a mirror's table model and the row
// whose calculated columns are to be filled.
using TCalcFieldEvent = std::function<void(TObjLstModel &aDataSet, int aRow)>;

struct TPublishedField {
    QLatin1StringView name;  // the property name (a string literal)
    TBaseField *field;
};

class TDto {
public:
    TDto() = default;
    virtual ~TDto() = default;
    TDto(const TDto &) = delete;
    TDto &operator=(const TDto &) = delete;

    TState State() const { return fState; }
    const TCalcFieldEvent &OnCalcFields() const { return fOnCalFields; }
    void SetOnCalcFields(TCalcFieldEvent aHook) { fOnCalFields = std::move(aHook); }

    virtual QString GetTableName() const = 0;
    virtual QString ClassName() const = 0;
    // The text of the first published field; empty when that field is null.
    virtual QString ToString() const;
    // ClearValue on every field; the state and the mirror are left alone.
    virtual void Clear();

    // New -> Insert, Ready -> Update; other states stay.
    void ChangeState();
    // Any state but New and Excluded -> Delete.
    void SetForDeleting();

    // One JSON object on one line: the non-null fields in property order, no blanks.
    QString ToJSON() const;
    // Reads the members named like the columns (letter case included); a missing member or
    // null makes the field null. State, OldValue and RecordedValue are left alone. Raises on a
    // text that is not a JSON object and on a bad date text; fields before it keep new values.
    void FromJSON(const QString &aJson);

    // The published fields in property order.
    const QList<TPublishedField> &Fields() const { return fFields; }
    TBaseField *First() const { return fFields.isEmpty() ? nullptr : fFields.first().field; }
    // By property name, letter case ignored; nullptr when none.
    TBaseField *FieldByProperty(QStringView aPropertyName) const;
    // By column name, exact; nullptr when none.
    TBaseField *FieldByColumn(QStringView aFieldName) const;

    // The framework's steps: every field's OldValue and RecordedValue take its Value, state Ready.
    void SetRecorded();
    void SetState(TState aState) { fState = aState; }

protected:
    void publish(std::initializer_list<TPublishedField> aFields);

private:
    TState fState = TState::New;
    TCalcFieldEvent fOnCalFields;
    QList<TPublishedField> fFields;
};

#define MAVO_DTO(ClassName_, TableName_)                                                   \
public:                                                                                    \
    static QString TableName() { return QStringLiteral(TableName_); }                      \
    static QString StaticClassName() { return QStringLiteral(#ClassName_); }               \
    QString GetTableName() const override { return TableName(); }                          \
    QString ClassName() const override { return StaticClassName(); }                       \
                                                                                           \
private:
