// The counter window after a failure: a refused card confirmation, an undone card's acquirer
// discount, a held CF-e's sale, an emitter raising, a cancel whose commit the server refused, and
// Enter on the closing dialog's focused "CANCELAR".
#include "FinalizarVendaBalcaoFixture.h"
#include "core/ErrorLog.h"
#include "counter/RegistrarJanelas.h"
#include "support/CommitRecusado.h"
#include "support/RepasseBanco.h"
#include "support/SatRoteirizado.h"
#include "support/StatusGravado.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSqlError>
#include <QSqlQuery>
#include <QTemporaryDir>

namespace {
const QString kDesfeitas = QStringLiteral("As operações TEF já realizadas foram canceladas.");
const QString kPendente = QStringLiteral("Vá em Estoque >> Saída no Estoque, para emitir o NFCe pendente.");
const QString kRetida = QStringLiteral("Esta venda já tem CF-e emitido. Finalize (F6) ou cancele (F8) a venda.");

// An emitter authorising every note, or raising as the note goes out.
class TEmissorAutoriza : public TEmissorRoteirizado {
public:
    bool lancarAoEnviar = false;
    int enviadas = 0;
    TEmissorAutoriza()
    {
        servico.HasError = false;
        servico.Value = true;
    }
    TReturnString GerarXMLMovimentacao(qint64 id) override
    {
        TReturnString r;
        r.HasError = false;
        r.Value = QStringLiteral("nfce-%1.xml").arg(id);
        return r;
    }
    TReturnBoolean LerArquivoXML(const QString &) override { return ok(); }
    TReturnBoolean Enviar(int, bool, bool) override
    {
        ++enviadas;
        if (lancarAoEnviar) throw EMavoError(QStringLiteral("Falha de comunicação com a Sefaz."));
        return ok();
    }
    bool GravarXML(const QString &) override { return true; }

private:
    static TReturnBoolean ok()
    {
        TReturnBoolean r;
        r.HasError = false;
        r.Value = true;
        return r;
    }
};

// Rejects any dialog opened while it lives, and says whether one was.
class TVigia {
public:
    bool aberto = false;
    TVigia()
    {
        m_timer.setInterval(0);
        QObject::connect(&m_timer, &QTimer::timeout, [this] {
            if (auto *d = qobject_cast<QDialog *>(QApplication::activeModalWidget())) {
                aberto = true;
                d->reject();
            }
        });
        m_timer.start();
    }

private:
    QTimer m_timer;
};

QString logDeErros()
{
    QFile log(ArquivoLogErro());
    return log.open(QIODevice::ReadOnly) ? QString::fromUtf8(log.readAll()) : QString();
}

// The counter on the scripted SAT device, the scripted emitter registered for NFC-e stations.
class VendaAposFalhaTest : public FinalizarVendaBalcaoTest {
protected:
    std::shared_ptr<TSatRoteirizado> sat = std::make_shared<TSatRoteirizado>();
    TStatusGravado status;
    TEmissorAutoriza emissor;
    bool comEmissor = true;

    void SetUp() override
    {
        FinalizarVendaBalcaoTest::SetUp();
        if (HasFatalFailure()) return;
        InstanciaSat = sat;
        ProgressDisplay::install(&status);
        EmissorNFe::Registrar([this](EmissorNFe::TTipoVendaXML, TConexao &, EmissorNFe::TTipoOperacao) -> IEmissorNFe * {
            return comEmissor ? &emissor : nullptr;
        });
        QFile::remove(ArquivoLogErro());
    }
    void TearDown() override
    {
        ProgressDisplay::install(nullptr);
        InstanciaSat.reset();
        FinalizarVendaBalcaoTest::TearDown();
    }
    void estacao(const char *kind)
    {
        ASSERT_TRUE(db.runSql("DELETE FROM configuracoes WHERE grupo = 'NFCE';"));
        if (QLatin1String(kind) == QLatin1String("NFCe")) config("NFCe", "ativado", "True");
        ASSERT_TRUE(db.conexao().Commit());
        TConfigSATBlo::GetInstance().Sat().SetEquipamentoSAT(QLatin1String(kind) == QLatin1String("SAT") ? 1 : 0);
    }
    // The committed sales (not cancelled): total, receivables and the document's total, in cents.
    QString vendas()
    {
        db.conexao().Rollback();
        return db.scalar(
            "SELECT GROUP_CONCAT(CONCAT_WS(' ', v.status, ROUND(v.vTotal * 100),"
            "  (SELECT ROUND(SUM(c.valor) * 100) FROM contas c JOIN movimentacao m2 ON m2.idMovimentacao = c.idOrigem"
            "   WHERE m2.idVenda = v.idVenda AND c.tpOrigem = 'MOV'),"
            "  (SELECT ROUND(SUM(m.totalLiquido) * 100) FROM movimentacao m WHERE m.idVenda = v.idVenda AND m.stMov <> 'C'))"
            "  ORDER BY v.idVenda SEPARATOR ' | ')"
            " FROM vendas v WHERE v.status <> 'C'");
    }
    void limparVendas()
    {
        ASSERT_TRUE(db.runSql("DELETE FROM livro_caixa; DELETE FROM contas; DELETE FROM itens; DELETE FROM movimentacao;"
                              " DELETE FROM itens_vendas; DELETE FROM vendas; DELETE FROM vendas_cfe;"));
        ASSERT_TRUE(db.conexao().Commit());
    }
    void renomear(const QString &de, const QString &para)
    {
        QSqlQuery q(db.conexao().database());
        ASSERT_TRUE(q.exec(QStringLiteral("RENAME TABLE %1 TO %2").arg(de, para))) << q.lastError().text().toStdString();
    }
};
}

