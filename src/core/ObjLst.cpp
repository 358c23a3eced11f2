/*
 * Keeps an ordered list of records and, when a mirror was created, a table model in step with it.
 * A record entering the list draws a new id, which is set on its fields, keyed in fByRegId and
 * stored in the mirror row; that id, not the position, ties the three together. Field changes come
 * back through a callback to UpdateDataSetField and go on to the row. fOrigemOperacao tells which
 * side is writing, so that a change made by a view is not written to the mirror twice. Without a
 * mirror there are no ids or callbacks.
 */
#include "core/ObjLst.h"

#include "core/ObjLstModel.h"

#include <algorithm>

namespace {

// The text of a value as Find and Locate compare it.
QString valueText(const QVariant &v)
{
    // Invalid and null values become the empty text, so searching for one also finds a field
    // holding an empty string.
    if (!v.isValid() || v.isNull()) return QString();
    switch (v.metaType().id()) {
    case QMetaType::Bool: return v.toBool() ? QStringLiteral("True") : QStringLiteral("False");
    case QMetaType::Double:
    // Fifteen significant digits hide binary rounding: 0.1 + 0.2 gives 0.3 and so matches 0.3.
    case QMetaType::Float: return QString::number(v.toDouble(), 'g', 15);
    case QMetaType::QDate: return EntityDateText::displayDate(v.toDate());
    case QMetaType::QTime: return EntityDateText::displayTime(v.toTime());
    case QMetaType::QDateTime: return EntityDateText::displayDateTime(v.toDateTime());
    default: break;
    }
    if (v.metaType() == QMetaType::fromType<Currency>()) return v.value<Currency>().toPlainString();
    return v.toString();
}

// Records write into the mirror through their fields; a change that comes back from the
// model itself must not write into it again.
class OriginGuard {
public:
    // The old value is kept and put back by the destructor, so nested guards unwind in order and
    // an exception cannot leave the flag set.
    OriginGuard(TOrigemOperacao &flag, TOrigemOperacao value) : m_flag(flag), m_old(flag) { m_flag = value; }
    ~OriginGuard() { m_flag = m_old; }

private:
    TOrigemOperacao &m_flag;
    TOrigemOperacao m_old;
};

}  // namespace

TObjLstBase::TObjLstBase(bool aOwnsObjects) : fOwnsObjects(aOwnsObjects) {}

TObjLstBase::~TObjLstBase()
{
    Clear();
}

void TObjLstBase::createMirror(std::unique_ptr<TDto> aSample)
{
    // The sample serves to read the columns and the calculation handler; it is freed on return, so
    // the model must hold no pointer into it.
    fIndexFieldName = QStringLiteral("_index");
    fOnCalFields = aSample->OnCalcFields();
    fFDM.reset(new TObjLstModel(this, *aSample));
}

void TObjLstBase::BeginBulk(int aExpected)
{
    if (aExpected > 0) fItems.reserve(fItems.size() + aExpected);
    if (fFDM) {
        if (aExpected > 0) fByRegId.reserve(fByRegId.size() + aExpected);
        fFDM->beginBulk(aExpected);
    }
}

void TObjLstBase::EndBulk()
{
    if (fFDM) fFDM->endBulk();
}

int TObjLstBase::IndexOf(const TDto *aValue) const
{
    return int(fItems.indexOf(const_cast<TDto *>(aValue)));
}

void TObjLstBase::checkIndex(int aIndex, int aLimit) const
{
    if (aIndex < 0 || aIndex >= aLimit)
        throw EParamError(QStringLiteral("Índice da lista fora dos limites (%1)").arg(aIndex));
}

void TObjLstBase::attach(TDto *aRecord, qint64 aRegId)
{
    for (const TPublishedField &p : aRecord->Fields()) {
        p.field->SetRegId(aRegId);
        // A field without a column name has no mirror column, so it gets the id but no callback.
        if (!p.field->FieldName().isEmpty())
            p.field->SetOnUpdateDataSetField(
                [this](qint64 id, const QString &name, const QVariant &value, const QString &enumText) {
                    UpdateDataSetField(id, name, value, enumText);
                });
    }
    fByRegId.insert(aRegId, aRecord);
}

void TObjLstBase::detach(TDto *aRecord)
{
    // A record that leaves the list alive must not call into it any more.
    for (const TPublishedField &p : aRecord->Fields()) {
        p.field->SetOnUpdateDataSetField(nullptr);
        p.field->SetRegId(0);
    }
}

