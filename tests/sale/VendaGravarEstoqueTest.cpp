// The controller's save, reading back, finishing note and stock check on the real server.
#include "core/ClassErrors.h"
#include "core/Clock.h"
#include "sale/PessoaDto.h"
#include "sale/Venda.h"
#include "support/TestDatabase.h"

#include <QSqlQuery>
#include <gtest/gtest.h>

namespace {
// Amounts are written with a dot, as in "6.5", while the messages compared further down print a
// comma, "1,5".
Currency C(const char *s) { return Currency::parse(QString::fromLatin1(s)); }

// Builds a product line for stock location 1 at a unit price of 10 unless told otherwise, so
// item(1, "2") comes to 20. The caller owns the line until it is moved into AddItem, and a test
// that needs another type, location or seller changes the fields before that.
std::unique_ptr<TItemVendaDto> item(qint64 produto, const char *qtde, const char *valUn = "10")
{
    auto i = std::make_unique<TItemVendaDto>();
    i->IdProduto = produto;
    // The line's name, "P1" for product 1, differs on purpose of comparison from the name in
    // produtos: the stock messages show TERCEIRO, so that text cannot have come from here.
    i->Nome = QStringLiteral("P%1").arg(produto);
    i->ValUn = C(valUn);
    i->Qtde = C(qtde);
    i->Tipo = QStringLiteral("P");
    i->IdEstoque = 1;
    return i;
}

QString scalar(TConexao &c, const QString &sql)
{
    QSqlQuery q(c.database());
    if (!q.exec(sql) || !q.next()) return QStringLiteral("<none>");
    return q.value(0).isNull() ? QStringLiteral("NULL") : q.value(0).toString();
}

// Shared ground for the sale tests: a fixed clock, a seeded database and a station. googletest
// builds a new fixture object per test, but the clock pointer and the station are static state
// outside it, which is why TearDown has to undo both.
class VendaGravar : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Pins today to 2026-12-15, which the expected due dates rest on: 2026-12-15 for what
        // falls due at once, 2027-01-15 for a month later.
        Clock::install(&clock);
        ASSERT_DB(db);
        // The five products cover the stock rules: type T with 5 in stock, type P with 1, a kit
        // with 0, product 4 with no stock row, and product 5 with a NULL type. Seller 7 carries
        // the 10 % rate behind the commission figures.
        ASSERT_TRUE(db.runSql(QStringLiteral(
            "INSERT INTO pessoas (idPessoa, razaoSocial, comissaoVenda) VALUES (7, 'VENDEDOR7', 10);"
            "INSERT INTO produtos (idProduto, nome, tpManufatura) VALUES (1, 'TERCEIRO', 'T'), (2, 'PROPRIO', 'P'),"
            " (3, 'KIT', 'K'), (4, 'SEM ESTOQUE', 'T'), (5, 'SEM TIPO', NULL);"
            "INSERT INTO produtos_estoque (idProduto, idEstoque, estoque) VALUES (1, 1, 5), (2, 1, 1), (3, 1, 0), (5, 1, 0);")));
        // The station is set on the class, not on a sale, so sales built later in the test share
        // it. The values 1, 3 and OPERADOR3 reappear as Caixa and Operador in the finishing note.
        TVenda::SetEstacao({1, QStringLiteral("3"), QStringLiteral("OPERADOR3"), false});
    }
    void TearDown() override
    {
        // The clock is a member of the fixture, so the installed pointer has to be cleared before
        // the object goes away, or it would dangle.
        Clock::install(nullptr);
        TVenda::SetEstacao({});
    }
    // Queries run on the connection the sales use, so the tests can see rows that have not been
    // committed yet.
    QString sql(const QString &s) { return scalar(db.conexao(), s); }

    TManualClock clock{QDateTime(QDate(2026, 12, 15), QTime(16, 0))};
    TTestDatabase db;
};
}

TEST_F(VendaGravar, SaveReadBackAndNewSale)
{
    TVenda venda(&db.conexao(), TModoVenda::VendaBalcao);
    venda.SetVendedor(7);
    venda.AddItem(item(1, "2"));
    venda.GetDados()->Tipo = QStringLiteral("ESP");
    venda.GetDados()->Status = TStatusVenda::svAberta;
    auto r = venda.Gravar();
    ASSERT_FALSE(r.HasError) << r.Mensage.toStdString();
    EXPECT_TRUE(r.Value);
    EXPECT_FALSE(venda.RegistroAlterado());
    EXPECT_FALSE(venda.GetVendaBlo()->NewVenda());
    const qint64 id = venda.GetDados()->IdVenda;
    // Two units at 10 make 20, and seller 7's 10 % of that is 2.
    EXPECT_EQ(sql(QStringLiteral("SELECT comissao FROM vendas WHERE idVenda = %1").arg(id)), QStringLiteral("2"));
    db.conexao().Commit();

    // A second controller starts with no data of its own, so what it shows after SelectVenda has
    // come from the database and not from the first one's memory.
    TVenda outra(&db.conexao(), TModoVenda::VendaBalcao);
    EXPECT_TRUE(outra.SelectVenda(id, false));
    EXPECT_EQ(outra.GetDados()->Tipo, QStringLiteral("ESP"));
    EXPECT_EQ(outra.GetDados()->Itens.Count(), 1);
    EXPECT_EQ(outra.GetDados()->Vendedor->Razaosocial, QStringLiteral("VENDEDOR7"));
    outra.AddItem(item(1, "1"));
    // Numbering goes on from the loaded lines: the sale came back with one item, so the next one
    // added becomes 2.
    EXPECT_EQ(outra.GetDados()->Itens[1]->IdItem, 2);
    // Starting a new sale drops the loaded items, the line just added but not saved, and the
    // payment list.
    EXPECT_TRUE(outra.NewVenda());
    EXPECT_EQ(outra.GetDados()->Itens.Count(), 0);
    EXPECT_EQ(outra.GetListaFormaPgto()->Count(), 0);
}

