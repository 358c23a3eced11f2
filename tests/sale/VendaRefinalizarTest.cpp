// Finishing one sale again as another document: each movement carries only its own document's
// range, number and key, the earlier ones are cancelled and stripped, and a sale whose fiscal
// document may stand (issued or pending, or a CF-e the device authorised) is refused, before a
// CF-e device is reached too.
#include "core/ClassErrors.h"
#include "sale/MovimentacaoBlo.h"
#include "sale/Venda.h"
#include "sat/SatDto.h"
#include "AmbienteVenda.h"
#include "support/TestDatabase.h"

#include <gtest/gtest.h>
#include <utility>

namespace {

const char *const kLoja =
    "INSERT INTO produtos (idProduto, nome, tpManufatura, cstICMS, pICMS, cstPIS, cstCOFINS, cstIPI, codCfop, un, ncm)"
    " VALUES (1, 'CAFE', 'T', '00', 18, '01', '01', '99', '5102', 'UN', '09012100');"
    "INSERT INTO tipo_pg (codTipoPg, descricao, parcelado, tPag) VALUES ('01', 'DINHEIRO', 'N', 1);"
    "INSERT INTO aidfs (idAidf, AIDF, especie, serie, ultimoNumero, numFinal) VALUES (1, 'NFCE', 'NFCe', 1, 0, 999),"
    " (2, 'NFE', 'NFe', 3, 40, 999), (3, 'SAT', 'CFe', 1, 300, 999999);"
    "INSERT INTO configuracoes VALUES ('INFOGERAL', 'CODCONTASCAIXAVENDA', '1.01.001'),"
    " ('INFOGERAL', 'CODCONTACAIXAESTORNO', '1.09');";

const QString kChaveCFe = QStringLiteral("CFe35261211111111000191590009001234560043215");

class VendaRefinalizar : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_DB(db);
        ASSERT_TRUE(db.runSql(QString::fromLatin1(kLoja)));
        VendaDeDoisCafes(venda);
    }
    // A document finished and committed as the window does it (a CF-e in its two steps).
    TReturnBoolean finalizar(TTipoEmissaoDocumento doc)
    {
        TReturnBoolean r = venda.PreFinalizar(doc);
        if (!r.HasError && doc == TTipoEmissaoDocumento::CFe) {
            venda.GetSAT()->NumSerie = 900123456;
            venda.GetSAT()->NumCFe = 345;
            venda.GetSAT()->Chave = kChaveCFe;
            r = venda.Finalizar(doc);
        }
        if (!r.HasError) {
            EXPECT_TRUE(db.conexao().Commit());
        }
        return r;
    }
    // type:status:number:range:species:series:model of the key, per movement of the sale.
    QString movimentos()
    {
        return db.scalar(QStringLiteral(
            "SELECT GROUP_CONCAT(CONCAT_WS(':', tpNota, stMov, COALESCE(numNF, '-'), COALESCE(idAidf, '-'),"
            " COALESCE(especie, '-'), COALESCE(serie, '-'), COALESCE(SUBSTRING(REPLACE(chaveNFe, 'CFe', ''), 21, 2), '-'))"
            " ORDER BY idMovimentacao SEPARATOR ' | ') FROM movimentacao"));
    }
    QString ultimos() { return db.scalar(QStringLiteral("SELECT GROUP_CONCAT(ultimoNumero ORDER BY idAidf) FROM aidfs")); }

    TAmbienteVenda amb;
    TTestDatabase db;
    TVenda venda{&db.conexao(), TModoVenda::VendaBalcao};
};

