/*
 * Runs a query, copies its rows into memory and lets callers browse, edit, sort and search them,
 * writing changes back through separate insert, update and delete statements. Open needs an open
 * connection and makes the query active. Edit or Insert then fills m_buffer, field writes go
 * there, and Post runs the statement before it touches the rows, while Cancel drops the buffer.
 * Navigation calls such as Next post pending changes first. A detail query follows its master's
 * signals and reopens with new parameters, and TEditQueryModel shows the stored rows as a table.
 */
#include "core/EditQuery.h"

#include "core/ClassErrors.h"
#include "core/Connection.h"

#include <QRegularExpression>
#include <QSqlError>
#include <QSqlField>
#include <QSqlQuery>
#include <QSqlRecord>
#include <algorithm>

namespace {
// A failed statement with the server's error number.
class EFalhaSQL : public EMavoError {
public:
    // Creating the exception also reports the code to ConflitoBanco, so build one only for a real
    // failure. Post reads codigo back to fill the error it gives to OnPostError.
    EFalhaSQL(const QString &m, int code) : EMavoError(m), codigo(code) { ConflitoBanco::Notar(code); }
    int codigo;
};

bool identChar(QChar c) { return c.isLetterOrNumber() || c == QLatin1Char('_'); }

// ":name" outside quotes becomes "?"; the names in order.
QString positional(const QString &sql, QStringList &nomes)
{
    // A name used twice is listed twice, one entry for each question mark, since values are bound
    // by position. "a = :x AND b = ':y'" becomes "a = ? AND b = ':y'" with the single name x.
    QString r;
    QChar quote;
    for (qsizetype i = 0; i < sql.size(); ++i) {
        const QChar c = sql[i];
        if (!quote.isNull()) {
            r += c;
            // An escaped character is copied along with its backslash, so an escaped quote does
            // not end the quoted text.
            if (c == QLatin1Char('\\') && i + 1 < sql.size()) { r += sql[++i]; continue; }
            if (c == quote) quote = QChar();
            continue;
        }
        if (c == QLatin1Char('\'') || c == QLatin1Char('"') || c == QLatin1Char('`')) {
            quote = c;
            r += c;
            continue;
        }
        // The look back at the previous character leaves a double colon alone: neither of its
        // colons starts a name.
        if (c == QLatin1Char(':') && i + 1 < sql.size() && identChar(sql[i + 1]) &&
            !(i > 0 && sql[i - 1] == QLatin1Char(':'))) {
            qsizetype k = i + 1;
            while (k < sql.size() && identChar(sql[k])) ++k;
            nomes << sql.mid(i + 1, k - i - 1);
            r += QLatin1Char('?');
            i = k - 1;
            continue;
        }
        r += c;
    }
    return r;
}

int compararValores(const QVariant &a, const QVariant &b)
{
    // Nulls sort before values and equal each other, which keeps the order consistent for the
    // sort.
    if (a.isNull() || b.isNull()) return a.isNull() == b.isNull() ? 0 : (a.isNull() ? -1 : 1);
    const auto c = QVariant::compare(a, b);
    if (c == QPartialOrdering::Less) return -1;
    if (c == QPartialOrdering::Greater) return 1;
    if (c == QPartialOrdering::Equivalent) return 0;
    // Reached when the two values have no order between them, such as unrelated types; their texts
    // decide.
    return QString::compare(a.toString(), b.toString());
}

bool soDigitos(const QString &mascara) { return !mascara.isEmpty(); }
}

QString AplicarMascara(const QString &mascara, const QString &digitos)
{
    const QString m = mascara.section(QLatin1Char(';'), 0, 0);
    QString r;
    qsizetype d = 0;
    // Stops when the characters run out, so no trailing separator is written: with mask 99/99,
    // "12" stays "12" and "123" becomes "12/3". Characters beyond the mask's last place are
    // dropped.
    for (qsizetype i = 0; i < m.size() && d < digitos.size(); ++i) {
        const QChar c = m[i];
        // A backslash makes the next mask character literal, even one that would otherwise take a
        // digit.
        if (c == QLatin1Char('\\') && i + 1 < m.size()) { r += m[++i]; continue; }
        if (c == QLatin1Char('9') || c == QLatin1Char('0') || c == QLatin1Char('#') || c == QLatin1Char('L') ||
            c == QLatin1Char('A') || c == QLatin1Char('a') || c == QLatin1Char('C') || c == QLatin1Char('l') ||
            c == QLatin1Char('c')) {
            r += digitos[d++];
            continue;
        }
        if (c == QLatin1Char('!') || c == QLatin1Char('>') || c == QLatin1Char('<')) continue;
        r += c;
    }
    return r;
}