// A save that fails halfway must leave the tables as they were and put the ids, links and status
// in memory back too, so that the same controller can try again. The test saves once, forces a
// failure on a second save, then removes the cause and retries.
TEST_F(VendaGravar, FailedSaveLeavesNothingAndTheControllerAsItWas)
{
    TVenda venda(&db.conexao(), TModoVenda::VendaBalcao);
    venda.AddItem(item(1, "1"));
    venda.AddItem(item(2, "1"));
    ASSERT_FALSE(venda.Gravar().HasError);
    // Committing the first sale puts it out of reach of the rollback that follows the failed save;
    // otherwise the counts and the old id below would have nothing to stand on.
    db.conexao().Commit();
    const qint64 id = venda.GetDados()->IdVenda;
    const QString antes = sql(QStringLiteral("SELECT COUNT(*) FROM vendas"));

    // Saved again as a new sale, the second item refused by the server.
    venda.GetVendaBlo()->SetNewVenda(true);
    venda.AddItem(item(3, "1"));
    venda.GetDados()->Status = TStatusVenda::svFinalizada;
    // Product 2 is the middle one of three lines, so the refusal comes with lines on both sides of
    // it. DELIMITER is a client command rather than server SQL; it is there because the trigger
    // body holds semicolons of its own.
    ASSERT_TRUE(db.runSql(QStringLiteral(
        "DELIMITER //\nCREATE TRIGGER recusa_item BEFORE INSERT ON itens_vendas FOR EACH ROW"
        " BEGIN IF NEW.idProduto = 2 THEN SIGNAL SQLSTATE '45000' SET MESSAGE_TEXT = 'item recusado'; END IF; END//\n"
        "DELIMITER ;\n")));
    auto r = venda.Gravar();
    EXPECT_TRUE(r.HasError);
    EXPECT_TRUE(r.Mensage.contains(QStringLiteral("item recusado"))) << r.Mensage.toStdString();
    TVendaDto &v = *venda.GetDados();
    // The id is the first sale's again, not the one meant for the refused copy.
    EXPECT_EQ(v.IdVenda, id);
    // Item number 3 was given by AddItem before the save and stays. The line's sale id goes back
    // to 0, since it was never stored, while the first line still points to the old sale.
    EXPECT_EQ(v.Itens[2]->IdItem, 3);
    EXPECT_EQ(v.Itens[2]->IdVenda, 0);
    EXPECT_EQ(v.Itens[0]->IdVenda, id);
    EXPECT_TRUE(venda.GetVendaBlo()->NewVenda());
    // The status does not return to the svFinalizada set just before the call but to svAberta, so
    // a caller that retries has to set it again, as the test does further down.
    EXPECT_EQ(v.Status, TStatusVenda::svAberta);
    EXPECT_EQ(sql(QStringLiteral("SELECT COUNT(*) FROM vendas")), antes);
    EXPECT_EQ(sql(QStringLiteral("SELECT IFNULL(status, '') FROM vendas WHERE idVenda = %1").arg(id)), QString());

    // The retry writes what a first attempt would.
    ASSERT_TRUE(db.runSql(QStringLiteral("DROP TRIGGER recusa_item")));
    // Needed again because the failed save put the status back to open.
    v.Status = TStatusVenda::svFinalizada;
    ASSERT_FALSE(venda.Gravar().HasError);
    // v refers to the controller's own data, so it now shows the id of the new row, while id still
    // holds the first sale's.
    EXPECT_NE(v.IdVenda, id);
    // Once the new copy is stored, the sale it was made from is marked C. The three items then
    // belong to the new id.
    EXPECT_EQ(sql(QStringLiteral("SELECT status FROM vendas WHERE idVenda = %1").arg(id)), QStringLiteral("C"));
    EXPECT_EQ(sql(QStringLiteral("SELECT COUNT(*) FROM itens_vendas WHERE idVenda = %1").arg(v.IdVenda)), QStringLiteral("3"));
}

// GerarOBS appends to the note that is already there, after a space, and parts its lines with a
// bare carriage return. The seller and client lines depend on the sale; the first call shows both
// and the second neither.
TEST_F(VendaGravar, FinishingNote)
{
    TVenda venda(&db.conexao(), TModoVenda::VendaBalcao);
    venda.GetDados()->Obs = QStringLiteral("OBS");
    venda.SetVendedor(7);
    // A client with a name but no id set here gets a line of its own in the note.
    venda.GetDados()->Cliente->Razaosocial = QStringLiteral("CONSUMIDOR");
    venda.GerarOBS();
    EXPECT_EQ(venda.GetDados()->Obs,
              QStringLiteral("OBS Caixa: 1\rOperador: 3 OPERADOR3\rVendedor: 7 VENDEDOR7\rCliente: CONSUMIDOR"));
    // The note is emptied because GerarOBS adds to what it finds; the second result would
    // otherwise start with the first.
    venda.GetDados()->Obs.clear();
    venda.SetVendedor(0);
    // With seller 0 the seller line goes, and with a client id set the client line goes too. The
    // leading space stays even though the note was empty.
    venda.GetDados()->Cliente->ForceId(9);
    venda.GerarOBS();
    EXPECT_EQ(venda.GetDados()->Obs, QStringLiteral(" Caixa: 1\rOperador: 3 OPERADOR3"));
}