TEST_F(VendaRefinalizar, EachDocumentTakesItsOwnNumberingAndTheEarlierOnesAreStripped)
{
    // A keyed note of the sale is cancelled (in the back office) before the sale is finished again.
    struct Passo { const char *nome; bool cancelarAntes; TTipoEmissaoDocumento doc; const char *movimentos; const char *ultimos; };
    const Passo passos[] = {
        {"NFC-e", false, TTipoEmissaoDocumento::NFCe, "NFCe:M:1:1:NFCe:1:65", "1,40,300"},
        {"não fiscal: sem número, faixa nem chave", true, TTipoEmissaoDocumento::dNaoFiscal,
         "VB:C:-:-:-:-:- | VB:E:0:0:-:-:-", "1,40,300"},
        {"NF-e: um número da faixa de NF-e", false, TTipoEmissaoDocumento::NFe,
         "VB:C:-:-:-:-:- | VB:C:-:-:-:-:- | NFe:M:41:2:NFe:3:55", "1,41,300"},
        {"CF-e: o número e a chave do aparelho", true, TTipoEmissaoDocumento::CFe,
         "VB:C:-:-:-:-:- | VB:C:-:-:-:-:- | VB:C:-:-:-:-:- | CFe:E:345:3:CFe:1:59", "1,41,345"},
    };
    for (const Passo &p : passos) {
        SCOPED_TRACE(p.nome);
        if (p.cancelarAntes) ASSERT_TRUE(db.runSql(QStringLiteral("UPDATE movimentacao SET stMov = 'C' WHERE stMov = 'M'")));
        const TReturnBoolean r = finalizar(p.doc);
        ASSERT_FALSE(r.HasError) << r.Mensage.toStdString();
        EXPECT_EQ(movimentos().toStdString(), p.movimentos);
        EXPECT_EQ(ultimos().toStdString(), p.ultimos);
        EXPECT_EQ(db.scalar(QStringLiteral("SELECT COUNT(DISTINCT idVenda) FROM movimentacao")), QStringLiteral("1"));
    }
}

TEST_F(VendaRefinalizar, AnIssuedDocumentIsRefusedWhateverItsTypeAndBeforeTheCFeDevice)
{
    ASSERT_FALSE(finalizar(TTipoEmissaoDocumento::NFCe).HasError);
    // Authorised: issued, with its key. A movement that says "VB" but carries a key is just as
    // issued (finishing wrote such rows before); a pending one ("M") may stand at the authority.
    for (const auto &[tipo, st] : {std::pair{"NFCe", "E"}, std::pair{"VB", "E"}, std::pair{"NFCe", "M"}}) {
        SCOPED_TRACE(std::string(tipo) + " " + st);
        ASSERT_TRUE(db.runSql(QStringLiteral("UPDATE movimentacao SET stMov = '%2', tpNota = '%1'")
                                  .arg(QLatin1String(tipo), QLatin1String(st))));
        const QString antes = movimentos() + ultimos();
        const QString chave = db.scalar(QStringLiteral("SELECT chaveNFe FROM movimentacao"));
        const QString recusa = QStringLiteral("TMovimentacaoBlo: A venda já possui documento fiscal emitido (chave %1). "
                                              "Cancele-o antes de finalizar a venda novamente.").arg(chave);
        for (TTipoEmissaoDocumento doc : {TTipoEmissaoDocumento::dNaoFiscal, TTipoEmissaoDocumento::CFe}) {
            venda.GetSAT()->Clear();
            const TReturnBoolean r = venda.PreFinalizar(doc);
            EXPECT_TRUE(r.HasError);
            EXPECT_EQ(r.Mensage, recusa);
            // The CF-e never got its data for the device, and nothing changed.
            EXPECT_EQ(venda.GetSAT()->Itens.Count(), 0);
            EXPECT_EQ(movimentos() + ultimos(), antes);
        }
    }
}