// ---- TEditField

QVariant TEditField::Value() const { return m_owner ? m_owner->value(m_index) : QVariant(); }
void TEditField::SetValue(const QVariant &v)
{
    if (!m_owner) return;
    QVariant x = v;
    // A field with a mask stores the bare digits, so "12.345-6" is kept as 123456 and DisplayText
    // puts the separators back. A text without digits becomes null.
    if (soDigitos(EditMask) && !v.isNull()) {
        QString digitos;
        for (QChar c : v.toString()) if (c.isDigit()) digitos += c;
        x = digitos.isEmpty() ? QVariant() : QVariant(digitos);
    }
    m_owner->setValue(m_index, x);
}
bool TEditField::IsNull() const { return Value().isNull(); }
QString TEditField::AsString() const
{
    const QVariant v = Value();
    if (v.isNull()) return QString();
    // Fifteen significant digits hide binary rounding, so 0.1 + 0.2 reads 0.3.
    if (v.typeId() == QMetaType::Double) return QString::number(v.toDouble(), 'g', 15);
    return v.toString();
}
QString TEditField::DisplayText() const
{
    const QString s = AsString();
    return EditMask.isEmpty() ? s : AplicarMascara(EditMask, s);
}

// ---- TEditQuery

TEditQuery::TEditQuery(const QString &name, QObject *parent) : QObject(parent) { setObjectName(name); }
TEditQuery::~TEditQuery() = default;

// Adds a null parameter when the name is new, so reading an unknown name also creates it. Do not
// keep the reference across a call that may add another name, as the list can move.
QVariant &TEditQuery::ParamByName(const QString &name)
{
    for (auto &p : m_params)
        if (p.first.compare(name, Qt::CaseInsensitive) == 0) return p.second;
    m_params.append({name, QVariant()});
    return m_params.last().second;
}

QStringList TEditQuery::ParamNames() const
{
    QStringList nomes;
    positional(m_sql.join(QLatin1Char('\n')), nomes);
    nomes.removeDuplicates();
    return nomes;
}

TEditField &TEditQuery::AddField(const QString &name, QMetaType::Type type, int size)
{
    // An existing field is returned unchanged, and the type and size given here are ignored.
    if (TEditField *f = FindField(name)) return *f;
    auto f = std::make_unique<TEditField>();
    f->FieldName = name;
    f->DataType = type;
    f->Size = size;
    f->DisplayWidth = size > 0 ? size : 10;
    f->m_owner = this;
    // The index is the field's place in each row's values as well as in m_fields, so reordering
    // the fields would break the link with loaded rows.
    f->m_index = int(m_fields.size());
    m_fields.push_back(std::move(f));
    return *m_fields.back();
}

TEditField &TEditQuery::AddCalculatedField(const QString &name, QMetaType::Type type, int size)
{
    TEditField &f = AddField(name, type, size);
    // Marking a field that already exists also stops Open from loading its column.
    f.Calculated = true;
    return f;
}

TEditField *TEditQuery::FindField(const QString &name)
{
    for (auto &f : m_fields)
        if (f->FieldName.compare(name, Qt::CaseInsensitive) == 0) return f.get();
    return nullptr;
}

TEditField &TEditQuery::FieldByName(const QString &name)
{
    if (TEditField *f = FindField(name)) return *f;
    throw EMavoError(objectName() + QStringLiteral(": campo ") + name + QStringLiteral(" não encontrado."));
}

void TEditQuery::carregarCampos(const QSqlRecord &rec)
{
    for (int i = 0; i < rec.count(); ++i) {
        const QSqlField sf = rec.field(i);
        // Fields declared before Open keep their type, size and other settings; only unknown
        // columns are added. A text column of length 200 gets a display width of 60.
        TEditField *f = FindField(sf.name());
        if (!f) {
            f = &AddField(sf.name(), QMetaType::Type(sf.metaType().id()), sf.length() > 0 ? int(sf.length()) : 0);
            if (f->DataType != QMetaType::QString) f->DisplayWidth = 10;
            else if (f->Size > 0) f->DisplayWidth = qMin(f->Size, 60);
        }
    }
}

