// The validator windows against a real database and the MF-e back-end obtained through the
// factory, over the stand-in Integrador: two CF-e and one NFC-e with card rows.
#include "core/ConfigIni.h"
#include "core/ConfigTable.h"
#include "core/Mensagens.h"
#include "lists/LstAuxiliar.h"
#include "sale/VendaFormaPgtoDto.h"
#include "sat/ConfigSat.h"
#include "sat/SatBase.h"
#include "sat/SatConfigurador.h"
#include "sat/VFPe.h"
#include "support/IntegradorSimProcesso.h"
#include "support/ScriptedUser.h"
#include "support/TestDatabase.h"
#include "support/TestEnv.h"
#include "vfpe/FrmEnviaVFPe.h"
#include "vfpe/FrmEnviarPagamento.h"
#include "vfpe/FrmSelecionaMaquinaPOS.h"

#include <QApplication>
#include <QComboBox>
#include <QDateTimeEdit>
#include <QLineEdit>
#include <QPushButton>
#include <QTableView>
#include <QTableWidget>
#include <QTimer>
#include <gtest/gtest.h>

#include <functional>

namespace {

// Records what the progress window was asked to show.
class TProgressoGravado : public IProgressDisplay {
public:
    // Holds one "caption | first | second" entry per showProgress call, plus "fechar" on closing,
    // so a test can compare the whole sequence, order included.
    QStringList passos;
    void showStatus(const QString &, const QString &) override {}
    void closeStatus() override {}
    void showProgress(const QString &caption, const QString &first, const QString &second, int) override
    {
        passos << caption + " | " + first + " | " + second;
    }
    bool advanceProgress() override { return true; }
    void closeProgress() override { passos << "fechar"; }
};

// Answers the modal windows as they open: each handler takes the window of its kind.
class TModais {
public:
    // While this is empty a list window is neither answered nor noted in `vistos`; a test that
    // expects one must set it before the call that opens it.
    std::function<void(TlstAuxiliar &)> lista;
    std::function<void(TfrmEnviarPagamento &)> pagamento;
    // Titles of the answered windows in the order they were met; a window that should not have
    // opened shows up here as an extra entry.
    QStringList vistos;
    // Polls for the active modal window every millisecond. The timer also fires inside the nested
    // event loop of a modal window, which is what lets a test answer a window while its own call
    // is still blocked. The object must therefore exist before that call.
    TModais()
    {
        m_timer.setInterval(1);
        QObject::connect(&m_timer, &QTimer::timeout, [this] {
            // A handler may itself let events run; a tick that arrives meanwhile must not start a
            // second handler.
            if (m_ocupado) return;
            m_ocupado = true;
            QWidget *m = QApplication::activeModalWidget();
            // A window stays modal over many ticks, so the last one answered is remembered and
            // left alone. The pointer is only compared, never dereferenced, since the window may
            // be gone by then.
            if (m && m != m_ultimo) {
                if (auto *l = qobject_cast<TlstAuxiliar *>(m); l && lista) {
                    m_ultimo = m;
                    vistos << l->windowTitle();
                    lista(*l);
                } else if (auto *p = qobject_cast<TfrmEnviarPagamento *>(m); p && pagamento) {
                    m_ultimo = m;
                    vistos << p->windowTitle();
                    // The pending timer is stopped and its step run directly, so the handler finds
                    // the window after that step, with edtRetorno ready to read, and the timer
                    // does not run it a second time.
                    if (p->TimerEnviaPagamento.isActive()) {
                        p->TimerEnviaPagamento.stop();
                        p->TimerEnviaPagamentoTimer();
                    }
                    pagamento(*p);
                } else if (auto *s = qobject_cast<TfrmSelecionaMaquinaPOS *>(m)) {
                    // The terminal picker needs no handler: it is accepted with whatever it has
                    // selected, and its title in `vistos` tells the test that it appeared.
                    m_ultimo = m;
                    vistos << s->windowTitle();
                    s->BtnOk()->click();
                }
            }
            m_ocupado = false;
        });
        m_timer.start();
    }

private:
    // The lambda captures `this`. Being a member, the timer is destroyed with the object, so no
    // tick can reach it afterwards.
    QTimer m_timer;
    QWidget *m_ultimo = nullptr;
    bool m_ocupado = false;
};

// Gives each test a fresh database, a fixed clock, a simulated Integrador and an open window.
// Several of these are installed as global pointers to members of the fixture, so SetUp and
// TearDown must stay paired: whatever one installs, the other has to take out.
class EnviaVFPeTest : public ::testing::Test {
protected:
    TTestHome home;
    TTestDatabase db;
    // Now is 10 March 2026, 09:00. Receipt 102 carries 10:00 of the same day, an hour ahead of the
    // clock, and is still expected in the default list.
    TManualClock relogio{QDateTime(QDate(2026, 3, 10), QTime(9, 0))};
    // Takes its folder from `home`, which must therefore stay declared above it.
    TIntegradorSimProcesso sim{QStringLiteral(INTEGRADOR_SIM), home.file("integrador")};
    TProgressoGravado progresso;
    std::unique_ptr<TfrmEnviaVFPe> w;