// The CF-e the device authorised is marked with the sale (committed alone by the window): a
// finishing that then fails leaves the mark, the sale read back holds its CF-e, every kind of
// PreFinalizar is refused, and Finalizar(CFe) finishes it with that CF-e; a CF-e cancelled on
// the device no longer holds the sale.
TEST_F(VendaRefinalizar, TheMarkOfAnAuthorisedCFeHoldsTheSaleUntilItIsFinishedWithItOrCancelled)
{
    ASSERT_FALSE(venda.PreFinalizar(TTipoEmissaoDocumento::CFe).HasError);
    ASSERT_TRUE(db.conexao().Commit());
    const qint64 id = venda.GetDados()->IdVenda;
    EXPECT_FALSE(venda.CFeEmitido());
    venda.GetSAT()->NumSerie = 900123456;
    venda.GetSAT()->NumCFe = 345;
    venda.GetSAT()->Chave = kChaveCFe;
    venda.GetSAT()->Data = QDate(2026, 3, 10);
    venda.GetSAT()->Hora = QTime(9, 15, 30);
    ASSERT_TRUE(venda.CFeEmitido());
    ASSERT_FALSE(venda.GravarCFeEmitido().HasError);
    ASSERT_TRUE(db.conexao().Commit());
    EXPECT_EQ(db.scalar("SELECT CONCAT_WS(' ', idVenda, numSerie, numCFe, chave, dtEmissao, hrEmissao, status) FROM vendas_cfe"),
              QStringLiteral("%1 900123456 345 %2 2026-03-10 09:15:30 E").arg(id).arg(kChaveCFe));

    TVenda lida(&db.conexao(), TModoVenda::VendaBalcao);
    ASSERT_TRUE(lida.SelectVenda(id, true));
    ASSERT_TRUE(lida.CFeEmitido());
    EXPECT_EQ(lida.GetSAT()->Chave, kChaveCFe);
    EXPECT_EQ(lida.GetSAT()->NumCFe, 345);
    EXPECT_EQ(lida.GetSAT()->NumSerie, 900123456);
    EXPECT_EQ(lida.GetSAT()->Data, QDate(2026, 3, 10));
    const QString antes = movimentos() + ultimos();
    const QString recusa = QStringLiteral("A venda já possui documento fiscal emitido (chave %1). "
                                          "Cancele-o antes de finalizar a venda novamente.").arg(kChaveCFe);
    for (TTipoEmissaoDocumento doc : {TTipoEmissaoDocumento::dNaoFiscal, TTipoEmissaoDocumento::NFCe, TTipoEmissaoDocumento::CFe}) {
        for (TVenda *v : {&venda, &lida}) {
            const TReturnBoolean r = v->PreFinalizar(doc);
            EXPECT_EQ(r.Mensage, recusa);
            EXPECT_EQ(v->GetSAT()->Chave, kChaveCFe) << "the CF-e data stay for the finishing";
        }
    }
    EXPECT_EQ(movimentos() + ultimos(), antes);

    // The payments are taken again after the reopen; the finishing carries the CF-e.
    auto pagamentos = std::make_shared<TListaFormaPgto>();
    pagamentos->Add(LinhaPgto("01", TTipoNFCe::Dinheiro, Currency(20)));
    lida.SetPagamento(pagamentos);
    const TReturnBoolean f = lida.Finalizar(TTipoEmissaoDocumento::CFe);
    ASSERT_FALSE(f.HasError) << f.Mensage.toStdString();
    ASSERT_TRUE(db.conexao().Commit());
    EXPECT_EQ(movimentos(), QStringLiteral("CFe:E:345:3:CFe:1:59"));
    EXPECT_EQ(db.scalar("SELECT CONCAT(status, ' ', ROUND(vEntrada, 2)) FROM vendas"), QStringLiteral("F 20.00"));
    EXPECT_EQ(db.scalar("SELECT SUM(valor) FROM contas WHERE tipo = 'C'"), QStringLiteral("20"));

    // Cancelled on the device: the mark says so, and the sale read back holds no CF-e.
    ASSERT_FALSE(lida.CancelarCFeEmitido().HasError);
    EXPECT_FALSE(lida.CFeEmitido());
    ASSERT_TRUE(db.conexao().Commit());
    EXPECT_EQ(db.scalar("SELECT status FROM vendas_cfe"), QStringLiteral("C"));
    TVenda outra(&db.conexao(), TModoVenda::VendaBalcao);
    ASSERT_TRUE(outra.SelectVenda(id, true));
    EXPECT_FALSE(outra.CFeEmitido());
}

