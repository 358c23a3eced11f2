/*
 * Gathers the database work that start-up checks and record windows share: taking keys, running
 * statements, comparing versions, and saving, deleting and refiltering the records of an editable
 * query. Database failures are raised as EMavoError, and the functions that face the user turn
 * them into message boxes. Saving goes through SalvarRegistro, which checks required fields,
 * posts, and hands an error to TratarErroGravacao. The filter functions at the end edit single
 * lines of a query's SQL by position, so they depend on its fixed layout. The one value kept
 * between calls is the version set for tests.
 */
#include "core/DbHelpers.h"
#include "core/ChavesEstacao.h"

#include "core/ClassErrors.h"
#include "core/ConfigTable.h"
#include "core/Connection.h"
#include "core/Conversion.h"
#include "core/EditQuery.h"
#include "core/ErrorLog.h"
#include "core/ErrorReport.h"
#include "core/FileUtils.h"
#include "core/StringUtils.h"
#include "core/UserInteraction.h"
#include "core/VersionInfo.h"

#include <QHash>
#include <QRegularExpression>
#include <QSqlError>
#include <QSqlQuery>

namespace {
// While not empty, this replaces the executable's file version in VerificarVersaoBanco.
QString g_versaoTeste;

int ConfigRules_inteiro(const QVariant &v)
{
    return TextToInt(ConfigTexto(v));
}

// Tries one reconnect on a closed connection and raises the connection's own error text if that
// fails, so the caller can go straight on to its statement.
void exigirAberta(TConexao &c)
{
    if (!c.isOpen() && !c.reconnect()) throw EMavoError(c.lastErrorText());
}
}

qint64 GetIdTabela(TConexao &conexao, const QString &tabela)
{
    // Asks for a single key of a single table. An answer without a key becomes -1, so it is
    // refused by the same test as a zero.
    const qint64 id = ChavesEstacao::Tomar(conexao.database(), {{tabela, 1}}).first().value(0, -1);
    if (id <= 0) throw EMavoError(QStringLiteral("Não foi possível obter a id de %1.").arg(tabela));
    return id;
}

// The table is read from the query's own SQL, so the key belongs to whatever its FROM line names.
qint64 GetIdTabela(TEditQuery &query)
{
    if (!query.Connection()) throw EMavoError(query.Name() + QStringLiteral(": sem conexão."));
    return GetIdTabela(*query.Connection(), GetNomeTabela(query));
}

void SincronizarContadores(TConexao &conexao)
{
    // One call: the server raises, table by table and each in a transaction of its own, the
    // counters found below their table's highest key, and answers with what it raised. The
    // stations selling meanwhile are held up by none of it, and their blocks are not taken for
    // raises.
    struct TElevado {
        QString tabela;
        qint64 antigo = 0, novo = 0;
    };
    QList<TElevado> elevados;
    try {
        // What the start-up read before is not the check's.
        if (!conexao.Commit()) throw EMavoError(conexao.lastErrorText());
        ConflitoBanco::Repetir(conexao, [&] {
            QSqlQuery q(conexao.database());
            q.setForwardOnly(true);
            if (!q.exec(QStringLiteral("CALL sincronizar_ids()"))) throw EMavoError(TextoErroBanco(q));
            while (q.next()) elevados.append({q.value(0).toString(), q.value(1).toLongLong(), q.value(2).toLongLong()});
            // The result is released before the commit, which runs on the same connection.
            q.finish();
            if (!conexao.Commit()) throw EMavoError(conexao.lastErrorText());
            return true;
        });
    } catch (const std::exception &) {
        conexao.Rollback();
        // Logging has its own try: a log that can't be written must not stop start-up either.
        try {
            GravarLogErro(QStringLiteral("Não foi possível conferir os contadores de chaves: ") +
                              ErrorReport::textOf(std::current_exception()),
                          false);
        } catch (...) {
        }
    }
    // One try per entry, so a failed write does not lose the entries after it.
    for (const TElevado &e : elevados) {
        try {
            GravarLogErro(QStringLiteral("Contador de chaves de %1 abaixo da maior chave da tabela: elevado de %2 para %3.")
                              .arg(e.tabela)
                              .arg(e.antigo)
                              .arg(e.novo),
                          false);
        } catch (...) {
        }
    }
}

