/*
 * Shows the records of a TObjLstBase as a table: a row holds copies of the field values, and its
 * column 0 holds the id that leads back to the record. Changes arrive from two sides. The list
 * appends, updates, removes and clears rows through the list methods; views edit through setData,
 * insertRows, removeRows and post, which pass the change on to the record with the list's flag at
 * DataSet so that it does not echo. A row inserted by a view stays pending, without a record,
 * until post. Posted rows that are added or edited end in rowChanged, which runs the calculation
 * handler.
 */
#include "core/ObjLstModel.h"

#include "core/Dto.h"
#include "core/EntityDateText.h"
#include "core/ObjLst.h"

#include <algorithm>

namespace {

// Sets the list's origin flag for the length of a scope and puts back what it found, also when a
// field setter throws.
class OriginGuard {
public:
    OriginGuard(TOrigemOperacao &flag, TOrigemOperacao value) : m_flag(flag), m_old(flag) { m_flag = value; }
    ~OriginGuard() { m_flag = m_old; }

private:
    TOrigemOperacao &m_flag;
    TOrigemOperacao m_old;
};

bool isDateKind(TFieldType t) { return t == TFieldType::Date || t == TFieldType::Time || t == TFieldType::DateTime; }

bool isEmptyInput(const QVariant &v)
{
    return !v.isValid() || v.isNull() || (v.metaType().id() == QMetaType::QString && v.toString().trimmed().isEmpty());
}

int clampedDecimals(qint16 d) { return std::clamp<int>(d, 0, 4); }

}  // namespace

TObjLstModel::TObjLstModel(TObjLstBase *aList, const TDto &aSample) : m_list(aList), m_className(aSample.ClassName())
{
    setObjectName(QStringLiteral("fdm") + m_className);
    auto addColumn = [this](TMirrorColumn c) {
        c.componentName = objectName() + c.name;
        m_columnOfName.insert(c.name, int(m_columns.size()));
        m_columns.append(std::move(c));
    };
    // The id column must come first: regIdAt, indexRows and post read or write it as cell 0.
    TMirrorColumn index;
    index.kind = TMirrorColumn::Kind::Index;
    index.name = QStringLiteral("_index");
    index.fieldType = TFieldType::Int64;
    index.visible = false;
    addColumn(index);

    const QList<TPublishedField> &fields = aSample.Fields();
    for (int i = 0; i < fields.size(); ++i) {
        const TBaseField *f = fields.at(i).field;
        // Skipped fields still count in fieldIndex, which refers to Fields() and not to the mirror
        // columns.
        if (f->FieldName().isEmpty()) continue;
        TMirrorColumn c;
        c.name = f->FieldName();
        c.label = f->DisplayField();
        c.fieldType = f->FieldType();
        c.calculated = f->KeyField() == TKeyField::Calculated;
        c.visible = !c.label.isEmpty();
        // With MaxSize 3 and a label of 6 letters the width is 6; with MaxSize 120 and the same
        // label it is 50.
        c.displayWidth = f->MaxSize() < c.label.size() ? int(c.label.size()) : std::min(f->MaxSize(), 50);
        c.decimals = f->QtdeDecimals();
        c.fieldIndex = i;
        if (f->FieldType() == TFieldType::String) {
            // 0 stands for no limit; convertForColumn cuts text just for a size above 0.
            c.size = f->MaxSize() > 0 ? f->MaxSize() : 0;
            c.memo = f->MaxSize() >= 1000;
        }
        if (f->FieldType() == TFieldType::Enum) {
            // An enumeration takes two columns, so a field status gives status_calc with the
            // readable text and, right after it, status with the ordinal. The copy is made before
            // c is hidden, so the text keeps the visibility derived from the label.
            TMirrorColumn text = c;
            text.kind = TMirrorColumn::Kind::EnumText;
            text.name = c.name + QStringLiteral("_calc");
            text.fieldType = TFieldType::String;
            addColumn(text);
            c.visible = false;  // the ordinal column is always hidden
        }
        m_dataColumnOfField.insert(c.name, int(m_columns.size()));
        addColumn(c);
    }
}

TObjLstModel::~TObjLstModel() = default;

bool TObjLstModel::isCell(const QModelIndex &index) const
{
    return index.isValid() && index.model() == this && !index.parent().isValid() && index.row() < m_rows.size()
        && index.column() < m_columns.size();
}

// ---------------------------------------------------------------- model interface

