// The counter's earlier fiscal sale cancelled and printed again through the program's own parts:
// the in-process emitter at the stand-in tax authority, the SAT back-end on the stand-in device,
// the DANFE and the CF-e extract on the stand-in receipt printer.
#include "AdmVendaBalcaoFixture.h"
#include "EmissorNoSimulador.h"
#include "fiscal_print/RegistrarExtratos.h"
#include "sat/SatBase.h"
#include "sat/SatConfigurador.h"
#include "sat/SatDto.h"
#include "sat/SatFx.h"
#include "support/SatSimBiblioteca.h"

#include <QDir>
#include <QFileInfo>

namespace {

// What the cancellation commits besides the statuses: the cash book's lines, in order.
QString livroCaixa(TTestDatabase &db)
{
    db.conexao().Rollback();
    return db.scalar("SELECT GROUP_CONCAT(CONCAT(tipo, ' ', FORMAT(valor, 2), ' ', codContasCaixa) ORDER BY idLivroCaixa"
                     " SEPARATOR ' | ') FROM livro_caixa");
}

// The committed rows the cancellation may change, to compare before and after a refusal.
QString foto(TTestDatabase &db)
{
    db.conexao().Rollback();
    QStringList r;
    for (const char *sql : {"SELECT GROUP_CONCAT(CONCAT_WS(' ', idVenda, status) ORDER BY idVenda) FROM vendas",
                            "SELECT GROUP_CONCAT(CONCAT_WS(' ', idMovimentacao, stMov, chaveNFe) ORDER BY idMovimentacao) FROM movimentacao",
                            "SELECT GROUP_CONCAT(CONCAT_WS(' ', idConta, status, valor) ORDER BY idConta) FROM contas",
                            "SELECT GROUP_CONCAT(CONCAT_WS(' ', idLivroCaixa, tipo, valor) ORDER BY idLivroCaixa) FROM livro_caixa"})
        r << db.scalar(QString::fromLatin1(sql));
    return r.join(QLatin1Char('\n'));
}

// An earlier NFC-e authorised at the stand-in authority and filed by the in-process emitter.
class NFCeAnteriorTest : public VendaAnteriorTest {
protected:
    std::unique_ptr<TEmissorNoSimulador> emissor;
    QString chave;

    void SetUp() override
    {
        VendaAnteriorTest::SetUp();
        if (HasFatalFailure()) return;
        emissor = std::make_unique<TEmissorNoSimulador>(home, db.conexao());
        ASSERT_EQ(emissor->erro(), QString());
        chave = emissor->autorizarNFCe(41);
        ASSERT_EQ(chave.size(), 44) << emissor->erro().toStdString();
    }
    void TearDown() override
    {
        emissor.reset();
        VendaAnteriorTest::TearDown();
    }
};

TEST_F(NFCeAnteriorTest, CancelledAtTheAuthorityWithItsProofFiledAndTheRowsCancelledARefusalTouchesNothing)
{
    const QString motivo = QStringLiteral("CLIENTE DESISTIU DA COMPRA");
    TConfigIni::GetInstance().SetImpComprovante(false);
    const QString caixaAntes = livroCaixa(db);
    ASSERT_EQ(caixaAntes, QStringLiteral("C 8.00 1.01.001"));
    struct Caso {
        const char *nome;
        QByteArray controle;   // the stand-in's rejection switch
        QString mensagem;      // after the reason
        bool cancelada;
    };
    const Caso casos[] = {
        {"refused by the authority", "evento cstat=501\n", QStringLiteral("501 - "), false},
        {"registered", "", QStringLiteral("NFCe cancelada com sucesso, deseja imprimir o cancelamento?"), true},
    };
    for (const Caso &c : casos) {
        SCOPED_TRACE(c.nome);
        emissor->controle(c.controle);
        TfrmVendaBalcao *w = estacao(TTipoEmissaoDocumento::NFCe, chave);
        ASSERT_NE(w, nullptr);
        const QString antes = foto(db);
        ASSERT_TRUE(antes.contains(QStringLiteral(" E ") + chave)) << antes.toStdString();
        TScriptedUser u;
        u.expectMessage(QStringLiteral("Deseja cancelar venda anteriores?"), IUserInteraction::IdYes)
            .expectInput(motivo, true, QStringLiteral("Informe o motivo do cancelamento."))
            .expectMessage(c.mensagem, IUserInteraction::IdNo);
        escolher();
        tecla(w, Qt::Key_F8);
        EXPECT_TRUE(u.allConsumed());
        EXPECT_EQ(emissor->eventosRecebidos(), c.cancelada ? 2 : 1);
        if (!c.cancelada) {
            EXPECT_EQ(foto(db), antes);
            EXPECT_FALSE(QFileInfo::exists(emissor->provaCancelamento(chave)));
            fechar(w);
            continue;
        }
        EXPECT_EQ(situacao(), QStringLiteral("C C C"));
        // The paid cash goes back through the cash book on the reversal account.
        EXPECT_EQ(livroCaixa(db), caixaAntes + QStringLiteral(" | D 8.00 1.01.001"));
        const QString prova = emissor->provaCancelamento(chave);
        ASSERT_TRUE(QFileInfo::exists(prova)) << prova.toStdString();
        QFile f(prova);
        ASSERT_TRUE(f.open(QIODevice::ReadOnly));
        EXPECT_TRUE(f.readAll().contains("<xJust>" + motivo.toUtf8() + "</xJust>"));
        TEmissorNoSimulador::conferirProva(prova);
        fechar(w);
    }
    TConfigIni::GetInstance().SetImpComprovante(true);
}

TEST_F(NFCeAnteriorTest, ReprintLoadsTheNoteByItsKeyAndPrintsItsDANFE)
{
    TfrmVendaBalcao *w = estacao(TTipoEmissaoDocumento::NFCe, chave);
    ASSERT_NE(w, nullptr);
    TScriptedUser u;
    quandoAbrir<TfrmReimprimirCFe>([](TfrmReimprimirCFe *j) { j->BtnOk()->click(); });
    w->MenuADM()->findChild<QAction *>(QStringLiteral("ReimprimirVenda1"))->trigger();
    EXPECT_TRUE(u.seen().isEmpty());
    impressora->sync();
    const QList<QJsonObject> qr = impressora->events(QStringLiteral("qr"));
    ASSERT_EQ(qr.size(), 1);
    EXPECT_TRUE(qr[0].value(QStringLiteral("data")).toString().contains(chave));
    QStringList grupos;
    for (int i = 0; i < 44; i += 4) grupos << chave.mid(i, 4);
    EXPECT_TRUE(impresso().contains(grupos.join(QLatin1Char(' ')))) << impresso().toStdString();
    fechar(w);
}

} // namespace