void TEditQuery::exigirAtivo() const
{
    if (!Active()) throw EMavoError(objectName() + QStringLiteral(": a consulta está fechada."));
}

void TEditQuery::Open()
{
    if (Active()) return;
    if (!m_conn || !m_conn->isOpen()) throw EMavoError(objectName() + QStringLiteral(": sem conexão com o banco de dados."));
    QStringList nomes;
    const QString texto = positional(m_sql.join(QLatin1Char('\n')), nomes);
    QSqlQuery q(m_conn->database());
    // One pass forward is enough, because the rows are copied into m_rows.
    q.setForwardOnly(true);
    if (!q.prepare(texto)) throw EFalhaSQL(TextoErroBanco(q), q.lastError().nativeErrorCode().toInt());
    for (const QString &n : nomes) q.addBindValue(ParamByName(n));
    if (!q.exec()) throw EFalhaSQL(TextoErroBanco(q), q.lastError().nativeErrorCode().toInt());
    const QSqlRecord rec = q.record();
    carregarCampos(rec);
    // Built after carregarCampos, which may have added fields. -1 marks calculated fields and
    // fields the result lacks; their values start as null.
    QVector<int> coluna(int(m_fields.size()), -1);
    for (int i = 0; i < int(m_fields.size()); ++i)
        if (!m_fields[i]->Calculated) coluna[i] = rec.indexOf(m_fields[i]->FieldName);
    m_rows.clear();
    while (q.next()) {
        // Neither Open nor Close resets the row ids, so a bookmark from before a reopening does
        // not match a different row.
        Row r{m_nextId++, QVector<QVariant>(int(m_fields.size()))};
        for (int i = 0; i < coluna.size(); ++i)
            if (coluna[i] >= 0) r.values[i] = q.value(coluna[i]);
        m_rows.append(r);
    }
    // The hook can run before the state and cursor are set, because calcular points field access
    // at the row through m_calcRow.
    for (int i = 0; i < m_rows.size(); ++i) calcular(i);
    m_state = TDataSetState::dsBrowse;
    m_cursor = m_rows.isEmpty() ? -1 : 0;
    m_bof = true;
    m_eof = m_rows.isEmpty();
    if (AfterOpen) AfterOpen(*this);
    emit opened();
    emit scrolled();
    if (AfterScroll) AfterScroll(*this);
}

void TEditQuery::Close()
{
    // Done before the early return, so the undo record goes even when the query is already closed.
    // Unposted changes are dropped, not written.
    m_ultimoPost.valido = false;
    if (!Active()) return;
    m_rows.clear();
    m_cursor = -1;
    m_eof = m_bof = true;
    m_state = TDataSetState::dsInactive;
    m_buffer.clear();
    emit closed();
}

void TEditQuery::Refresh()
{
    const int rec = RecNo();
    // The first field serves as the key for finding the row again. If it is gone, the position is
    // used: from row 5 with three rows left, the cursor goes to row 3.
    const QVariant chave = m_fields.empty() || m_cursor < 0 ? QVariant() : m_rows[m_cursor].values[0];
    Close();
    Open();
    if (!chave.isNull() && Locate(m_fields[0]->FieldName, chave)) return;
    if (rec > 0) SetRecNo(qMin(rec, RecordCount()));
}

void TEditQuery::calcular(int row)
{
    if (!OnCalcFields) return;
    // While m_calcRow is set, value and setValue work on that row instead of the cursor or buffer.
    // The earlier value is put back even when the hook raises; otherwise later reads would stay on
    // the wrong row.
    const int antes = m_calcRow;
    m_calcRow = row;
    try {
        OnCalcFields(*this);
    } catch (...) {
        m_calcRow = antes;
        throw;
    }
    m_calcRow = antes;
}

QVariant TEditQuery::rowValue(int row, int field) const
{
    // A field added after Open has no place in the loaded rows yet and reads as null.
    if (row < 0 || row >= m_rows.size() || field < 0 || field >= m_rows[row].values.size()) return QVariant();
    return m_rows[row].values[field];
}

QVariant TEditQuery::value(int field) const
{
    // The calculated row takes precedence over the edit buffer, and the buffer over the stored
    // row.
    if (m_calcRow >= 0) return rowValue(m_calcRow, field);
    if (m_state == TDataSetState::dsEdit || m_state == TDataSetState::dsInsert)
        return field < m_buffer.size() ? m_buffer[field] : QVariant();
    return rowValue(m_cursor, field);
}