void TObjLstBase::release(TDto *aRecord)
{
    if (fRegistro == aRecord) fRegistro = nullptr;
    if (fFDM) {
        // The id is read from the record, so this must come before the delete.
        if (const TBaseField *f = aRecord->First()) fByRegId.remove(f->RegId());
    }
    if (fOwnsObjects) delete aRecord;
    else if (fFDM) detach(aRecord);
}

TDto *TObjLstBase::FindByRegId(qint64 aRegId) const
{
    return fByRegId.value(aRegId, nullptr);
}

// ---------------------------------------------------------------- reading

TBaseField *TObjLstBase::propertyField(const TDto *aRecord, const QString &aPropertyName) const
{
    TBaseField *f = aRecord->FieldByProperty(aPropertyName);
    if (!f)
        throw EPropertyError(
            QStringLiteral("A propriedade \"%1\" não existe em %2.").arg(aPropertyName, aRecord->ClassName()));
    return f;
}

TDto *TObjLstBase::findBase(const QString &aPropertyName, const QVariant &aValue) const
{
    const QString wanted = valueText(aValue);
    for (TDto *d : fItems)
        if (valueText(propertyField(d, aPropertyName)->GetValue()) == wanted) return d;
    return nullptr;
}

TDto *TObjLstBase::findBase(const TBaseField &aCampo, const QVariant &aValue) const
{
    // The first record gives the property name for the column, which is then looked up in each
    // record; without records or a matching column the answer is null.
    if (fItems.isEmpty()) return nullptr;
    for (const TPublishedField &p : fItems.first()->Fields())
        if (p.field->FieldName() == aCampo.FieldName()) return findBase(QString(p.name), aValue);
    return nullptr;
}

bool TObjLstBase::locateBase(const QString &aKeyFields, const QVariant &aKeyValues, TLocateOptions aOptions)
{
    fRegistro = nullptr;
    QString key = valueText(aKeyValues);
    const bool ci = aOptions.testFlag(loCaseInsensitive);
    if (ci) key = key.toUpper();
    for (TDto *d : fItems) {
        QString text = valueText(propertyField(d, aKeyFields)->GetValue());
        if (ci) text = text.toUpper();
        // A partial match may sit anywhere in the text, so ana finds Mariana; an empty key matches
        // the first record.
        const bool match = aOptions.testFlag(loPartialKey) ? text.contains(key) : text == key;
        if (match) {
            fRegistro = d;
            return true;
        }
    }
    return false;
}

TDto *TObjLstBase::recordOfRow(int aRow) const
{
    if (!fFDM || aRow < 0 || aRow >= fFDM->rowCount()) return nullptr;
    return FindByRegId(fFDM->regIdAt(aRow));
}

TDto *TObjLstBase::getObjectBase() const
{
    if (!fFDM || fFDM->rowCount() == 0) return nullptr;
    // By the row's "_index", not by its position: Insert and Sort reorder only the list.
    return recordOfRow(std::clamp(fFDM->currentRow(), 0, fFDM->rowCount() - 1));
}

// ---------------------------------------------------------------- changing

int TObjLstBase::addBase(TDto *aValue)
{
    fItems.append(aValue);
    if (fFDM) {
        OriginGuard g(fOrigemOperacao, TOrigemOperacao::Lista);
        const qint64 id = NewRegId();
        // Registered before the row appears, because views react during listAppend and may ask for
        // the record of the new row.
        attach(aValue, id);
        fFDM->listAppend(aValue, id);
    }
    return int(fItems.size()) - 1;
}

void TObjLstBase::insertBase(int aIndex, TDto *aValue)
{
    checkIndex(aIndex, Count() + 1);
    addBase(aValue);
    // Just the list is reordered: inserting at 0 into three records moves position 3 to 0, while
    // the mirror row stays last.
    fItems.move(fItems.size() - 1, aIndex);
}

void TObjLstBase::insertRangeBase(int aIndex, const QList<TDto *> &aValues)
{
    checkIndex(aIndex, Count() + 1);
    // Backwards, since each record goes in at the same index: A, B, C at 1 enters as C, B, A and
    // ends up as A, B, C. The mirror rows keep the order of entry.
    for (auto it = aValues.crbegin(); it != aValues.crend(); ++it) {
        addBase(*it);
        fItems.move(fItems.size() - 1, aIndex);
    }
}

void TObjLstBase::Delete(int aIndex)
{
    checkIndex(aIndex, Count());
    TDto *d = fItems.at(aIndex);
    if (fFDM) {
        OriginGuard g(fOrigemOperacao, TOrigemOperacao::Lista);
        if (const TBaseField *f = d->First()) fFDM->listRemove(f->RegId());
    }
    fItems.removeAt(aIndex);
    release(d);
}

