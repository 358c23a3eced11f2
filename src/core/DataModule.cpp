/*
 * Holds one shared module with the database connection and the prepared queries of the tables, and
 * keeps both working while the program runs. The constructor builds the queries, declares their
 * fields, hooks the connection and starts a timer that pings it and reconnects when the ping
 * fails. Queries built with events share one set of post handlers: the key is filled before a
 * post, and a duplicate key is retried a limited number of times. Each new connection is checked
 * against the update lock, and a refusal closes it and asks the program to quit. CriaUpdateSQL
 * works on the list of queries the constructor filled.
 */
#include "core/DataModule.h"
#include "core/DeviceWait.h"

#include "core/AppPaths.h"
#include "core/ClassErrors.h"
#include "core/Clock.h"
#include "core/Conversion.h"
#include "core/DbHelpers.h"
#include "core/ErrorLog.h"
#include "core/FactorySQLUpdate.h"
#include "core/InstallSettings.h"
#include "core/StringUtils.h"
#include "core/UpdateLock.h"
#include "core/UserInteraction.h"

#include <QRegularExpression>

// Set back to false when the update lock refuses a connection, so the database does not count as
// verified after that close.
bool bBancoVerificado = false;

namespace {
// Assigned only once the TDM1 constructor has returned, so nothing run by that constructor may
// call GetInstance: it would still find null and start building a second module.
TDM1 *g_dm = nullptr;
}

// Joins InitialDir and FileName into the suggested path. "C:/bkp" with "sql.sql" gives
// "C:/bkp/sql.sql"; with no InitialDir the name goes alone, without a leading slash that would
// point at the root.
QString TDialogoArquivo::ExecuteSave() const
{
    QString dir = InitialDir;
    if (!FileName.isEmpty()) dir = (dir.isEmpty() ? QString() : dir + QLatin1Char('/')) + FileName;
    return UserInteraction::instance().saveFileName(Title, dir, Filter);
}

// Unlike ExecuteSave, passes InitialDir alone; FileName plays no part when opening.
QString TDialogoArquivo::ExecuteOpen() const
{
    return UserInteraction::instance().openFileName(Title, InitialDir, Filter);
}

// Creates the module on first use. The reference is good until DeleteInstance; a later call builds
// a new module, so callers should not keep the reference across a deletion.
TDM1 &TDM1::GetInstance()
{
    if (!g_dm) g_dm = new TDM1();
    return *g_dm;
}

// Harmless when no module exists, since deleting null does nothing. The reset to null is what lets
// GetInstance build again instead of returning a destroyed object.
void TDM1::DeleteInstance()
{
    delete g_dm;
    g_dm = nullptr;
}

// Host, port, database and user are fixed here; the password is fetched from the install settings
// on each call.
TConexao::Params TDM1::ParametrosPadrao()
{
    TConexao::Params p;
    p.host = QStringLiteral("localhost");
    p.port = 3306;
    p.database = QStringLiteral("mavoserv3");
    p.user = QStringLiteral("root");
    p.password = InstallSettings::senhaBanco();
    return p;
}

// Every query of the module must be made here: UsarConexao and CriaUpdateSQL reach queries only
// through m_consultas, so one made elsewhere would keep its old connection and get no update
// statements. With eventos false the query has no key filling and no duplicate retry.
TEditQuery *TDM1::nova(const QString &nome, const QStringList &sql, bool eventos)
{
    auto *q = new TEditQuery(nome, this);
    q->SetConnection(&ZConnection());
    q->SetSQL(sql);
    if (eventos) LigarEventos(*q);
    m_consultas.push_back(q);
    return q;
}

