// The counter's earlier fiscal sale cancelled and printed again through the program's own parts:
// the in-process emitter at the stand-in tax authority, the SAT back-end on the stand-in device,
// the DANFE and the CF-e extract on the stand-in receipt printer.
#include "AdmVendaBalcaoFixture.h"
#include "DFeTestSupport.h"
#include "EmissorNoSimulador.h"
#include "core/Connection.h"
#include "core/ErrorLog.h"
#include "fiscal_print/RegistrarExtratos.h"
#include "SatNaEstacao.h"
#include "sat/SatDto.h"
#include "support/ConflitoInjetado.h"
#include "support/SatSimBiblioteca.h"
#include "ui/DBGridEx.h"
#include "EmissorArquivosNaEstacao.h"

#include <QDir>
#include <QFileInfo>
#include <QJsonObject>
#include <QRegularExpression>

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

// An access key as the DANFE prints it, in groups of four digits.
QString agrupada(const QString &chave)
{
    QStringList grupos;
    for (int i = 0; i < chave.size(); i += 4) grupos << chave.mid(i, 4);
    return grupos.join(QLatin1Char(' '));
}

// No box the operator reads has an empty line (the transport's texts bring them).
void semLinhaVazia(const TScriptedUser &u)
{
    static const QRegularExpression vazia(QStringLiteral("(^\\s*[\\r\\n])|([\\r\\n]\\s*[\\r\\n])|([\\r\\n]\\s*$)"));
    for (const TScriptedUser::Seen &m : u.seen()) EXPECT_FALSE(vazia.match(m.text).hasMatch()) << m.text.toStdString();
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
        QByteArray controle;   // the stand-in's failure switch
        QString nota;
        QString mensagem;      // after the reason
        bool cancelada;
    };
    const Caso casos[] = {
        {"refused by the authority", "evento cstat=501\n", chave, QStringLiteral("501 - "), false},
        {"registered", "", chave, QStringLiteral("NFCe cancelada com sucesso, deseja imprimir o cancelamento?"), true},
    };
    int eventos = 0;
    for (const Caso &c : casos) {
        SCOPED_TRACE(c.nome);
        emissor->controle(c.controle);
        TfrmVendaBalcao *w = estacao(TTipoEmissaoDocumento::NFCe, c.nota);
        ASSERT_NE(w, nullptr);
        const QString antes = foto(db);
        ASSERT_TRUE(antes.contains(QStringLiteral(" E ") + c.nota)) << antes.toStdString();
        TScriptedUser u;
        u.expectMessage(QStringLiteral("Deseja cancelar venda anteriores?"), IUserInteraction::IdYes)
            .expectInput(motivo, true, QStringLiteral("Informe o motivo do cancelamento."))
            .expectMessage(c.mensagem, IUserInteraction::IdYes);
        escolher();
        tecla(w, Qt::Key_F8);
        EXPECT_TRUE(u.allConsumed());
        EXPECT_EQ(emissor->eventosRecebidos(), ++eventos);
        if (!c.cancelada) {
            EXPECT_EQ(foto(db), antes);
            EXPECT_FALSE(QFileInfo::exists(emissor->provaCancelamento(c.nota)));
            fechar(w);
            continue;
        }
        EXPECT_EQ(situacao(), QStringLiteral("C C C"));
        // The paid cash goes back through the cash book on the reversal account.
        EXPECT_EQ(livroCaixa(db), caixaAntes + QStringLiteral(" | D 8.00 1.01.001"));
        // Printed on Yes: the event's receipt of the note's key with its reason.
        const QString texto = impresso();
        EXPECT_TRUE(texto.contains(QStringLiteral("Cancelamento")) && texto.contains(agrupada(chave)) && texto.contains(motivo))
            << texto.toStdString();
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

// The stand-in registers the cancellation, then its reply is lost (an HTTP 500): the note is looked
// up at once, found cancelled with its event, and the sale is cancelled with that event filed as
// the proof.
TEST_F(NFCeAnteriorTest, ALostCancellationReplyIsLookedUpAndTheSaleCancelledWithTheRegisteredEventAsProof)
{
    const QString motivo = QStringLiteral("CLIENTE DESISTIU DA COMPRA");
    TConfigIni::GetInstance().SetImpComprovante(false);
    const QString caixaAntes = livroCaixa(db);
    emissor->controle("evento fault=http500\n");
    TfrmVendaBalcao *w = estacao(TTipoEmissaoDocumento::NFCe, chave);
    ASSERT_NE(w, nullptr);
    TScriptedUser u;
    u.expectMessage(QStringLiteral("Deseja cancelar venda anteriores?"), IUserInteraction::IdYes)
        .expectInput(motivo, true)
        .expectMessage(QStringLiteral("NFCe cancelada com sucesso, deseja imprimir o cancelamento?"), IUserInteraction::IdNo);
    escolher();
    tecla(w, Qt::Key_F8);
    EXPECT_TRUE(u.allConsumed());
    EXPECT_EQ(emissor->eventosRecebidos(), 1);
    EXPECT_EQ(situacao(), QStringLiteral("C C C"));
    EXPECT_EQ(livroCaixa(db), caixaAntes + QStringLiteral(" | D 8.00 1.01.001"));
    const QString prova = emissor->provaCancelamento(chave);
    ASSERT_TRUE(QFileInfo::exists(prova)) << prova.toStdString();
    EXPECT_TRUE(dfetest::lerArquivo(prova).contains("<xJust>" + motivo.toUtf8() + "</xJust>"));
    TEmissorNoSimulador::conferirProva(prova);
    fechar(w);
    TConfigIni::GetInstance().SetImpComprovante(true);
}

// While the look-up fails too, the sale stays and the operator reads that the cancellation is
// unconfirmed. The next F8 looks the note up before it sends anything: found cancelled with its
// event, the sale is cancelled and the authority holds one event; when that first look-up fails, the
// request meets 573 (the duplicate event), is looked up again and completed likewise.
class NFCeCancelamentoIncertoTest : public NFCeAnteriorTest {
protected:
    // `controle`: the stand-in's switches for the next F8; `eventos`: the event requests it makes.
    void proximoF8(const QByteArray &controle, int eventos)
    {
        const QString motivo = QStringLiteral("CLIENTE DESISTIU DA COMPRA");
        TConfigIni::GetInstance().SetImpComprovante(false);
        const QString prova = emissor->provaCancelamento(chave);
        const QString caixaAntes = livroCaixa(db);
        emissor->controle("evento fault=http500\nconsulta fault=http500\n");
        TfrmVendaBalcao *w = estacao(TTipoEmissaoDocumento::NFCe, chave);
        ASSERT_NE(w, nullptr);
        const QString antes = foto(db);
        {
            TScriptedUser u;
            u.expectMessage(QStringLiteral("Deseja cancelar venda anteriores?"), IUserInteraction::IdYes)
                .expectInput(motivo, true)
                .expectMessage(QStringLiteral("O cancelamento da NFC-e ") + chave +
                               QStringLiteral(" não foi confirmado pela Sefaz, e a venda não foi cancelada. Tente novamente."));
            escolher();
            tecla(w, Qt::Key_F8);
            EXPECT_TRUE(u.allConsumed());
            semLinhaVazia(u);
        }
        EXPECT_EQ(emissor->eventosRecebidos(), 1);
        EXPECT_EQ(foto(db), antes);
        EXPECT_FALSE(QFileInfo::exists(prova));
        // The authority holds it cancelled all the same.
        EXPECT_TRUE(emissor->nota(chave).value("cancelada").toBool());
        fechar(w);

        emissor->controle(controle);
        w = estacao(TTipoEmissaoDocumento::NFCe, chave);
        ASSERT_NE(w, nullptr);
        TScriptedUser u;
        u.expectMessage(QStringLiteral("Deseja cancelar venda anteriores?"), IUserInteraction::IdYes)
            .expectInput(motivo, true)
            .expectMessage(QStringLiteral("NFCe cancelada com sucesso, deseja imprimir o cancelamento?"), IUserInteraction::IdNo);
        escolher();
        tecla(w, Qt::Key_F8);
        EXPECT_TRUE(u.allConsumed());
        semLinhaVazia(u);
        EXPECT_EQ(emissor->eventosRecebidos(), 1 + eventos);
        EXPECT_EQ(emissor->eventosRegistrados(chave), 1);
        EXPECT_EQ(situacao(), QStringLiteral("C C C"));
        EXPECT_EQ(livroCaixa(db), caixaAntes + QStringLiteral(" | D 8.00 1.01.001"));
        ASSERT_TRUE(QFileInfo::exists(prova)) << prova.toStdString();
        EXPECT_TRUE(dfetest::lerArquivo(prova).contains("<xJust>" + motivo.toUtf8() + "</xJust>"));
        TEmissorNoSimulador::conferirProva(prova);
        fechar(w);
        TConfigIni::GetInstance().SetImpComprovante(true);
    }
};

TEST_F(NFCeCancelamentoIncertoTest, TheNextF8FindsItCancelledBeforeSendingAnything) { proximoF8("", 0); }

TEST_F(NFCeCancelamentoIncertoTest, TheNextF8WhoseFirstLookUpFailsMeets573AndIsLookedUpAgain)
{
    proximoF8("consulta fault=http500 once\n", 1);
}

// A cancellation whose reply is lost, looked up by a situation that answers for another key: the
// look-up settles nothing, the sale stays as it was and the operator reads it unconfirmed. An event
// sent without a reply and looked up as still authorised says so with the note's key.
TEST_F(NFCeAnteriorTest, ALookUpForAnotherKeyOrFindingTheNoteStillAuthorisedLeavesTheSale)
{
    const QString motivo = QStringLiteral("CLIENTE DESISTIU DA COMPRA");
    struct Caso {
        const char *nome;
        QByteArray controle;
        QString mensagem;
    };
    const QString outra = emissor->autorizarNFCe(44);
    ASSERT_EQ(outra.size(), 44) << emissor->erro().toStdString();
    const Caso casos[] = {
        {"the look-up names another key", "evento fault=http500\nconsulta protocolo=outra-chave\n",
         QStringLiteral("O cancelamento da NFC-e ") + chave +
             QStringLiteral(" não foi confirmado pela Sefaz, e a venda não foi cancelada. Tente novamente.")},
        // The event refused (a 501), its reply lost; the look-up finds the note as it was.
        {"unanswered, found still authorised", "evento fault=http500 cstat=501\n",
         QStringLiteral("A NFC-e ") + outra + QStringLiteral(" continua autorizada, e a venda não foi cancelada.")},
    };
    for (const Caso &c : casos) {
        SCOPED_TRACE(c.nome);
        emissor->controle(c.controle);
        const QString nota = &c == casos ? chave : outra;
        TfrmVendaBalcao *w = estacao(TTipoEmissaoDocumento::NFCe, nota);
        ASSERT_NE(w, nullptr);
        const QString antes = foto(db);
        TScriptedUser u;
        u.expectMessage(QStringLiteral("Deseja cancelar venda anteriores?"), IUserInteraction::IdYes)
            .expectInput(motivo, true)
            .expectMessage(c.mensagem);
        escolher();
        tecla(w, Qt::Key_F8);
        EXPECT_TRUE(u.allConsumed());
        semLinhaVazia(u);
        EXPECT_EQ(foto(db), antes);
        EXPECT_FALSE(QFileInfo::exists(emissor->provaCancelamento(nota)));
        fechar(w);
    }
}

// The authority has cancelled the note, but its proof cannot be filed (a folder stands where the
// file goes): the operator reads it with the key, the error log keeps it, the rows are cancelled.
TEST_F(NFCeAnteriorTest, AProofThatCannotBeFiledIsShownWithTheKeyAndLoggedAndTheSaleIsCancelledAllTheSame)
{
    TConfigIni::GetInstance().SetImpComprovante(false);
    const QString prova = emissor->provaCancelamento(chave);
    ASSERT_TRUE(QDir().mkpath(prova));
    TfrmVendaBalcao *w = estacao(TTipoEmissaoDocumento::NFCe, chave);
    ASSERT_NE(w, nullptr);
    const QString falha = QStringLiteral("A NFC-e ") + chave + QStringLiteral(" foi cancelada na Sefaz, mas o evento de cancelamento não pôde ser gravado");
    TScriptedUser u;
    u.expectMessage(QStringLiteral("Deseja cancelar venda anteriores?"), IUserInteraction::IdYes)
        .expectInput(QStringLiteral("CLIENTE DESISTIU DA COMPRA"), true)
        .expectMessage(falha)
        .expectMessage(QStringLiteral("NFCe cancelada com sucesso, deseja imprimir o cancelamento?"), IUserInteraction::IdNo);
    escolher();
    tecla(w, Qt::Key_F8);
    EXPECT_TRUE(u.allConsumed());
    EXPECT_EQ(emissor->eventosRecebidos(), 1);
    EXPECT_EQ(situacao(), QStringLiteral("C C C"));
    EXPECT_TRUE(QFileInfo(prova).isDir());
    QFile log(ArquivoLogErro());
    ASSERT_TRUE(log.open(QIODevice::ReadOnly));
    EXPECT_TRUE(QString::fromUtf8(log.readAll()).contains(falha));
    fechar(w);
    TConfigIni::GetInstance().SetImpComprovante(true);
}

// The server aborts the sale's own cancellation for a conflict with another station (a trigger on
// the cash book answers as it does): the local part is repeated and done once; past every attempt
// the operator reads it with the key, the error log keeps it, and the spent release stays committed.
TEST_F(NFCeAnteriorTest, TheSalesCancellationIsRepeatedOnAConflictAndAFailurePastTheAttemptsIsShownAndLogged)
{
    TConfigIni::GetInstance().SetImpComprovante(false);
    ASSERT_TRUE(db.runSql(GatilhoConflito(QStringLiteral("livro_caixa"))));
    ConflitoBanco::SetPausaMaximaMs(0);
    const QString caixaAntes = livroCaixa(db);
    const QString outra = emissor->autorizarNFCe(42);
    ASSERT_EQ(outra.size(), 44) << emissor->erro().toStdString();
    auto senhaGravada = [&] {
        db.conexao().Rollback();
        return db.scalar("SELECT valor FROM configuracoes WHERE grupo = 'InfoGeral' AND chave = 'SenhaDesconto'");
    };
    struct Caso {
        const char *nome;
        QString nota;
        int conflitos;
        bool cancelada;
    };
    const Caso casos[] = {
        {"conflicting past every attempt", outra, ConflitoBanco::kTentativas, false},
        {"one conflict", chave, 1, true},
    };
    for (const Caso &c : casos) {
        SCOPED_TRACE(c.nome);
        senha(QStringLiteral("4321"));
        const QString liberacao = senhaGravada();
        TfrmVendaBalcao *w = estacao(TTipoEmissaoDocumento::NFCe, c.nota);
        ASSERT_NE(w, nullptr);
        const QString antes = foto(db);
        QSqlQuery q(db.conexao().database());
        ASSERT_TRUE(q.exec(QStringLiteral("SET @conflitos = %1").arg(c.conflitos)));
        const QString falha = QStringLiteral("A NFC-e ") + c.nota +
                              QStringLiteral(" foi cancelada na Sefaz, mas a venda não pôde ser cancelada:\r");
        TScriptedUser u;
        u.expectPassword(QStringLiteral("4321"))
            .expectMessage(QStringLiteral("Deseja cancelar venda anteriores?"), IUserInteraction::IdYes)
            .expectInput(QStringLiteral("CLIENTE DESISTIU DA COMPRA"), true);
        if (c.cancelada)
            u.expectMessage(QStringLiteral("NFCe cancelada com sucesso, deseja imprimir o cancelamento?"), IUserInteraction::IdNo);
        else
            u.expectMessage(falha);
        const long long repeticoes = ConflitoBanco::RepeticoesFeitas();
        escolher();
        tecla(w, Qt::Key_F8);
        EXPECT_TRUE(u.allConsumed());
        EXPECT_NE(senhaGravada(), liberacao);
        if (c.cancelada) {
            EXPECT_EQ(ConflitoBanco::RepeticoesFeitas() - repeticoes, 1);
            EXPECT_EQ(situacao(), QStringLiteral("C C C"));
            EXPECT_EQ(livroCaixa(db), caixaAntes + QStringLiteral(" | D 8.00 1.01.001"));
        } else {
            // The conflict's own words end what the operator reads, after where it happened.
            EXPECT_TRUE(u.seen().last().text.endsWith(ConflitoBanco::Texto())) << u.seen().last().text.toStdString();
            EXPECT_EQ(foto(db), antes);
            QFile log(ArquivoLogErro());
            ASSERT_TRUE(log.open(QIODevice::ReadOnly));
            EXPECT_TRUE(QString::fromUtf8(log.readAll()).contains(falha));
        }
        fechar(w);
    }
    TConfigIni::GetInstance().SetImpComprovante(true);
}

TEST_F(NFCeAnteriorTest, ReprintLoadsTheNoteByItsKeyAndPrintsItsDANFE)
{
    TfrmVendaBalcao *w = estacao(TTipoEmissaoDocumento::NFCe, chave);
    ASSERT_NE(w, nullptr);
    TScriptedUser u;
    reimprimir(w);
    EXPECT_TRUE(u.seen().isEmpty());
    impressora->sync();
    const QList<QJsonObject> qr = impressora->events(QStringLiteral("qr"));
    ASSERT_EQ(qr.size(), 1);
    EXPECT_TRUE(qr[0].value(QStringLiteral("data")).toString().contains(chave));
    EXPECT_TRUE(impresso().contains(agrupada(chave))) << impresso().toStdString();
    fechar(w);
}

// The station's emitter is UniNFe (file folders) on the authority's state, the earlier NFC-e filed
// where UniNFe keeps it.
class NFCePeloUniNFeTest : public NFCeAnteriorTest {
protected:
    std::unique_ptr<TEmissorArquivosNaEstacao> uninfe;

    void SetUp() override
    {
        NFCeAnteriorTest::SetUp();
        if (HasFatalFailure()) return;
        uninfe = std::make_unique<TEmissorArquivosNaEstacao>(TEmissorArquivosNaEstacao::TPrograma::UniNFe, home, db.conexao(), *emissor, clock);
        ASSERT_EQ(uninfe->mudar(chave), QString());
    }
    void TearDown() override
    {
        uninfe.reset();
        NFCeAnteriorTest::TearDown();
    }
};

// UniNFe idle through the wait: the look-up and the cancellation are taken back from its sending
// folder, the sale stays and the operator reads that the emitter did not confirm it. UniNFe run once
// afterwards finds nothing to carry out; running, the next F8 sends the one event and cancels.
TEST_F(NFCePeloUniNFeTest, AnEmitterIdleThroughTheWaitHasItsRequestTakenBackAndTheSaleStays)
{
    TConfigIni::GetInstance().SetImpComprovante(false);
    const QString motivo = QStringLiteral("CLIENTE DESISTIU DA COMPRA");
    const QString caixaAntes = livroCaixa(db);
    TfrmVendaBalcao *w = estacao(TTipoEmissaoDocumento::NFCe, chave);
    ASSERT_NE(w, nullptr);
    const QString antes = foto(db);
    const QString prova = uninfe->prova(chave);
    auto f8 = [&](const QString &caixa) {
        TScriptedUser u;
        u.expectMessage(QStringLiteral("Deseja cancelar venda anteriores?"), IUserInteraction::IdYes)
            .expectInput(motivo, true, QStringLiteral("Informe o motivo do cancelamento."))
            .expectMessage(caixa, IUserInteraction::IdNo);
        quandoAbrir<TfrmCancelamentoCFe>([](TfrmCancelamentoCFe *j) { QTest::keyClick(j->Grid(), Qt::Key_Return); });
        tecla(w, Qt::Key_F8);
        EXPECT_TRUE(u.allConsumed());
        semLinhaVazia(u);
    };
    uninfe->parado = true;
    f8(QStringLiteral("O cancelamento da NFC-e ") + chave +
       QStringLiteral(" não foi confirmado pelo emissor, e a venda não foi cancelada. Tente novamente."));
    uninfe->parado = false;
    EXPECT_TRUE(uninfe->deixados().isEmpty()) << uninfe->deixados().join(' ').toStdString();
    // UniNFe runs once: nothing is left for it to carry out.
    uninfe->varrer();
    EXPECT_FALSE(emissor->nota(chave).value("cancelada").toBool());
    EXPECT_EQ(emissor->eventosRegistrados(chave), 0);
    EXPECT_EQ(foto(db), antes);
    EXPECT_FALSE(QFileInfo::exists(prova));

    f8(QStringLiteral("NFCe cancelada com sucesso, deseja imprimir o cancelamento?"));
    EXPECT_TRUE(emissor->nota(chave).value("cancelada").toBool());
    EXPECT_EQ(emissor->eventosRegistrados(chave), 1);
    EXPECT_EQ(situacao(), QStringLiteral("C C C"));
    EXPECT_EQ(livroCaixa(db), caixaAntes + QStringLiteral(" | D 8.00 1.01.001"));
    ASSERT_TRUE(QFileInfo::exists(prova)) << prova.toStdString();
    EXPECT_TRUE(dfetest::lerArquivo(prova).contains("<xJust>" + motivo.toUtf8() + "</xJust>"));
    fechar(w);
    TConfigIni::GetInstance().SetImpComprovante(true);
}

// An earlier CF-e issued on the stand-in SAT device through the SAT back-end, configured from the
// station's settings as the program prepares it; its files under the station's DiretorioXML.
class CFeAnteriorTest : public VendaAnteriorTest {
protected:
    TSatSimPasta dispositivo;
    QTemporaryDir xml;
    QString chave;

    void SetUp() override
    {
        VendaAnteriorTest::SetUp();
        if (HasFatalFailure()) return;
        // The CF-e extract the SAT interface makes for the receipt-printer kind.
        fimp::registrarExtratos();
        DadosEmpresa.CNPJ = satteste::kEmitente;
        DadosEmpresa.IE = QStringLiteral("111111111111");
        satteste::configurar(home.file("sat.log"), xml.path());
        satteste::preparar(true);
        if (HasFatalFailure()) return;
        ISat &sat = *InstanciaSat;
        TSATDto venda;
        TItemSATDto &item = *venda.Itens.Add();
        item.Produto.Codigo = QStringLiteral("10");
        item.Produto.Nome = QStringLiteral("ARROZ");
        item.Produto.NCM = QStringLiteral("10063021");
        item.Produto.CFOP = QStringLiteral("5102");
        item.Produto.Unidade = QStringLiteral("UN");
        item.Produto.SetQuantidade(Currency(1));
        item.Produto.SetValUnitario(C("8"));
        item.Impostos.ICMS.CST = TCstCsosn::csosn102;
        item.Impostos.PIS.CST = TCstPis::pis49;
        item.Impostos.COFINS.CST = TCstCofins::cof49;
        TFormaPgtoSATDto &pg = *venda.Pagamento.Add();
        pg.Codigo = 1;
        pg.SetValor(venda.GetTotal());
        ASSERT_TRUE(sat.EnviarVenda(&venda)) << sat.GetResposta().RetornoStr.toStdString();
        chave = venda.Chave;
        ASSERT_EQ(chave.size(), 44);
    }
    void TearDown() override
    {
        InstanciaSat.reset();
        TSat::DeleteInstance();
        VendaAnteriorTest::TearDown();
    }
    // A CF-e file of the station: `tipo` "Aut", "Canc" or "Env", in this month's folder.
    QString arquivo(const char *tipo, const QString &nome) const
    {
        return xml.path() + QStringLiteral("/CF-e/") + QLatin1String(tipo) + QLatin1Char('/') +
               Clock::now().toString(QStringLiteral("yyyyMM")) + QLatin1Char('/') + nome;
    }
    // The functions called on the device, in order.
    QStringList chamadas() const
    {
        QStringList r;
        for (const QString &l : QString::fromUtf8(dispositivo.ler("journal.txt")).split('\n', Qt::SkipEmptyParts))
            r << l.section(QLatin1Char('|'), 1, 1);
        return r;
    }
    // The data of each barcode the stand-in printer received.
    QStringList barras()
    {
        impressora->sync();
        QStringList r;
        for (const QJsonObject &e : impressora->events(QStringLiteral("barcode"))) r << e.value(QStringLiteral("data")).toString();
        return r;
    }
};

TEST_F(CFeAnteriorTest, CancelledOnTheDeviceFromItsStoredFileAndPrintedARefusalShowsItsCodeAndLeavesTheRows)
{
    ASSERT_TRUE(QFileInfo::exists(arquivo("Aut", chave + QStringLiteral("-cfe.xml"))));
    TConfigIni::GetInstance().SetImpComprovante(false);
    const QString caixaAntes = livroCaixa(db);
    struct Caso {
        const char *nome;
        QByteArray falha;     // the device's fault switch
        QString mensagem;
        bool cancelado;
    };
    const Caso casos[] = {
        {"refused by the busy device", "ocupado\n", QStringLiteral("Erro ao cancelar CFe\r7098 - "), false},
        {"cancelled", "", QStringLiteral("CFe cancelado com sucesso, deseja imprimir o cancelamento?"), true},
    };
    for (const Caso &c : casos) {
        SCOPED_TRACE(c.nome);
        dispositivo.falhas(c.falha);
        TfrmVendaBalcao *w = estacao(TTipoEmissaoDocumento::CFe, chave);
        ASSERT_NE(w, nullptr);
        w->BloquearCliente(false);
        filho<TEditEx>(w, "edtNome")->setText(QStringLiteral("NAO APAGAR"));
        const QString antes = foto(db);
        const int chamadasAntes = chamadas().count(QStringLiteral("CancelarUltimaVenda"));
        TScriptedUser u;
        u.expectMessage(QStringLiteral("Deseja cancelar venda anteriores?"), IUserInteraction::IdYes)
            .expectMessage(c.mensagem, IUserInteraction::IdYes);
        escolher();
        tecla(w, Qt::Key_F8);
        EXPECT_TRUE(u.allConsumed());
        EXPECT_EQ(chamadas().count(QStringLiteral("CancelarUltimaVenda")), chamadasAntes + 1);
        // Each request is filed as sent, the refused one too.
        EXPECT_EQ(QDir(QFileInfo(arquivo("Env", QString())).path())
                      .entryList({QStringLiteral("ADC") + chave + QStringLiteral("-*-cfe.xml")}, QDir::Files)
                      .size(),
                  chamadasAntes + 1);
        // The window goes on as after any choice: cleared.
        EXPECT_TRUE(filho<TEditEx>(w, "edtNome")->text().isEmpty());
        const QString cancelado = arquivo("Canc", chave + QStringLiteral("-cfe.xml"));
        if (!c.cancelado) {
            EXPECT_EQ(foto(db), antes);
            EXPECT_FALSE(QFileInfo::exists(cancelado));
            EXPECT_TRUE(barras().isEmpty());
            fechar(w);
            continue;
        }
        EXPECT_EQ(situacao(), QStringLiteral("C C C"));
        EXPECT_EQ(livroCaixa(db), caixaAntes + QStringLiteral(" | D 8.00 1.01.001"));
        // The device's cancellation, filed where the SAT back-end keeps it.
        ASSERT_TRUE(QFileInfo::exists(cancelado)) << cancelado.toStdString();
        QFile f(cancelado);
        ASSERT_TRUE(f.open(QIODevice::ReadOnly));
        const QByteArray xmlCancelado = f.readAll();
        EXPECT_TRUE(xmlCancelado.contains("chCanc=\"CFe" + chave.toUtf8() + "\"")) << cancelado.toStdString();
        // Printed on Yes: the extract of the cancelled sale's key and of the cancellation filed.
        const QStringList b = barras();
        ASSERT_EQ(b.size(), 2);
        EXPECT_EQ(b[0], chave);
        EXPECT_TRUE(xmlCancelado.contains("Id=\"CFe" + b[1].toUtf8() + "\"")) << b[1].toStdString();
        fechar(w);
    }
    TConfigIni::GetInstance().SetImpComprovante(true);
}

TEST_F(CFeAnteriorTest, ReprintPrintsTheStoredCFeOnTheReceiptPrinter)
{
    TfrmVendaBalcao *w = estacao(TTipoEmissaoDocumento::CFe, chave);
    ASSERT_NE(w, nullptr);
    TScriptedUser u;
    reimprimir(w);
    EXPECT_TRUE(u.seen().isEmpty());
    EXPECT_EQ(barras(), QStringList{chave});
    const QList<QJsonObject> qr = impressora->events(QStringLiteral("qr"));
    ASSERT_EQ(qr.size(), 1);
    EXPECT_TRUE(qr[0].value(QStringLiteral("data")).toString().startsWith(chave));
    fechar(w);
}

} // namespace