int TObjLstModel::rowCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : int(m_rows.size());
}

int TObjLstModel::columnCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : int(m_columns.size());
}

QVariant TObjLstModel::data(const QModelIndex &index, int role) const
{
    if (!isCell(index)) return QVariant();
    const TMirrorColumn &c = m_columns.at(index.column());
    const QVariant &cell = m_rows.at(index.row()).cells.at(index.column());
    switch (role) {
    case RawValueRole:
        return cell;
    case ColumnNameRole:
        return c.name;
    case Qt::CheckStateRole:
        if (c.kind == TMirrorColumn::Kind::Data && c.fieldType == TFieldType::Boolean)
            return int(cell.toBool() ? Qt::Checked : Qt::Unchecked);
        return QVariant();
    case Qt::DisplayRole:
    case Qt::EditRole:
        break;
    default:
        return QVariant();
    }
    if (c.kind != TMirrorColumn::Kind::Data || !cell.isValid() || cell.isNull()) return cell;
    switch (c.fieldType) {
    case TFieldType::Currency:
        // Money goes out as text with a decimal comma for editing too, unlike dates, whose editor
        // receives the typed value.
        return cell.value<Currency>().toString(clampedDecimals(c.decimals)).replace(QLatin1Char('.'), QLatin1Char(','));
    case TFieldType::Boolean:
        return role == Qt::EditRole ? cell : QVariant();
    case TFieldType::Date:
        return role == Qt::EditRole ? cell : QVariant(EntityDateText::displayDate(cell.toDate()));
    case TFieldType::Time:
        return role == Qt::EditRole ? cell : QVariant(EntityDateText::displayTime(cell.toTime()));
    case TFieldType::DateTime:
        return role == Qt::EditRole ? cell : QVariant(EntityDateText::displayDateTime(cell.toDateTime()));
    default:
        return cell;
    }
}

QVariant TObjLstModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (orientation == Qt::Horizontal) {
        if (section < 0 || section >= m_columns.size()) return QVariant();
        if (role == Qt::DisplayRole) return m_columns.at(section).label;
        if (role == ColumnNameRole) return m_columns.at(section).name;
        return QVariant();
    }
    if (role == Qt::DisplayRole && section >= 0 && section < m_rows.size()) return section + 1;
    return QVariant();
}

Qt::ItemFlags TObjLstModel::flags(const QModelIndex &index) const
{
    if (!isCell(index)) return Qt::NoItemFlags;
    Qt::ItemFlags f = Qt::ItemIsEnabled | Qt::ItemIsSelectable;
    const TMirrorColumn &c = m_columns.at(index.column());
    // setData applies the same condition, so both must change together.
    if (c.kind == TMirrorColumn::Kind::Data && !c.calculated) {
        f |= Qt::ItemIsEditable;
        if (c.fieldType == TFieldType::Boolean) f |= Qt::ItemIsUserCheckable;
    }
    return f;
}