// Order matters: the queries come first, then their master link and fields, which dereference the
// query pointers, then the connection hook and the timer.
TDM1::TDM1()
    : m_conexao(QStringLiteral("ZConnection"))
{
    SaveDialog = {QStringLiteral("Backup do Banco de dados"), QStringLiteral("sql"), QStringLiteral("sql.sql"),
                  QStringLiteral("Backup|*.sql"), QString()};
    OpenDialog = {QStringLiteral("Restore do Banco de dados"), QStringLiteral("*.sql"), QString(),
                  QStringLiteral("Restore|*.sql"), QString()};
    // Blank filler that keeps each statement at eight lines with fixed places: select on 1, extra
    // columns on 2, from on 3, joins on 4, where on 5, and order on 7 except in the two queries
    // noted below. Dropping a blank shifts every clause after it.
    const QString e;
    zqEmpresa = nova(QStringLiteral("zqEmpresa"),
                     {QStringLiteral("SELECT *"), e, QStringLiteral("FROM empresa"), e, e, e, QStringLiteral("ORDER BY razaoSocial"), e},
                     false);
    zqTipoPg = nova(QStringLiteral("zqTipoPg"),
                    {QStringLiteral("SELECT *"), e, QStringLiteral("FROM tipo_pg"), e, e, e, QStringLiteral("ORDER BY codTipoPg"), e}, true);
    // This one keeps its order on line 6.
    zqSetoresPorOperador = nova(
        QStringLiteral("zqSetoresPorOperador"),
        {QStringLiteral("SELECT se.*, ao.nomeExibicao, s.descricao AS nomeSetor, p.razaoSocial"), e,
         QStringLiteral("FROM setores_por_operador AS se"),
         QStringLiteral("LEFT JOIN acesso_operadores AS ao ON ao.idOperador = se.idOperador LEFT JOIN setores AS s ON s.idSetor = se.idSetor LEFT JOIN pessoas AS p ON p.idPessoa = se.idPessoa"),
         e, QStringLiteral("ORDER BY se.idOperador"), e, e},
        false);
    // And this one on line 8.
    zqSetores = nova(QStringLiteral("zqSetores"),
                     {QStringLiteral("SELECT *"), e, QStringLiteral("FROM setores"), e, e, e, e, QStringLiteral("ORDER BY idSetor")}, true);
    // The person's name is reached through the account (livro_caixa, contas, pessoas). The joins
    // are LEFT joins, so an entry without an account is still listed, with razaoSocial null.
    zqLivroCaixa = nova(
        QStringLiteral("zqLivroCaixa"),
        {QStringLiteral("SELECT l.*, cc.descricao AS contaCaixa, ao.login, cx.descricao AS nomeCaixa, p.razaoSocial"), e,
         QStringLiteral("FROM livro_caixa AS l"),
         QStringLiteral("LEFT JOIN contas_caixa AS cc ON cc.codContasCaixa = l.codContasCaixa LEFT JOIN acesso_operadores AS ao ON ao.idOperador = l.idOperador LEFT JOIN caixas AS cx ON cx.idCaixa = l.idCaixa LEFT JOIN contas AS ct ON ct.idConta = l.idConta LEFT JOIN pessoas AS p ON p.idPessoa = ct.idPessoa"),
         e, e, QStringLiteral("ORDER BY l.idLivroCaixa"), e},
        true);
    // contatos treats a null phone as an empty one: without tel it shows cel, without cel it shows
    // tel, and with both it shows "tel / cel". The c.* must keep parcela and qtdeParcelas, which
    // zqContasCalcFields reads.
    zqContas = nova(
        QStringLiteral("zqContas"),
        {QStringLiteral("SELECT c.*, p.razaoSocial, p.nomeFantasia,"),
         QStringLiteral("  IF(COALESCE(p.tel, '') = '', p.cel, IF(COALESCE(p.cel, '') = '', p.tel, CONCAT(p.tel, ' / ', p.cel))) AS contatos, cc.descricao AS contaCaixa, cu.descricao AS centroCusto"),
         QStringLiteral("FROM contas AS c"),
         QStringLiteral("LEFT JOIN pessoas AS p ON p.idPessoa = c.idPessoa LEFT JOIN contas_caixa AS cc ON cc.codContasCaixa = c.codContasCaixa LEFT JOIN centro_custo AS cu ON cu.idCentroCusto = c.idCentroCusto"),
         e, e, QStringLiteral("ORDER BY idConta"), e},
        true);
    zqComissoes = nova(QStringLiteral("zqComissoes"),
                       {QStringLiteral("SELECT *"), e, QStringLiteral("FROM comissoes"), e, e, e, QStringLiteral("ORDER BY idComissao"), e}, true);
    zqMaquinetaPOS = nova(QStringLiteral("zqMaquinetaPOS"),
                          {QStringLiteral("SELECT m.*, p.razaoSocial AS financeira"), e, QStringLiteral("FROM maquineta_pos AS m"),
                           QStringLiteral("LEFT JOIN pessoas AS p ON p.idPessoa = m.idFinanceira"), e, e,
                           QStringLiteral("ORDER BY idMaquinetaPOS"), e},
                          true);
    zqTabelaPrecos = nova(QStringLiteral("zqTabelaPrecos"),
                          {QStringLiteral("SELECT *"), e, QStringLiteral("FROM tabela_precos"), e, e, e, QStringLiteral("ORDER BY idTabelaPreco"), e},
                          true);
    zqMalaDireta = nova(QStringLiteral("zqMalaDireta"),
                        {QStringLiteral("SELECT *"), e, QStringLiteral("FROM mala_direta"), e, e, e, QStringLiteral("ORDER BY idMalaDireta"), e},
                        true);
    zqNcm = nova(QStringLiteral("zqNcm"),
                 {QStringLiteral("SELECT codNcm, descricao, pInternacional, pNacional, pEstadual, pMunicipal"), e,
                  QStringLiteral("FROM ncm"), e, e, e, QStringLiteral("ORDER BY codNcm"), e},
                 false);
    zqEstoque = nova(QStringLiteral("zqEstoque"),
                     {QStringLiteral("SELECT e.*"), e, QStringLiteral("FROM estoque AS e"), e, e, e, QStringLiteral("ORDER BY e.idEstoque"), e}, true);
    zqCaixas = nova(QStringLiteral("zqCaixas"),
                    {QStringLiteral("SELECT *"), e, QStringLiteral("FROM caixas"), e, e, e, QStringLiteral("ORDER BY idCaixa"), e}, true);
    zqOperadorCaixa = nova(QStringLiteral("zqOperadorCaixa"),
                           {QStringLiteral("SELECT oc.*, ao.login, cx.descricao AS nomeCaixa"), e, QStringLiteral("FROM operador_caixa AS oc"),
                            QStringLiteral("LEFT JOIN acesso_operadores AS ao ON ao.idOperador = oc.idOperador LEFT JOIN caixas AS cx ON cx.idCaixa = oc.idCaixa"),
                            e, e, QStringLiteral("ORDER BY oc.idCaixa"), e},
                           false);
    // Client and city are found through the sale (entrega, vendas, pessoas, cidades); a delivery
    // whose sale is absent stays in the list with both null.
    zqEntrega = nova(QStringLiteral("zqEntrega"),
                     {QStringLiteral("SELECT e.*, ao.nomeExibicao AS responsavel, p.razaoSocial AS cliente, ci.nome AS cidade"), e,
                      QStringLiteral("FROM entrega AS e"),
                      QStringLiteral("LEFT JOIN acesso_operadores AS ao ON ao.idOperador = e.idOperador LEFT JOIN vendas AS v ON v.idVenda = e.idVenda LEFT JOIN pessoas AS p ON p.idPessoa = v.idPessoa LEFT JOIN cidades AS ci ON ci.codCidade = p.codCidade"),
                      e, e, QStringLiteral("ORDER BY e.idEntrega"), e},
                     true);
    zqEntregaItens = nova(QStringLiteral("zqEntregaItens"),
                          {QStringLiteral("SELECT *"), e, QStringLiteral("FROM entrega_itens"), e, QStringLiteral("WHERE idEntrega = :idEntrega"), e,
                           QStringLiteral("ORDER BY idEntrega, idItem"), e},
                          true);
    // The name here is the same as the :idEntrega parameter in the detail's WHERE; rename them
    // together.
    zqEntregaItens->SetMaster(zqEntrega, {QStringLiteral("idEntrega")});
    zqContas->OnCalcFields = [this](TEditQuery &q) { zqContasCalcFields(q); };
    // Must follow the creation of all queries, because it adds fields to them through their
    // pointers.
    definirCampos();

    ligarConexao(m_conexao);
    // In milliseconds: the connection is checked every 10 seconds.
    m_timer.setInterval(10000);
    connect(&m_timer, &QTimer::timeout, this, &TDM1::TimerReconectTimer);
    m_timer.start();
}

