/*
 * Turns records with published fields into SELECT, INSERT, UPDATE and DELETE texts and runs them
 * on a borrowed connection. Reads go from readList through asRead into the fields of fresh
 * records; writes go from postRecord, by state, to the method that builds the statement.
 * SetRecorded links the two: the recorded values decide which columns an update sets and which row
 * an update or delete addresses. Helpers raise, and the read and write methods catch and report
 * through HasError and Mensage. A write clears fSql first and fills it after a statement has
 * succeeded.
 */
#include "core/Blo.h"
#include "core/ChavesEstacao.h"

#include "core/Conversion.h"
#include "core/ErroBanco.h"
#include "core/Query.h"
#include "core/SqlLiteral.h"

#include <QSqlQuery>
#include <QSqlRecord>

namespace {

QString errorText(const std::exception &e)
{
    if (auto *m = dynamic_cast<const EMavoError *>(&e)) return m->message();
    return QString::fromUtf8(e.what());
}

QString quotedName(const QString &name)
{
    return QLatin1Char('`') + name + QLatin1Char('`');
}

// What a select delivers, as the field reads it: whole numbers for enumerations and integers,
// text for texts and Booleans (so "S" in any case is true); the rest as the driver gives it.
QVariant asRead(const TBaseField &f, const QVariant &v)
{
    switch (f.FieldType()) {
    case TFieldType::Enum:
    case TFieldType::Integer:
    case TFieldType::Int64:
        // A number may arrive as text or bytes: " 42 " becomes 42, while text that does not parse
        // goes on unchanged for the field to interpret.
        if (v.metaType().id() == QMetaType::QString || v.metaType().id() == QMetaType::QByteArray) {
            bool ok = false;
            const qlonglong n = v.toString().trimmed().toLongLong(&ok);
            if (ok) return QVariant::fromValue(n);
        }
        return v;
    case TFieldType::String:
    case TFieldType::Boolean:
        return v.metaType().id() == QMetaType::QString ? v : QVariant(v.toString());
    default:
        return v;
    }
}

bool isAutoKey(const TBaseField &f)
{
    // An AutoInc field of another type does not count: it draws no key and is written from its own
    // value.
    return f.KeyField() == TKeyField::AutoInc && (f.FieldType() == TFieldType::Integer || f.FieldType() == TFieldType::Int64);
}

// The columns and literals an INSERT of the record writes; each auto key takes the next of aKeys.
void insertColumns(TDto &aRecord, QVariantList::const_iterator &aKey, QStringList &aColumns, QStringList &aValues)
{
    for (const TPublishedField &p : aRecord.Fields()) {
        TBaseField *f = p.field;
        if (f->FieldName().isEmpty() || !f->IsStored()) continue;
        // The auto key is tested before null, so a null key is filled and not skipped. The
        // iterator moves on across records too: three records with one auto key each take the
        // first, second and third key.
        if (isAutoKey(*f)) f->SetValueBySQL(*aKey++);  // one new key per insert, also when the record holds one
        else if (f->FieldType() == TFieldType::Unknown || f->IsNull()) continue;  // a null column takes the database's default
        aColumns << quotedName(f->FieldName());
        aValues << f->GetValueToSQL();
    }
}

// Counts the fields insertColumns will draw a key for. The conditions must stay the same in both,
// or the key iterator runs past the end of the list or leaves keys over.
int autoKeys(const TDto &aRecord)
{
    int n = 0;
    for (const TPublishedField &p : aRecord.Fields())
        if (!p.field->FieldName().isEmpty() && p.field->IsStored() && isAutoKey(*p.field)) ++n;
    return n;
}

}  // namespace

// Keeps one column per line between "SELECT" and the FROM line, the layout ComJuncoes inserts into
// and filterLines appends its WHERE to.
QStringList TBLOBase::defaultSelectOf(const TDto &aSample) const
{
    const QString table = aSample.GetTableName();
    QStringList lines{QStringLiteral("SELECT")};
    for (const TPublishedField &p : aSample.Fields()) {
        const TBaseField *f = p.field;
        if (f->FieldName().isEmpty() || !f->IsStored()) continue;
        lines << QStringLiteral("  ") + table + QLatin1Char('.') + f->FieldName() + QLatin1Char(',');
    }
    // Drops the comma after the last column. The size test keeps "SELECT" whole when the record
    // has no stored field.
    if (lines.size() > 1) lines.last().chop(1);
    lines << QStringLiteral("FROM ") + table;
    return lines;
}