QVariant TEditQuery::oldValue(int field) const
{
    if (m_state == TDataSetState::dsEdit || m_state == TDataSetState::dsInsert)
        return field < m_old.size() ? m_old[field] : QVariant();
    return rowValue(m_cursor, field);
}

void TEditQuery::setValue(int field, const QVariant &v)
{
    // Calculated values go straight into the row, without the editing state and without a signal.
    if (m_calcRow >= 0) {
        if (m_calcRow < m_rows.size() && field < m_rows[m_calcRow].values.size()) m_rows[m_calcRow].values[field] = v;
        return;
    }
    if (m_state != TDataSetState::dsEdit && m_state != TDataSetState::dsInsert)
        throw EMavoError(objectName() + QStringLiteral(": a consulta não está em edição nem inclusão."));
    // Fields added since editing began lie past the end of the buffer, so it is widened first.
    if (field >= m_buffer.size()) m_buffer.resize(int(m_fields.size()));
    m_buffer[field] = v;
    emit dataChanged();
}

void TEditQuery::moverPara(int row)
{
    m_cursor = row;
    // Both flags are cleared on each move, so First and Last set theirs after this call. Listeners
    // of scrolled see them still false.
    m_eof = m_bof = false;
    emit scrolled();
    if (AfterScroll) AfterScroll(*this);
}

void TEditQuery::SetRecNo(int recNo)
{
    exigirAtivo();
    // If Post raises, the cursor does not move. Pending changes are posted even when recNo turns
    // out to be out of range.
    if (m_state != TDataSetState::dsBrowse) Post();
    if (recNo >= 1 && recNo <= RecordCount()) moverPara(recNo - 1);
}

void TEditQuery::First()
{
    exigirAtivo();
    if (m_state != TDataSetState::dsBrowse) Post();
    if (m_rows.isEmpty()) { m_eof = m_bof = true; return; }
    moverPara(0);
    m_bof = true;
}

void TEditQuery::Last()
{
    exigirAtivo();
    if (m_state != TDataSetState::dsBrowse) Post();
    if (m_rows.isEmpty()) { m_eof = m_bof = true; return; }
    moverPara(int(m_rows.size()) - 1);
    m_eof = true;
}

void TEditQuery::Next()
{
    exigirAtivo();
    if (m_state != TDataSetState::dsBrowse) Post();
    // The end flag is set only by a step past the last row, with the cursor left on that row and
    // no scrolled signal. A loop that tests the flag after Next therefore handles the last row
    // too.
    if (m_cursor + 1 < m_rows.size()) moverPara(m_cursor + 1);
    else m_eof = true;
}

void TEditQuery::Prior()
{
    exigirAtivo();
    if (m_state != TDataSetState::dsBrowse) Post();
    if (m_cursor > 0) moverPara(m_cursor - 1);
    else m_bof = true;
}

// An id, not a position, so it still finds the row after SortBy or after other rows are inserted
// or removed.
qint64 TEditQuery::GetBookmark() const { return m_cursor >= 0 ? m_rows[m_cursor].id : -1; }

bool TEditQuery::GotoBookmark(qint64 bookmark)
{
    for (int i = 0; i < m_rows.size(); ++i)
        if (m_rows[i].id == bookmark) { moverPara(i); return true; }
    return false;
}

bool TEditQuery::Locate(const QString &fieldName, const QVariant &value, int options)
{
    exigirAtivo();
    const int f = FieldByName(fieldName).Index();
    const Qt::CaseSensitivity cs = (options & loCaseInsensitive) ? Qt::CaseInsensitive : Qt::CaseSensitive;
    // Values are compared as text, from the first row and not from the cursor. Null cells are
    // skipped, so searching for null does not find them.
    const QString alvo = value.toString();
    for (int i = 0; i < m_rows.size(); ++i) {
        const QVariant &v = m_rows[i].values[f];
        if (v.isNull()) continue;
        const QString t = v.toString();
        const bool igual = (options & loPartialKey) ? t.startsWith(alvo, cs) : t.compare(alvo, cs) == 0;
        if (igual) {
            if (m_state != TDataSetState::dsBrowse) Post();
            moverPara(i);
            return true;
        }
    }
    return false;
}