int TObjLstBase::removeBase(TDto *aValue)
{
    // A record not in the list gives -1, which makes Delete raise before anything changes.
    const int i = IndexOf(aValue);
    Delete(i);
    return i;
}

TDto *TObjLstBase::extractBase(TDto *aValue)
{
    const int i = IndexOf(aValue);
    if (i < 0) return nullptr;
    if (fFDM) {
        OriginGuard g(fOrigemOperacao, TOrigemOperacao::Lista);
        if (const TBaseField *f = aValue->First()) {
            // The row and the map entry go before detach, which sets the id these two calls need
            // to 0.
            fFDM->listRemove(f->RegId());
            fByRegId.remove(f->RegId());
        }
        detach(aValue);
    }
    fItems.removeAt(i);
    if (fRegistro == aValue) fRegistro = nullptr;
    return aValue;
}

void TObjLstBase::ExtractItem() { throw EMavoError(QStringLiteral("Função indisponível")); }
void TObjLstBase::RemoveItem() { throw EMavoError(QStringLiteral("Função indisponível")); }
void TObjLstBase::DeleteRange(int, int) { throw EMavoError(QStringLiteral("Função indisponível")); }

void TObjLstBase::Clear()
{
    // The list is emptied first, so code running while the records are destroyed finds no freed
    // pointers in fItems. Ids are not restarted; later records go on from fRegId.
    const QList<TDto *> items = std::exchange(fItems, {});
    fRegistro = nullptr;
    for (TDto *d : items) {
        if (fOwnsObjects) delete d;
        else if (fFDM) detach(d);
    }
    fByRegId.clear();
    if (fFDM) {
        OriginGuard g(fOrigemOperacao, TOrigemOperacao::Lista);
        fFDM->listClear();
    }
}

// ---------------------------------------------------------------- sorting

void TObjLstBase::sortBy(const QString &aPropertyName, TOrdem aOrdem)
{
    if (fItems.isEmpty()) return;
    // Integers, enumerations and money compare by value (so 9 comes before 10), the rest by the
    // text of their SQL literals.
    QList<std::pair<const TBaseField *, TDto *>> keyed;
    keyed.reserve(fItems.size());
    // The fields are looked up before anything moves, so an unknown property raises with the order
    // intact.
    for (TDto *d : fItems) keyed.append({propertyField(d, aPropertyName), d});
    const bool asc = aOrdem == TOrdem::Crescente;
    // Equal records keep their order in both directions, so sorting by name and then by city
    // leaves the names sorted within each city.
    std::stable_sort(keyed.begin(), keyed.end(), [asc](const auto &a, const auto &b) {
        const int c = a.first->CompareTo(*b.first);
        return asc ? c < 0 : c > 0;
    });
    for (qsizetype i = 0; i < keyed.size(); ++i) fItems[i] = keyed[i].second;
}

void TObjLstBase::Sort(const QString &aPropertyName, TOrdem aOrdem)
{
    sortBy(aPropertyName, aOrdem);
}

void TObjLstBase::Sort(const TBaseField &aField, TOrdem aOrdem)
{
    if (fItems.isEmpty()) return;
    const QList<TPublishedField> props = fItems.first()->Fields();
    // A column shared by several properties sorts once for each, the last one deciding; with no
    // match the order stays.
    for (const TPublishedField &p : props)
        if (p.field->FieldName() == aField.FieldName()) sortBy(QString(p.name), aOrdem);
}

// ---------------------------------------------------------------- mirror handlers

void TObjLstBase::UpdateDataSetField(qint64 aRegId, const QString &aFieldName, const QVariant &aValue,
                                     const QString &enumToString)
{
    if (!fFDM || fOrigemOperacao == TOrigemOperacao::DataSet) return;
    OriginGuard g(fOrigemOperacao, TOrigemOperacao::Lista);
    fFDM->listUpdate(aRegId, aFieldName, aValue, enumToString);
}

void TObjLstBase::DoCalcFields(int aRow)
{
    if (fOnCalFields && fFDM) fOnCalFields(*fFDM, aRow);
}

void TObjLstBase::adoptFromMirror(TDto *aRecord, qint64 aRegId)
{
    fItems.append(aRecord);
    attach(aRecord, aRegId);
}

void TObjLstBase::dropFromMirror(TDto *aRecord)
{
    // The model removes the row itself, so the mirror is not touched here.
    const int i = IndexOf(aRecord);
    if (i >= 0) fItems.removeAt(i);
    release(aRecord);
}