QStringList TBLOBase::ComJuncoes(QStringList aSelect, const QStringList &aColunas, const QStringList &aJuncoes)
{
    // Joined columns keep their order and stand ahead of the record's own, so each line in
    // aColunas must bring its own trailing comma.
    for (int i = 0; i < aColunas.size(); ++i) aSelect.insert(1 + i, aColunas.at(i));
    for (int i = 0; i < aSelect.size(); ++i)
        if (aSelect.at(i).startsWith(QLatin1String("FROM "))) {
            for (int j = 0; j < aJuncoes.size(); ++j) aSelect.insert(i + 1 + j, aJuncoes.at(j));
            // Just the first FROM line gets the joins; without the break, a later line beginning
            // with "FROM " would get them again.
            break;
        }
    return aSelect;
}

// Raises on a null or closed connection and on a failed statement, so it must be called inside the
// caller's try block. Callers mark records as written after it returns, which a failure skips.
void TBLOBase::execute(const QString &aSql) const
{
    if (!fConector || !fConector->isOpen()) throw EMavoError(QStringLiteral("Sem conexão com o banco de dados."));
    QSqlQuery q(fConector->database());
    if (!q.exec(aSql)) throw ESqlError(q.lastError());
}

void TBLOBase::readList(const QStringList &aSQL, const QString &aTableName, bool aRegistroSet,
                        const std::function<TDto *()> &aCreate, const std::function<void(TDto *)> &aAdd,
                        const std::function<void(int)> &aBeginBulk, bool &aHasError, QString &aMensage,
                        const QVariantList &aBinds) const
{
    // Declared outside the try so that the catch can name the field in hand. It stays empty when
    // the failure comes before the first field, such as a refused statement.
    QString lastField;
    try {
        if (!fConector || !fConector->isOpen()) throw EMavoError(QStringLiteral("Sem conexão com o banco de dados."));
        QSqlQuery q(fConector->database());
        q.setForwardOnly(true);
        const QString sql = aSQL.join(QLatin1Char('\n'));
        if (aBinds.isEmpty()) {
            if (!q.exec(sql)) throw ESqlError(q.lastError());
        } else {
            if (!q.prepare(sql)) throw ESqlError(q.lastError());
            for (const QVariant &v : aBinds) q.addBindValue(v);
            if (!q.exec()) throw ESqlError(q.lastError());
        }
        const QSqlRecord columns = q.record();
        // QSqlQuery::size() is -1 when the driver cannot tell the number of rows, so the callback
        // must accept that.
        aBeginBulk(q.size());
        QList<int> columnOfField;  // per field of the first record's class; -1: missing, -2: not read
        while (q.next()) {
            std::unique_ptr<TDto> rec(aCreate());
            const QList<TPublishedField> &fields = rec->Fields();
            // Names are looked up once, on the first row, and later rows reuse the indexes by
            // position. This holds as long as aCreate makes records of one class with a fixed
            // order of fields.
            if (columnOfField.isEmpty()) {
                for (const TPublishedField &p : fields) {
                    const TBaseField *f = p.field;
                    columnOfField << (f->FieldName().isEmpty() || f->KeyField() == TKeyField::Calculated
                                          ? -2
                                          : columns.indexOf(f->FieldName()));
                }
            }
            for (int i = 0; i < fields.size(); ++i) {
                const int col = columnOfField.at(i);
                if (col == -2) continue;
                TBaseField *f = fields.at(i).field;
                lastField = f->FieldName();
                // A missing column is noticed while a row is being read, so an empty result passes
                // without this error.
                if (col < 0) throw EMavoError(QStringLiteral("Campo \"%1\" não encontrado no resultado.").arg(lastField));
                const QVariant v = q.value(col);
                if (v.isNull()) continue;  // stays as the constructor made it
                f->SetValueBySQL(asRead(*f, v));
            }
            rec->SetRecorded();
            // Until here rec owns the record and frees it if a field raises, so a half-read record
            // does not reach the list.
            aAdd(rec.release());
        }
        aHasError = false;
    } catch (const std::exception &e) {
        aHasError = true;
        // With a current record set, the prefix is like "table.field"; without one the table name
        // is left out and it is ".field".
        aMensage = ErroBanco::wrapColon((aRegistroSet ? aTableName : QString()) + (lastField.isEmpty() ? QString() : QLatin1Char('.') + lastField),
                                         errorText(e));
    }
}