// VerificarEstoque adds up the quantities per product, compares them with the stock and names the
// shortage in its message. The table covers one location with different settings; the sales after
// it cover a cancelled line and several locations.
TEST_F(VendaGravar, StockCheck)
{
    struct Case {
        const char *nome;
        std::vector<std::pair<qint64, const char *>> itens;
        const char *producaoPropria;   // nullptr: setting absent
        // When the setting is absent, selling beyond the stock is refused; "False" lets 10 pass
        // against a stock of 5.
        const char *bloquear;
        const char *erro;              // nullptr: passes
    };
    const Case cases[] = {
        {"3 + 4 contra 5", {{1, "3"}, {2, "0.5"}, {1, "4"}}, nullptr, nullptr,
         "A venda ultrapassou o estoque do item 1 produto [1] TERCEIRO em 2"},
        {"dentro do estoque", {{1, "5"}}, nullptr, nullptr, nullptr},
        {"fração", {{1, "6.5"}}, nullptr, nullptr, "A venda ultrapassou o estoque do item 1 produto [1] TERCEIRO em 1,5"},
        {"bloqueio desligado", {{1, "10"}}, nullptr, "False", nullptr},
        {"produção própria não conferida", {{2, "9"}}, "N", nullptr, nullptr},
        {"produção própria conferida", {{2, "9"}}, "S", nullptr, "A venda ultrapassou o estoque do item 1 produto [2] PROPRIO em 8"},
        {"kit nunca", {{3, "9"}}, "S", nullptr, nullptr},
        {"sem tipo nunca", {{5, "9"}}, "S", nullptr, nullptr},
        {"sem linha de estoque", {{4, "0.001"}}, nullptr, nullptr, "A venda ultrapassou o estoque do item 1 produto [4] SEM ESTOQUE em 0,001"},
    };
    for (const Case &c : cases) {
        QSqlQuery q(db.conexao().database());
        // Settings left by the previous case would decide this one, so both groups are emptied
        // first; a nullptr in the table then really means absent.
        ASSERT_TRUE(q.exec(QStringLiteral("DELETE FROM configuracoes WHERE grupo IN ('ESTOQUE', 'INFOGERAL')")));
        if (c.producaoPropria)
            ASSERT_TRUE(q.exec(QStringLiteral("INSERT INTO configuracoes VALUES ('ESTOQUE', 'CALCULAR_PRODUCAO_PROPRIA', '%1')")
                                   .arg(QString::fromLatin1(c.producaoPropria))));
        if (c.bloquear)
            ASSERT_TRUE(q.exec(QStringLiteral("INSERT INTO configuracoes VALUES ('INFOGERAL', 'BLOQUEARESTOQUENEGATIVO', '%1')")
                                   .arg(QString::fromLatin1(c.bloquear))));
        TVenda venda(&db.conexao(), TModoVenda::VendaBalcao);
        // The order of adding matters, as the message quotes the item number that AddItem gives.
        for (const auto &[p, qt] : c.itens) venda.AddItem(item(p, qt));
        const auto r = venda.VerificarEstoque();
        if (c.erro) {
            EXPECT_TRUE(r.HasError) << c.nome;
            EXPECT_EQ(r.Mensage, QString::fromUtf8(c.erro)) << c.nome;
        } else {
            EXPECT_FALSE(r.HasError) << c.nome << ": " << r.Mensage.toStdString();
        }
    }

    // No active product: nothing to look up, and the check passes.
    TVenda vazia(&db.conexao(), TModoVenda::VendaBalcao);
    // 99 against a stock of 5 would be refused if the line counted. The last table case left
    // neither setting behind, so the check is still on here.
    vazia.AddItem(item(1, "99"));
    vazia.CancelItem(vazia.GetDados()->Itens[0]);
    EXPECT_FALSE(vazia.VerificarEstoque().HasError);

    // Several locations: the stock moved in and out of the item's location by issued movements.
    TVenda::SetEstacao({1, QStringLiteral("3"), QStringLiteral("OPERADOR3"), true});
    // For product 1 at location 2, issued movements bring in 10 and take out 3, and the
    // composition row takes 1 more: 10 - 3 - 1 = 6. The 50 of movement 3 does not count because
    // its state is M, not E, and the other 50 belongs to location 1.
    ASSERT_TRUE(db.runSql(QStringLiteral(
        "INSERT INTO movimentacao (idMovimentacao, modoMov, stMov) VALUES (1, 'E', 'E'), (2, 'S', 'E'), (3, 'E', 'M');"
        "INSERT INTO itens (idMovimentacaoItem, idMovimentacao, idProduto, idEstoque, qtde, cancelado) VALUES"
        " (1, 1, 1, 2, 10, 'N'), (2, 2, 1, 2, 3, 'N'), (3, 3, 1, 2, 50, 'N'), (4, 1, 1, 1, 50, 'N');"
        "INSERT INTO itens_composicao (idItemComposicao, idProduto, idEstoque, qtde) VALUES (1, 1, 2, 1);")));
    TVenda multi(&db.conexao(), TModoVenda::VendaBalcao);
    auto a = item(1, "6");
    // The location is changed before the line is handed over, as a is empty after the move.
    a->IdEstoque = 2;
    multi.AddItem(std::move(a));
    EXPECT_FALSE(multi.VerificarEstoque().HasError) << multi.VerificarEstoque().Mensage.toStdString();
    // Changing the stored line is enough: the check works from the current quantities on each
    // call, and 7 against 6 is 1 too many.
    multi.GetDados()->Itens[0]->Qtde = C("7");
    EXPECT_EQ(multi.VerificarEstoque().Mensage, QStringLiteral("A venda ultrapassou o estoque do item 1 produto [1] TERCEIRO em 1"));
}

#include "sale/MovimentacaoBlo.h"
#include "sale/ServicoDocBlo.h"