    void SetUp() override
    {
        ASSERT_DB(db);
        ASSERT_TRUE(sim.pronto());
        // The clock goes in before abrir() creates the window, because the default period is
        // worked out from today's date.
        Clock::install(&relogio);
        sim.acompanhar(relogio);
        ProgressDisplay::install(&progresso);
        SetConexaoDados(&db.conexao());
        // The settings are a singleton that outlives a fixture; deleting it first keeps one test's
        // changes, such as TEF switched on, out of the next.
        TConfigIni::DeleteInstance();
        TConfigIni::GetInstance().MiniImpressora().SetFabricante(3);
        TSat::DeleteInstance();
        // Receipt 101 totals 15: two card instalments of 5 sharing NSU 123, and 5 in cash. Receipt
        // 102 has one card row of 7. Receipt 103, from 5 March, has a card row whose NSU '7' and
        // authorisation 'A' are filled but one character long, which the batch test expects not to
        // count. The single row in maquineta_pos lets the terminal be chosen without asking.
        ASSERT_TRUE(db.runSql(QStringLiteral(
            "INSERT INTO tipo_pg (codTipoPg, descricao, tPag) VALUES ('03', 'CARTAO CREDITO', 3), ('01', 'DINHEIRO', 1);"
            "INSERT INTO maquineta_pos (idMaquinetaPos, descricao, adquirente, serial, codigoEstabelecimento, ChaveRequisicao)"
            "  VALUES (4, 'POS BALCAO', 'REDE', 'SER-4', '12345678', 'REQ-4');"
            "INSERT INTO movimentacao (idMovimentacao, dtEmissao, hrEmissao, numNF, totalLiquido, chaveNFe, idPessoa, nomePessoa, stMov, tpNota) VALUES"
            "  (10, '2026-03-10', '08:30:00', 101, 15, 'CFe10', 1, 'CONSUMIDOR', 'E', 'CFe'),"
            "  (11, '2026-03-10', '10:00:00', 102, 7, 'CFe11', 1, 'CONSUMIDOR', 'E', 'CFe'),"
            "  (12, '2026-03-05', '12:00:00', 103, 3, 'NFCe12', 1, 'CONSUMIDOR', 'E', 'NFCe');"
            "INSERT INTO contas (idConta, codTipoPg, tipo, tpOrigem, idOrigem, parcela, qtdeParcelas, valor, NumeroControle,"
            "  NumeroAutorizacaoRede, DonoCartao, InstituicaoFinanceira, CodigoBandeira) VALUES"
            "  (100, '03', 'C', 'MOV', 10, 1, 2, 5, '123', 'AUT1', 'D''Ávila', 'REDE', 6),"
            "  (101, '03', 'C', 'MOV', 10, 2, 2, 5, '123', 'AUT1', 'D''Ávila', 'REDE', 6),"
            "  (102, '01', 'C', 'MOV', 10, 1, 1, 5, NULL, NULL, NULL, NULL, NULL),"
            "  (110, '03', 'C', 'MOV', 11, 1, 1, 7, '456', 'AUT2', 'MARIA', 'CIELO', 1),"
            "  (120, '03', 'C', 'MOV', 12, 1, 1, 3, '7', 'A', 'JOAO', 'REDE', 2);")));
        // A reference into the singleton, so these values are live at once. They are set before
        // GetTSat(), which takes no argument and can learn the chosen equipment only from shared
        // state.
        TSatConfig &s = TConfigSATBlo::GetInstance().Sat();
        s.SetEquipamentoSAT(2);
        s.SetCodigoAtivacao(QStringLiteral("cod-ativ-1"));
        s.SetIntegradorInput(sim.entrada);
        s.SetIntegradorOutput(sim.saida);
        s.SetversaoDadosEnt(QStringLiteral("0.07"));
        s.SetDiretorioXML(home.file("xml/"));
        s.SetChaveAcessoValidador(TEnviarPagamento::ChaveAcessoValidadorTeste);
        SatConfigurador::RegistrarBackends();
        InstanciaSat = TSatFactory::GetTSat();
        ASSERT_TRUE(InstanciaSat);
        abrir();
    }
    void TearDown() override
    {
        // The window goes first, while the connection and InstanciaSat still exist. The globals
        // are then cleared before the members they point to are destroyed.
        w.reset();
        InstanciaSat.reset();
        TSat::DeleteInstance();
        TConfigIni::DeleteInstance();
        SetConexaoDados(nullptr);
        ProgressDisplay::install(nullptr);
        // `sim` is declared after the clock and so destroyed before it; emptying the callback
        // keeps the clock from calling into it.
        relogio.onAdvance = {};
        Clock::install(nullptr);
    }
    void abrir()
    {
        w = std::make_unique<TfrmEnviaVFPe>();
        // The connection travels as a void pointer in a dynamic property, so the type given here
        // must match the one the window casts back to. It is set before show(), so that the window
        // has it when it first appears.
        w->setProperty("Connector", QVariant::fromValue(static_cast<void *>(&db.conexao())));
        w->show();
    }
    // Reads the receipt number from column 3 in row order, so comparisons check sorting as well as
    // content. Moving that grid column means changing the index here.
    QStringList numeros() const
    {
        QStringList n;
        for (int r = 0; r < w->DBGrid1->rowCount(); ++r) n << w->DBGrid1->item(r, 3)->text();
        return n;
    }
    // The column name is pasted into the SQL text, so pass literals only. The tests take an empty
    // IdFila to mean that the row was not sent.
    QString conta(int id, const char *coluna) const
    {
        return db.scalar(QStringLiteral("SELECT %1 FROM contas WHERE idConta = %2").arg(QString::fromLatin1(coluna)).arg(id));
    }
    void config(const char *chave, const char *valor)
    {
        // A failed ASSERT leaves only this helper, not the calling test, which runs on with the
        // failure recorded.
        ASSERT_TRUE(db.runSql(QStringLiteral("INSERT INTO configuracoes (grupo, chave, valor) VALUES ('TEF', '%1', '%2');")
                                  .arg(QString::fromLatin1(chave), QString::fromLatin1(valor))));
    }
};

} // namespace