// The connect handlers capture this. An external connection may outlive the module, so its handler
// is removed here; otherwise its next connect would call into a destroyed object. The external
// connection itself is not deleted.
TDM1::~TDM1()
{
    if (m_externa) m_externa->setAfterConnect({});
    m_conexao.setAfterConnect({});
}

void TDM1::ligarConexao(TConexao &c)
{
    c.setAfterConnect([this](TConexao &x) { ZConnectionAfterConnect(x); });
}

// The previous external connection is unhooked first, so it no longer reports to this module. The
// new pointer is stored but not owned: it must stay alive until it is replaced or the module is
// destroyed, as both call through it. The hook and every registered query are then moved to what
// ZConnection() returns.
void TDM1::UsarConexao(TConexao *conexao)
{
    if (m_externa) m_externa->setAfterConnect({});
    m_externa = conexao;
    ligarConexao(ZConnection());
    for (TEditQuery *q : m_consultas) q->SetConnection(&ZConnection());
}

// Declares the company fields from a table, the calculated instalment field and the generated
// keys.
void TDM1::definirCampos()
{
    // mascara holds a short key such as "cep", not the mask itself; the loop below translates it.
    struct Def { const char *nome; QMetaType::Type tipo; int tam; const char *rotulo; bool obrig; bool visivel; const char *mascara; };
    const QString cnpj = QStringLiteral("99.999.999\\/9999-99;0;_");
    const QString cpf = QStringLiteral("999.999.999-99;0;_");
    const QString cep = QStringLiteral("99.999-999;0;_");
    const QString fone = QStringLiteral("(99)9999-9999;0;_");
    const QMetaType::Type T = QMetaType::QString, I = QMetaType::Int, F = QMetaType::Double;
    // Masked columns are sized for the formatted text: a cnpj as 99.999.999/9999-99 takes 18
    // characters, a cpf 14, a cep 10 and a phone 13. Numeric columns carry size 0.
    const Def defs[] = {
        {"razaoSocial", T, 45, "Razão Social", true, true, ""}, {"nomeFantasia", T, 45, "Nome Fantasia", true, true, ""},
        {"cnpj", T, 18, "CNPJ", true, true, "cnpj"}, {"ie", T, 20, "Ins. Estatual", false, true, ""},
        {"im", T, 15, "Ins. Municipal", false, true, ""}, {"cnae", T, 7, "CNAE", false, true, ""},
        {"crt", I, 0, "CRT", false, true, ""}, {"codigoReceita", T, 5, "", false, false, ""},
        {"codCidade", T, 7, "", false, false, ""}, {"cidade", T, 30, "Cidade", false, true, ""},
        {"uf", T, 2, "UF", false, true, ""}, {"bairro", T, 30, "Bairro", false, true, ""},
        {"logradouro", T, 40, "Logradouro", false, true, ""}, {"numero", T, 5, "Nº", false, true, ""},
        {"complemento", T, 15, "Cmpl.", false, true, ""}, {"cep", T, 10, "CEP", false, true, "cep"},
        {"tel", T, 13, "Telefone", false, true, "fone"}, {"email", T, 100, "", false, true, ""},
        {"homePage", T, 100, "", false, true, ""}, {"ambiente", I, 0, "", false, true, ""},
        {"aguardando", T, 150, "", false, true, ""}, {"arquivadas", T, 150, "", false, true, ""},
        {"enviar", T, 150, "", false, true, ""}, {"enviadas", T, 150, "", false, true, ""},
        {"retorno", T, 150, "", false, true, ""}, {"recusadas", T, 150, "", false, true, ""},
        {"Suframa", T, 9, "", false, true, ""}, {"cpf", T, 14, "", false, true, "cpf"},
        {"perfil", T, 1, "", false, true, ""}, {"tpAtividade", T, 1, "", false, true, ""},
        {"contadorNome", T, 45, "", false, true, ""}, {"contadorCpf", T, 14, "", false, true, "cpf"},
        {"contadorCrc", T, 11, "", false, true, ""}, {"contadorCnpj", T, 18, "", false, true, "cnpj"},
        {"contadorCodCidade", T, 7, "", false, true, ""}, {"contadoruf", T, 2, "", false, true, ""},
        {"contadorcidade", T, 30, "", false, true, ""}, {"contadorBairro", T, 30, "", false, true, ""},
        {"contadorLogradouro", T, 30, "", false, true, ""}, {"contadorNumero", T, 5, "", false, true, ""},
        {"contadorComplemento", T, 15, "", false, true, ""}, {"contadorCep", T, 10, "", false, true, "cep"},
        {"contadorTel", T, 13, "", false, true, "fone"}, {"contadorFax", T, 13, "", false, true, "fone"},
        {"contadorEMail", T, 100, "", false, true, ""}, {"diaPagamentoICMS", I, 0, "", false, true, ""},
        {"diasAtrazo", I, 0, "", false, true, ""}, {"multa", F, 0, "", false, true, ""},
        {"jurosDia", F, 0, "", false, true, ""}, {"lucro", T, 1, "", false, false, ""},
        {"tributacaoIss", I, 0, "", false, true, ""}, {"pastaISS", T, 150, "", false, true, ""},
        {"cnaeSecundarios", T, 150, "", false, true, ""}, {"pNfse", T, 30, "", false, true, ""},
        {"idToken", T, 6, "", false, true, ""}, {"csc", T, 36, "", false, true, ""},
    };
    for (const Def &d : defs) {
        TEditField &f = zqEmpresa->AddField(QString::fromUtf8(d.nome), d.tipo, d.tam);
        // The labels hold accented letters, so they are read as UTF-8; Latin-1 would garble "Razão
        // Social".
        f.DisplayLabel = QString::fromUtf8(d.rotulo);
        f.Required = d.obrig;
        f.Visible = d.visivel;
        // A key that matches none of the four masks leaves the field without a mask, with no
        // error, so a misspelt key goes unnoticed.
        const QString m = QString::fromLatin1(d.mascara);
        f.EditMask = m == QLatin1String("cnpj") ? cnpj : m == QLatin1String("cpf") ? cpf : m == QLatin1String("cep") ? cep
                   : m == QLatin1String("fone") ? fone : QString();
    }
    // zqContasCalcFields finds this field by name. Its text, such as "001 / 012", takes 9 of the
    // 10 characters.
    TEditField &parcelas = zqContas->AddCalculatedField(QStringLiteral("Parcelas"), QMetaType::QString, 10);
    parcelas.DisplayLabel = QStringLiteral("Qtde. Parcelas");
    parcelas.DisplayWidth = 5;
    // Keys handed out by getId.
    const std::pair<TEditQuery *, const char *> chaves[] = {
        {zqSetores, "idSetor"},       {zqLivroCaixa, "idLivroCaixa"},   {zqContas, "idConta"},
        {zqComissoes, "idComissao"},  {zqMaquinetaPOS, "idMaquinetaPOS"}, {zqTabelaPrecos, "idTabelaPreco"},
        {zqMalaDireta, "idMalaDireta"}, {zqEstoque, "idEstoque"},        {zqCaixas, "idCaixa"},
        {zqEntrega, "idEntrega"},
    };
    // The key is declared as 64-bit and marked as generated. zqTipoPg and zqEntregaItens have the
    // post events but no entry in this list.
    for (const auto &[q, campo] : chaves) q->AddField(QString::fromLatin1(campo), QMetaType::LongLong).AutoGenerateValue = TAutoGenerate::arAutoInc;
}