void TEditQuery::SortBy(const QString &fieldName, bool ascending)
{
    exigirAtivo();
    const int f = FieldByName(fieldName).Index();
    const qint64 atual = GetBookmark();
    // Equal rows keep their earlier order, so sorting by one field and then by another leaves the
    // first as the secondary order. Descending order puts nulls last.
    std::stable_sort(m_rows.begin(), m_rows.end(), [&](const Row &a, const Row &b) {
        const int c = compararValores(a.values[f], b.values[f]);
        return ascending ? c < 0 : c > 0;
    });
    if (atual >= 0) GotoBookmark(atual);
    emit dataChanged();
}

void TEditQuery::Edit()
{
    exigirAtivo();
    if (m_state == TDataSetState::dsEdit || m_state == TDataSetState::dsInsert) return;
    if (m_rows.isEmpty()) { Append(); return; }
    m_ultimoPost.valido = false;
    // m_old keeps the values from before the edit for the old_ parameters and oldValue. The row
    // itself does not change until Post succeeds.
    m_buffer = m_old = m_rows[m_cursor].values;
    m_state = TDataSetState::dsEdit;
    emit stateChanged();
}

void TEditQuery::Insert()
{
    exigirAtivo();
    if (m_state != TDataSetState::dsBrowse) Post();
    m_ultimoPost.valido = false;
    m_buffer = m_old = QVector<QVariant>(int(m_fields.size()));
    // The new row goes before the current one; the cursor stays where it is until Post.
    m_insertPos = m_cursor < 0 ? 0 : m_cursor;
    m_state = TDataSetState::dsInsert;
    emit stateChanged();
}

void TEditQuery::Append()
{
    Insert();
    // Set after Insert, which may first post a pending row and so change the count.
    m_insertPos = int(m_rows.size());
}

void TEditQuery::executarAtualizacao(const QStringList &sql, const QVector<QVariant> &novos, const QVector<QVariant> &antigos)
{
    if (!m_update || sql.isEmpty())
        throw EMavoError(objectName() + QStringLiteral(": a consulta não possui instruções de atualização."));
    if (!m_conn || !m_conn->isOpen()) throw EMavoError(objectName() + QStringLiteral(": sem conexão com o banco de dados."));
    // A column the query does not read keeps what it holds: its default on insert, its own value
    // on update (binding NULL there would wipe it).
    QString original = sql.join(QLatin1Char('\n'));
    static const QRegularExpression novoSemCampo(QStringLiteral(":new_([A-Za-z0-9_]+)"));
    // The kind of statement is recognised by comparing its text with InsertSQL.
    const bool insercao = m_update && sql == m_update->InsertSQL;
    QString ajustado;
    qsizetype ultimo = 0;
    for (auto it = novoSemCampo.globalMatch(original); it.hasNext();) {
        const QRegularExpressionMatch m = it.next();
        if (FindField(m.captured(1))) continue;
        ajustado += original.mid(ultimo, m.capturedStart(0) - ultimo);
        // With no field named obs, "obs = :new_obs" in an update assigns the column to itself, and
        // an insert gets DEFAULT in place of the parameter.
        ajustado += insercao ? QStringLiteral("DEFAULT") : QLatin1Char('`') + m.captured(1) + QLatin1Char('`');
        ultimo = m.capturedEnd(0);
    }
    ajustado += original.mid(ultimo);
    QStringList nomes;
    const QString texto = positional(ajustado, nomes);
    QSqlQuery q(m_conn->database());
    if (!q.prepare(texto)) throw EFalhaSQL(TextoErroBanco(q), q.lastError().nativeErrorCode().toInt());
    for (const QString &n : nomes) {
        const bool novo = n.startsWith(QLatin1String("new_"), Qt::CaseInsensitive);
        const bool velho = n.startsWith(QLatin1String("old_"), Qt::CaseInsensitive);
        if (novo || velho) {
            // Both prefixes are four characters long, so what follows is the field name. A name
            // with neither prefix is taken from the query's own parameters.
            const TEditField *f = FindField(n.mid(4));
            const auto &vals = novo ? novos : antigos;
            q.addBindValue(f && f->Index() < vals.size() ? vals[f->Index()] : QVariant());
        } else {
            q.addBindValue(ParamByName(n));
        }
    }
    if (!q.exec()) throw EFalhaSQL(TextoErroBanco(q), q.lastError().nativeErrorCode().toInt());
}