// CancelarVenda has to carry the sale, its movement, its service and the postings of those two
// documents together. The test first makes it fail for want of a setting and then lets it through.
TEST_F(VendaGravar, CancellingASaleWithItsMovementServiceAndPostings)
{
    TVenda venda(&db.conexao(), TModoVenda::VendaBalcao);
    venda.AddItem(item(1, "1"));
    ASSERT_FALSE(venda.Gravar().HasError);
    // Kept in a local because a successful cancellation sets the controller's own sale id back to
    // 0.
    const qint64 id = venda.GetDados()->IdVenda;
    // One posting hangs on the movement, one on the service and one on the sale itself. The three
    // origins tell apart which postings the cancellation reaches.
    ASSERT_TRUE(db.runSql(QStringLiteral(
        "INSERT INTO movimentacao (idMovimentacao, idVenda, stMov) VALUES (900, %1, 'E');"
        "INSERT INTO servicos (idServico, idVenda, statusRps) VALUES (800, %1, 'A');"
        "INSERT INTO contas (idConta, tpOrigem, idOrigem, tipo, status, codTipoPg, valor) VALUES"
        " (1, 'MOV', 900, 'C', 'A', '01', 10), (2, 'SER', 800, 'C', 'A', '01', 5), (3, 'VEN', %1, 'C', 'A', '01', 7);").arg(id)));
    // The rows must be committed before the failing call, or undoing that call could remove them
    // as well.
    db.conexao().Commit();
    // The documents were inserted by SQL, so the controller has not met them; it is given their
    // keys by hand.
    venda.GetMovimentancaoBlo()->Registro().IdMovimentacao = 900;
    venda.GetServicoBlo()->Registro()->IdServico = 800;
    // Packs the states into one string: sale, movement, service, then the postings in id order.
    // The posting part has no filter, so it takes in the whole contas table, which holds just the
    // three rows from above.
    const auto estado = [&] {
        return sql(QStringLiteral("SELECT CONCAT(v.status, m.stMov, s.statusRps, GROUP_CONCAT(c.status ORDER BY c.idConta SEPARATOR ''))"
                                  " FROM vendas v, movimentacao m, servicos s, contas c"
                                  " WHERE v.idVenda = %1 AND m.idMovimentacao = 900 AND s.idServico = 800").arg(id));
    };
    const QString antes = estado();

    // Without the reversal account the postings cannot be cancelled: nothing changes.
    EXPECT_THROW(venda.CancelarVenda(), EMavoError);
    EXPECT_EQ(estado(), antes);
    EXPECT_EQ(venda.GetDados()->IdVenda, id);

    ASSERT_TRUE(db.runSql(QStringLiteral(
        "INSERT INTO configuracoes (grupo, chave, valor) VALUES ('INFOGERAL', 'CODCONTACAIXAESTORNO', '1.01');")));
    venda.CancelarVenda();
    // Read from the left: sale, movement and service are C, postings 1 and 2 are C, and posting 3,
    // whose origin is VEN, is still A.
    EXPECT_EQ(estado(), QStringLiteral("CCCCCA")) << "the sale's own postings stay";
    EXPECT_EQ(venda.GetDados()->IdVenda, 0);
}

namespace {
// The using declaration makes a protected step callable from the test, so it can run alone without
// finishing a whole sale.
class TVendaVinculo : public TVenda {
public:
    using TVenda::TVenda;
    using TVenda::VincularPgtoAntecipado;
};
}

// Payments taken in advance are postings of an earlier origin, here VEN 55. Linking them rewrites
// the origin of the postings listed in LstPgtoParcial, whether paid (21) or open (22). Posting 23
// is not listed and stays where it was.
TEST_F(VendaGravar, AdvancePaymentsMoveToTheOrigin)
{
    ASSERT_TRUE(db.runSql(QStringLiteral(
        "INSERT INTO contas (idConta, tpOrigem, idOrigem, tipo, status, codTipoPg, valor, idPessoa) VALUES"
        " (21, 'VEN', 55, 'C', 'P', '01', 10, 0), (22, 'VEN', 55, 'C', 'A', '01', 5, 0), (23, 'VEN', 55, 'C', 'A', '01', 1, 0);")));
    // Marks the point the rollback at the end of the loop returns to, so both modes start from the
    // same three postings.
    db.conexao().Commit();
    struct Case { TModoVenda modo; const char *esperado; };
    // The fields run together without a separator: "21MOV9000" is posting 21, origin MOV 900,
    // person 0. In "21SER8007" the person is 7, so the mobile mode also writes the client on the
    // posting while the counter sale leaves it alone.
    for (const Case &c : {Case{TModoVenda::VendaBalcao, "21MOV9000,22MOV9000,23VEN550"},
                          Case{TModoVenda::Mobile, "21SER8007,22SER8007,23VEN550"}}) {
        TVendaVinculo venda(&db.conexao(), c.modo);
        // An empty list is a success and not an error, so the step can be called for sales without
        // advance payments.
        EXPECT_FALSE(venda.VincularPgtoAntecipado(QStringLiteral("MOV"), 1).HasError) << "nothing to move";
        venda.GetDados()->Cliente->ForceId(7);
        for (qint64 id : {21, 22}) {
            auto p = std::make_unique<TPgtoAntecipado>();
            p->IdConta = id;
            venda.GetDados()->LstPgtoParcial.Add(std::move(p));
        }
        const bool mobile = c.modo == TModoVenda::Mobile;
        auto r = venda.VincularPgtoAntecipado(mobile ? QStringLiteral("SER") : QStringLiteral("MOV"), mobile ? 800 : 900);
        EXPECT_FALSE(r.HasError);
        EXPECT_EQ(sql(QStringLiteral("SELECT GROUP_CONCAT(CONCAT(idConta, tpOrigem, idOrigem, idPessoa) ORDER BY idConta) FROM contas")),
                  QString::fromLatin1(c.esperado));
        // Takes back the moves of this case; without it the second mode would find the postings
        // already under MOV 900.
        db.conexao().Rollback();
    }
}

namespace {
// Opens the protected posting step to the test, which calls it with a made-up origin instead of
// going through PreFinalizar.
class TVendaContas : public TVenda {
public:
    using TVenda::TVenda;
    using TVenda::LancarContasReceber;
};
}