QString GetUUID(TConexao &conexao)
{
    QSqlQuery q(conexao.database());
    if (!q.exec(QStringLiteral("select uuid() AS uuid")) || !q.next()) throw EMavoError(TextoErroBanco(q));
    return q.value(QStringLiteral("uuid")).toString();
}

// An invalid time counts as no time, like midnight: 5 March 2024 with 14:30 gives date and time,
// with 00:00 or an empty QTime the date alone.
QString DataHoraToSQL(const QDate &data, const QTime &hora)
{
    if (hora.isValid() && hora != QTime(0, 0))
        return DateTimeToSQL(QDateTime(data, hora), QStringLiteral("yyyy-MM-dd hh:nn:ss"));
    return DateToSQL(data, QStringLiteral("yyyy-MM-dd"));
}

bool ExecutarSQL(TConexao &conexao, const QString &sql, const QVariantList &valores, bool commit)
{
    // A connection that had to be opened stays open: closing it would throw away the
    // statement's uncommitted work.
    exigirAberta(conexao);
    QSqlQuery q(conexao.database());
    if (!q.prepare(sql)) throw EMavoError(TextoErroBanco(q));
    // Values are bound by position, so their order must be that of the placeholders.
    for (const QVariant &v : valores) q.addBindValue(v);
    if (!q.exec()) throw EMavoError(TextoErroBanco(q));
    if (commit && !conexao.Commit()) throw EMavoError(conexao.lastErrorText());
    return true;
}

// The text is executed as it stands, without a prepare step, so it must hold no placeholders; use
// the overload with values for those.
bool ExecutarSQL(TConexao &conexao, const QString &sql, bool commit)
{
    exigirAberta(conexao);
    QSqlQuery q(conexao.database());
    if (!q.exec(sql)) throw EMavoError(TextoErroBanco(q));
    if (commit && !conexao.Commit()) throw EMavoError(conexao.lastErrorText());
    return true;
}

// Works on a connection of its own with the caller's parameters, so the caller's session and any
// open transaction stay untouched. A version that is missing or too old is told to the user and
// gives false; a failed connect or query raises instead.
bool VerificarVersaoMySQL(TConexao &conexao)
{
    TConexao temporaria;
    if (!temporaria.open(conexao.params())) throw EMavoError(temporaria.lastErrorText());
    QString versao;
    {
        // The inner block destroys the query before the connection is closed, because Qt wants no
        // query left alive on a connection being shut down.
        QSqlQuery q(temporaria.database());
        if (!q.exec(QStringLiteral("SELECT VERSION() AS VersaoMySQL"))) throw EMavoError(TextoErroBanco(q));
        if (!q.next()) {
            UserInteraction::instance().messageBox(QStringLiteral("Não foi possível recuperar a versão do MySQL."),
                                                   QStringLiteral("MySQL"), 16, true);
            return false;
        }
        versao = q.value(0).toString();
    }
    temporaria.close();
    if (!VersaoMySQLSuficiente(versao)) {
        UserInteraction::instance().messageBox(
            QStringLiteral("A versão atual do mysql é inferior a 5.5, por favor instale a versão 5.5 ou superior."),
            QStringLiteral("Versão"), 16, true);
        return false;
    }
    return true;
}

bool VersaoMySQLSuficiente(const QString &versaoServidor)
{
    // Only the leading version number counts ("10.11.6-MariaDB-0+deb12u1" -> 10.11.6).
    const QRegularExpressionMatch m = QRegularExpression(QStringLiteral("^[0-9.]+")).match(versaoServidor.trimmed());
    // Text that does not start with a digit or point is searched as a whole instead.
    QString numeros = SomenteNumeros(m.hasMatch() ? m.captured(0) : versaoServidor, {QStringLiteral(".")});
    // "5.5.0" has no fourth part to compare; it means 5.5.0.0.
    while (numeros.count(QLatin1Char('.')) < 3) numeros += QStringLiteral(".0");
    return CompararVersao(numeros, QStringLiteral("5.5.0.0")) != 2;
}