void TEditQuery::Post()
{
    if (m_state != TDataSetState::dsEdit && m_state != TDataSetState::dsInsert) return;
    m_ultimoPost.valido = false;
    // Taken before BeforePost, so DesfazerPost also takes back what that hook changes in the
    // buffer.
    UltimoPost antes{true, m_state, m_buffer, m_old, m_insertPos, m_cursor, -1, m_eof, m_bof, {}};
    if (BeforePost) BeforePost(*this);
    const bool inserindo = m_state == TDataSetState::dsInsert;
    for (;;) {
        try {
            executarAtualizacao(inserindo ? m_update->InsertSQL : (m_update ? m_update->ModifySQL : QStringList()),
                                m_buffer, m_old);
            break;
        } catch (const EMavoError &e) {
            // The code is 0 when the failure did not come from the server, such as a missing
            // connection.
            const auto *falha = dynamic_cast<const EFalhaSQL *>(&e);
            TPostError err{e.message(), falha ? falha->codigo : 0};
            TDataAction acao = TDataAction::daFail;
            if (OnPostError) OnPostError(*this, err, acao);
            // State and buffer are still those of the edit, so a handler can correct a field and
            // ask for another try. After a raise they remain too, and the user can go on editing.
            if (acao == TDataAction::daRetry) continue;
            if (acao == TDataAction::daAbort) throw EAbortError(err.Message);
            throw EMavoError(err.Message.isEmpty() ? e.message() : err.Message);
        }
    }
    // An edited row keeps its id, so bookmarks to it stay valid; an inserted row gets a new one.
    Row r{inserindo ? m_nextId++ : m_rows[m_cursor].id, m_buffer};
    m_state = TDataSetState::dsBrowse;
    if (inserindo) {
        const int pos = qBound(0, m_insertPos, int(m_rows.size()));
        m_rows.insert(pos, r);
        m_cursor = pos;
    } else {
        antes.linha = m_rows[m_cursor];
        m_rows[m_cursor] = r;
    }
    antes.posicao = m_cursor;
    m_ultimoPost = antes;
    m_buffer.clear();
    // Runs after the new values are in the row, so calculated fields are based on them.
    calcular(m_cursor);
    m_eof = m_bof = false;
    if (AfterPost) AfterPost(*this);
    emit stateChanged();
    emit dataChanged();
}

// Restores memory only and runs no SQL: what Post wrote to the database is for the caller to take
// back. It works once for each Post, and only while browsing.
bool TEditQuery::DesfazerPost()
{
    if (!m_ultimoPost.valido || m_state != TDataSetState::dsBrowse) return false;
    UltimoPost u = m_ultimoPost;
    m_ultimoPost.valido = false;
    if (u.posicao < 0 || u.posicao >= m_rows.size()) return false;
    if (u.estado == TDataSetState::dsInsert) m_rows.remove(u.posicao);
    else m_rows[u.posicao] = u.linha;
    m_cursor = u.cursor;
    m_eof = u.eof;
    m_bof = u.bof;
    m_insertPos = u.insertPos;
    m_buffer = u.buffer;
    m_old = u.old;
    // Returning to Edit or Insert with the saved buffer lets the user continue as if Post had not
    // been called.
    m_state = u.estado;
    emit stateChanged();
    emit dataChanged();
    return true;
}

void TEditQuery::Cancel()
{
    m_ultimoPost.valido = false;
    if (m_state != TDataSetState::dsEdit && m_state != TDataSetState::dsInsert) return;
    // The rows were never touched during the edit, so dropping the buffer is enough.
    m_buffer.clear();
    m_state = TDataSetState::dsBrowse;
    emit stateChanged();
    emit dataChanged();
}

void TEditQuery::Delete()
{
    exigirAtivo();
    m_ultimoPost.valido = false;
    // An unposted new row exists only in the buffer, so no statement is needed.
    if (m_state == TDataSetState::dsInsert) { Cancel(); return; }
    if (m_state == TDataSetState::dsEdit) Cancel();
    if (m_rows.isEmpty()) throw EMavoError(objectName() + QStringLiteral(": não há registro para apagar."));
    if (BeforeDelete) BeforeDelete(*this);
    // The same values serve as new and old, so the delete statement may use either prefix. The row
    // leaves memory only after the statement succeeds.
    const QVector<QVariant> atuais = m_rows[m_cursor].values;
    executarAtualizacao(m_update ? m_update->DeleteSQL : QStringList(), atuais, atuais);
    m_rows.remove(m_cursor);
    // After the last row is deleted the cursor goes to the one before it, from index 2 to 1 with
    // three rows, and to -1 when none is left.
    if (m_cursor >= m_rows.size()) m_cursor = int(m_rows.size()) - 1;
    m_eof = m_rows.isEmpty();
    m_bof = m_rows.isEmpty();
    emit dataChanged();
    emit scrolled();
}