// LancarContasReceber turns payment lines into receivables: one row for a plain line, one per
// instalment otherwise. The lines add up to the item's 250 (30 + 20 + 0 + 100 + 100), so the
// postings must do so as well.
TEST_F(VendaGravar, ReceivablesOfTheSalePayments)
{
    ASSERT_TRUE(db.runSql(QStringLiteral(
        "INSERT INTO tipo_pg (codTipoPg, descricao, parcelado, tPag) VALUES ('01', 'DINHEIRO', 'N', 1),"
        " ('03', 'CARTAO CREDITO', 'S', 3), ('05', 'CREDIARIO', 'S', 5), ('06', 'PIX', 'N', 17), ('09', 'SEM TIPO', 'N', 0);")));
    const auto linha = [](const char *cod, TTipoNFCe k, const char *valor, TTipoFormaPgto tipo, int parcelas = 0) {
        auto l = std::make_shared<TFormaPgtoDto>();
        l->CodTipoPg = QString::fromLatin1(cod);
        l->SetTipoNFCe(k);
        l->Valor = C(valor);
        l->Tipo = tipo;
        l->QtdeParcelas = parcelas;
        // Only instalment lines get a due date, the first one's; later instalments follow month by
        // month. The plain lines come out dated today.
        if (tipo == TTipoFormaPgto::Parcela) l->SetVencimento(QDate(2027, 1, 15));
        return l;
    };
    TVendaContas venda(&db.conexao(), TModoVenda::VendaBalcao);
    venda.AddItem(item(1, "1", "250"));
    // The sale is not saved here, so its number is set by hand; it ends up in the text "Venda
    // 4321" of each posting.
    venda.GetDados()->IdVenda = 4321;
    auto lista = std::make_shared<TListaFormaPgto>();
    lista->Add(linha("01", TTipoNFCe::Dinheiro, "30", TTipoFormaPgto::Entrada));
    // PIX: an open receivable of the bank's, like a debit card.
    lista->Add(linha("06", TTipoNFCe::Pix, "20", TTipoFormaPgto::Entrada));
    // A line worth nothing must not become a posting, and code 09 is indeed missing from the
    // expected list.
    lista->Add(linha("09", TTipoNFCe::Sem, "0", TTipoFormaPgto::Entrada));
    // 100 in three cannot be split evenly: the cent left over goes to the first instalment, giving
    // 33.34 + 33.33 + 33.33.
    lista->Add(linha("03", TTipoNFCe::CartaoCredito, "100", TTipoFormaPgto::Parcela, 3));
    lista->Add(linha("05", TTipoNFCe::CreditoLoja, "100", TTipoFormaPgto::Parcela, 2));
    venda.SetPagamento(lista);

    // The two settings come first.
    auto r = venda.LancarContasReceber(QStringLiteral("MOV"), 900);
    EXPECT_TRUE(r.HasError);
    EXPECT_EQ(r.Mensage, QStringLiteral("Selecione um plano de contas do caixa em Manutenção >> Configurações livres >> Vendas >> Conta Caixa padrão."));
    ASSERT_TRUE(db.runSql(QStringLiteral("INSERT INTO configuracoes VALUES ('INFOGERAL', 'CODCONTASCAIXAVENDA', '1.01.001');")));
    // A first value of 0 means no cash drawer is chosen, which is reported only after the account
    // setting has been found.
    TVenda::SetEstacao({0, QStringLiteral("3"), QStringLiteral("OPERADOR3"), false, true});
    r = venda.LancarContasReceber(QStringLiteral("MOV"), 900);
    EXPECT_EQ(r.Mensage, QStringLiteral("Selecione um caixa em: Manutenção >> Configurações livres >> Vendas >> Caixa padrão."));
    TVenda::SetEstacao({1, QStringLiteral("3"), QStringLiteral("OPERADOR3"), false, true});

    r = venda.LancarContasReceber(QStringLiteral("MOV"), 900);
    ASSERT_FALSE(r.HasError) << r.Mensage.toStdString();
    EXPECT_GT(r.Value, 0);
    EXPECT_EQ(sql(QStringLiteral(
                  "SELECT GROUP_CONCAT(CONCAT(codTipoPg, ':', status, ':', valor, ':', dtVencimento, ':', historico)"
                  " ORDER BY idConta SEPARATOR ' | ') FROM contas WHERE tpOrigem = 'MOV' AND idOrigem = 900")),
              QStringLiteral("01:P:30:2026-12-15:Venda 4321 | 06:A:20:2026-12-15:Venda 4321 | "
                             "03:A:33.34:2027-01-15:Venda 4321 | 03:A:33.33:2027-02-15:Venda 4321 | 03:A:33.33:2027-03-15:Venda 4321 | "
                             "05:A:50:2027-01-15:Venda 4321 | 05:A:50:2027-02-15:Venda 4321"));
    // An exact 250 shows that splitting lost no cent and that the two refused calls before left no
    // postings behind.
    EXPECT_EQ(sql(QStringLiteral("SELECT SUM(valor) FROM contas WHERE tpOrigem = 'MOV' AND idOrigem = 900")), QStringLiteral("250"));
    // Only the cash line was settled (status P), so it alone has an entry in the cash book.
    EXPECT_EQ(sql(QStringLiteral("SELECT COUNT(*) FROM livro_caixa")), QStringLiteral("1"));
}