// A confirmation the acquirer refuses for a live charge is told with its control number and
// amount, logged with the sale, and the charge undone; an error after the confirmations (the
// cash limit unreadable) confirms nothing twice.
TEST_F(VendaAposFalhaTest, ARefusedConfirmationIsToldLoggedAndUndoneAndNoCardIsConfirmedTwice)
{
    const QString recusada = QStringLiteral("A confirmação da transação TEF 000001 (R$ 8,00) foi recusada: a cobrança será desfeita. "
                                            "Receba esse valor de outra forma.");
    struct Caso {
        const char *nome;
        bool recusar, limiteIlegivel;
        QString mensagem;   // after "Deseja pagar?", the text it starts with
        QStringList diario;
    };
    const Caso casos[] = {
        {"the confirmation refused", true, false, recusada,
         {"cobranca 000001", "confirmacao recusada ttDebito 000001", "desfeita 000001"}},
        {"the cash limit unreadable after the confirmation", false, true, QStringLiteral("TControleCaixa.LimiteSangriaDespesa"),
         {"cobranca 000001", "confirmacao ttDebito 000001"}},
    };
    for (const Caso &c : casos) {
        SCOPED_TRACE(c.nome);
        auto tef = comCartao();
        if (c.recusar) tef->recusarConfirmacao << QStringLiteral("000001");
        TfrmVendaBalcao *w = abrir();
        ASSERT_NE(w, nullptr);
        item(w, 10, "8");
        if (c.limiteIlegivel) {
            config("InfoGeral", "ControleDoCaixa", "True");
            config("vendas", "limiteCredito", "1");
            renomear(QStringLiteral("entrada_operadores"), QStringLiteral("entrada_operadores_fora"));
        }
        QFile::remove(ArquivoLogErro());
        TScriptedUser u;
        u.expectMessage(QStringLiteral("Deseja pagar?"), IUserInteraction::IdYes);
        u.expectMessage(c.mensagem);
        if (c.limiteIlegivel) u.then([this] { renomear(QStringLiteral("entrada_operadores_fora"), QStringLiteral("entrada_operadores")); });
        pagarNoCartao();
        tecla(w, Qt::Key_F6);
        if (c.limiteIlegivel) config("InfoGeral", "ControleDoCaixa", "False");
        EXPECT_TRUE(u.allConsumed());
        ASSERT_EQ(u.seen().size(), 2) << u.messages().join('\n').toStdString();
        if (c.recusar) {
            EXPECT_EQ(u.seen()[1].text, recusada);
            EXPECT_TRUE(logDeErros().contains(QStringLiteral("Venda %1: ").arg(db.scalar("SELECT MAX(idVenda) FROM vendas")) + recusada))
                << logDeErros().toStdString();
        }
        EXPECT_EQ(tef->diario, c.diario);
        EXPECT_TRUE(tef->pendentes().isEmpty());
        EXPECT_EQ(committed(), QStringLiteral("vendas=1 itens_vendas=1 movimentacao=1 contas=1 livro_caixa=0"));
        EXPECT_EQ(w->Venda()->GetDados()->Itens.Count(), 0);
        tecla(w, Qt::Key_Escape);
        fecharPendentes();
        limparVendas();
        TConfigIni::GetInstance().TEF().SetAtivarTEF(false);
    }
}