// Turns what an editor delivers into the cell's type. A conversion error answers false and the
// caller leaves the cell as it was; other exceptions pass through.
bool TObjLstModel::convertForColumn(const TMirrorColumn &aColumn, const QVariant &aIn, QVariant &aOut) const
{
    try {
        switch (aColumn.fieldType) {
        case TFieldType::String: {
            QString s = aIn.isValid() && !aIn.isNull() ? FieldTraits<QString>::fromVariant(aIn) : QString();
            // Text beyond the column size is cut without an error: size 3 turns ABCDE into ABC.
            if (aColumn.size > 0 && s.size() > aColumn.size) s.truncate(aColumn.size);
            aOut = s;
            return true;
        }
        case TFieldType::Enum:
        case TFieldType::Integer:
            // Empty input makes an empty cell, not 0; fieldValueOfCell supplies the 0 when the
            // record takes it.
            aOut = isEmptyInput(aIn) ? QVariant() : QVariant(FieldTraits<int32_t>::fromVariant(aIn));
            return true;
        case TFieldType::Int64:
            aOut = isEmptyInput(aIn) ? QVariant() : FieldTraits<int64_t>::toVariant(FieldTraits<int64_t>::fromVariant(aIn));
            return true;
        case TFieldType::Currency:
            aOut = isEmptyInput(aIn) ? QVariant() : QVariant::fromValue(FieldTraits<Currency>::fromVariant(aIn));
            return true;
        case TFieldType::Boolean:
            // A check box sends an int holding a Qt::CheckState, where Checked is 2, so an int 1
            // gives false. As text, S and true count as true in either letter case, other text as
            // false.
            if (aIn.metaType().id() == QMetaType::Int) aOut = aIn.toInt() == int(Qt::Checked);
            else if (aIn.metaType().id() == QMetaType::QString)
                aOut = aIn.toString().toUpper() == QLatin1String("S") || aIn.toString().toLower() == QLatin1String("true");
            else aOut = FieldTraits<bool>::fromVariant(aIn);
            return true;
        case TFieldType::Date: {
            if (isEmptyInput(aIn)) { aOut = QVariant(); return true; }
            const QDate d = FieldTraits<QDate>::fromVariant(aIn);
            // A zero date becomes an empty cell, as in cellOf and listUpdate, so that setData
            // compares like with like.
            aOut = EntityDateText::isZero(d) ? QVariant() : QVariant(d);
            return true;
        }
        case TFieldType::Time: {
            if (isEmptyInput(aIn)) { aOut = QVariant(); return true; }
            const QTime t = FieldTraits<QTime>::fromVariant(aIn);
            aOut = EntityDateText::isZero(t) ? QVariant() : QVariant(t);
            return true;
        }
        case TFieldType::DateTime: {
            if (isEmptyInput(aIn)) { aOut = QVariant(); return true; }
            QVariant in = aIn;
            if (in.metaType().id() == QMetaType::QString) {
                // Text in the displayed form is tried first; anything else goes on unchanged to
                // the field conversion.
                const QDateTime shown = QDateTime::fromString(in.toString().trimmed(), QStringLiteral("dd/MM/yyyy HH:mm:ss"));
                if (shown.isValid()) in = shown;
            }
            const QDateTime dt = FieldTraits<QDateTime>::fromVariant(in);
            aOut = EntityDateText::isZero(dt) ? QVariant() : QVariant(dt);
            return true;
        }
        case TFieldType::Unknown:
            aOut = aIn;
            return true;
        }
    } catch (const EMavoError &) {
        return false;
    }
    return false;
}

// The way back from cell to field: an empty cell becomes 0, false or an empty text. Dates pass as
// they are, so callers deal with an empty one before calling.
QVariant TObjLstModel::fieldValueOfCell(const TMirrorColumn &aColumn, const QVariant &aCell) const
{
    switch (aColumn.fieldType) {
    case TFieldType::Enum:
    case TFieldType::Integer: return aCell.toInt();
    case TFieldType::Int64: return QVariant::fromValue<qlonglong>(aCell.toLongLong());
    case TFieldType::Currency: return QVariant::fromValue(aCell.isValid() ? aCell.value<Currency>() : Currency());
    case TFieldType::Boolean: return aCell.toBool();
    case TFieldType::String: return aCell.toString();
    default: return aCell;
    }
}

bool TObjLstModel::setData(const QModelIndex &index, const QVariant &value, int role)
{
    if (!isCell(index)) return false;
    const TMirrorColumn &c = m_columns.at(index.column());
    if (c.kind != TMirrorColumn::Kind::Data || c.calculated) return false;
    // CheckStateRole is accepted for Boolean columns alone; EditRole works for every editable
    // column.
    if (role == Qt::CheckStateRole ? c.fieldType != TFieldType::Boolean : role != Qt::EditRole) return false;
    QVariant nv;
    if (!convertForColumn(c, value, nv)) return false;

    const int row = index.row();
    Row &r = m_rows[row];
    // No record exists yet, so the value waits in the cell until post.
    if (r.pending) {
        r.cells[index.column()] = nv;
        emit dataChanged(index, index);
        return true;
    }
    // An unchanged value counts as success but does not reach the record, so ChangeState is not
    // called.
    if (r.cells.at(index.column()) == nv) return true;
    TDto *rec = m_list->FindByRegId(regIdAt(row));
    TBaseField *f = rec ? fieldOf(rec, c) : nullptr;
    if (!f) return false;

    // A view's edit of a posted row: the record takes the value (no notification back).
    const QVariant old = r.cells.at(index.column());
    // The cell is set here because the guard makes UpdateDataSetField return early; if the field
    // refuses the value, the old cell comes back.
    r.cells[index.column()] = nv;
    try {
        OriginGuard g(m_list->fOrigemOperacao, TOrigemOperacao::DataSet);
        if (isDateKind(c.fieldType) && !nv.isValid()) f->SetIsNull();  // a cleared date is no date
        else f->SetValueBySQL(fieldValueOfCell(c, nv));
        rec->ChangeState();
    } catch (const std::exception &) {
        m_rows[row].cells[index.column()] = old;
        return false;
    }
    int first = index.column(), last = index.column();
    // The guard also held back the text of the enumeration, so it is renewed from the field. Its
    // column lies left of the ordinal, and dataChanged covers both.
    if (c.fieldType == TFieldType::Enum) {
        const int textCol = columnOf(QString(c.name + QStringLiteral("_calc")));
        if (textCol >= 0) {
            m_rows[row].cells[textCol] = f->ToString();
            first = std::min(first, textCol);
        }
    }
    emit dataChanged(this->index(row, first), this->index(row, last));
    rowChanged(row);
    return true;
}