// For a non-fiscal sale PreFinalizar does the whole job in one call: it saves the sale, creates
// the movement or service document, and posts the payments under that document. The last part
// checks that a late refusal undoes the rows and the controller's state.
TEST_F(VendaGravar, FinishingNonFiscalServicesOnlyAndNothingLeftOnFailure)
{
    // The update has no WHERE, so the product and the service line used below share the same tax
    // data.
    ASSERT_TRUE(db.runSql(QStringLiteral(
        "UPDATE produtos SET cstICMS = '00', pICMS = 18, cstPIS = '01', pPIS = 1.65, cstCOFINS = '01', pCOFINS = 7.6,"
        " cstIPI = '99', codCfop = '5102', un = 'UN', ncm = '09012100', codServico = '14.01', pSN = 5;"
        "INSERT INTO tipo_pg (codTipoPg, descricao, parcelado, tPag) VALUES ('01', 'DINHEIRO', 'N', 1);"
        "INSERT INTO configuracoes VALUES ('INFOGERAL', 'CODCONTASCAIXAVENDA', '1.01.001');")));
    // Gives the sale a single cash line, replacing its payment list.
    const auto pagar = [](TVenda &venda, const char *valor) {
        auto l = std::make_shared<TFormaPgtoDto>();
        l->CodTipoPg = QStringLiteral("01");
        l->SetTipoNFCe(TTipoNFCe::Dinheiro);
        l->Tipo = TTipoFormaPgto::Entrada;
        l->Valor = C(valor);
        auto lista = std::make_shared<TListaFormaPgto>();
        lista->Add(l);
        venda.SetPagamento(lista);
    };

    TVenda venda(&db.conexao(), TModoVenda::VendaBalcao);
    venda.AddItem(item(1, "2", "10"));
    // 50 is handed over for a sale of 20. The posting checked below is P20, so the change is not
    // counted as received.
    pagar(venda, "50");
    auto r = venda.PreFinalizar(TTipoEmissaoDocumento::dNaoFiscal);
    ASSERT_FALSE(r.HasError) << r.Mensage.toStdString();
    const qint64 idMov = venda.GetIdMovimentacao();
    ASSERT_GT(idMov, 0);
    const qint64 id = venda.GetDados()->IdVenda;
    EXPECT_EQ(sql(QStringLiteral("SELECT status FROM vendas WHERE idVenda = %1").arg(id)), QStringLiteral("F"));
    // "VBE" is the note type VB followed by the state E.
    EXPECT_EQ(sql(QStringLiteral("SELECT CONCAT(tpNota, stMov) FROM movimentacao WHERE idMovimentacao = %1").arg(idMov)),
              QStringLiteral("VBE"));
    EXPECT_EQ(sql(QStringLiteral("SELECT CONCAT(status, valor) FROM contas WHERE tpOrigem = 'MOV' AND idOrigem = %1").arg(idMov)),
              QStringLiteral("P20"));
    // Committed before going on, since the refused sale at the end undoes its work on this same
    // connection.
    db.conexao().Commit();

    // Services only: the service document is the origin.
    TVenda servico(&db.conexao(), TModoVenda::VendaBalcao);
    auto s = item(2, "1", "30");
    // The line type decides the document: with S alone there is no movement, its id stays 0, and
    // the payment is posted under SER.
    s->Tipo = QStringLiteral("S");
    servico.AddItem(std::move(s));
    pagar(servico, "30");
    r = servico.PreFinalizar(TTipoEmissaoDocumento::dNaoFiscal);
    ASSERT_FALSE(r.HasError) << r.Mensage.toStdString();
    EXPECT_EQ(servico.GetIdMovimentacao(), 0);
    ASSERT_GT(servico.GetIdServico(), 0);
    EXPECT_EQ(sql(QStringLiteral("SELECT COUNT(*) FROM contas WHERE tpOrigem = 'SER' AND idOrigem = %1").arg(servico.GetIdServico())),
              QStringLiteral("1"));
    db.conexao().Commit();

    // Every item cancelled: refused after the sale row, and nothing of it stays.
    const QString vendas = sql(QStringLiteral("SELECT COUNT(*) FROM vendas"));
    TVenda vazia(&db.conexao(), TModoVenda::VendaBalcao);
    vazia.AddItem(item(1, "1"));
    // The cancelled line is still in the list, but it yields neither a product movement nor a
    // service, which is what the message reports.
    vazia.CancelItem(vazia.GetDados()->Itens[0]);
    pagar(vazia, "0");
    r = vazia.PreFinalizar(TTipoEmissaoDocumento::dNaoFiscal);
    EXPECT_TRUE(r.HasError);
    EXPECT_EQ(r.Mensage, QStringLiteral("Nenhuma movimentação ou serviço criado."));
    // The controller is as before the call: open, without an id and still marked as new, so it
    // does not point to a row that was undone.
    EXPECT_EQ(vazia.GetDados()->Status, TStatusVenda::svAberta);
    EXPECT_EQ(vazia.GetDados()->IdVenda, 0);
    EXPECT_TRUE(vazia.GetVendaBlo()->NewVenda());
    EXPECT_EQ(sql(QStringLiteral("SELECT COUNT(*) FROM vendas")), vendas);
}

#include "sat/SatDto.h"