void SetVersaoProgramaTeste(const QString &versao) { g_versaoTeste = versao; }

// Compares the program's version with the recorded one first; equal versions return 0 and an older
// program returns 2 before the secondary server's data is considered. Only a newer program, no
// recorded version or a failed read gets to the last line.
int VerificarVersaoBanco(const QString &cod, TConexao &conexao, int versaoRequerida)
{
    bool secundario = false;
    int versaoBD = 0;
    try {
        const int qtde = ConfigRules_inteiro(GetConfig(QStringLiteral("MYSQL"), QStringLiteral("QTDESERV"), 1, conexao));
        const int idServ = ConfigRules_inteiro(GetConfig(QStringLiteral("MYSQL"), QStringLiteral("IDSERV"), 1, conexao));
        // Both conditions are needed: with the defaults of 1 and 1 a lone server is never
        // secondary.
        secundario = idServ != 1 && qtde > 1;
        versaoBD = ConfigRules_inteiro(GetConfig(QStringLiteral("MYSQL"), QStringLiteral("VERSAO_BD"), 0, conexao));
        const QString versaoAtual = ConfigTexto(GetConfig(cod, QStringLiteral("VersaoAtual"), QString(), conexao));
        const QString versaoArquivo = g_versaoTeste.isEmpty() ? GetFileVersion(ExecutavelPrograma()) : g_versaoTeste;
        if (!versaoAtual.isEmpty()) {
            const int r = CompararVersao(versaoArquivo, versaoAtual);
            if (r == 0) return 0;
            if (r == 2) {
                UserInteraction::instance().messageBox(
                    QStringLiteral("A Versão atual do Sistema(") + versaoArquivo + QStringLiteral(")\r") +
                        QStringLiteral("é diferente da Versão do Banco de Dados(") + versaoAtual + QStringLiteral(").\r") +
                        QStringLiteral("O Uso poderá provocar instabilidade em algumas partes do sistema."),
                    QStringLiteral("Versão"), 16, true);
                return 2;
            }
        }
    } catch (const std::exception &) {
        // As for a newer program, with what was found so far.
    }
    // With QTDESERV 3, IDSERV 2 and VERSAO_BD 40, a required 45 gives 3 and a required 40 gives 1.
    // If reading VERSAO_BD itself failed it is still 0, so a secondary server gives 3 for any
    // positive requirement.
    return secundario && versaoBD < versaoRequerida ? 3 : 1;
}

void SetUsuarioMySQL(TConexao &conexao, const QString &idOperador, const QString &nomeOperador)
{
    conexao.setSessionVariable(QStringLiteral("IdUser"), idOperador);
    conexao.setSessionVariable(QStringLiteral("User"), nomeOperador);
}

// Must use the same two names as SetUsuarioMySQL, or the last operator would stay in the session.
// The values passed are null strings, not empty ones.
void LimparUsuarioMySQL(TConexao &conexao)
{
    conexao.setSessionVariable(QStringLiteral("IdUser"), QVariant(QMetaType::fromType<QString>()));
    conexao.setSessionVariable(QStringLiteral("User"), QVariant(QMetaType::fromType<QString>()));
}

// The id is parsed to a number before it is bound, so bad input is refused without a query. No
// row, a null column and text that does not decode all give an empty result; a failed query
// raises. Unlike ExecutarSQL, it does not open a closed connection.
QByteArray GetImagemProduto(const QString &id, bool grupo, TConexao &conexao)
{
    if (id.trimmed().isEmpty()) throw EParamError(QStringLiteral("Informe a ID."));
    qint64 chave = 0;
    if (!TryParseInt64(id.trimmed(), chave)) throw EParamError(QStringLiteral("ID inválida: ") + id);
    QSqlQuery q(conexao.database());
    q.prepare(grupo ? QStringLiteral("SELECT base64\nFROM grupo_produtos_imagem\nWHERE idGrupoProduto = ?")
                    : QStringLiteral("SELECT base64\nFROM produtos_imagem\nWHERE idProduto = ?"));
    q.addBindValue(chave);
    if (!q.exec()) throw EMavoError(TextoErroBanco(q));
    QByteArray jpeg;
    if (q.next() && !q.value(0).isNull()) {
        if (auto s = Base64ToStream(q.value(0).toString())) jpeg = s->data();
    }
    return jpeg;
}

