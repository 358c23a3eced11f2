// The check of a sale's receivables before anything is posted: what it refuses, with the text
// to show, and what it lets through; it never writes.
#include "sale/VendaFinanceiroPonte.h"
#include "sale/VendaFormaPgtoDto.h"
#include "support/TestDatabase.h"

#include <QSqlQuery>
#include <gtest/gtest.h>

namespace {

// The test runs a table of cases through ConferirRecebimento against a database seeded once. Each
// Caso holds the payment lines as plain literals; the loop turns them into a TListaFormaPgto plus
// a TRecebimento and compares HasError and Mensage with the expected text. The cases share the
// seeded rows but no payment data, so their order does not matter. After the last one the test
// counts the rows of contas and livro_caixa, so a single write by any case fails it.
struct Linha {
    const char *cod;
    TTipoNFCe kind;
    const char *valor;
    TTipoFormaPgto tipo;
    // Zero in an Entrada line; a Parcela line with zero is refused with the code of its payment
    // kind in the message.
    int parcelas;
    // Matches idMaquinetaPos of the seed; lines without a terminal hold 0 here and in bandeira.
    int maquineta;
    int bandeira;
};

TEST(VendaRecebimentoConferido, RefusesWhatThePostingWouldRefuseAndWritesNothing)
{
    TTestDatabase db;
    ASSERT_DB(db);
    // Terminal 1 belongs to card company 7 and has brand 1; terminal 2 has no company. Type
    // "08" is not registered.
    ASSERT_TRUE(db.runSql(QStringLiteral(
        "INSERT INTO pessoas (idPessoa, razaoSocial) VALUES (7, 'CARTOES SA');"
        "INSERT INTO tipo_pg (codTipoPg, descricao, parcelado, tPag) VALUES ('01', 'DINHEIRO', 'N', 1), ('03', 'CREDITO', 'S', 3);"
        "INSERT INTO maquineta_pos (idMaquinetaPos, descricao, idFinanceira) VALUES (1, 'POS 1', 7), (2, 'POS 2', NULL);"
        "INSERT INTO bandeiras_taxas (idMaquinetaPOS, idBandeira, debito, cred01) VALUES (1, 1, 1.5, 2.5), (2, 1, 1.5, 2.5);")));
    using T = TTipoFormaPgto;
    using K = TTipoNFCe;
    struct Caso {
        const char *nome;
        std::vector<Linha> linhas;
        bool balcao;
        QList<int> intervalos;
        const char *conta;
        int caixa;
        const char *mensagem;   // "" passes
    };
    // Pairs of rows differ in one condition. Intervals 30 and 60 are too few for three instalments
    // of an order; adding 90 passes, and a counter sale passes with none. Brand 2 has no rate on
    // terminal 1, which is refused for 20 but not for a value of 0 or for kind Sem. Unregistered
    // kind "08" is refused on terminal 1, which has a card company, and passes on terminal 2,
    // which has none.
    const Caso casos[] = {
        {"tudo certo", {{"01", K::Dinheiro, "10", T::Entrada, 0, 0, 0}, {"03", K::CartaoCredito, "20", T::Parcela, 2, 1, 1}},
         true, {}, "1.01", 1, ""},
        {"sem conta da venda", {{"01", K::Dinheiro, "10", T::Entrada, 0, 0, 0}}, true, {}, " ", 1,
         "Selecione um plano de contas do caixa em Manutenção >> Configurações livres >> Vendas >> Conta Caixa padrão."},
        {"sem caixa", {{"01", K::Dinheiro, "10", T::Entrada, 0, 0, 0}}, true, {}, "1.01", 0,
         "Selecione um caixa em: Manutenção >> Configurações livres >> Vendas >> Caixa padrão."},
        {"parcelas sem quantidade", {{"03", K::CartaoCredito, "20", T::Parcela, 0, 0, 0}}, true, {}, "1.01", 1,
         "Informe a quantidade de parcelas da forma de pagamento 03."},
        {"pedido sem intervalo para cada parcela", {{"01", K::Dinheiro, "20", T::Parcela, 3, 0, 0}}, false, {30, 60}, "1.01", 1,
         "Informe um intervalo para cada parcela."},
        {"pedido com intervalos", {{"01", K::Dinheiro, "20", T::Parcela, 3, 0, 0}}, false, {30, 60, 90}, "1.01", 1, ""},
        {"balcão não usa intervalos", {{"01", K::Dinheiro, "20", T::Parcela, 3, 0, 0}}, true, {}, "1.01", 1, ""},
        {"bandeira sem taxa", {{"03", K::CartaoCredito, "20", T::Entrada, 0, 1, 2}}, true, {}, "1.01", 1,
         "Informe a taxa para a maquineta e bandeiras selecionadas"},
        {"bandeira sem taxa numa linha de valor zero", {{"03", K::CartaoCredito, "0", T::Entrada, 0, 1, 2}}, true, {}, "1.01", 1, ""},
        {"bandeira sem taxa numa linha que não lança", {{"03", K::Sem, "20", T::Entrada, 0, 1, 2}}, true, {}, "1.01", 1, ""},
        {"taxa da credenciadora sem forma de pagamento", {{"08", K::CartaoDebito, "20", T::Entrada, 0, 1, 1}}, true, {}, "1.01", 1,
         "Forma de pagamento 08 não cadastrada."},
        {"taxa sem credenciadora não precisa da forma", {{"08", K::CartaoDebito, "20", T::Entrada, 0, 2, 1}}, true, {}, "1.01", 1, ""},
    };
    for (const Caso &c : casos) {
        SCOPED_TRACE(c.nome);
        TListaFormaPgto lista;
        for (const Linha &l : c.linhas) {
            auto f = std::make_shared<TFormaPgtoDto>();
            f->CodTipoPg = QString::fromLatin1(l.cod);
            f->SetTipoNFCe(l.kind);
            f->Valor = Currency::parse(QString::fromLatin1(l.valor));
            f->Tipo = l.tipo;
            f->QtdeParcelas = l.parcelas;
            f->IdMaquineta = l.maquineta;
            f->IdBandeira = l.bandeira;
            lista.Add(f);
        }
        VendaFinanceiro::TRecebimento r;
        r.Origem = QStringLiteral("MOV");
        r.IdOrigem = 900;
        r.IdCaixa = c.caixa;
        // A blank " " counts as no account, as the second case expects.
        r.CodContasCaixa = QString::fromLatin1(c.conta);
        r.VendaBalcao = c.balcao;
        r.Intervalos = c.intervalos;
        const TReturnBoolean res = VendaFinanceiro::ConferirRecebimento(db.conexao(), r, lista);
        // An empty expected text has the terminator as its first character, so the case must pass
        // without error; other texts require one.
        EXPECT_EQ(res.HasError, *c.mensagem != 0);
        EXPECT_EQ(res.Mensage, QString::fromUtf8(c.mensagem));
    }
    QSqlQuery q(db.conexao().database());   // the check's own connection, open transaction included
    // Counts cannot be negative, so a sum of 0 means that both tables are empty.
    ASSERT_TRUE(q.exec(QStringLiteral("SELECT (SELECT COUNT(*) FROM contas) + (SELECT COUNT(*) FROM livro_caixa)")) && q.next());
    EXPECT_EQ(q.value(0).toInt(), 0);
}

} // namespace