// OK: the chosen receipt's payment goes through the payment window; its rows take the payment id
// and the typed card data (an apostrophe included), and the receipt leaves the list.
TEST_F(EnviaVFPeTest, OkSendsOnePaymentAndItsRowsLeaveTheList)
{
    // the default period ends today: a receipt of this morning after midnight is listed
    EXPECT_EQ(numeros(), (QStringList{"103", "101", "102"}));
    // Row 1 is receipt 101, as the order just checked shows.
    w->DBGrid1->selectRow(1);
    TScriptedUser user;
    TModais modais;
    QStringList grupos;
    // Collects column 0 of every group before accepting the first, so the test can later check
    // what was on offer.
    modais.lista = [&](TlstAuxiliar &l) {
        QTableView *g = l.findChild<QTableView *>();
        for (int r = 0; r < g->model()->rowCount(); ++r) grupos << g->model()->index(r, 0).data().toString();
        g->setCurrentIndex(g->model()->index(0, 0));
        l.BtnOk()->click();
    };
    QString bandeira, retorno;
    // The prefilled values are copied before the fields are changed. "123" and an emptied BIN then
    // exercise the padding: the rows must end up with "000123" and "000000".
    modais.pagamento = [&](TfrmEnviarPagamento &p) {
        bandeira = p.cbTipo->currentText();
        retorno = p.edtRetorno->text();
        p.edtCodigoPagamento->setText("123");
        p.edtBin->clear();
        p.BtnOk->click();
    };
    // Blocks until both windows have closed; `modais` answers them from its timer in the meantime.
    w->BtnOkClick();
    EXPECT_EQ(modais.vistos, (QStringList{"Lista auxiliar de Contas", "Enviar Pagamento"}));
    EXPECT_EQ(grupos, QStringList{"03"});   // the card group only, its two instalments as one
    EXPECT_EQ(bandeira, "[06] ELO");
    EXPECT_EQ(retorno, "Pagamento enviado com sucesso");
    // Both instalments went out as one payment, so they must carry the same payment id and card
    // data.
    for (int id : {100, 101}) {
        SCOPED_TRACE(id);
        EXPECT_EQ(conta(id, "IdFila"), "1");
        EXPECT_EQ(conta(id, "NumeroControle"), "000123");
        EXPECT_EQ(conta(id, "DonoCartao"), "D'Ávila");
        EXPECT_EQ(conta(id, "BinCartao"), "000000");
        EXPECT_EQ(conta(id, "DataExpiracao"), "00/00");
        EXPECT_EQ(conta(id, "idMaquineta"), "4");   // the one terminal, no picker shown
    }
    // Receipt 102 was not selected, so its row must stay without a payment id.
    EXPECT_EQ(conta(110, "IdFila"), "");
    EXPECT_EQ(numeros(), (QStringList{"103", "102"}));
    EXPECT_EQ(sim.metodos(), (QStringList{"EnviarPagamento", "RespostaFiscal"}));
}