// Explains the errors a user can correct, duplicates and invalid dates, in a message box and
// returns. Anything else is raised again, so a caller must expect an exception from here.
void TratarErroGravacao(const QString &erro)
{
    if (erro.contains(QLatin1String("Duplicate entry")) || erro.contains(QLatin1String("duplicate entry"))) {
        UserInteraction::instance().messageBox(QStringLiteral("Já existe um registro com esse código."),
                                               QStringLiteral("Registro"), 16, true);
        return;
    }
    // The server's wording ("Incorrect date value: '2024-02-31' for column ...") and the old one.
    static const QRegularExpression mariadb(QStringLiteral("Incorrect (date|datetime) value: ('[^']*')[^\\r\\n]*"),
                                            QRegularExpression::CaseInsensitiveOption);
    const QRegularExpressionMatch m = mariadb.match(erro);
    if (m.hasMatch()) {
        QString t = erro;
        // Replaces the match up to the end of its line and keeps the quotes of the captured value:
        // "Incorrect date value: '2024-02-31' for column ..." becomes "'2024-02-31' não é uma data
        // válida."
        t.replace(m.capturedStart(0), m.capturedLength(0), m.captured(2) + QStringLiteral(" não é uma data válida."));
        UserInteraction::instance().messageBox(t, QStringLiteral("Registro"), 16, true);
        return;
    }
    const qsizetype p = erro.indexOf(QLatin1String("is not a valid date"), 0, Qt::CaseInsensitive);
    if (p >= 0) {
        QString t = erro;
        // 19 is the length of "is not a valid date"; change both together.
        t.replace(p, 19, QStringLiteral("não é uma data válida."));
        UserInteraction::instance().messageBox(t, QStringLiteral("Registro"), 16, true);
        return;
    }
    throw EMavoError(QStringLiteral("Erro em sttSalvar.\r") + erro);
}

QString GetCampoAutoInc(TEditQuery &query)
{
    for (int i = 0; i < query.FieldCount(); ++i)
        if (query.Field(i).AutoGenerateValue == TAutoGenerate::arAutoInc) return query.Field(i).FieldName;
    return QString();
}

// Gives a new record its key before posting. Errors end in a message box, so the caller is not
// told that the key is still missing.
void PreencherAutoInc(TEditQuery &query)
{
    try {
        const QString campo = GetCampoAutoInc(query);
        TEditField &f = query.FieldByName(campo);
        // A key is taken only for an inserted record that has none; edits use up no key, and one
        // already filled in is kept.
        if (query.State() == TDataSetState::dsInsert && f.IsNull()) f.SetValue(GetIdTabela(query));
    } catch (const std::exception &e) {
        const QString texto = dynamic_cast<const EMavoError *>(&e) ? static_cast<const EMavoError &>(e).message()
                                                                   : QString::fromUtf8(e.what());
        UserInteraction::instance().messageBox(QStringLiteral("Provavelmene falta um campo autoInc\r") + texto, query.Name(),
                                               16, true);
    }
}

// Expects the FROM clause on a line of its own, not indented. "FROM Produtos p" is lowered, loses
// its first five characters and is cut at the next space, leaving "produtos".
QString GetNomeTabela(const QStringList &sql)
{
    QString linha;
    for (const QString &l : sql) {
        linha = l.toLower();
        if (linha.startsWith(QLatin1String("from"))) break;
    }
    QString resto = linha.mid(5);
    const qsizetype b = resto.indexOf(QLatin1Char(' '));
    return (b < 0 ? resto : resto.left(b)).trimmed().toLower();
}

QString GetNomeTabela(const TEditQuery &query) { return GetNomeTabela(query.SQL()); }

bool CamposObrigatoriosPreenchidos(TEditQuery &query)
{
    for (int i = 0; i < query.FieldCount(); ++i) {
        TEditField &f = query.Field(i);
        if (f.Required && f.IsNull() && f.AutoGenerateValue != TAutoGenerate::arAutoInc) {
            UserInteraction::instance().messageBox(QStringLiteral("O campo ") + f.DisplayName() + QStringLiteral(" está vazio!"),
                                                   QStringLiteral("Ação cancelada"), 16, true);
            return false;
        }
    }
    return true;
}

