#pragma once
#include "core/CustomField.h"

#include <QAbstractTableModel>
#include <QHash>
#include <QList>
#include <QString>
#include <QVariant>

class TDto;
class TObjLstBase;

// One column of a record list's mirror.
struct TMirrorColumn {
    enum class Kind { Index, Data, EnumText };
    Kind kind = Kind::Data;
    QString name;           // "_index", the field's column name, or the column name + "_calc"
    QString label;          // the field's display label; empty hides the column
    QString componentName;  // the model's name + the column name
    TFieldType fieldType = TFieldType::Unknown;
    bool calculated = false;  // the field is of the key kind Calculated
    bool visible = true;
    int displayWidth = 0;  // in characters
    int size = 0;          // text size (0: the default size)
    bool memo = false;     // a long text shown in full
    qint16 decimals = 0;   // currency display format "0.00..."
    int fieldIndex = -1;   // the field's position in the sample record, -1 for "_index"
};

// The mirror of a TObjLst: a table model holding one row per record the list received, with a
// hidden "_index" column (the row id), one column per typed field (an enumeration has a text
// column "<name>_calc" and a hidden ordinal column). The list writes into it; a view's edits,
// appended rows (kept pending until submit()) and removed rows go back into the list's records.
class TObjLstModel : public QAbstractTableModel {
    Q_OBJECT
public:
    enum Roles { RawValueRole = Qt::UserRole + 1, ColumnNameRole };

    ~TObjLstModel() override;

    int rowCount(const QModelIndex &parent = QModelIndex()) const override;
    int columnCount(const QModelIndex &parent = QModelIndex()) const override;
    QVariant data(const QModelIndex &index, int role = Qt::DisplayRole) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;
    Qt::ItemFlags flags(const QModelIndex &index) const override;
    // An edit of a posted row goes into its record at once (SetValueBySQL, then ChangeState);
    // an edit of a pending row stays in the row until it is posted. Bad input is refused.
    bool setData(const QModelIndex &index, const QVariant &value, int role = Qt::EditRole) override;
    // Appends pending rows (a view's new rows).
    bool insertRows(int row, int count, const QModelIndex &parent = QModelIndex()) override;
    // Removes rows; the record of a posted row leaves the list (freed when the list owns it).
    bool removeRows(int row, int count, const QModelIndex &parent = QModelIndex()) override;

public slots:
    // Posts every pending row: each becomes a new record (state New) appended to the list.
    bool submit() override;
    // Drops the pending rows.
    void revert() override;

public:
    const QList<TMirrorColumn> &columns() const { return m_columns; }
    int columnOf(QStringView aName) const;
    QVariant value(int aRow, int aColumn) const;
    QVariant value(int aRow, QStringView aColumnName) const;
    qint64 regIdAt(int aRow) const;
    int rowOfRegId(qint64 aRegId) const;
    bool isPending(int aRow) const;
    // Posts one pending row; false (and the row still pending) when its values do not convert.
    bool post(int aRow);

    // The cursor: the row whose record GetObject gives.
    int currentRow() const { return m_currentRow; }
    void setCurrentRow(int aRow) { m_currentRow = aRow; }

    // For the calculated-fields hook: writes a calculated column of a row.
    void setCalcValue(int aRow, int aColumn, const QVariant &aValue);

private:
    friend class TObjLstBase;
    TObjLstModel(TObjLstBase *aList, const TDto &aSample);

    struct Row {
        QList<QVariant> cells;
        bool pending = false;
    };

    // Writes of the list itself.
    void listAppend(TDto *aRecord, qint64 aRegId);
    void listRemove(qint64 aRegId);
    void listUpdate(qint64 aRegId, const QString &aFieldName, const QVariant &aValue, const QString &enumText);
    void listClear();
    void beginBulk(int aExpected);
    void endBulk();

    TBaseField *fieldOf(const TDto *aRecord, const TMirrorColumn &aColumn) const;
    TBaseField *fieldOf(const TDto *aRecord, const TMirrorColumn &aColumn, bool aSameClass) const;
    QVariant cellOf(const TBaseField &aField) const;
    bool convertForColumn(const TMirrorColumn &aColumn, const QVariant &aIn, QVariant &aOut) const;
    QVariant fieldValueOfCell(const TMirrorColumn &aColumn, const QVariant &aCell) const;
    void indexRows() const;
    bool isCell(const QModelIndex &index) const;
    void rowChanged(int aRow);

    TObjLstBase *m_list;
    QString m_className;
    QList<TMirrorColumn> m_columns;
    QHash<QString, int> m_columnOfName;
    QHash<QString, int> m_dataColumnOfField;  // column name -> data column
    QList<Row> m_rows;
    mutable QHash<qint64, int> m_rowOfRegId;
    mutable bool m_rowsIndexed = true;
    int m_currentRow = -1;
    bool m_bulk = false;
    QList<Row> m_bulkRows;
};