TEST_F(VendaRefinalizar, ACFeWithoutAUsableRangeIsRefusedBeforeTheDevice)
{
    ASSERT_TRUE(db.runSql(QStringLiteral("UPDATE aidfs SET ultimoNumero = numFinal WHERE especie = 'CFe'")));
    const TReturnBoolean r = venda.PreFinalizar(TTipoEmissaoDocumento::CFe);
    EXPECT_TRUE(r.HasError);
    EXPECT_EQ(r.Mensage, QStringLiteral("TMovimentacaoBlo: Cadastre a AIDF CFe"));
    EXPECT_EQ(venda.GetSAT()->Itens.Count(), 0);
    EXPECT_EQ(db.scalar(QStringLiteral("SELECT COUNT(*) FROM vendas")), QStringLiteral("0"));
}

// A number is kept only with a range of the movement's own kind; a series or a number that
// the 44-digit key cannot hold is refused before anything is written.
TEST(TMovimentacaoBloNumeracao, KeptNumbersAndKeyLimits)
{
    TAmbienteVenda amb;
    TTestDatabase db;
    ASSERT_DB(db);
    ASSERT_TRUE(db.runSql(QString::fromLatin1(kLoja)));
    struct Caso {
        const char *nome;
        const char *aidfs;          // SQL run first
        int numNf, idAidf;
        const char *especie, *serie;
        const char *resultado;      // numNF:idAidf of the saved movement, or the refusal
    };
    const Caso casos[] = {
        {"número da própria faixa fica", "", 7, 1, "NFCe", "1", "7:1"},
        {"número de outra faixa: novo número", "", 41, 2, "NFe", "3", "1:1"},
        {"número sem faixa: novo número", "", 5, 0, "", "", "1:1"},
        {"série acima de 999", "UPDATE aidfs SET serie = 1000 WHERE idAidf = 1", 0, 0, "", "",
         "TMovimentacaoBlo: A série 1000 da AIDF NFCE não cabe na chave de acesso (0 a 999)."},
        {"número acima de 999 999 999", "UPDATE aidfs SET ultimoNumero = 999999999, numFinal = 2000000000 WHERE idAidf = 1",
         0, 0, "", "", "TMovimentacaoBlo: O número 1000000000 da AIDF NFCE não cabe na chave de acesso (1 a 999999999)."},
    };
    for (const Caso &c : casos) {
        SCOPED_TRACE(c.nome);
        ASSERT_TRUE(db.runSql(QStringLiteral("UPDATE aidfs SET serie = 1, ultimoNumero = 0, numFinal = 999 WHERE idAidf = 1;") +
                              QString::fromLatin1(c.aidfs)));
        TMovimentacaoBlo blo(&db.conexao());
        TMovimentacao &m = blo.Registro();
        m.TpNota = QStringLiteral("NFCe");
        m.DtEmissao = QDate(2026, 12, 15);
        m.HrEmissao = QTime(16, 0);
        m.NumNf = c.numNf;
        m.IdAidf = c.idAidf;
        m.Especie = QString::fromLatin1(c.especie);
        m.Serie = QString::fromLatin1(c.serie);
        const TReturnBoolean r = blo.Gravar();
        if (r.HasError) {
            EXPECT_EQ(r.Mensage.toStdString(), c.resultado);
            EXPECT_EQ(db.scalar(QStringLiteral("SELECT COUNT(*) FROM movimentacao")), QStringLiteral("0"));
        } else {
            EXPECT_EQ(QStringLiteral("%1:%2").arg(m.NumNf).arg(m.IdAidf).toStdString(), c.resultado);
            EXPECT_EQ(m.ChaveNfe.size(), 44);
        }
        db.conexao().Rollback();
    }
}

} // namespace