void TEditQuery::SetMaster(TEditQuery *master, const QStringList &masterFields)
{
    // Without this the query would go on following its former master as well.
    if (m_master) disconnect(m_master, nullptr, this, nullptr);
    m_master = master;
    m_masterFields = masterFields;
    if (!master) return;
    connect(master, &TEditQuery::scrolled, this, &TEditQuery::detalheAcompanhar);
    connect(master, &TEditQuery::opened, this, &TEditQuery::detalheAcompanhar);
    connect(master, &TEditQuery::closed, this, &TEditQuery::Close);
}

void TEditQuery::detalheAcompanhar()
{
    if (!m_master || !m_master->Active()) { Close(); return; }
    for (const QString &f : m_masterFields) {
        const TEditField *mf = m_master->FindField(f);
        // The detail's parameters carry the names of the master's fields; a name the master lacks
        // is set to null.
        ParamByName(f) = mf ? mf->Value() : QVariant();
    }
    // Open does nothing while the query is active, so it has to be closed for the new parameters
    // to count. Unposted detail changes are lost here.
    Close();
    if (m_conn && m_conn->isOpen()) Open();
}

// ---- TEditQueryModel

TEditQueryModel::TEditQueryModel(TEditQuery *query, QObject *parent) : QAbstractTableModel(parent), m_query(query)
{
    // Rows may have been added, removed or reordered, so the whole model is reset and not just a
    // range of cells.
    auto reset = [this] { beginResetModel(); endResetModel(); };
    connect(query, &TEditQuery::opened, this, reset);
    connect(query, &TEditQuery::closed, this, reset);
    connect(query, &TEditQuery::dataChanged, this, reset);
}

// Maps view columns to field indexes. With the second of three fields hidden it gives 0 and 2, so
// view column 1 is field 2. It is worked out at each call, so a change of Visible counts at once.
QVector<int> TEditQueryModel::visiveis() const
{
    QVector<int> v;
    if (!m_query) return v;
    for (int i = 0; i < m_query->FieldCount(); ++i)
        if (m_query->Field(i).Visible) v << i;
    return v;
}

int TEditQueryModel::rowCount(const QModelIndex &parent) const
{
    return parent.isValid() || !m_query ? 0 : m_query->RecordCount();
}

int TEditQueryModel::columnCount(const QModelIndex &parent) const { return parent.isValid() ? 0 : int(visiveis().size()); }

TEditField *TEditQueryModel::fieldAt(int column) const
{
    const QVector<int> v = visiveis();
    return column >= 0 && column < v.size() ? &m_query->Field(v[column]) : nullptr;
}

QVariant TEditQueryModel::data(const QModelIndex &index, int role) const
{
    TEditField *f = fieldAt(index.column());
    if (!f || !index.isValid()) return QVariant();
    // Reads the stored row and not the edit buffer, so typed values appear here only after Post.
    const QVariant v = m_query->rowValue(index.row(), f->Index());
    if (role == Qt::DisplayRole) {
        if (v.isNull()) return QString();
        // Doubles get two decimals and a comma: 1234.5 is shown as 1234,50, while EditRole gives
        // the raw value.
        QString s = v.typeId() == QMetaType::Double ? QString::number(v.toDouble(), 'f', 2).replace(QLatin1Char('.'), QLatin1Char(','))
                                                    : v.toString();
        return f->EditMask.isEmpty() ? s : AplicarMascara(f->EditMask, s);
    }
    if (role == Qt::EditRole) return v;
    return QVariant();
}

QVariant TEditQueryModel::headerData(int section, Qt::Orientation o, int role) const
{
    if (o != Qt::Horizontal || role != Qt::DisplayRole) return QAbstractTableModel::headerData(section, o, role);
    TEditField *f = fieldAt(section);
    return f ? f->DisplayName() : QVariant();
}