// The card's acquirer took 1,00 off 8,00; the stop that undoes the card takes that discount off the
// sale too: the next closing dialog shows no discount and 8,00 to pay, and the sale, its
// receivables and its document are of 8,00.
TEST_F(VendaAposFalhaTest, AnUndoneCardsAcquirerDiscountIsNotKeptForTheNextPayment)
{
    std::unique_ptr<TCommitRecusado> recusa;
    struct Caso {
        const char *nome;
        const char *estacao;
        std::function<void()> parar, retomar;
        bool recusarCommit;
        QString erro;
    };
    const Caso casos[] = {
        {"the CF-e refused", "SAT", [this] { sat->vendas = {{false, true, 6010, QStringLiteral("Código de ativação inválido")}}; },
         [] {}, false, QStringLiteral("Erro ao Emitir CFe\r6010 - Código de ativação inválido")},
        {"the commit refused", "", [] {}, [&] { recusa->Encerrar(); }, true,
         QStringLiteral("Não foi possível confirmar a venda no banco de dados.")},
        {"no emitter", "NFCe", [this] { comEmissor = false; }, [this] { comEmissor = true; }, false,
         QStringLiteral("Emissor de NFC-e não configurado.")},
    };
    for (const Caso &c : casos) {
        SCOPED_TRACE(c.nome);
        estacao(c.estacao);
        auto tef = comCartao();
        TTEFRoteirizado::Resposta comDesconto;
        comDesconto.desconto = C("1");
        tef->respostas = {comDesconto};
        sat->vendas.clear();
        sat->totais.clear();
        c.parar();
        TfrmVendaBalcao *w = abrir();
        ASSERT_NE(w, nullptr);
        item(w, 10, "8");
        TScriptedUser u;
        u.expectMessage(QStringLiteral("Deseja pagar?"), IUserInteraction::IdYes);
        u.expectMessage(c.erro);
        u.expectMessage(kDesfeitas);
        pagarNoCartao([&] {
            if (c.recusarCommit) recusa = std::make_unique<TCommitRecusado>(db.conexao());
        });
        tecla(w, Qt::Key_F6);
        EXPECT_TRUE(u.allConsumed());
        EXPECT_EQ(tef->diario, (QStringList{"cobranca 000001", "desfeita 000001"}));
        ASSERT_EQ(w->Venda()->GetDados()->Itens.Count(), 1);
        c.retomar();

        TScriptedUser depois;
        depois.expectMessage(QStringLiteral("Deseja pagar?"), IUserInteraction::IdYes);
        QString desconto, aPagar;
        quandoFechar([&](TfrmFinalizaVendaBalcao *d) {
            desconto = d->findChild<TEditEx *>(QStringLiteral("edtvDesconto"))->text();
            aPagar = d->findChild<TEditEx *>(QStringLiteral("edtFormaPg1"))->text();
            d->BtnPagarClick();
        });
        tecla(w, Qt::Key_F6);
        EXPECT_TRUE(depois.allConsumed());
        EXPECT_EQ(desconto, QStringLiteral("0,00"));
        EXPECT_EQ(aPagar, QStringLiteral("8,00"));
        EXPECT_EQ(vendas(), VendaStatus::letra(TStatusVenda::svFinalizada) + QStringLiteral(" 800 800 800"));
        if (QLatin1String(c.estacao) == QLatin1String("SAT")) {
            EXPECT_EQ(sat->totais.value(1), C("8"));
        }
        EXPECT_EQ(w->Venda()->GetDados()->Itens.Count(), 0);
        tecla(w, Qt::Key_Escape);
        fecharPendentes();
        limparVendas();
    }
    TConfigIni::GetInstance().TEF().SetAtivarTEF(false);
}