bool TObjLstModel::insertRows(int row, int count, const QModelIndex &parent)
{
    if (parent.isValid() || row < 0 || row > m_rows.size() || count <= 0) return false;
    beginInsertRows(QModelIndex(), row, row + count - 1);
    for (int i = 0; i < count; ++i) {
        Row r;
        r.pending = true;
        // cells must be as long as m_columns: the readers check the column number against
        // m_columns alone.
        r.cells.resize(m_columns.size());
        m_rows.insert(row + i, std::move(r));
    }
    // Rows below have moved, so the id map is stale; it is marked before endInsertRows, during
    // which views may already look rows up.
    m_rowsIndexed = false;
    endInsertRows();
    return true;
}

bool TObjLstModel::removeRows(int row, int count, const QModelIndex &parent)
{
    if (parent.isValid() || row < 0 || count <= 0 || row + count > m_rows.size()) return false;
    // From the last row up, so the positions still to be removed do not shift: row 2 with count 3
    // removes 4, 3, 2. Each row has its own notification, as the loop may stop halfway and leave
    // earlier removals done.
    for (int i = row + count - 1; i >= row; --i) {
        TDto *rec = nullptr;
        if (!m_rows.at(i).pending) {
            rec = m_list->FindByRegId(regIdAt(i));
            if (!rec) return false;  // nothing to take out: the delete is abandoned
        }
        OriginGuard g(m_list->fOrigemOperacao, TOrigemOperacao::DataSet);
        if (rec) m_list->dropFromMirror(rec);
        beginRemoveRows(QModelIndex(), i, i);
        m_rows.removeAt(i);
        m_rowsIndexed = false;
        endRemoveRows();
    }
    return true;
}

bool TObjLstModel::post(int aRow)
{
    if (aRow < 0 || aRow >= m_rows.size()) return false;
    if (!m_rows.at(aRow).pending) return true;
    // An id spent on a failed post is not given out again.
    const qint64 id = m_list->NewRegId();
    TDto *rec = m_list->CreateRecord();
    OriginGuard g(m_list->fOrigemOperacao, TOrigemOperacao::DataSet);
    // Attached before the fields are filled, so their changes can already notify the list; the
    // guard above makes those calls return at once.
    m_list->adoptFromMirror(rec, id);
    try {
        for (int i = 0; i < m_columns.size(); ++i) {
            const TMirrorColumn &c = m_columns.at(i);
            if (c.kind != TMirrorColumn::Kind::Data) continue;
            TBaseField *f = fieldOf(rec, c);
            if (!f) continue;
            const QVariant &cell = m_rows.at(aRow).cells.at(i);
            // An empty date is left out, so the field keeps the state a new record gives it.
            if (isDateKind(c.fieldType) && !cell.isValid()) continue;
            f->SetValueBySQL(fieldValueOfCell(c, cell));
        }
    } catch (const std::exception &) {
        // The post is abandoned: the row stays pending, the record goes.
        m_list->fItems.removeOne(rec);
        // Undone by hand and not with release, because the record was made here and must go even
        // when the list does not own its records.
        m_list->fByRegId.remove(id);
        delete rec;
        return false;
    }
    Row &r = m_rows[aRow];
    r.pending = false;
    // From here on the row leads to its record; while pending it answered id 0.
    r.cells[0] = QVariant::fromValue<qlonglong>(id);
    for (int i = 0; i < m_columns.size(); ++i)
        if (m_columns.at(i).kind == TMirrorColumn::Kind::EnumText)
            if (const TBaseField *f = fieldOf(rec, m_columns.at(i))) r.cells[i] = f->ToString();
    // No row has moved, so one entry keeps a current map valid; a stale one is rebuilt at the next
    // lookup.
    if (m_rowsIndexed) m_rowOfRegId.insert(id, aRow);
    emit dataChanged(index(aRow, 0), index(aRow, int(m_columns.size()) - 1));
    rowChanged(aRow);
    return true;
}