// Dates and times become text so that FilterLiteral quotes them like strings. The empty text of a
// zero date is refused there, so such a filter ends in a message and not in a comparison with ''.
QVariant TBLOBase::FilterValue(const TBaseField &aField)
{
    const QVariant v = aField.GetValue();
    switch (aField.FieldType()) {
    case TFieldType::Enum:
    case TFieldType::Integer: return v.toInt();
    case TFieldType::Int64: return QVariant::fromValue<qlonglong>(v.toLongLong());
    case TFieldType::Currency:
    case TFieldType::Boolean:
    case TFieldType::String: return v;
    // Empty for a zero date, time or date-time.
    case TFieldType::Date: return DateToText(v.toDate(), QStringLiteral("yyyy-mm-dd"));
    case TFieldType::Time: return DateTimeToText(QDateTime(ZeroDate(), v.toTime()), QStringLiteral("hh:nn:ss"));
    case TFieldType::DateTime: {
        const QDateTime dt = v.toDateTime();
        return DateTimeToText(dt.isValid() ? dt : QDateTime(ZeroDate(), QTime(0, 0)), QStringLiteral("yyyy-mm-dd hh:nn:ss"));
    }
    case TFieldType::Unknown: break;
    }
    return QVariant();
}

bool TBLOBase::FilterLiteral(const QVariant &aValue, QString &aLiteral, QString &aError)
{
    // Refusing null here keeps "field = NULL" out of the statement, a condition that matches no
    // row in SQL. A text of spaces is not empty and passes.
    if (!aValue.isValid() || aValue.isNull()
        || (aValue.metaType().id() == QMetaType::QString && aValue.toString().isEmpty())) {
        aError = QStringLiteral("Informe o valor do filtro.");
        return false;
    }
    // Currency is a custom type whose id is given at run time, so it cannot be a case label in the
    // switch below.
    if (aValue.metaType() == QMetaType::fromType<Currency>()) {
        aLiteral = aValue.value<Currency>().toPlainString();
        return true;
    }
    switch (aValue.metaType().id()) {
    case QMetaType::Int: case QMetaType::UInt: case QMetaType::LongLong: case QMetaType::ULongLong:
    case QMetaType::Short: case QMetaType::UShort: case QMetaType::Long: case QMetaType::ULong:
        aLiteral = aValue.toString();
        return true;
    case QMetaType::QString:
    case QMetaType::QChar:
        aLiteral = SqlLiteral::quoted(aValue.toString());
        return true;
    case QMetaType::Double:
    case QMetaType::Float:
        // Fifteen significant digits drop binary noise: 0.1 + 0.2 is written as 0.3. Very large
        // values take an exponent, such as 1e+20.
        aLiteral = QString::number(aValue.toDouble(), 'g', 15).replace(QLatin1Char(','), QLatin1Char('.'));
        return true;
    case QMetaType::Bool:
        aLiteral = aValue.toBool() ? QStringLiteral("'S'") : QStringLiteral("'N'");
        return true;
    default:
        // A raw QDate or QDateTime ends here; dates are accepted once FilterValue has made them
        // text.
        aError = QStringLiteral("O tipo do valor do filtro não é aceito (%1).").arg(QString::fromLatin1(aValue.typeName()));
        return false;
    }
}

bool TBLOBase::filterLines(const QStringList &aDefault, const QList<TFilterPair> &aFilters, QStringList &aLines,
                           QString &aMensage) const
{
    QStringList conditions;
    for (const TFilterPair &p : aFilters) {
        if (p.first.trimmed().isEmpty()) {
            aMensage = QStringLiteral("Informe o nome do campo.");
            return false;
        }
        QString literal;
        if (!FilterLiteral(p.second, literal, aMensage)) return false;
        // The name goes in as written, which lets a caller qualify it as table.column when the
        // select has joins. Filters a = 1 and b = x give "  a = 1" and "  AND b = 'x'".
        conditions << (conditions.isEmpty() ? QStringLiteral("  ") : QStringLiteral("  AND ")) + p.first
                          + QStringLiteral(" = ") + literal;
    }
    // Assigned after every filter has passed, so a refusal leaves the caller's lines untouched.
    aLines = aDefault;
    aLines << QStringLiteral("WHERE");
    aLines << conditions;
    return true;
}