// Transmitir Todos: one group per receipt; a receipt whose rows lack NSU and authorisation is
// skipped without a request; each receipt commits on its own.
TEST_F(EnviaVFPeTest, TransmitAllSendsOneGroupPerReceiptAndSkipsOneWithoutEligibleRows)
{
    TScriptedUser user;
    w->btnEmitirTodosClick();
    EXPECT_EQ(sim.metodos(), (QStringList{"EnviarPagamento", "RespostaFiscal", "EnviarPagamento", "RespostaFiscal"}));
    const QString c = "Enviar Pagamento Fiscal | ";
    // The steps follow the list order: 103 is reported and passed over, then 101 (NSU 123) and 102
    // (NSU 456) each go through payment and fiscal response. The window closes once, at the end.
    EXPECT_EQ(progresso.passos, (QStringList{c + "Iniciando Transmissão | ...",
                                             c + "Cupom 103 sem pagamento com NSU e autorização | ...",
                                             c + "Transmissão NSU: 123 | Recebendo Id. Pagamento",
                                             c + "Transmissão NSU: 123 | Enviando Resposta Fiscal",
                                             c + "Transmissão NSU: 456 | Recebendo Id. Pagamento",
                                             c + "Transmissão NSU: 456 | Enviando Resposta Fiscal",
                                             c + "Envio concluído com Sucesso! | ", "fechar"}));
    EXPECT_EQ(conta(100, "IdFila"), "1");
    EXPECT_EQ(conta(101, "IdFila"), "1");
    // The second payment gets id 2; the skipped receipt used up none.
    EXPECT_EQ(conta(110, "IdFila"), "2");
    EXPECT_EQ(conta(110, "idMaquineta"), "4");
    EXPECT_EQ(conta(120, "IdFila"), "");
    EXPECT_EQ(numeros(), QStringList{"103"});
}