bool TObjLstModel::submit()
{
    bool ok = true;
    // A row that fails stays pending and the loop goes on, so the good rows are posted even when
    // the answer is false.
    for (int i = 0; i < m_rows.size(); ++i)
        if (m_rows.at(i).pending && !post(i)) ok = false;
    return ok;
}

void TObjLstModel::revert()
{
    // Backwards, so removals do not shift the rows still to be visited. Edits to posted rows stay,
    // as setData already gave them to the records.
    for (int i = int(m_rows.size()) - 1; i >= 0; --i) {
        if (!m_rows.at(i).pending) continue;
        beginRemoveRows(QModelIndex(), i, i);
        m_rows.removeAt(i);
        m_rowsIndexed = false;
        endRemoveRows();
    }
}

// ---------------------------------------------------------------- access

int TObjLstModel::columnOf(QStringView aName) const
{
    return m_columnOfName.value(aName.toString(), -1);
}

QVariant TObjLstModel::value(int aRow, int aColumn) const
{
    if (aRow < 0 || aRow >= m_rows.size() || aColumn < 0 || aColumn >= m_columns.size()) return QVariant();
    return m_rows.at(aRow).cells.at(aColumn);
}

QVariant TObjLstModel::value(int aRow, QStringView aColumnName) const
{
    return value(aRow, columnOf(aColumnName));
}

qint64 TObjLstModel::regIdAt(int aRow) const
{
    // 0 means no record, both for a row out of range and for a pending one, whose first cell is
    // empty.
    if (aRow < 0 || aRow >= m_rows.size()) return 0;
    return m_rows.at(aRow).cells.at(0).toLongLong();
}

bool TObjLstModel::isPending(int aRow) const
{
    return aRow >= 0 && aRow < m_rows.size() && m_rows.at(aRow).pending;
}

void TObjLstModel::indexRows() const
{
    m_rowOfRegId.clear();
    // Pending rows are left out, as they would all share id 0.
    for (int i = 0; i < m_rows.size(); ++i)
        if (!m_rows.at(i).pending) m_rowOfRegId.insert(m_rows.at(i).cells.at(0).toLongLong(), i);
    m_rowsIndexed = true;
}

int TObjLstModel::rowOfRegId(qint64 aRegId) const
{
    if (!m_rowsIndexed) indexRows();
    return m_rowOfRegId.value(aRegId, -1);
}

void TObjLstModel::setCalcValue(int aRow, int aColumn, const QVariant &aValue)
{
    if (aRow < 0 || aRow >= m_rows.size() || aColumn < 0 || aColumn >= m_columns.size()) return;
    // rowChanged is not called here, so a calculation handler can write its results without
    // starting itself again.
    m_rows[aRow].cells[aColumn] = aValue;
    emit dataChanged(index(aRow, aColumn), index(aRow, aColumn));
}

// ---------------------------------------------------------------- the list's writes

TBaseField *TObjLstModel::fieldOf(const TDto *aRecord, const TMirrorColumn &aColumn) const
{
    return fieldOf(aRecord, aColumn, aRecord->ClassName() == m_className);
}

TBaseField *TObjLstModel::fieldOf(const TDto *aRecord, const TMirrorColumn &aColumn, bool aSameClass) const
{
    if (aColumn.fieldIndex < 0) return nullptr;
    const QList<TPublishedField> &fields = aRecord->Fields();
    // The stored position is valid just for the sample's class; a record of another class is
    // searched by column name.
    if (aSameClass && aColumn.fieldIndex < fields.size()) return fields.at(aColumn.fieldIndex).field;
    // Takes off _calc, so status_calc leads to the field status.
    const QString name = aColumn.kind == TMirrorColumn::Kind::EnumText ? aColumn.name.chopped(5) : aColumn.name;
    return aRecord->FieldByColumn(name);
}

QVariant TObjLstModel::cellOf(const TBaseField &aField) const
{
    switch (aField.FieldType()) {
    case TFieldType::Date: {
        const QDate d = aField.GetValue().toDate();
        return EntityDateText::isZero(d) ? QVariant() : QVariant(d);
    }
    case TFieldType::Time: {
        const QTime t = aField.GetValue().toTime();
        return EntityDateText::isZero(t) ? QVariant() : QVariant(t);
    }
    case TFieldType::DateTime: {
        const QDateTime dt = aField.GetValue().toDateTime();
        return EntityDateText::isZero(dt) ? QVariant() : QVariant(dt);
    }
    default:
        return aField.GetValue();
    }
}