// One set of handlers serves every query passed in, whatever the table; each handler works on the
// query it receives.
void TDM1::LigarEventos(TEditQuery &q)
{
    q.BeforePost = [this](TEditQuery &x) { zqPessoasBeforePost(x); };
    q.AfterPost = [this](TEditQuery &x) { zqPessoasAfterPost(x); };
    q.OnPostError = [this](TEditQuery &x, TPostError &e, TDataAction &a) { zqPessoasPostError(x, e, a); };
}

// Pings first and reconnects only when the ping fails, so a healthy connection is left alone. A
// tick skipped during a device wait is not made up; the next one comes 10 seconds later.
void TDM1::TimerReconectTimer()
{
    // A device wait pumps events: the connection belongs to the caller until it ends.
    if (DeviceWait::active()) return;
    // Nothing may escape from here: Qt does not support exceptions thrown from a slot into its
    // event loop.
    try {
        TConexao &c = ZConnection();
        if (!c.ping()) c.reconnect();
    } catch (...) {
        // The next tick tries again.
    }
}

// Runs after each connect, reconnects included, so a lock taken while the program was running is
// noticed too. When the lock allows the connection nothing else happens.
void TDM1::ZConnectionAfterConnect(TConexao &c)
{
    if (TTravaAtualizacao(c).ChecaPermissaoConexao()) return;
    UserInteraction::instance().messageBox(
        QStringLiteral("O Banco de dados está sendo atualizado por outra máquina por favor tente novamente mais tarde"),
        QStringLiteral("Atualização do banco de dados"), 64, true);
    // Closed before the quit request, so that code still running until the program ends does not
    // work on a database being updated.
    c.close();
    bBancoVerificado = false;
    UserInteraction::instance().requestQuit();
}