// The device issued a CF-e of 8,00, paid by card, and the finishing failed: while the CF-e is
// held, no change reaches the sale (a code, a manual entry, F7, F5, a discount in the closing
// dialog of the reopened sale); F6 then finishes the sale at the CF-e's 8,00, once.
TEST_F(VendaAposFalhaTest, AHeldCFesSaleCannotChangeAndFinishesAtTheCFesTotal)
{
    struct Caso {
        const char *nome;
        std::function<void(TfrmVendaBalcao *)> mudar;
        bool reabrir = false;   // in a new window, the sale reopened by F4, its payments taken again
    };
    const Caso casos[] = {
        {"a code", [](TfrmVendaBalcao *w) { digitar(w, QStringLiteral("2*10")); }},
        {"a manual entry", [](TfrmVendaBalcao *w) { digitar(w, QString()); }},
        {"F7", [](TfrmVendaBalcao *w) { tecla(w, Qt::Key_F7); }},
        {"F5", [](TfrmVendaBalcao *w) { tecla(w, Qt::Key_F5); }},
        {"a discount after a reopen", {}, true},
    };
    for (const Caso &c : casos) {
        SCOPED_TRACE(c.nome);
        estacao("SAT");
        ASSERT_TRUE(db.runSql("DELIMITER //\nCREATE TRIGGER recusa_itens BEFORE INSERT ON itens FOR EACH ROW"
                              " BEGIN SIGNAL SQLSTATE '45000' SET MESSAGE_TEXT = 'item da movimentacao recusado'; END//\nDELIMITER ;\n"));
        auto tef = comCartao();
        sat->enviadas = 0;
        sat->totais.clear();
        TfrmVendaBalcao *w = abrir();
        ASSERT_NE(w, nullptr);
        item(w, 10, "8");
        TScriptedUser u;
        u.expectMessage(QStringLiteral("Deseja pagar?"), IUserInteraction::IdYes);
        u.expectMessage(QStringLiteral("item da movimentacao recusado"));
        pagarNoCartao();
        tecla(w, Qt::Key_F6);
        EXPECT_TRUE(u.allConsumed());
        ASSERT_EQ(sat->totais, QList<Currency>{C("8")});
        ASSERT_TRUE(db.runSql("DROP TRIGGER recusa_itens"));
        ASSERT_EQ(w->Venda()->GetDados()->Itens.Count(), 1);

        TScriptedUser depois;
        if (c.reabrir) {
            // The program stops; at its next start the card client undoes what it left unconfirmed.
            for (QWidget *f : TMDI::instance().openForms()) TMDI::instance().ApagaForm(f);
            fecharPendentes();
            tef->FinalizaTransacao();
            tef->GetTransacoesEfetuadas().Clear();
            w = abrir();
            ASSERT_NE(w, nullptr);
            Escolha venda;
            venda.linha = 0;
            responder(venda);
            tecla(w, Qt::Key_F4);
            ASSERT_TRUE(venda.visto);
            depois.expectMessage(QStringLiteral("Deseja pagar?"), IUserInteraction::IdYes);
            bool fechado = true;
            quandoFechar([&](TfrmFinalizaVendaBalcao *d) {
                auto *desconto = d->findChild<TEditEx *>(QStringLiteral("edtvDesconto"));
                fechado = !desconto->isEnabled();
                // The cashier tries all the same.
                preencher(d, "edtvDesconto", QStringLiteral("1"));
                preencher(d, "edtpDesconto", QStringLiteral("50"));
                d->BtnPagarClick();
            });
            tecla(w, Qt::Key_F6);
            EXPECT_TRUE(fechado);
        } else {
            depois.expectMessage(kRetida);
            {
                TVigia vigia;   // the manual entry or the customer list, opened by mistake
                c.mudar(w);
                EXPECT_FALSE(vigia.aberto);
            }
            EXPECT_TRUE(depois.allConsumed());
            EXPECT_EQ(w->Venda()->GetDados()->Itens.Count(), 1);
            EXPECT_EQ(w->Itens().rowCount(), 1);
            tecla(w, Qt::Key_F6);
        }
        EXPECT_TRUE(depois.allConsumed());
        EXPECT_EQ(sat->enviadas, 1);
        EXPECT_EQ(vendas(), VendaStatus::letra(TStatusVenda::svFinalizada) + QStringLiteral(" 800 800 800"));
        EXPECT_EQ(db.scalar("SELECT COUNT(*) FROM vendas_cfe WHERE status = 'E'"), QStringLiteral("1"));
        EXPECT_EQ(tef->pendentes(), QStringList{});
        EXPECT_EQ(w->Venda()->GetDados()->Itens.Count(), 0);
        tecla(w, Qt::Key_Escape);
        fecharPendentes();
        limparVendas();
    }
    TConfigIni::GetInstance().TEF().SetAtivarTEF(false);
}