// A query that is not being edited has nothing to save and counts as success. False means the user
// has already seen a message; an error TratarErroGravacao does not recognise leaves this function
// as an exception.
bool SalvarRegistro(TEditQuery &query)
{
    if (query.State() != TDataSetState::dsEdit && query.State() != TDataSetState::dsInsert) return true;
    if (!CamposObrigatoriosPreenchidos(query)) return false;
    try {
        query.Post();
        return true;
    } catch (const EMavoError &e) {
        TratarErroGravacao(e.message());
        return false;
    }
}

// True also covers a user who declined, so it does not prove that a record was deleted.
bool ApagarRegistro(TEditQuery &query)
{
    if (!query.Active() || query.IsEmpty()) {
        UserInteraction::instance().messageBox(QStringLiteral("A tabela não possui registros."), QStringLiteral("Aviso"), 16, true);
        return false;
    }
    try {
        if (UserInteraction::instance().messageBox(QStringLiteral("Deseja apagar o registro atual?"),
                                                   QStringLiteral("Apagar registro"), 36, true) == IUserInteraction::IdYes) {
            query.Delete();
            query.Refresh();
        }
        return true;
    } catch (const EMavoError &e) {
        // A failed delete is told, never silent.
        UserInteraction::instance().messageBox(QStringLiteral("Não foi possível apagar o registro.\r") + e.message(),
                                               QStringLiteral("Apagar registro"), 16, true);
        return false;
    }
}

namespace {
// Pads with empty lines so the fixed positions can be indexed; it never shortens the text.
void garantirLinhas(QStringList &sql, int n)
{
    while (sql.size() < n) sql << QString();
}
}

// Sets the added condition, replacing an earlier one rather than stacking on it. The condition
// comes without a leading WHERE or AND. A failure is not reported: the old SQL is put back.
void SQLAddWhere(TEditQuery &query, const QString &condicao, bool abrir)
{
    const QStringList copia = query.SQL();
    try {
        query.Close();
        QStringList &sql = query.SQL();
        garantirLinhas(sql, 6);
        sql.removeAt(5);
        sql.insert(5, (sql[4].trimmed().isEmpty() ? QStringLiteral("WHERE ") : QStringLiteral("AND ")) + condicao);
        if (abrir) query.Open();
    } catch (const std::exception &) {
        query.Close();
        query.SQL() = copia;
        if (abrir) {
            try {
                // If the old SQL does not open either, the query stays closed.
                query.Open();
            } catch (const std::exception &) {
            }
        }
    }
}

void SQLRemoveWhere(TEditQuery &query, bool abrir)
{
    try {
        query.Close();
        QStringList &sql = query.SQL();
        garantirLinhas(sql, 6);
        sql[5] = QString();
        if (abrir) query.Open();
    } catch (const EMavoError &e) {
        throw EMavoError(QStringLiteral("SQLRemoveWhere\r") + e.message());
    }
}

// Drops the added order and brings back a fixed ORDER BY that had been commented out. The query is
// left closed for the caller to open.
void SQLRemoveOrder(TEditQuery &query)
{
    try {
        query.Close();
        QStringList &sql = query.SQL();
        garantirLinhas(sql, 8);
        sql[7] = QString();
        const QString l7 = sql[6];
        if (!l7.isEmpty() && l7.startsWith(QLatin1Char('/'))) {
            const QString resto = l7.mid(2);
            const qsizetype ast = resto.indexOf(QLatin1Char('*'));
            sql[6] = ast < 0 ? QString() : resto.left(ast);
        }
    } catch (const EMavoError &e) {
        throw EMavoError(QStringLiteral("SQLRemoveOrder\r") + e.message());
    }
}

void SQLRemoveWhereAndOrder(TEditQuery &query)
{
    // Not reopened in between, since SQLRemoveOrder closes the query again.
    SQLRemoveWhere(query, false);
    SQLRemoveOrder(query);
}