void TDM1::zqPessoasBeforePost(TEditQuery &q) { PreencherAutoInc(q); }

// A post that succeeds ends the run of failures. The counter is one for the whole module, not one
// per query.
void TDM1::zqPessoasAfterPost(TEditQuery &) { PrimaryViolationCount = 0; }

// The day is part of the name, so errors are gathered in one file per day.
QString TDM1::ArquivoPostError()
{
    return AppPaths::dataDir() + QStringLiteral("/Log/PostError ") + FormatarDataHora(QStringLiteral("yyyy_mm_dd"), Clock::now()) +
           QStringLiteral(".txt");
}

// Logs every failure, then decides. Only a duplicate gets a retry; for other errors action and
// message stay as the caller set them, and the error takes its normal course.
void TDM1::zqPessoasPostError(TEditQuery &q, TPostError &e, TDataAction &action)
{
    QString linha = GetNomeTabela(q) + QStringLiteral(": ") + e.Message + QStringLiteral(": ");
    // Appends the row's values in field order, each followed by a comma, so the log shows what was
    // being saved.
    for (int i = 0; i < q.FieldCount(); ++i) linha += q.Field(i).AsString() + QLatin1Char(',');
    AnexarLinhaLog(ArquivoPostError(), linha);

    // Caps the retries. Starting from 0, four duplicates in a row raise the counter to 4 and are
    // retried; the fifth finds 4 > 3, resets the counter and lets the error through. Without the
    // cap a lasting duplicate would loop forever.
    if (PrimaryViolationCount > 3) {
        PrimaryViolationCount = 0;
        return;
    }
    ++PrimaryViolationCount;
    // 1062 is MySQL's duplicate-key error; the message text is the second test, for errors that
    // arrive without that code.
    const bool duplicado = e.NativeError == 1062 || e.Message.contains(QLatin1String("Duplicate entry "));
    if (!duplicado) {
        PrimaryViolationCount = 0;
        return;
    }
    // A duplicate of the key getId handed out: take a fresh one, or every retry meets it again.
    const QString campo = GetCampoAutoInc(q);
    // Only an insert may change its key; in an edit the key identifies the existing row.
    if (!campo.isEmpty() && q.State() == TDataSetState::dsInsert) {
        static const QRegularExpression re(QStringLiteral("Duplicate entry '([^']*)' for key '([^']*)'"));
        const QRegularExpressionMatch m = re.match(e.Message);
        TEditField &f = q.FieldByName(campo);
        // For "Duplicate entry '57' for key 'PRIMARY'" the key is cleared only if the field holds
        // 57. A clash on another unique index keeps the key, since a new one would not cure it.
        if (m.hasMatch() && m.captured(1) == f.AsString() && m.captured(2).compare(QLatin1String("PRIMARY"), Qt::CaseInsensitive) == 0)
            f.Clear();
    }
    // Comes after the clearing above, so that an emptied key is filled again before the retry.
    PreencherAutoInc(q);
    action = TDataAction::daRetry;
    e.Message.clear();
}