// The emitter raising as the note goes out, after the sale was committed as finished: the operator
// is sent to the pending notes, the log keeps it, and the window lets the sale go.
TEST_F(VendaAposFalhaTest, AnEmitterRaisingOnTheSendSendsTheOperatorToThePendingNotes)
{
    estacao("NFCe");
    emissor.lancarAoEnviar = true;
    TfrmVendaBalcao *w = abrir();
    ASSERT_NE(w, nullptr);
    item(w, 10, "8");
    const QString texto = QStringLiteral("Falha de comunicação com a Sefaz.\r") + kPendente;
    TScriptedUser u;
    u.expectMessage(QStringLiteral("Deseja pagar?"), IUserInteraction::IdYes);
    u.expectMessage(texto);
    pagar();
    tecla(w, Qt::Key_F6);
    EXPECT_TRUE(u.allConsumed());
    ASSERT_EQ(u.seen().size(), 2);
    EXPECT_EQ(u.seen()[1].text, texto);
    EXPECT_TRUE(logDeErros().contains(texto)) << logDeErros().toStdString();
    EXPECT_EQ(emissor.enviadas, 1);
    db.conexao().Rollback();
    EXPECT_EQ(db.scalar("SELECT CONCAT(v.status, ' ', m.stMov) FROM vendas v JOIN movimentacao m ON m.idVenda = v.idVenda"),
              VendaStatus::letra(TStatusVenda::svFinalizada) + QStringLiteral(" M"));
    EXPECT_EQ(w->Venda()->GetDados()->Itens.Count(), 0);
}

// F8 on a reopened saved sale whose cancel the server refuses to commit: the window shows the
// sale as stored (the controller too), and a second F8 cancels it.
TEST_F(VendaAposFalhaTest, ACancelWhoseCommitIsRefusedShowsTheSavedSaleAgain)
{
    TfrmVendaBalcao *w = abrir();
    ASSERT_NE(w, nullptr);
    item(w, 10, "8");
    item(w, 60, "30", "S");
    {
        TScriptedUser u;
        u.expectMessage(QStringLiteral("Deseja gravar a venda?"), IUserInteraction::IdYes);
        tecla(w, Qt::Key_F11);
        EXPECT_TRUE(u.allConsumed());
    }
    const QString id = db.scalar("SELECT idVenda FROM vendas");
    Escolha venda;
    venda.linha = 0;
    responder(venda);
    tecla(w, Qt::Key_F4);
    ASSERT_EQ(w->Itens().rowCount(), 2);

    std::unique_ptr<TCommitRecusado> recusa;
    TScriptedUser u;
    u.expectMessage(QStringLiteral("Deseja cancelar esta venda?"), IUserInteraction::IdYes).then([&] {
        recusa = std::make_unique<TCommitRecusado>(db.conexao());
    });
    u.expectMessage(QStringLiteral("Não foi possível confirmar a venda no banco de dados."));
    tecla(w, Qt::Key_F8);
    EXPECT_TRUE(u.allConsumed());
    ASSERT_TRUE(recusa && recusa->ok());
    recusa->Encerrar();
    EXPECT_EQ(w->Itens().rowCount(), 2);
    EXPECT_EQ(w->Venda()->GetDados()->Itens.Count(), 2);
    EXPECT_EQ(QString::number(w->Venda()->GetDados()->IdVenda), id);
    EXPECT_EQ(texto(w, "lblTotal"), QStringLiteral("38,00"));
    db.conexao().Rollback();
    EXPECT_EQ(db.scalar("SELECT status FROM vendas"), VendaStatus::letra(TStatusVenda::svAberta));

    TScriptedUser again;
    again.expectMessage(QStringLiteral("Deseja cancelar esta venda?"), IUserInteraction::IdYes);
    tecla(w, Qt::Key_F8);
    EXPECT_TRUE(again.allConsumed());
    EXPECT_EQ(w->Itens().rowCount(), 0);
    db.conexao().Rollback();
    EXPECT_EQ(db.scalar("SELECT status FROM vendas"), VendaStatus::letra(TStatusVenda::svCancelada));
}