TEST_F(EnviaVFPeTest, TransmitAllStopsAtARefusal)
{
    // Makes the validator expect a key other than the one in the settings, so the first payment is
    // refused.
    sim.validador("chave=outra\n");
    TScriptedUser user;
    user.expectMessage("Erro ao enviar pagamento: Chave de acesso do validador inválida");
    w->btnEmitirTodosClick();
    EXPECT_TRUE(user.allConsumed());
    // One request in all: no fiscal response follows the refusal, and receipt 102 is not tried.
    // The progress window must close all the same.
    EXPECT_EQ(sim.metodos(), QStringList{"EnviarPagamento"});
    EXPECT_EQ(conta(100, "IdFila"), "");
    EXPECT_EQ(progresso.passos.last(), "fechar");
    EXPECT_EQ(numeros().size(), 3);
}

// With card payments through TEF the batch takes the request key and store code of the settings,
// serial "TEF", the row's acquirer, and writes the TEF terminal id.
TEST_F(EnviaVFPeTest, TransmitAllWithTEF)
{
    TConfigIni::GetInstance().TEF().SetAtivarTEF(true);
    config("ChaveRequisicao", "REQ-TEF");
    config("IdMaquinetaTef", "9");
    TScriptedUser user;
    w->btnEmitirTodosClick();
    EXPECT_EQ(sim.metodos().count("EnviarPagamento"), 2);
    // Terminal 4 is still registered, so 9 shows that the TEF setting takes precedence over the
    // table.
    EXPECT_EQ(conta(110, "idMaquineta"), "9");
    EXPECT_EQ(conta(110, "IdFila"), "2");
}

// Configuration gaps: the exact message, and nothing reaches the validator.
TEST_F(EnviaVFPeTest, ConfigurationGapsSendNothing)
{
    const struct {
        const char *nome;
        std::function<void()> preparar;
        // True runs the batch button, false the OK for a single receipt; the two paths check
        // different settings.
        bool lote;
        const char *mensagem;
    } casos[] = {
        {"no equipment", [] { TConfigSATBlo::GetInstance().Sat().SetEquipamentoSAT(0); }, false,
         "Selecione o equipamento SAT em configurações"},
        {"no validator key", [] { TConfigSATBlo::GetInstance().Sat().SetChaveAcessoValidador(QString()); }, true,
         "Informe a Chave de Acesso do Validador nas Configurações"},
        {"TEF without request key", [] { TConfigIni::GetInstance().TEF().SetAtivarTEF(true); }, true,
         "Informe a Chave Requisição nas Configurações"},
        {"terminal without serial", [this] { ASSERT_TRUE(db.runSql("UPDATE maquineta_pos SET serial = NULL;")); }, true,
         "Informe o Serial do POS no cadastro da Maquineta POS"},
        {"TEF without its terminal id",
         [] { TConfigIni::GetInstance().TEF().SetAtivarTEF(true); }, false,
         "Informe a ID da maquineta TEF em: Manutenção > Configurações > TEF"},
    };
    // Settings and table rows carry over from one pass to the next, so each pass first restores a
    // complete configuration and then breaks one thing. Without this, the NULL serial of the
    // fourth case would still be there in the fifth. A new case that changes anything else needs
    // its own reset here.
    for (const auto &c : casos) {
        SCOPED_TRACE(c.nome);
        TConfigIni::GetInstance().TEF().SetAtivarTEF(false);
        TConfigSATBlo::GetInstance().Sat().SetEquipamentoSAT(2);
        TConfigSATBlo::GetInstance().Sat().SetChaveAcessoValidador(TEnviarPagamento::ChaveAcessoValidadorTeste);
        ASSERT_TRUE(db.runSql("UPDATE maquineta_pos SET serial = 'SER-4';"));
        c.preparar();
        TScriptedUser user;
        TModais modais;
        modais.lista = [](TlstAuxiliar &l) { l.BtnOk()->click(); };
        user.expectMessage(QString::fromUtf8(c.mensagem));
        if (c.lote)
            w->btnEmitirTodosClick();
        else
            w->BtnOkClick();
        EXPECT_TRUE(user.allConsumed());
    }
    // Checked once after the loop, so it covers every case: not one may have reached the
    // Integrador.
    EXPECT_TRUE(sim.journal().isEmpty());
    EXPECT_EQ(conta(100, "IdFila"), "");
}