// A CFe needs the device's answer in the middle. PreFinalizar saves the sale and fills the SAT
// data, the device's numbers are then put there, and Finalizar creates the movement and the
// postings from them.
TEST_F(VendaGravar, CFeInTwoSteps)
{
    ASSERT_TRUE(db.runSql(QStringLiteral(
        "UPDATE produtos SET cstICMS = '00', pICMS = 18, cstPIS = '01', pPIS = 1.65, cstCOFINS = '01', pCOFINS = 7.6,"
        " cstIPI = '99', codCfop = '5102', un = 'UN', ncm = '09012100';"
        "INSERT INTO tipo_pg (codTipoPg, descricao, parcelado, tPag) VALUES ('01', 'DINHEIRO', 'N', 1);"
        "INSERT INTO aidfs (idAidf, AIDF, especie, serie, ultimoNumero, numFinal) VALUES (1, 'SAT', 'CFe', 1, 0, 999999);"
        "INSERT INTO configuracoes VALUES ('INFOGERAL', 'CODCONTASCAIXAVENDA', '1.01.001');")));
    TVenda venda(&db.conexao(), TModoVenda::VendaBalcao);
    venda.AddItem(item(1, "3", "10"));
    auto l = std::make_shared<TFormaPgtoDto>();
    l->CodTipoPg = QStringLiteral("01");
    l->SetTipoNFCe(TTipoNFCe::Dinheiro);
    l->Tipo = TTipoFormaPgto::Entrada;
    l->Valor = C("50");
    auto lista = std::make_shared<TListaFormaPgto>();
    lista->Add(l);
    venda.SetPagamento(lista);

    // After the first step the sale is A, not F, and no movement exists yet, since its number has
    // still to come from the device.
    auto r = venda.PreFinalizar(TTipoEmissaoDocumento::CFe);
    ASSERT_FALSE(r.HasError) << r.Mensage.toStdString();
    const qint64 id = venda.GetDados()->IdVenda;
    EXPECT_EQ(sql(QStringLiteral("SELECT status FROM vendas WHERE idVenda = %1").arg(id)), QStringLiteral("A"));
    EXPECT_EQ(venda.GetIdMovimentacao(), 0);
    ASSERT_EQ(venda.GetSAT()->Itens.Count(), 1);
    ASSERT_EQ(venda.GetSAT()->Pagamento.Count(), 1);
    EXPECT_EQ(venda.GetSAT()->Pagamento.GetObject(0).Valor(), C("50")) << "the tendered amount, change included";
    // The first step is committed by itself, so undoing the second could not take the sale row
    // along.
    db.conexao().Commit();

    // The device answered.
    venda.GetSAT()->NumSerie = 900123456;
    venda.GetSAT()->NumCFe = 4321;
    venda.GetSAT()->Chave = QStringLiteral("CFe35261211111111000191590009001234560043215");
    r = venda.Finalizar(TTipoEmissaoDocumento::CFe);
    ASSERT_FALSE(r.HasError) << r.Mensage.toStdString();
    EXPECT_EQ(sql(QStringLiteral("SELECT status FROM vendas WHERE idVenda = %1").arg(id)), QStringLiteral("F"));
    // The movement carries the device's serial and its number 4321. The change is 50 - 30 = 20.
    EXPECT_EQ(sql(QStringLiteral("SELECT CONCAT(tpNota, '|', stMov, '|', numFabricacao, '|', numNF, '|', troco)"
                                 " FROM movimentacao WHERE idMovimentacao = %1").arg(venda.GetIdMovimentacao())),
              QStringLiteral("CFe|E|900123456|4321|20"));
    // The device data holds the 50 handed over, but the receivable is the 30 the sale is worth.
    EXPECT_EQ(sql(QStringLiteral("SELECT SUM(valor) FROM contas WHERE tpOrigem = 'MOV' AND idOrigem = %1")
                      .arg(venda.GetIdMovimentacao())), QStringLiteral("30"));
}

namespace {
// Opens the two protected steps that post what the sale owes to others.
class TVendaDebitos : public TVenda {
public:
    using TVenda::TVenda;
    using TVenda::LancarComissaoTerceiros;
    using TVenda::LancarRT;
};
}

// Both steps post open debits (type D, status A) under the movement: one for the outside party
// tied to the client, one for the person in IdPessoaRT. The refusals come in order, first the
// missing account and then the missing payment line.
TEST_F(VendaGravar, OutsidePartyCommissionAndRTShare)
{
    // Client 8 has 20 in idContador, and that is the person the commission is posted to, not the
    // client.
    ASSERT_TRUE(db.runSql(QStringLiteral(
        "INSERT INTO tipo_pg (codTipoPg, descricao, parcelado, tPag) VALUES ('01', 'DINHEIRO', 'N', 1);"
        "INSERT INTO pessoas (idPessoa, razaoSocial, idContador) VALUES (8, 'CLIENTE', 20);")));
    TVendaDebitos venda(&db.conexao(), TModoVenda::VendaBalcao);
    auto a = item(1, "3", "10");
    // The commission is per unit: 3 x 0.3333 = 0.9999, which is posted rounded to 1.
    a->VComissao3 = C("0.3333");
    venda.AddItem(std::move(a));
    venda.SetCliente(8);
    venda.SetVendedor(7);
    TVendaDto &v = *venda.GetDados();
    // Nothing is saved in this test, so the number and date that the posting texts quote are
    // filled in here.
    v.IdVenda = 77;
    v.DtVenda = QDate(2026, 12, 15);
    v.IdPessoaRT = 30;
    v.VRT = C("1.5");

    auto r = venda.LancarComissaoTerceiros(QStringLiteral("MOV"), 900);
    EXPECT_EQ(r.Mensage, QStringLiteral("Selecione um plano de contas do caixa em Manutenção >> Configurações livres >> Vendas >> Conta Caixa Comissão Terceiros."));
    ASSERT_TRUE(db.runSql(QStringLiteral("INSERT INTO configuracoes VALUES ('INFOGERAL', 'CODCONTACAIXACOMISSAOTERCEIROS', '2.01'),"
                                         " ('INFOGERAL', 'CODCONTASCAIXART', '2.02');")));
    r = venda.LancarComissaoTerceiros(QStringLiteral("MOV"), 900);
    EXPECT_EQ(r.Mensage, QStringLiteral("Informe uma forma de pagamento para o lançamento."));

    auto l = std::make_shared<TFormaPgtoDto>();
    l->CodTipoPg = QStringLiteral("01");
    l->SetTipoNFCe(TTipoNFCe::Dinheiro);
    l->Tipo = TTipoFormaPgto::Entrada;
    // The line has to be there for the posting to go through, but its 40 has no part in the
    // amounts 1 and 1.5.
    l->Valor = C("40");
    auto lista = std::make_shared<TListaFormaPgto>();
    lista->Add(l);
    venda.SetPagamento(lista);
    r = venda.LancarComissaoTerceiros(QStringLiteral("MOV"), 900);
    ASSERT_FALSE(r.HasError) << r.Mensage.toStdString();
    r = venda.LancarRT(QStringLiteral("MOV"), 900);
    ASSERT_FALSE(r.HasError) << r.Mensage.toStdString();
    // The commission falls due on the day itself, the RT share a month later on 2027-01-15.
    EXPECT_EQ(sql(QStringLiteral("SELECT GROUP_CONCAT(CONCAT(tipo, status, ':', valor, ':', idPessoa, ':', dtVencimento, ':', historico)"
                                 " ORDER BY idConta SEPARATOR ' | ') FROM contas WHERE idOrigem = 900")),
              QStringLiteral("DA:1:20:2026-12-15:Comissão Terceiros Venda 77 | "
                             "DA:1.5:30:2027-01-15:RT Venda 77 Dt. Venda: 15/12/2026 - Cód. Vendedor: 7"));
}

