/*
 * Checks the INI file that holds the list of completed transactions. Each test works in its own
 * TTestHome and hands data from one list to another through the file alone: one list saves, a
 * fresh one loads, and the loaded fields are compared. Some files are written by hand to fix what
 * the reader accepts.
 */
#include "tef/TEF.h"
#include "support/TestEnv.h"

#include <QFile>
#include <gtest/gtest.h>

namespace {
Currency C(const char *s) { return Currency::parse(QString::fromLatin1(s)); }

// Handed out as a unique_ptr because Add takes the transaction over by move.
std::unique_ptr<TTransacaoEfetuada> transacao(const char *controle, const QStringList &via1 = {})
{
    auto t = std::make_unique<TTransacaoEfetuada>();
    t->NumeroControle = QString::fromLatin1(controle);
    t->Comprovante1Via = via1;
    return t;
}

// A file that cannot be opened gives an empty string, so the caller's text check fails by itself.
QString conteudo(const QString &arquivo)
{
    QFile f(arquivo);
    return f.open(QIODevice::ReadOnly) ? QString::fromUtf8(f.readAll()) : QString();
}
}

TEST(TransacoesEfetuadasTest, FileRoundTripKeepsReceiptsAndAmounts)
{
    TTestHome home;
    TListaTransacoesEfetuadas lista;
    lista.ApagaArquivo();   // nothing written or read yet: nothing to do
    EXPECT_TRUE(lista.ArquivoDeDados.isEmpty());

    // Lines a plain INI value could spoil: outer spaces, a blank line, a comma, and backslashes
    // before n and r that must not come back as line breaks.
    const QStringList via1 = {"  LOJA MAVO  ", "", "VALOR: 12,34", "C:\\TEF\\n\\r", "FIM"};
    auto t = transacao("000123", via1);
    t->Comprovante2Via = {"VIA LOJA"};
    t->COO = 45;
    t->FormaPgto = QStringLiteral("[3] CRÉDITO");
    t->QtdeParcelas = 3;
    t->ValorOperacao = C("12.3456");
    t->ImpressoCCD = true;
    t->Tipo = TTipoTransacao::ttVoucher;
    lista.Add(std::move(t));
    lista.GravarArquivo();
    EXPECT_EQ(lista.ArquivoDeDados, home.file(QStringLiteral("ListaTransacoesEfetuadas.ini")));
    // The comma and the CRLF are part of the format; conteudo reads without text mode, so both
    // stay visible.
    EXPECT_TRUE(conteudo(lista.ArquivoDeDados).contains(QStringLiteral("ValorOperacao=12,3456\r\n")));

    TListaTransacoesEfetuadas lida;
    lida.Add(transacao("JA_ESTAVA"));
    lida.LerArquivo();   // appends
    ASSERT_EQ(lida.Count(), 2);
    const TTransacaoEfetuada &r = *lida[1];
    EXPECT_EQ(r.NumeroControle, "000123");
    EXPECT_EQ(r.Comprovante1Via, via1);
    EXPECT_EQ(r.Comprovante2Via, QStringList({"VIA LOJA"}));
    EXPECT_EQ(r.COO, 45);
    EXPECT_EQ(r.FormaPgto, QStringLiteral("[3] CRÉDITO"));
    EXPECT_EQ(r.QtdeParcelas, 3);
    EXPECT_EQ(r.ValorOperacao, C("12.3456"));
    EXPECT_TRUE(r.ImpressoCCD);
    EXPECT_EQ(r.Tipo, TTipoTransacao::ttVoucher);
}

TEST(TransacoesEfetuadasTest, ReadersGoByTheCountAndTakeEitherSeparator)
{
    TTestHome home;
    TListaTransacoesEfetuadas tres;
    for (const char *c : {"1", "2", "3"}) tres.Add(transacao(c));
    tres.GravarArquivo();
    TListaTransacoesEfetuadas uma;
    uma.Add(transacao("9"));
    // Saving one entry over three must leave a file that reads as one.
    uma.GravarArquivo();
    TListaTransacoesEfetuadas lida;
    lida.LerArquivo();
    ASSERT_EQ(lida.Count(), 1);
    EXPECT_EQ(lida[0]->NumeroControle, "9");

    // A file by another hand: QTDE 2 over five sections, a point as separator, "ImpressoCCD=7".
    QFile f(home.file(QStringLiteral("ListaTransacoesEfetuadas.ini")));
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    // Sections past QTDE are skipped, so C is never loaded; B has no amount and reads as zero.
    f.write("[GERAL]\nQTDE=2\n[0]\nNumeroControle=A\nValorOperacao=7.5\nImpressoCCD=7\n[1]\nNumeroControle=B\n"
            "[2]\nNumeroControle=C\n[3]\n[4]\n");
    f.close();
    TListaTransacoesEfetuadas outra;
    outra.LerArquivo();
    ASSERT_EQ(outra.Count(), 2);
    EXPECT_EQ(outra[0]->ValorOperacao, C("7.5"));
    EXPECT_TRUE(outra[0]->ImpressoCCD);
    EXPECT_EQ(outra[1]->NumeroControle, "B");
    EXPECT_EQ(outra[1]->ValorOperacao, Currency());

    // A zero count and a missing [GERAL] both mean no entries, though section [0] is there.
    for (const char *texto : {"[GERAL]\nQTDE=0\n[0]\nNumeroControle=A\n", "[0]\nNumeroControle=A\n"}) {
        SCOPED_TRACE(texto);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(texto);
        f.close();
        TListaTransacoesEfetuadas vazia;
        vazia.LerArquivo();
        EXPECT_EQ(vazia.Count(), 0);
    }
    QFile::remove(f.fileName());
    TListaTransacoesEfetuadas semArquivo;
    // A missing file loads as an empty list.
    semArquivo.LerArquivo();
    EXPECT_EQ(semArquivo.Count(), 0);
    semArquivo.ApagaArquivo();
}