// The payment window's checks, in order, with the defaults it fills.
TEST_F(EnviaVFPeTest, PaymentWindowChecksItsFieldsInOrder)
{
    // The window keeps a plain pointer to this row, so it is declared first and outlives the
    // window.
    TFormaPgtoDto linha;
    TfrmEnviarPagamento p(db.conexao(), *InstanciaSat);
    p.FormaPgto = &linha;
    TScriptedUser user;
    // The cases build on each other: each fills the field the previous message asked for, which
    // uncovers the next check. Setting the id to "77", for example, moves the complaint on to the
    // authorisation code. Their order matters, and nothing is reset in between.
    const struct {
        std::function<void()> preparar;
        const char *mensagem;
    } casos[] = {
        {[&] {}, "Id de Pagamento não recuperado, reinicie a operação."},
        {[&] { p.EditIdPagamento->setText("77"); }, "Informe o Código de Autorização."},
        {[&] { p.edtCodigoAutorizacao->setText("AUT"); }, "Informe o NSU."},
        {[&] { p.edtCodigoPagamento->setText("9"); }, "Informe a Bandeira."},
        {[&] { p.cbTipo->setCurrentIndex(5); }, "Informe a Adquirente."},
    };
    for (const auto &c : casos) {
        c.preparar();
        user.expectMessage(QString::fromUtf8(c.mensagem));
        EXPECT_FALSE(p.ValidarCampos()) << c.mensagem;
    }
    // Fills the last gap, so validation passes and the optional fields take their defaults; the
    // NSU "9" typed earlier becomes "000009".
    p.edtInstituicaoFinanceira->setText("REDE");
    EXPECT_TRUE(p.ValidarCampos());
    EXPECT_TRUE(user.allConsumed());
    EXPECT_EQ(p.edtCodigoPagamento->text(), "000009");
    EXPECT_EQ(p.edtDonoCartao->text(), "Indefinida");
    EXPECT_EQ(p.medtDataExpiracao->text(), "00/00");
    EXPECT_EQ(p.edtUltimosQuatroDigitos->text(), "0000");
    EXPECT_EQ(p.edtBin->text(), "000000");

    // Cancelar asks; Yes empties the payment id
    linha.IdPagamento = "77";
    // Answering No must leave the id as it was; only the Yes below clears it in the caller's row.
    user.expectMessage("Deseja Cancelar a Operação", IUserInteraction::IdNo);
    p.BtnCancelarClick();
    EXPECT_EQ(linha.IdPagamento, "77");
    user.expectMessage("Deseja Cancelar a Operação", IUserInteraction::IdYes);
    p.BtnCancelarClick();
    EXPECT_TRUE(linha.IdPagamento.isEmpty());
}

TEST_F(EnviaVFPeTest, TerminalPickerWithNoTerminalSaysSo)
{
    ASSERT_TRUE(db.runSql("DELETE FROM maquineta_pos;"));
    TfrmSelecionaMaquinaPOS s(db.conexao());
    // No TModais is there to answer a window, so the test relies on Execute() returning by itself
    // when the table is empty.
    s.Execute();
    EXPECT_EQ(s.Qtde, 0);
    TScriptedUser user;
    user.expectMessage("Não há Maquineta POS cadastrada.");
    s.BtnOkClick();
    EXPECT_TRUE(user.allConsumed());
    // OK must show the message without accepting the window, so the result stays 0.
    EXPECT_EQ(s.result(), 0);
}