namespace {
// Opens the three protected ways of recording commission, so they can be compared on the same
// sale.
class TVendaComissoes : public TVenda {
public:
    using TVenda::TVenda;
    using TVenda::LancarComissaoMesa;
    using TVenda::LancarComissaoItem;
    using TVenda::LancarComissaoCompartilhada;
};
}

// Three modes spread the same commission differently: shared evenly among the item sellers, by
// each seller's own items, or whole to one person.
TEST_F(VendaGravar, SellerCommissionRecordsByMode)
{
    ASSERT_TRUE(db.runSql(QStringLiteral("INSERT INTO pessoas (idPessoa, razaoSocial) VALUES (5, 'V5'), (8, 'V8');")));
    // Reads the records and then empties the table, so the next mode starts clean. The text has to
    // be taken before the delete.
    const auto rows = [&] {
        const QString s = sql(QStringLiteral("SELECT GROUP_CONCAT(CONCAT(idVendedor, ':', vValor, ':', idConta, ':', historico)"
                                             " ORDER BY idComissao SEPARATOR ' | ') FROM comissoes"));
        QSqlQuery q(db.conexao().database());
        q.exec(QStringLiteral("DELETE FROM comissoes"));
        return s;
    };
    // The lines that count earn 4 + 2 + 3 = 9, the figure the three modes then divide.
    const auto novaVenda = [&](TVendaComissoes &venda) {
        venda.SetVendedor(7);   // seller rate 10 %
        venda.GetDados()->IdVenda = 55;
        auto a = item(1, "1", "40");
        a->IdVendedor = 5;
        a->PComissaoVendedor = C("10");      // 4,00
        auto b = item(1, "1", "20");
        b->IdVendedor = 5;                   // seller's rate: 2,00
        auto c = item(1, "1", "30");
        c->IdVendedor = 8;                   // 3,00
        auto fora = item(1, "1", "99");
        fora->IdVendedor = 8;
        // Excluded from the commission: at the seller's 10 % this line would add 9.90, and no
        // expected total contains it.
        fora->CobrarTaxaServico = false;
        venda.AddItem(std::move(a));
        venda.AddItem(std::move(b));
        venda.AddItem(std::move(c));
        venda.AddItem(std::move(fora));
    };
    {
        TVendaComissoes venda(&db.conexao(), TModoVenda::VendaBalcao);
        novaVenda(venda);
        ASSERT_FALSE(venda.LancarComissaoCompartilhada(321).HasError);
        // 9 in total over two sellers is 4.50 each, whatever each of them sold.
        EXPECT_EQ(rows(), QStringLiteral("5:4.5:321:Venda 55 | 8:4.5:321:Venda 55"));
        ASSERT_FALSE(venda.LancarComissaoItem(321).HasError);
        // By item, seller 5 gets 4 + 2 = 6 and seller 8 gets 3.
        EXPECT_EQ(rows(), QStringLiteral("5:6:321:Venda 55 | 8:3:321:Venda 55"));
        ASSERT_FALSE(venda.LancarComissaoMesa(321).HasError);
        // The sale's own seller gets the whole 9, although no line names seller 7.
        EXPECT_EQ(rows(), QStringLiteral("7:9:321:Venda 55"));
        // With the service charge on, a delivery person set and a charge of 12, the record goes to
        // person 12 with that amount, replacing the seller's 9.
        venda.SetTaxaServico(true);
        venda.SetEntregador(12);
        venda.SetComissaoTaxa(C("12"));
        ASSERT_FALSE(venda.LancarComissaoMesa(321).HasError);
        EXPECT_EQ(rows(), QStringLiteral("12:12:321:Venda 55"));
    }
    {
        // Shared in cents: 10,00 among three sellers.
        TVendaComissoes venda(&db.conexao(), TModoVenda::VendaBalcao);
        venda.GetDados()->IdVenda = 56;
        for (int vendedor : {5, 7, 8}) {
            auto a = item(1, "1", "10");
            a->IdVendedor = vendedor;
            a->PComissaoVendedor = vendedor == 5 ? C("40") : C("30");   // 4,00 + 3,00 + 3,00
            venda.AddItem(std::move(a));
        }
        ASSERT_FALSE(venda.LancarComissaoCompartilhada(1).HasError);
        // 10 over three is 3.33 with a cent left, and the first seller gets it; the total stays
        // 10.
        EXPECT_EQ(rows(), QStringLiteral("5:3.34:1:Venda 56 | 7:3.33:1:Venda 56 | 8:3.33:1:Venda 56"));
        // With no seller on the lines there is nobody to share with. GROUP_CONCAT over an empty
        // table is NULL, which the helper returns as that word.
        for (const auto &i : venda.GetDados()->Itens) i->IdVendedor = 0;
        ASSERT_FALSE(venda.LancarComissaoCompartilhada(1).HasError);
        EXPECT_EQ(rows(), QStringLiteral("NULL")) << "nothing qualifies, no record";
    }
}