TReturnBoolean TBLOBase::postRecord(TDto *aRecord, const QString &aTableName)
{
    TReturnBoolean r;
    // Success paths set HasError and Value themselves, while failure paths set just Mensage and
    // keep what Clear() left in the other two. A new return path must follow this.
    r.Clear();
    if (!aRecord) {
        r.Mensage = aTableName + QStringLiteral(": Registro não informado.");
        return r;
    }
    switch (aRecord->State()) {
    case TState::New:
    case TState::Insert: return insertRecord(aRecord, aTableName);
    case TState::Update: return updateRecord(aRecord, aTableName);
    case TState::Delete: return deleteRecord(aRecord, aTableName);
    case TState::Ready:
    case TState::Excluded: break;
    }
    r.HasError = false;
    r.Value = true;
    return r;
}

QVariantList TBLOBase::newKeys(const QString &aTableName, int aKeys) const
{
    QVariantList keys;
    if (aKeys <= 0) return keys;
    if (!fConector || !fConector->isOpen()) throw EMavoError(QStringLiteral("Sem conexão com o banco de dados."));
    // For tables kept in blocks the keys come from a second connection with its own transactions,
    // so the caller's rollback does not give them back and leaves a gap in the numbers.
    const QList<QList<qint64>> tomadas = ChavesEstacao::Tomar(fConector->database(), {{aTableName, aKeys}});
    for (qint64 k : tomadas.first()) keys << k;
    // Raised before any row is built, because insertColumns steps through the list without
    // checking for its end.
    if (keys.size() != aKeys) throw EMavoError(QStringLiteral("getId não devolveu uma chave."));
    return keys;
}

TReturnBoolean TBLOBase::insertRecord(TDto *aRecord, const QString &aTableName)
{
    return insertRecords({aRecord}, aTableName);
}

// Works in passes: count the auto keys, build the text of every row, then write. Building all rows
// before the first execute lets a record without columns end the call with nothing written, though
// earlier records already hold their new keys. An empty list succeeds without a statement.
TReturnBoolean TBLOBase::insertRecords(const std::vector<TDto *> &aRecords, const QString &aTableName)
{
    constexpr int kRowsPerStatement = 100;
    TReturnBoolean r;
    r.Clear();
    fSql.clear();
    try {
        int n = 0;
        for (const TDto *rec : aRecords) {
            if (!rec) throw EParamError(QStringLiteral("Registro não informado."));
            n += autoKeys(*rec);
        }
        const QVariantList keys = newKeys(aTableName, n);
        auto key = keys.cbegin();
        struct Row {
            QString columns;
            QString values;
        };
        std::vector<Row> rows;
        for (TDto *rec : aRecords) {
            QStringList columns, values;
            insertColumns(*rec, key, columns, values);
            if (columns.isEmpty()) {
                r.Mensage = aTableName + QStringLiteral(": Não existem campos para inserir");
                return r;
            }
            rows.push_back({columns.join(QStringLiteral(", ")), QLatin1Char('(') + values.join(QStringLiteral(", ")) + QLatin1Char(')')});
        }
        // Neighbours with the same columns share one statement.
        for (size_t i = 0; i < rows.size();) {
            // Rows i to j - 1 form one statement, and the order of the records is kept: 250 alike
            // rows go out as 100, 100 and 50, while column sets A, A, B, A need three statements.
            size_t j = i + 1;
            while (j < rows.size() && j - i < kRowsPerStatement && rows[j].columns == rows[i].columns) ++j;
            QStringList values;
            for (size_t k = i; k < j; ++k) values << rows[k].values;
            const QString sql = QStringLiteral("INSERT INTO ") + aTableName + QStringLiteral(" (") + rows[i].columns
                              + QStringLiteral(") VALUES ") + values.join(QStringLiteral(", "));
            execute(sql);
            // rows has one entry per record in the same order, so k indexes both. Marking after
            // each statement leaves the records of a later, failed one unmarked.
            for (size_t k = i; k < j; ++k) aRecords[k]->SetRecorded();
            fSql = sql;
            i = j;
        }
        r.HasError = false;
        r.Value = true;
    } catch (const std::exception &e) {
        r.Mensage = ErroBanco::wrapColon(aTableName, errorText(e));
    }
    return r;
}