// An NFC-e sale committed as finished, its note rejected, the operator cancels, and the server
// refuses that commit: the sale stays finished with its note pending, the operator is sent there,
// and the window lets the sale go as finished.
TEST_F(VendaAposFalhaTest, ARefusedCancelOfAFinishedNFCeSaleLeavesItPending)
{
    estacao("NFCe");
    TfrmVendaBalcao *w = abrir();
    ASSERT_NE(w, nullptr);
    item(w, 10, "8");
    struct TEmissorRejeita : TEmissorAutoriza {
        TReturnBoolean Enviar(int, bool, bool) override
        {
            TReturnBoolean r;
            r.Mensage = QStringLiteral("778 - Rejeição: Informado NCM inexistente");
            return r;
        }
    } rejeita;
    EmissorNFe::Registrar([&](EmissorNFe::TTipoVendaXML, TConexao &, EmissorNFe::TTipoOperacao) { return &rejeita; });
    std::unique_ptr<TCommitRecusado> recusa;
    TScriptedUser u;
    u.expectMessage(QStringLiteral("Deseja pagar?"), IUserInteraction::IdYes);
    u.expectMessage(QStringLiteral("\rDeseja cancelar a operação?"), IUserInteraction::IdYes).then([&] {
        recusa = std::make_unique<TCommitRecusado>(db.conexao());
    });
    u.expectMessage(QStringLiteral("Não foi possível confirmar a venda no banco de dados."));
    u.expectMessage(kPendente);
    pagar();
    tecla(w, Qt::Key_F6);
    EXPECT_TRUE(u.allConsumed());
    ASSERT_TRUE(recusa && recusa->ok());
    recusa->Encerrar();
    EXPECT_EQ(w->Itens().rowCount(), 0);
    EXPECT_EQ(w->Venda()->GetDados()->Itens.Count(), 0);
    db.conexao().Rollback();
    EXPECT_EQ(db.scalar("SELECT CONCAT(v.status, ' ', m.stMov) FROM vendas v JOIN movimentacao m ON m.idVenda = v.idVenda"),
              VendaStatus::letra(TStatusVenda::svFinalizada) + QStringLiteral(" M"));
}

// Tab up to "CANCELAR" and Enter: the dialog closes as cancelled, nothing is charged or stored,
// and the sale stays in the window.
TEST_F(VendaAposFalhaTest, EnterOnTheFocusedCancelButtonClosesTheDialogAndChargesNothing)
{
    auto tef = comCartao();
    TfrmVendaBalcao *w = abrir();
    ASSERT_NE(w, nullptr);
    item(w, 10, "8");
    bool focado = false;
    quandoFechar([&](TfrmFinalizaVendaBalcao *d) {
        const QString total = d->findChild<TEditEx *>(QStringLiteral("edtFormaPg1"))->text();
        preencher(d, "edtFormaPg1", QStringLiteral("0"));
        preencher(d, "edtFormaPg2", total);
        auto *cancelar = d->findChild<QPushButton *>(QStringLiteral("btnCancelar"));
        for (int i = 0; i < 100 && QApplication::focusWidget() != cancelar; ++i) QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
        focado = QApplication::focusWidget() == cancelar;
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
        if (d->isVisible()) {
            ADD_FAILURE() << "the dialog stayed open";
            d->done(QDialog::Rejected);
        }
    });
    TScriptedUser u;
    tecla(w, Qt::Key_F6);
    EXPECT_TRUE(focado);
    EXPECT_TRUE(u.seen().isEmpty()) << u.messages().join('\n').toStdString();
    EXPECT_TRUE(tef->transacoes.isEmpty());
    EXPECT_TRUE(tef->diario.isEmpty());
    EXPECT_EQ(committed(), QStringLiteral("vendas=0 itens_vendas=0 movimentacao=0 contas=0 livro_caixa=0"));
    EXPECT_EQ(w->Venda()->GetDados()->Itens.Count(), 1);
    w->LimparTela(true);
    TConfigIni::GetInstance().TEF().SetAtivarTEF(false);
}

