// TVendaBlo::Gravar of a 200-item sale beside the same rows written by one bound INSERT per
// row (the same columns) in one transaction, against the same server in the same run. Prints the ratio (goal <= 2).
#include "sale/BloVendas.h"
#include "sale/PessoaDto.h"
#include "support/TestDatabase.h"

#include <QSqlQuery>
#include <chrono>
#include <cstdio>
#include <gtest/gtest.h>

namespace {
constexpr int kItens = 200;
constexpr int kRodadas = 5;

// Clearing first lets the same record be filled again without doubling its rows. Quantities cycle
// through 1, 2 and 3, and each price is one raw unit above the one before, so the rows are not
// identical.
void preencher(TVendaDto &v)
{
    v.Itens.Clear();
    for (int i = 0; i < kItens; ++i) {
        auto it = std::make_unique<TItemVendaDto>();
        it->IdProduto = 1000 + i;
        it->Nome = QStringLiteral("PRODUTO %1").arg(i);
        it->ValUn = Currency::fromRaw(12345 + i);
        it->Qtde = Currency(1 + i % 3);
        it->Un = QStringLiteral("UN");
        it->Tipo = QStringLiteral("P");
        it->DtInclusao = QDate(2026, 12, 15);
        v.Itens.Add(std::move(it));
    }
}

double segundos(std::chrono::steady_clock::time_point t0)
{
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
}
}

TEST(Bench, GravarVendaBesidePlainInserts)
{
    TTestDatabase db;
    ASSERT_DB(db);
    TConexao &c = db.conexao();
    // Both start far above a possible round time, so the first round replaces them and std::min
    // then keeps the fastest of the five.
    double tGravar = 1e9, tPlano = 1e9;
    for (int r = 0; r < kRodadas; ++r) {
        TVendaBlo blo(&c);
        preencher(*blo.Registro());
        auto t0 = std::chrono::steady_clock::now();
        auto res = blo.Gravar();
        // The commit falls inside the timed span, as it does for the plain inserts below, so both
        // sides pay for it.
        c.Commit();
        tGravar = std::min(tGravar, segundos(t0));
        // Checked only after the clock is read. A failed save must end the test here, because the
        // plain inserts read their values from this saved record.
        ASSERT_FALSE(res.HasError) << res.Mensage.toStdString();

        // Reference: the same item rows, one bound INSERT each, one key each, one commit.
        TVendaDto &v = *blo.Registro();
        // Restarting the clock before the prepares charges their cost to the plain side as well.
        t0 = std::chrono::steady_clock::now();
        QSqlQuery k(c.database()), q(c.database());
        const auto m = [](Currency x) { return x.toPlainString(); };
        k.prepare(QStringLiteral("SELECT getId(?)"));
        q.prepare(QStringLiteral("INSERT INTO itens_vendas (idVendaItem, alturaM2, cancelado, cstICMS, custoUn, dtInclusao, idEstoque, idItem, idProduto, idTabelaPreco, idVenda, idGrade, larguraM2, nome, obs, pAcrescimo, pDesconto, pICMS, pesoBruto, pesoLiquido, qtde, qtdeM2, tipo, un, vAcrescimo, vAquisicao, vComissao3, vDesconto, vSubTotal, vTotal, valUn, pComissaoGrupoProdutos, pComissaoTabelaPreco, idVendedor, pComissaoVendedor)"
                                 " VALUES (?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?)"));
        for (int i = 0; i < v.Itens.Count(); ++i) {
            const TItemVendaDto &it = *v.Itens[i];
            k.addBindValue(QStringLiteral("itens_vendas"));
            // Each row asks for its own key, so 200 items cost 400 executed statements here.
            // next() must succeed before value(0) can be read.
            ASSERT_TRUE(k.exec() && k.next());
            // Placeholders are positional: these 35 binds must stay in the order of the column
            // list above, or values land in the wrong columns.
            q.addBindValue(k.value(0));
            q.addBindValue(m(it.AlturaM2));
            q.addBindValue(it.Cancelado);
            q.addBindValue(it.CstICMS);
            q.addBindValue(m(it.CustoUn));
            q.addBindValue(it.DtInclusao.toString(QStringLiteral("yyyy-MM-dd")));
            q.addBindValue(it.IdEstoque);
            q.addBindValue(it.IdItem);
            q.addBindValue(it.IdProduto);
            // A QVariant with a type but no value binds SQL NULL, which keeps the column in the
            // statement.
            q.addBindValue(QVariant(QMetaType(QMetaType::LongLong)));
            // The offset keeps these rows apart from the sale just saved: sale 7 gets its copies
            // under 1000007.
            q.addBindValue(v.IdVenda + 1000000);
            q.addBindValue(QVariant(QMetaType(QMetaType::LongLong)));
            q.addBindValue(m(it.LarguraM2));
            q.addBindValue(it.Nome);
            q.addBindValue(it.Obs);
            q.addBindValue(m(it.GetPAcrescimoTotal()));
            q.addBindValue(m(it.GetPDescontoTotal()));
            q.addBindValue(m(it.PICMS));
            q.addBindValue(m(it.PesoBruto));
            q.addBindValue(m(it.PesoLiquido));
            q.addBindValue(m(it.Qtde));
            q.addBindValue(m(it.QtdeM2));
            q.addBindValue(it.Tipo);
            q.addBindValue(it.Un);
            q.addBindValue(m(it.GetVAcrescimoTotal()));
            q.addBindValue(m(it.VAquisicao));
            q.addBindValue(m(it.VComissao3));
            q.addBindValue(m(it.GetVDescontoTotal()));
            q.addBindValue(m(it.GetSubTotal(true)));
            q.addBindValue(m(it.GetTotal(true)));
            q.addBindValue(m(it.ValUn));
            q.addBindValue(m(it.PComissaoGrupoProdutos));
            q.addBindValue(m(it.PComissaoTabelaPreco));
            q.addBindValue(it.IdVendedor);
            q.addBindValue(m(it.PComissaoVendedor));
            // After exec() the next addBindValue starts again at the first placeholder, so one
            // prepare serves all the rows.
            ASSERT_TRUE(q.exec());
        }
        c.Commit();
        tPlano = std::min(tPlano, segundos(t0));
    }
    // The ratio compares the best round of each side, not the same round: 30 ms against 20 ms
    // prints 1.50.
    std::printf("Gravar of %d items: %.1f ms; plain bound inserts: %.1f ms; ratio %.2f (goal <= 2.00)\n", kItens,
                tGravar * 1000, tPlano * 1000, tGravar / tPlano);
}