// Shows instalment and total padded to three digits: parcela 1 of qtdeParcelas 12 becomes "001 /
// 012".
void TDM1::zqContasCalcFields(TEditQuery &q)
{
    q.FieldByName(QStringLiteral("Parcelas"))
        .SetValue(PadLeft(q.FieldByName(QStringLiteral("parcela")).AsString(), QStringLiteral("0"), 3) + QStringLiteral(" / ") +
                  PadLeft(q.FieldByName(QStringLiteral("qtdeParcelas")).AsString(), QStringLiteral("0"), 3));
}

// Call it once the fields are in place: the width loop sees only fields already present in each
// query. An EMavoError is rethrown with this method's name in front; other exceptions pass
// unchanged.
void TDM1::CriaUpdateSQL()
{
    try {
        for (TEditQuery *q : m_consultas) {
            for (int i = 0; i < q->FieldCount(); ++i) {
                TEditField &f = q->Field(i);
                // Only widens, and only visible fields: a width of 5 under a 14-letter title
                // becomes 14, while a wider column keeps its width.
                if (f.Visible && f.DisplayWidth < f.DisplayName().length()) f.DisplayWidth = int(f.DisplayName().length());
            }
        }
        // Every table's columns in one statement: start-up waits for it.
        TFactorySQLUpdate::Create(m_consultas);
    } catch (const EMavoError &e) {
        throw EMavoError(QStringLiteral("TDM1.CriaUpdateSQL: ") + e.message());
    }
}