// The server made the COMMIT of the finished NFC-e sale, but the link went before its answer: the
// counter reconnects and finds the sale by its id and its movement's key, and the road goes on
// with one sale, one number, one note sent and the card confirmed once. When the look-up cannot
// reach the server either, nothing is sent or undone, the operator is told, and the next F6
// looks the sale up first and goes on the same way, without the closing dialog.
TEST_F(VendaAposFalhaTest, ACommitWhoseAnswerWasLostIsLookedUpAndTheSaleGoesOnOnce)
{
    const QString usuario = QStringLiteral("rp_") + db.name();
    ASSERT_TRUE(db.runSql(QStringLiteral("CREATE USER '%1'@'127.0.0.1' IDENTIFIED BY 'pw'; GRANT ALL ON *.* TO '%1'@'127.0.0.1';")
                              .arg(usuario)));
    struct Caso {
        const char *nome;
        bool consultaFalha;   // the server cannot be reached for the look-up either
    };
    const Caso casos[] = {{"looked up at once", false}, {"the look-up fails, the next F6 looks it up", true}};
    estacao("NFCe");
    for (const Caso &c : casos) {
        SCOPED_TRACE(c.nome);
        TRepasseBanco repasse(db.port());
        ASSERT_GT(repasse.porta(), 0);
        TConexao via;
        TConexao::Params p;
        p.host = QStringLiteral("127.0.0.1");
        p.port = repasse.porta();
        p.user = usuario;
        p.password = QStringLiteral("pw");
        p.database = db.name();
        ASSERT_TRUE(via.open(p)) << via.lastErrorText().toStdString();
        counter::registrarJanelas(via);
        TMDI::instance().CriaForm(QStringLiteral("TfrmVendaBalcao"));
        auto *w = qobject_cast<TfrmVendaBalcao *>(TMDI::instance().FindForm(QStringLiteral("TfrmVendaBalcao")));
        ASSERT_NE(w, nullptr);
        w->SetVenda(std::make_unique<TVenda>(&via, TModoVenda::VendaBalcao));
        w->SetMainMenu(menu);
        QApplication::setActiveWindow(&principal);
        w->TimerServico().stop();
        auto tef = comCartao();
        emissor.enviadas = 0;
        item(w, 10, "8");
        TScriptedUser u;
        u.expectMessage(QStringLiteral("Deseja pagar?"), IUserInteraction::IdYes);
        if (c.consultaFalha) u.expectMessage(QStringLiteral("Não foi possível saber se a venda foi gravada: "));
        pagarNoCartao([&] {
            repasse.cortarNoProximoCommit();
            repasse.recusarLigacoes(c.consultaFalha);
        });
        tecla(w, Qt::Key_F6);
        EXPECT_TRUE(u.allConsumed());
        EXPECT_EQ(repasse.cortados(), 1);
        if (c.consultaFalha) {
            ASSERT_EQ(u.seen().size(), 2);
            EXPECT_TRUE(u.seen()[1].text.startsWith(QStringLiteral("Não foi possível saber se a venda foi gravada: Sem conexão com o banco de dados.")))
                << u.seen()[1].text.toStdString();
            EXPECT_EQ(emissor.enviadas, 0);
            EXPECT_EQ(tef->diario, QStringList{"cobranca 000001"});
            EXPECT_EQ(w->Venda()->GetDados()->Itens.Count(), 1);
            repasse.recusarLigacoes(false);
            TVigiaDialogo dialogo;
            TScriptedUser depois;
            tecla(w, Qt::Key_F6);
            EXPECT_FALSE(dialogo.aberto);
            EXPECT_TRUE(depois.seen().isEmpty()) << depois.messages().join('\n').toStdString();
        } else {
            EXPECT_EQ(u.seen().size(), 1) << u.messages().join('\n').toStdString();
        }
        EXPECT_EQ(emissor.enviadas, 1);
        EXPECT_EQ(tef->diario, (QStringList{"cobranca 000001", "confirmacao ttDebito 000001"}));
        db.conexao().Rollback();
        EXPECT_EQ(db.scalar("SELECT COUNT(*) FROM vendas"), QStringLiteral("1"));
        EXPECT_EQ(db.scalar("SELECT GROUP_CONCAT(CONCAT(stMov, ' ', numNF)) FROM movimentacao"), QStringLiteral("E 1"));
        EXPECT_EQ(vendas(), VendaStatus::letra(TStatusVenda::svFinalizada) + QStringLiteral(" 800 800 800"));
        EXPECT_EQ(w->Venda()->GetDados()->Itens.Count(), 0);
        tecla(w, Qt::Key_Escape);
        fecharPendentes();
        counter::registrarJanelas(db.conexao());
        limparVendas();
        ASSERT_TRUE(db.runSql("UPDATE aidfs SET ultimoNumero = 0;"));
        ASSERT_TRUE(db.conexao().Commit());
        TConfigIni::GetInstance().TEF().SetAtivarTEF(false);
    }
    db.runSql(QStringLiteral("DROP USER IF EXISTS '%1'@'127.0.0.1';").arg(usuario));
}
