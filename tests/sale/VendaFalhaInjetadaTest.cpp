// Finishing a sale when the server refuses a row, a setting or a fee row is missing, or a
// product cannot go on the fiscal document: nothing of the sale stays, the numbering range is
// not raised, the controller is as before, and the retry then writes what a first attempt would.
#include "core/ClassErrors.h"
#include "core/Connection.h"
#include "core/Clock.h"
#include "core/ErrorLog.h"
#include "sale/MovimentacaoBlo.h"
#include "sale/Venda.h"
#include "sat/SatDto.h"
#include "AmbienteVenda.h"
#include "support/ConflitoInjetado.h"
#include "support/TestDatabase.h"
#include "support/TestEnv.h"

#include <QFile>
#include <QSqlQuery>
#include <gtest/gtest.h>

namespace {

QString scalar(TConexao &c, const QString &sql)
{
    QSqlQuery q(c.database());
    if (!q.exec(sql) || !q.next()) return QStringLiteral("<none>");
    return q.value(0).isNull() ? QStringLiteral("NULL") : q.value(0).toString();
}

// Every row finishing writes and how they hang together. Keys are left out: like
// auto-increment values they are handed out outside the transaction, so a rolled-back
// attempt uses some up.
QStringList fotografia(TConexao &c)
{
    const char *consultas[] = {
        "SELECT GROUP_CONCAT(CONCAT_WS(':', status, dtVenda) ORDER BY idVenda) FROM vendas",
        "SELECT GROUP_CONCAT(CONCAT_WS(':', idItem, idProduto, qtde) ORDER BY idVendaItem) FROM itens_vendas",
        // the key up to its numeric code, which each attempt draws anew
        "SELECT GROUP_CONCAT(CONCAT_WS(':', tpNota, stMov, numNF, LEFT(chaveNFe, 35), troco) ORDER BY idMovimentacao) FROM movimentacao",
        "SELECT GROUP_CONCAT(CONCAT_WS(':', idProduto, qtde) ORDER BY idMovimentacaoItem) FROM itens",
        "SELECT GROUP_CONCAT(CONCAT_WS(':', tpOrigem, tipo, status, valor, codTipoPg, dtVencimento) ORDER BY idConta) FROM contas",
        "SELECT COUNT(*) FROM livro_caixa",
        "SELECT GROUP_CONCAT(CONCAT_WS(':', especie, ultimoNumero) ORDER BY idAidf) FROM aidfs",
        "SELECT CONCAT_WS(':', (SELECT COUNT(*) FROM itens_vendas i JOIN vendas v USING (idVenda)),"
        " (SELECT COUNT(*) FROM itens i JOIN movimentacao m USING (idMovimentacao) JOIN vendas v ON v.idVenda = m.idVenda),"
        " (SELECT COUNT(*) FROM contas c JOIN movimentacao m ON c.tpOrigem = 'MOV' AND c.idOrigem = m.idMovimentacao))",
    };
    QStringList r;
    for (const char *s : consultas) r << scalar(c, QString::fromLatin1(s));
    return r;
}

// The shop both tests sell in: one product, cash and a debit card whose terminal and brand
// have their fee row, an NFC-e and a CF-e range.
const char *const kLoja =
    "INSERT INTO produtos (idProduto, nome, tpManufatura, cstICMS, pICMS, cstPIS, cstCOFINS, cstIPI, codCfop, un, ncm)"
    " VALUES (1, 'P1', 'T', '00', 18, '01', '01', '99', '5102', 'UN', '09012100');"
    "INSERT INTO produtos_estoque (idProduto, idEstoque, estoque) VALUES (1, 1, 100);"
    "INSERT INTO tipo_pg (codTipoPg, descricao, parcelado, tPag) VALUES ('01', 'DINHEIRO', 'N', 1), ('04', 'CARTAO DEBITO', 'N', 4);"
    "INSERT INTO maquineta_pos (idMaquinetaPos, descricao, idFinanceira) VALUES (1, 'POS 1', NULL);"
    "INSERT INTO bandeiras_taxas (idMaquinetaPOS, idBandeira, debito) VALUES (1, 1, 0);"
    "INSERT INTO aidfs (idAidf, AIDF, especie, serie, ultimoNumero, numFinal) VALUES (1, 'NFCE', 'NFCe', 1, 0, 999),"
    " (2, 'SAT', 'CFe', 1, 0, 999999);"
    "INSERT INTO configuracoes VALUES ('INFOGERAL', 'CODCONTASCAIXAVENDA', '1.01.001');";

// Two units of 10,00 paid 15,00 in cash (5,00 change) and 10,00 by debit card.
void montarVenda(TVenda &venda)
{
    auto it = std::make_unique<TItemVendaDto>();
    it->IdProduto = 1;
    it->Nome = QStringLiteral("P1");
    it->Tipo = QStringLiteral("P");
    it->IdEstoque = 1;
    it->Qtde = Currency::parse(QStringLiteral("2"));
    it->ValUn = Currency::parse(QStringLiteral("10"));
    venda.AddItem(std::move(it));
    auto dinheiro = std::make_shared<TFormaPgtoDto>();
    dinheiro->CodTipoPg = QStringLiteral("01");
    dinheiro->SetTipoNFCe(TTipoNFCe::Dinheiro);
    dinheiro->Tipo = TTipoFormaPgto::Entrada;
    dinheiro->Valor = Currency::parse(QStringLiteral("15"));
    auto cartao = std::make_shared<TFormaPgtoDto>();
    cartao->CodTipoPg = QStringLiteral("04");
    cartao->SetTipoNFCe(TTipoNFCe::CartaoDebito);
    cartao->Tipo = TTipoFormaPgto::Entrada;
    cartao->Valor = Currency::parse(QStringLiteral("10"));
    cartao->IdMaquineta = 1;
    cartao->IdBandeira = 1;
    auto lista = std::make_shared<TListaFormaPgto>();
    lista->Add(dinheiro);
    lista->Add(cartao);
    venda.SetPagamento(lista);
}

// What a first attempt writes, on a database where nothing fails; *contas gets the sum of its receivables.
QStringList primeiraTentativa(QString *contas = nullptr)
{
    TAmbienteVenda amb;
    TTestDatabase db;
    if (!db.ok()) return {db.error()};
    db.runSql(QString::fromUtf8(kLoja));
    TVenda venda(&db.conexao(), TModoVenda::VendaBalcao);
    montarVenda(venda);
    const TReturnBoolean r = venda.PreFinalizar(TTipoEmissaoDocumento::NFCe);
    if (r.HasError) return {r.Mensage};
    db.conexao().Commit();
    if (contas) *contas = scalar(db.conexao(), QStringLiteral("SELECT SUM(valor) FROM contas WHERE tpOrigem = 'MOV'"));
    return fotografia(db.conexao());
}

// A refused step comes back as a failed result or is raised, after the undo in both cases.
template <typename Passo>
QString falhaDe(Passo passo)
{
    try {
        const TReturnBoolean r = passo();
        return r.HasError ? r.Mensage : QStringLiteral("<aceito>");
    } catch (const EMavoError &e) {
        return e.message();
    }
}

struct Falha {
    const char *nome;
    const char *falha;      // SQL that makes the finishing fail (nullptr: the station has no cash register)
    const char *desfazer;   // SQL that puts it right
    const char *mensagem;
};

void aplicar(TTestDatabase &db, const char *sql, bool semCaixa)
{
    if (sql) ASSERT_TRUE(db.runSql(QString::fromUtf8(sql)));
    else TVenda::SetEstacao({semCaixa ? 0 : 1, QStringLiteral("3"), QStringLiteral("OPERADOR3"), false});
}

TEST(VendaFalhaInjetada, RefusedRowMissingSettingOrFeeRowLeavesNothingAndTheRetryWritesAFirstAttempt)
{
    const std::vector<Falha> casos = {
        {"contas recusada",
         "DELIMITER //\nCREATE TRIGGER recusa_conta BEFORE INSERT ON contas FOR EACH ROW"
         " BEGIN SIGNAL SQLSTATE '45000' SET MESSAGE_TEXT = 'conta recusada'; END//\nDELIMITER ;\n",
         "DROP TRIGGER recusa_conta", "conta recusada"},
        {"itens recusado",
         "DELIMITER //\nCREATE TRIGGER recusa_itens BEFORE INSERT ON itens FOR EACH ROW"
         " BEGIN SIGNAL SQLSTATE '45000' SET MESSAGE_TEXT = 'item da movimentacao recusado'; END//\nDELIMITER ;\n",
         "DROP TRIGGER recusa_itens", "item da movimentacao recusado"},
        {"conta do caixa ausente", "DELETE FROM configuracoes WHERE chave = 'CODCONTASCAIXAVENDA'",
         "INSERT INTO configuracoes VALUES ('INFOGERAL', 'CODCONTASCAIXAVENDA', '1.01.001')",
         "Selecione um plano de contas do caixa em Manutenção >> Configurações livres >> Vendas >> Conta Caixa padrão."},
        {"taxa do cartão ausente", "DELETE FROM bandeiras_taxas",
         "INSERT INTO bandeiras_taxas (idMaquinetaPOS, idBandeira, debito) VALUES (1, 1, 0)",
         "Informe a taxa para a maquineta e bandeiras selecionadas"},
    };

    // What a first attempt writes, on a database where nothing fails.
    QString contas;
    const QStringList esperado = primeiraTentativa(&contas);
    ASSERT_GE(esperado.size(), 7) << esperado.join(QLatin1Char(' ')).toStdString();
    EXPECT_EQ(esperado[6], QStringLiteral("NFCe:1,CFe:0"));
    EXPECT_EQ(contas, QStringLiteral("20"));

    for (const Falha &c : casos) {
        SCOPED_TRACE(c.nome);
        TAmbienteVenda amb;
        TTestDatabase db;
        ASSERT_DB(db);
        ASSERT_TRUE(db.runSql(QString::fromUtf8(kLoja)));
        TVenda venda(&db.conexao(), TModoVenda::VendaBalcao);
        montarVenda(venda);
        db.conexao().Commit();

        aplicar(db, c.falha, true);
        const QStringList antes = fotografia(db.conexao());
        db.conexao().Commit();
        const QString mensagem = falhaDe([&] { return venda.PreFinalizar(TTipoEmissaoDocumento::NFCe); });
        EXPECT_TRUE(mensagem.contains(QString::fromUtf8(c.mensagem))) << mensagem.toStdString();
        db.conexao().Commit();   // the window's later commit must not store half a sale
        EXPECT_EQ(fotografia(db.conexao()), antes) << "nothing new anywhere, the range not raised";
        EXPECT_EQ(venda.GetDados()->IdVenda, 0);
        EXPECT_EQ(venda.GetDados()->Status, TStatusVenda::svAberta);
        EXPECT_TRUE(venda.GetVendaBlo()->NewVenda());
        EXPECT_EQ(venda.GetIdMovimentacao(), 0);
        EXPECT_EQ(venda.GetMovimentancaoBlo()->Registro().NumNf, 0);
        EXPECT_EQ(venda.GetTroco(), Currency::parse(QStringLiteral("5")));

        db.conexao().Commit();   // the reads end, so a schema change is not kept waiting
        ASSERT_TRUE(db.runSql(QString::fromUtf8(c.desfazer)));
        auto r = venda.PreFinalizar(TTipoEmissaoDocumento::NFCe);
        ASSERT_FALSE(r.HasError) << r.Mensage.toStdString();
        db.conexao().Commit();
        EXPECT_EQ(fotografia(db.conexao()), esperado);
        EXPECT_EQ(venda.GetMovimentancaoBlo()->Registro().NumNf, 1);
    }
}

// A CF-e sale that could not be finished is refused before it reaches the device, with the
// text Finalizar would give; if the fault appears after the device issued the CF-e, the
// issued CF-e goes to the error log and repeating Finalizar with the held data finishes it.
TEST(VendaFalhaInjetada, CFeThatCouldNotBeFinishedIsRefusedBeforeTheDevice)
{
    const std::vector<Falha> casos = {
        {"taxa do cartão ausente", "DELETE FROM bandeiras_taxas",
         "INSERT INTO bandeiras_taxas (idMaquinetaPOS, idBandeira, debito) VALUES (1, 1, 0)",
         "Informe a taxa para a maquineta e bandeiras selecionadas"},
        {"CST IPI ausente", "UPDATE produtos SET cstIPI = NULL", "UPDATE produtos SET cstIPI = '99'",
         "Informe o CST IPI do produto 1 - P1"},
        {"CFOP ausente", "UPDATE produtos SET codCfop = NULL", "UPDATE produtos SET codCfop = '5102'",
         "Informe o CFOP para NFC-e/CF-e do produto 1 - P1"},
        {"conta do caixa ausente", "DELETE FROM configuracoes WHERE chave = 'CODCONTASCAIXAVENDA'",
         "INSERT INTO configuracoes VALUES ('INFOGERAL', 'CODCONTASCAIXAVENDA', '1.01.001')",
         "Selecione um plano de contas do caixa em Manutenção >> Configurações livres >> Vendas >> Conta Caixa padrão."},
        {"estação sem caixa", nullptr, nullptr,
         "Selecione um caixa em: Manutenção >> Configurações livres >> Vendas >> Caixa padrão."},
        {"taxa da credenciadora sem forma de pagamento",
         "UPDATE maquineta_pos SET idFinanceira = 50; DELETE FROM tipo_pg WHERE codTipoPg = '04'",
         "INSERT INTO tipo_pg (codTipoPg, descricao, parcelado, tPag) VALUES ('04', 'CARTAO DEBITO', 'N', 4)",
         "Forma de pagamento 04 não cadastrada."},
        {"conta do RT ausente", "DELETE FROM configuracoes WHERE chave = 'CODCONTASCAIXART'",
         "INSERT INTO configuracoes VALUES ('INFOGERAL', 'CODCONTASCAIXART', '2.02')",
         "Selecione um plano de contas do caixa em Manutenção >> Configurações livres >> Vendas >> Conta Caixa RT."},
        {"pontos de fidelidade mal configurados",
         "DELETE FROM configuracoes WHERE grupo = 'CARTAOFIDELIDADE';"
         " INSERT INTO configuracoes VALUES ('CARTAOFIDELIDADE', 'ATIVADO', 'True'), ('CARTAOFIDELIDADE', 'PONTOSPORVALORPAGO', 'x')",
         "UPDATE configuracoes SET valor = '1' WHERE chave = 'PONTOSPORVALORPAGO'",
         "Configuração CartaoFidelidade/PontosPorValorPago inválida: \"x\"."},
    };
    for (const Falha &c : casos) {
        SCOPED_TRACE(c.nome);
        TTestHome home;
        TAmbienteVenda amb;
        TTestDatabase db;
        ASSERT_DB(db);
        ASSERT_TRUE(db.runSql(QString::fromUtf8(kLoja) +
                              QStringLiteral("INSERT INTO pessoas (idPessoa, razaoSocial) VALUES (9, 'CLIENTE9'), (50, 'CREDENCIADORA');")));
        TVenda venda(&db.conexao(), TModoVenda::VendaBalcao);
        montarVenda(venda);
        venda.SetCliente(9);
        venda.GetDados()->IdPessoaRT = 9;   // an RT share of 1,50 goes to the customer
        venda.GetDados()->VRT = Currency::parse(QStringLiteral("1.5"));
        ASSERT_TRUE(db.runSql(QStringLiteral("INSERT INTO configuracoes VALUES ('INFOGERAL', 'CODCONTASCAIXART', '2.02');")));
        db.conexao().Commit();
        const auto quebrar = [&] { aplicar(db, c.falha, true); };
        const auto consertar = [&] {
            db.conexao().Commit();
            aplicar(db, c.desfazer, false);
        };

        // Refused before the device: nothing written, no CF-e data to send.
        quebrar();
        const QStringList antes = fotografia(db.conexao());
        db.conexao().Commit();
        const QString antesDoAparelho = falhaDe([&] { return venda.PreFinalizar(TTipoEmissaoDocumento::CFe); });
        EXPECT_EQ(antesDoAparelho, QString::fromUtf8(c.mensagem));
        db.conexao().Commit();
        EXPECT_EQ(fotografia(db.conexao()), antes);
        EXPECT_EQ(venda.GetDados()->IdVenda, 0);
        EXPECT_EQ(venda.GetDados()->Status, TStatusVenda::svAberta);
        EXPECT_EQ(venda.GetSAT()->Itens.Count(), 0);
        EXPECT_EQ(venda.GetSAT()->Pagamento.Count(), 0);

        // Put right, the sale is saved open with its CF-e data; the device issues the CF-e.
        consertar();
        auto r = venda.PreFinalizar(TTipoEmissaoDocumento::CFe);
        ASSERT_FALSE(r.HasError) << r.Mensage.toStdString();
        db.conexao().Commit();
        ASSERT_EQ(venda.GetSAT()->Itens.Count(), 1);
        const qint64 idVenda = venda.GetDados()->IdVenda;
        venda.GetSAT()->NumSerie = 900123456;
        venda.GetSAT()->NumCFe = 4321;
        venda.GetSAT()->Chave = QStringLiteral("CFe35261211111111000191590009001234560043215");

        // The same fault after the device: Finalizar gives the same text and logs the CF-e.
        quebrar();
        const QStringList aberta = fotografia(db.conexao());
        db.conexao().Commit();
        const QString depoisDoAparelho = falhaDe([&] { return venda.Finalizar(TTipoEmissaoDocumento::CFe); });
        EXPECT_EQ(depoisDoAparelho, antesDoAparelho);
        db.conexao().Commit();
        EXPECT_EQ(fotografia(db.conexao()), aberta);
        EXPECT_EQ(venda.GetDados()->Status, TStatusVenda::svAberta);
        EXPECT_EQ(venda.GetDados()->IdVenda, idVenda);
        QFile log(ArquivoLogErro());
        ASSERT_TRUE(log.open(QIODevice::ReadOnly));
        const QString texto = QString::fromUtf8(log.readAll());
        EXPECT_TRUE(texto.contains(QStringLiteral("venda %1: série 900123456, número 4321, chave "
                                                  "CFe35261211111111000191590009001234560043215").arg(idVenda)))
            << texto.toStdString();

        // Repeated with the held CF-e data, the finishing completes.
        consertar();
        r = venda.Finalizar(TTipoEmissaoDocumento::CFe);
        ASSERT_FALSE(r.HasError) << r.Mensage.toStdString();
        db.conexao().Commit();
        EXPECT_EQ(scalar(db.conexao(), QStringLiteral("SELECT status FROM vendas WHERE idVenda = %1").arg(idVenda)), QStringLiteral("F"));
        EXPECT_EQ(scalar(db.conexao(), QStringLiteral("SELECT CONCAT_WS('|', tpNota, stMov, numFabricacao, numNF, chaveNFe)"
                                                      " FROM movimentacao WHERE idMovimentacao = %1")
                                           .arg(venda.GetIdMovimentacao())),
                  QStringLiteral("CFe|E|900123456|4321|CFe35261211111111000191590009001234560043215"));
        EXPECT_EQ(scalar(db.conexao(), QStringLiteral("SELECT GROUP_CONCAT(CONCAT_WS(':', tipo, valor) ORDER BY idConta)"
                                                      " FROM contas WHERE tpOrigem = 'MOV' AND idOrigem = %1")
                                           .arg(venda.GetIdMovimentacao())),
                  QStringLiteral("C:10,C:10,D:1.5"));
    }
}

// The server aborts the finishing for a conflict with another station's transaction (a
// deadlock, or on a cluster another node's commit), at any statement: the finishing and its
// commit are repeated from the start and write what a first attempt would, with no failure
// for the cashier; only when the repeats run out does the cashier read why, in Portuguese.
TEST(VendaFalhaInjetada, AConflictAtAnyStatementIsRepeatedAndWritesTheSaleOnce)
{
    struct Caso {
        const char *tabela;   // where the conflict strikes
        int conflitos;
        bool finaliza;
    };
    const Caso casos[] = {
        {"vendas", 1, true},
        {"movimentacao", 2, true},
        {"contas", 1, true},
        {"itens", ConflitoBanco::kTentativas, false},
    };
    const QStringList esperado = primeiraTentativa();
    for (const Caso &c : casos) {
        SCOPED_TRACE(c.tabela);
        TAmbienteVenda amb;
        TTestDatabase db;
        ASSERT_DB(db);
        ASSERT_TRUE(db.runSql(QString::fromUtf8(kLoja) + GatilhoConflito(QString::fromLatin1(c.tabela))));
        TVenda venda(&db.conexao(), TModoVenda::VendaBalcao);
        montarVenda(venda);
        db.conexao().Commit();
        const QStringList antes = fotografia(db.conexao());
        db.conexao().Commit();
        QSqlQuery q(db.conexao().database());
        ASSERT_TRUE(q.exec(QStringLiteral("SET @conflitos = %1").arg(c.conflitos)));
        const long long repeticoes = ConflitoBanco::RepeticoesFeitas();
        ConflitoBanco::SetPausaMaximaMs(0);   // the repeats at once

        const TReturnBoolean r = venda.PreFinalizarConfirmando(TTipoEmissaoDocumento::NFCe);
        ConflitoBanco::SetPausaMaximaMs(320);
        EXPECT_EQ(ConflitoBanco::RepeticoesFeitas() - repeticoes, std::min(c.conflitos, ConflitoBanco::kTentativas - 1));
        if (c.finaliza) {
            ASSERT_FALSE(r.HasError) << r.Mensage.toStdString();
            EXPECT_EQ(fotografia(db.conexao()), esperado);
            EXPECT_EQ(venda.GetMovimentancaoBlo()->Registro().NumNf, 1);
            EXPECT_EQ(venda.GetDados()->Status, TStatusVenda::svFinalizada);
        } else {
            EXPECT_TRUE(r.HasError);
            EXPECT_TRUE(r.Mensage.endsWith(QStringLiteral("A gravação no banco de dados conflitou com a de outra estação. Tente novamente.")))
                << r.Mensage.toStdString();
            db.conexao().Commit();
            EXPECT_EQ(fotografia(db.conexao()), antes);
            EXPECT_EQ(venda.GetDados()->IdVenda, 0);
            EXPECT_EQ(venda.GetDados()->Status, TStatusVenda::svAberta);
        }
    }
}

} // namespace