void TObjLstModel::listAppend(TDto *aRecord, qint64 aRegId)
{
    Row r;
    r.cells.resize(m_columns.size());
    r.cells[0] = QVariant::fromValue<qlonglong>(aRegId);
    const bool sameClass = aRecord->ClassName() == m_className;
    for (int i = 1; i < m_columns.size(); ++i) {
        const TMirrorColumn &c = m_columns.at(i);
        const TBaseField *f = fieldOf(aRecord, c, sameClass);
        if (!f) continue;
        r.cells[i] = c.kind == TMirrorColumn::Kind::EnumText ? QVariant(f->ToString()) : cellOf(*f);
    }
    if (m_bulk) {
        // A bulk read: the rows reach the model (and its views) together at its end.
        m_bulkRows.append(std::move(r));
        return;
    }
    const int row = int(m_rows.size());
    beginInsertRows(QModelIndex(), row, row);
    m_rows.append(std::move(r));
    // A row added at the end moves no other, so the map stays usable.
    if (m_rowsIndexed) m_rowOfRegId.insert(aRegId, row);
    endInsertRows();
    rowChanged(row);
}

void TObjLstModel::beginBulk(int aExpected)
{
    // Rows held back are not in the model yet, so a lookup by id does not find them before
    // endBulk.
    m_bulk = true;
    if (aExpected > 0) m_bulkRows.reserve(aExpected);
}

void TObjLstModel::endBulk()
{
    m_bulk = false;
    if (m_bulkRows.isEmpty()) return;
    const int first = int(m_rows.size());
    const int count = int(m_bulkRows.size());
    // One notification for the lot: with 10 rows present and 500 waiting it covers rows 10 to 509.
    beginInsertRows(QModelIndex(), first, first + count - 1);
    m_rows.reserve(first + count);
    for (Row &r : m_bulkRows) m_rows.append(std::move(r));
    m_bulkRows.clear();
    m_rowsIndexed = false;
    endInsertRows();
    // Calculated after endInsertRows, because setCalcValue announces changes in rows the views
    // must already know.
    for (int row = first; row < first + count; ++row) rowChanged(row);
}

void TObjLstModel::listRemove(qint64 aRegId)
{
    const int row = rowOfRegId(aRegId);
    if (row < 0) return;
    beginRemoveRows(QModelIndex(), row, row);
    m_rows.removeAt(row);
    m_rowsIndexed = false;
    endRemoveRows();
}

void TObjLstModel::listUpdate(qint64 aRegId, const QString &aFieldName, const QVariant &aValue, const QString &enumText)
{
    const int row = rowOfRegId(aRegId);
    const int col = m_dataColumnOfField.value(aFieldName, -1);
    if (row < 0 || col < 0) return;
    const TMirrorColumn &c = m_columns.at(col);
    QVariant cell = aValue;
    if (aValue.isValid() && !aValue.isNull() && isDateKind(c.fieldType)) {
        const bool zero = c.fieldType == TFieldType::Date ? EntityDateText::isZero(aValue.toDate())
                        : c.fieldType == TFieldType::Time ? EntityDateText::isZero(aValue.toTime())
                                                           : EntityDateText::isZero(aValue.toDateTime());
        if (zero) cell = QVariant();
    }
    m_rows[row].cells[col] = cell;
    int first = col;
    if (!enumText.isEmpty()) {
        const int textCol = columnOf(QString(aFieldName + QStringLiteral("_calc")));
        if (textCol >= 0) {
            m_rows[row].cells[textCol] = enumText;
            first = std::min(first, textCol);
        }
    }
    // first is the text column when one was renewed; it stands before the ordinal, so the range
    // runs left to right.
    emit dataChanged(index(row, first), index(row, col));
    rowChanged(row);
}

void TObjLstModel::listClear()
{
    beginResetModel();
    m_rows.clear();
    m_rowOfRegId.clear();
    m_rowsIndexed = true;
    m_currentRow = -1;
    endResetModel();
}

void TObjLstModel::rowChanged(int aRow)
{
    // The handler belongs to the list and receives this model and the row, so aRow must already be
    // in m_rows.
    m_list->DoCalcFields(aRow);
}