TReturnBoolean TBLOBase::updateRecord(TDto *aRecord, const QString &aTableName)
{
    TReturnBoolean r;
    r.Clear();
    fSql.clear();
    try {
        if (!aRecord) throw EParamError(QStringLiteral("Registro não informado."));
        QStringList sets, keys;
        for (const TPublishedField &p : aRecord->Fields()) {
            const TBaseField *f = p.field;
            if (f->FieldName().isEmpty() || !f->IsStored()) continue;
            // Changes are found by comparing SQL texts: a field read as 5 and now 7 is set to 7,
            // while one changed and put back to 5 is left out.
            if (f->IsNull())
                sets << f->FieldName() + QStringLiteral(" = NULL");  // always, changed or not
            else if (f->GetValueToSQL() != f->GetRecordedValueToSQL())
                sets << quotedName(f->FieldName()) + QStringLiteral(" = ") + f->GetValueToSQL();
            // A changed key lands in both lists: recorded as 5 and now 8, it is set to 8 in the
            // row where it is still 5.
            if (f->IsKey())  // the row as it was read or last written
                keys << quotedName(f->FieldName()) + QStringLiteral(" = ") + f->GetRecordedValueToSQL();
        }
        // Reached when no stored field is null and none has changed. It is no error, but Value is
        // not set to true, unlike after an UPDATE that ran.
        if (sets.isEmpty()) {
            r.HasError = false;
            r.Mensage = aTableName + QStringLiteral(": Não existem campos para atualizar");
            return r;
        }
        // Without key conditions there is no row to address, and keys.first() below needs a list
        // that is not empty.
        if (keys.isEmpty()) {
            r.Mensage = aTableName + QStringLiteral(": Não existem existem campos primários");
            return r;
        }
        QStringList lines{QStringLiteral("UPDATE ") + aTableName, QStringLiteral("SET"), sets.first()};
        for (int i = 1; i < sets.size(); ++i) lines << QLatin1Char(',') + sets.at(i);
        lines << QStringLiteral("WHERE") << keys.first();
        for (int i = 1; i < keys.size(); ++i) lines << QStringLiteral("AND ") + keys.at(i);
        const QString sql = lines.join(QLatin1Char('\n'));
        execute(sql);
        // Must follow the execute: had the recorded key been replaced before a failure, a repeated
        // update would look for the new key and miss the row.
        aRecord->SetRecorded();
        fSql = sql;
        r.HasError = false;
        r.Value = true;
    } catch (const std::exception &e) {
        r.Mensage = ErroBanco::wrapColon(aTableName, errorText(e));
    }
    return r;
}

TReturnBoolean TBLOBase::deleteRecord(TDto *aRecord, const QString &aTableName)
{
    TReturnBoolean r;
    r.Clear();
    fSql.clear();
    try {
        if (!aRecord) throw EParamError(QStringLiteral("Registro não informado."));
        // The row as it was read or last written, like Update: after a key change the current
        // key names another record's row. A record never read nor written has only its current key.
        const bool recorded = aRecord->State() != TState::New && aRecord->State() != TState::Insert;
        QStringList keys;
        for (const TPublishedField &p : aRecord->Fields()) {
            const TBaseField *f = p.field;
            if (f->FieldName().isEmpty() || !f->IsKey()) continue;
            keys << quotedName(f->FieldName()) + QStringLiteral(" = ")
                        + (recorded ? f->GetRecordedValueToSQL() : f->GetValueToSQL());
        }
        // Refused so that a DELETE does not go out without a condition on the key.
        if (keys.isEmpty()) {
            r.Mensage = aTableName + QStringLiteral(": Não existem campos primários");
            return r;
        }
        QStringList lines{QStringLiteral("DELETE FROM ") + aTableName, QStringLiteral("WHERE"), keys.first()};
        for (int i = 1; i < keys.size(); ++i) lines << QStringLiteral("AND ") + keys.at(i);
        const QString sql = lines.join(QLatin1Char('\n'));
        execute(sql);
        // A later postRecord then succeeds without a second DELETE. The object itself is not freed
        // here.
        aRecord->SetState(TState::Excluded);
        fSql = sql;
        r.HasError = false;
        r.Value = true;
    } catch (const std::exception &e) {
        r.Mensage = ErroBanco::wrapColon(aTableName, errorText(e));
    }
    return r;
}