// The customer lookup narrows the list to that customer's receipts; "Todos" lists every customer
// again; "Hoje" makes the period today.
TEST_F(EnviaVFPeTest, ChoosingACustomerNarrowsTheListAndTodosAndHojeGoBack)
{
    // Adds a second customer with receipt 104 of 9 March, and a person with tpCliente 'N' who must
    // not appear in the customer lookup.
    ASSERT_TRUE(db.runSql(QStringLiteral(
        "INSERT INTO pessoas (idPessoa, razaoSocial, cpfCnpj, tpCliente) VALUES (1, 'Consumidor', NULL, 'S'),"
        "  (2, 'Ana Souza', '11144477735', 'S'), (3, 'Fornecedor Ltda', NULL, 'N');"
        "INSERT INTO movimentacao (idMovimentacao, dtEmissao, hrEmissao, numNF, totalLiquido, chaveNFe, idPessoa, nomePessoa, stMov, tpNota) VALUES"
        "  (13, '2026-03-09', '16:00:00', 104, 9, 'CFe13', 2, 'ANA SOUZA', 'E', 'CFe');"
        "INSERT INTO contas (idConta, codTipoPg, tipo, tpOrigem, idOrigem, parcela, qtdeParcelas, valor, NumeroControle,"
        "  NumeroAutorizacaoRede) VALUES (130, '03', 'C', 'MOV', 13, 1, 1, 9, '789', 'AUT3');")));
    // The window was opened in SetUp, before these rows existed, so the list has to be reloaded.
    // 104 then falls between 103 of 5 March and the two of 10 March.
    w->AtualizarLista();
    EXPECT_EQ(numeros(), (QStringList{"103", "104", "101", "102"}));
    EXPECT_EQ(w->edtCliente->text(), "TODOS");
    EXPECT_FALSE(w->btnTodosClientes->isEnabled());

    TScriptedUser user;   // nothing to ask
    TModais modais;
    QStringList clientes;
    modais.lista = [&](TlstAuxiliar &l) {
        QTableView *g = l.findChild<QTableView *>();
        // Column 1 holds the name. The customer is found by name rather than by position, so the
        // selection does not depend on the sorting checked later.
        for (int r = 0; r < g->model()->rowCount(); ++r) clientes << g->model()->index(r, 1).data().toString();
        for (int r = 0; r < g->model()->rowCount(); ++r)
            if (g->model()->index(r, 1).data().toString() == "Ana Souza") g->setCurrentIndex(g->model()->index(r, 0));
        l.BtnOk()->click();
    };
    w->btnSolicitante->click();
    EXPECT_EQ(modais.vistos, QStringList{"Lista auxiliar de Clientes"});
    EXPECT_EQ(clientes, (QStringList{"Ana Souza", "Consumidor"}));   // customers only, by name
    EXPECT_EQ(w->edtCliente->text(), "ANA SOUZA");
    EXPECT_EQ(numeros(), QStringList{"104"});
    // Fatal on purpose: click() does nothing on a disabled button, and the checks after it would
    // then fail for a misleading reason.
    ASSERT_TRUE(w->btnTodosClientes->isEnabled());

    w->btnTodosClientes->click();
    EXPECT_EQ(w->edtCliente->text(), "TODOS");
    EXPECT_EQ(numeros(), (QStringList{"103", "104", "101", "102"}));
    EXPECT_FALSE(w->btnTodosClientes->isEnabled());

    // Moves the start of the period to midnight today, which drops 103 and 104 and keeps both
    // receipts of 10 March.
    w->btnHoje->click();
    EXPECT_EQ(w->dpInicio->dateTime(), QDateTime(QDate(2026, 3, 10), QTime(0, 0)));
    EXPECT_EQ(w->dpFim->date(), QDate(2026, 3, 10));
    EXPECT_EQ(numeros(), (QStringList{"101", "102"}));
    EXPECT_TRUE(user.allConsumed());
}
