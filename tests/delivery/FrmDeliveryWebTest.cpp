#include "DeliveryStandInProcesso.h"

#include "core/ClassErrors.h"
#include "core/Clock.h"
#include "core/ConfigTable.h"
#include "core/MachineId.h"
#include "core/SecretStore.h"
#include "delivery/DeliveryManipulator.h"
#include "delivery/FrmDeliveryWeb.h"
#include "delivery/FrmEntregaDelivery.h"
#include "lists/LstAuxiliar.h"
#include "sale/Venda.h"
#include "sale/VendaBalcaoForm.h"
#include "support/ScriptedUser.h"
#include "support/TestDatabase.h"
#include "support/TestEnv.h"
#include "ui/MDI.h"

#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QMainWindow>
#include <QMdiArea>
#include <QSqlQuery>
#include <QPushButton>
#include <QTableView>
#include <QTest>
#include <QTimer>
#include <gtest/gtest.h>

using namespace delivery;

namespace {

// The counter-sale window as the delivery window sees it: what it was handed, in order.
class TVendaBalcaoGravada : public QWidget, public IVendaBalcaoForm {
public:
    explicit TVendaBalcaoGravada(QWidget *parent) : QWidget(parent) {}
    // Static because the form registry creates the window and the tests hold no pointer to it. The
    // list outlives the instance, so SetUp has to clear it.
    static inline QStringList chamadas;
    // The sale is taken by value and destroyed on return; the log keeps just whether one was
    // handed over, 1 or 0.
    void SetVenda(std::unique_ptr<TVenda> venda) override { chamadas << QStringLiteral("SetVenda %1").arg(venda ? 1 : 0); }
    bool VendaEmAberto() const override { return false; }
    void SetMainMenu(QMenuBar *) override { chamadas << QStringLiteral("SetMainMenu"); }
    void SetTipoComissao(TTipoComissao t) override { chamadas << QStringLiteral("TipoComissao %1").arg(int(t)); }
    void TelaCheia() override { chamadas << QStringLiteral("TelaCheia"); }
    void SetIdQmc(int id) override { chamadas << QStringLiteral("IdQmc %1").arg(id); }
    void SetIdEntregador(int id) override { chamadas << QStringLiteral("IdEntregador %1").arg(id); }
    void SetDelivery(bool on) override { chamadas << QStringLiteral("Delivery %1").arg(on); }
    void SetTaxaServico(bool on) override { chamadas << QStringLiteral("TaxaServico %1").arg(on); }
    // The rate is logged with four decimals and the amount below with two, so 10% reads "10.0000"
    // and a fee of 3 reads "3.00".
    void SetPercentTaxa(Currency v) override { chamadas << QStringLiteral("PercentTaxa ") + v.toString(4); }
    void SetValorTaxa(Currency v) override { chamadas << QStringLiteral("ValorTaxa ") + v.toString(2); }
    void BloquearOperacoesDelivery() override { chamadas << QStringLiteral("Bloquear"); }
    void SetAutoFechar(bool on) override { chamadas << QStringLiteral("AutoFechar %1").arg(on); }
    void AbrirVenda(qint64 id, bool qxvn, bool parcial) override
    {
        // The flags come out as 1 or 0: sale 701 with qxvn on and parcial off is logged as
        // "AbrirVenda 701 1 0".
        chamadas << QStringLiteral("AbrirVenda %1 %2 %3").arg(id).arg(qxvn).arg(parcial);
    }
};

// Item codes 101 and 102 and the neighbourhood Centro match rows seeded in SetUp. The lines add up
// to the subtotal, 25 + 5 = 30. The deliveryFee of 5 differs on purpose-built rows from the
// route's 3, and the window is expected to show 3,00.
QByteArray pedido(const QString &id)
{
    return QStringLiteral(
               R"({"id":"%1","createdAt":"2026-12-16T09:10:00Z","subTotal":30,"deliveryFee":5,)"
               R"("customer":{"name":"Ana Souza","phone":"11999990000"},)"
               R"("items":[{"name":"Pizza","quantity":1,"price":25,"externalCode":"101"},{"name":"Refri","quantity":1,"price":5,"externalCode":"102"}],)"
               R"("payments":[{"name":"PIX","value":30,"prepaid":true}],)"
               R"("deliveryAddress":{"neighborhood":"Centro","streetName":"Rua A","streetNumber":"10"}})")
        .arg(id)
        .toUtf8();
}

// Runs `acao` on the next modal dialog of that type once it shows.
template <class T> void quandoModal(std::function<void(T *)> acao)
{
    // Must be called before the click that opens the dialog: the timer fires once an event loop
    // runs, which is the dialog's own, while the click is still blocked. The action is copied into
    // the lambda because this function has returned by then; whatever the action captures by
    // reference must still be alive.
    QTimer::singleShot(0, [acao] {
        // Gives up silently after 200 rounds, without running the action. A test that depends on
        // the dialog has to check its effect afterwards, as the courier picker test does with
        // listaAberta.
        for (int i = 0; i < 200; ++i) {
            if (auto *w = qobject_cast<T *>(QApplication::activeModalWidget())) {
                acao(w);
                return;
            }
            QApplication::processEvents();
        }
    });
}

class FrmDeliveryWebTest : public ::testing::Test {
public:
    TTestHome home;
    TTestDatabase db;
    std::unique_ptr<TDeliveryStandInProcesso> standin;
    // Fixed at 10:15, so a sale of 09:10 on the same day is 01:05 old in each run.
    TManualClock relogio{QDateTime(QDate(2026, 12, 16), QTime(10, 15))};
    QMainWindow principal;
    // Has no parent until SetUp makes it the central widget of principal, which then owns and
    // deletes it.
    QMdiArea *area = new QMdiArea;

    void SetUp() override
    {
        ASSERT_DB(db);
        // The clock is installed by address and belongs to this fixture, so TearDown uninstalls it
        // before the fixture dies.
        Clock::install(&relogio);
        // The same serial is written to MaquinaDeliveryWeb below; the two have to stay equal if
        // either is changed.
        SetSerialMaquinaOverride(QStringLiteral("MAQ-DELIVERY"));
        standin = std::make_unique<TDeliveryStandInProcesso>(home.file("diario"));
        ASSERT_TRUE(standin->pronto());
        ASSERT_EQ(standin->controlar("chave Chave-Loja"), "ok");
        config("URLSupermenu", standin->url("/pdv"));
        config("CADeliveryWeb", TestEnv::binaryDir() + "/testpki/ca.pem");
        config("MaquinaDeliveryWeb", "MAQ-DELIVERY");
        config("Chave2Me", ProtegerSegredo("Chave-Loja", TEscopoSegredo::Loja));
        // Persons 7 and 12 are both employee and carrier, 13 is an employee only, so the courier
        // list holds two rows. Person 7 has "12" in the name, yet typing 12 must give id 12.
        sql(R"(INSERT INTO grupo_produtos (idGrupoProduto, descricao) VALUES (1, 'Geral');
               INSERT INTO produtos (idProduto, idgrupoProduto, nome, cstICMS) VALUES (101, 1, 'PIZZA GRANDE', '102'), (102, 1, 'REFRIGERANTE', '500');
               INSERT INTO produtos_estoque (idProduto, idEstoque, estoque) VALUES (101, 1, 10), (102, 1, 10);
               INSERT INTO rotas (idRota, nome, taxaEntrega) VALUES (1, 'Centro', 3);
               INSERT INTO pessoas (idPessoa, razaoSocial, tpFuncionario, tpTransportador) VALUES
                 (7, 'CARLOS 12', 'S', 'S'), (12, 'JOAO MOTOBOY', 'S', 'S'), (13, 'MARIA CAIXA', 'S', 'N');
               INSERT INTO configuracoes (grupo, chave, valor) VALUES ('INFOGERAL', 'IDESTOQUEPADRAOVENDA', '1');)");
        principal.setCentralWidget(area);
        TMDI::instance().SetFormPai(&principal);
        // Registered under the name the delivery window asks for, so the recorder is created in
        // place of the real counter window.
        TFormRegistry::instance().registerForm<TVendaBalcaoGravada>(QStringLiteral("TfrmVendaBalcao"));
        TVendaBalcaoGravada::chamadas.clear();
    }
    void TearDown() override
    {
        TFormRegistry::instance().unregisterForm(QStringLiteral("TfrmVendaBalcao"));
        area->closeAllSubWindows();
        // The manipulator was given this fixture's connection in importar, so it is deleted here
        // while db still exists, and the next test starts with a new one.
        TDeliveryManipulator::DeleteInstance();
        SetSerialMaquinaOverride(QString());
        Clock::install(nullptr);
        standin.reset();
    }
    void config(const QString &chave, const QString &valor) { SetConfig("DeliveryWeb", chave, valor, db.conexao(), true); }
    void sql(const QString &texto)
    {
        // A failed ASSERT returns from this helper alone; the calling test goes on, with the
        // failure recorded.
        QString erro;
        ASSERT_TRUE(db.runSql(texto, &erro)) << erro.toStdString();
    }
    QString valor(const QString &consulta) { return db.scalar(consulta); }
    // A web order of the stand-in imported by one poll, as a pending sale.
    void importar(const QString &id)
    {
        ASSERT_EQ(standin->controlar("pedido 2me " + id.toUtf8() + ' ' + pedido(id)), "ok");
        ASSERT_EQ(standin->controlar("evento 2me e-" + id.toUtf8() + " PENDING_APPROVAL " + id.toUtf8()), "ok");
        TDeliveryManipulator &m = TDeliveryManipulator::GetInstance(&db.conexao());
        m.Iniciar();
        m.Refresh();
        ASSERT_EQ(valor("SELECT status FROM vendas WHERE correlationId = '" + id + "'"), "P");
    }
    // A local delivery sale (no platform) of that status and kind.
    void venda(int id, const char *status, int tipo, const char *subtotal, const char *rota, const char *hora = "09:10:00")
    {
        // Subtotal and route go in as SQL text, which lets a caller pass "NULL" for no route. The
        // id also makes the name and phone: 601 gives 'CLIENTE 601' and '1198888601', which the
        // search test relies on.
        sql(QStringLiteral("INSERT INTO vendas (idVenda, status, tpDelivery, razaoSocial, cel, subTotal, idRota, dtVenda, hrVenda) "
                           "VALUES (%1, '%2', %3, 'CLIENTE %1', '1198888%1', %4, %5, '2026-12-16', '%6');")
                .arg(id)
                .arg(status)
                .arg(tipo)
                .arg(subtotal, rota, hora));
    }
    std::unique_ptr<TfrmDeliveryWeb> janela()
    {
        // Loads the rows once. Sales inserted afterwards stay unseen until CarregarDeliverys is
        // called again.
        auto w = std::make_unique<TfrmDeliveryWeb>(db.conexao());
        w->show();
        w->CarregarDeliverys();
        return w;
    }
    // The reply is "ok " followed by the last status received, so a bare "ok " means the platform
    // was told nothing.
    QString statusPlataforma(const QString &id) { return QString::fromUtf8(standin->controlar("status 2me " + id.toUtf8())); }
};

}  // namespace

TEST_F(FrmDeliveryWebTest, ImportedOrderWaitsOnPendentesAndApprovalReachesThePlatformThenOpensIt)
{
    importar("P-1");
    auto w = janela();
    EXPECT_EQ(w->windowTitle().toStdString(), "Delivery Web (Aberto: 0 Pendente: 1 Entregar: 0 Total: 1)");
    // The window starts on type 2, "Entregar"; type 3 is "Pendentes".
    EXPECT_EQ(w->TipoDelivery(), 2);
    EXPECT_EQ(w->Linhas(), 0);   // a pending order is not on "Entregar"
    // isVisibleTo asks whether the button would show together with its window, so the answer does
    // not depend on the window itself being on screen.
    EXPECT_FALSE(w->btnAprovar->isVisibleTo(w.get()));

    // "D" typed on the grid picks "Pendentes".
    QTest::keyClick(w->cxGrid1, Qt::Key_D);
    EXPECT_EQ(w->TipoDelivery(), 3);
    EXPECT_TRUE(w->sbPedidoWeb->isChecked());
    ASSERT_EQ(w->Linhas(), 1);
    const TLinhaDelivery *l = w->LinhaAtual();
    EXPECT_EQ(l->Nome.toStdString(), "ANA SOUZA");
    // 09:10 up to the clock's 10:15 gives 01:05.
    EXPECT_EQ(l->Tempo.toStdString(), "16/12/2026 09:10 TEMPO: 01:05");
    EXPECT_TRUE(w->btnAprovar->isVisibleTo(w.get()));
    EXPECT_TRUE(w->btnRejeitar->isVisibleTo(w.get()));
    EXPECT_FALSE(w->btnFecharDelivery->isVisibleTo(w.get()));
    EXPECT_FALSE(w->btnEntregar->isVisibleTo(w.get()));
    EXPECT_EQ(w->lTipoDeliveryWeb->text(), "Supermenu");
    EXPECT_TRUE(w->pnlTipoDeliveryWeb->isVisibleTo(w.get()));
    EXPECT_EQ(w->lObs->text().toStdString(), "Pagamento: PIX Valor: R$ 30,00 Pago: Sim");
    ASSERT_EQ(w->ItensAtuais().size(), 2u);
    EXPECT_EQ(w->ItensAtuais()[0].Item, "001");
    // The name comes from the product table, not from the order, which called the item "Pizza".
    EXPECT_EQ(w->ItensAtuais()[0].Nome.toStdString(), "101 - PIZZA GRANDE");
    EXPECT_EQ(w->lleSubTotalDelivery->text().toStdString(), "SubTotal               30,00  ");
    EXPECT_EQ(w->lleTaxaEntregaDelivery->text().toStdString(), "Taxa de Entrega +       3,00  ");
    // The subtotal of 30 plus the route's fee of 3.
    EXPECT_EQ(w->lleTotalDelivery->text().toStdString(), "Total                 33,00  ");

    {
        TScriptedUser user;
        user.expectMessage("Deseja aprovar o delivery web?", IUserInteraction::IdNo);
        w->btnAprovarClick();
        EXPECT_TRUE(user.allConsumed());
    }
    EXPECT_EQ(valor("SELECT status FROM vendas"), "P");
    // Answering No must leave both sides alone: the sale is still P and the platform has no
    // status.
    EXPECT_EQ(statusPlataforma("P-1").toStdString(), "ok ");

    TScriptedUser user;
    user.expectMessage("Deseja aprovar o delivery web?", IUserInteraction::IdYes);
    w->btnAprovarClick();
    EXPECT_TRUE(user.allConsumed());
    EXPECT_EQ(statusPlataforma("P-1").toStdString(), "ok APPROVED");
    EXPECT_EQ(valor("SELECT status FROM vendas"), "A");
    // The approved order moves from pending to open, and the caption drops its "Pendente" part
    // when there is none.
    EXPECT_EQ(w->windowTitle().toStdString(), "Delivery Web (Aberto: 1 Entregar: 0 Total: 1)");
    // The window stays on "Pendentes", now empty; the E key below switches to "Entregar", where
    // the approved order is.
    EXPECT_EQ(w->Linhas(), 0);
    QTest::keyClick(w.get(), Qt::Key_E);
    ASSERT_EQ(w->Linhas(), 1);
    EXPECT_TRUE(w->btnEntregar->isVisibleTo(w.get()));
    EXPECT_TRUE(w->btnFecharDelivery->isVisibleTo(w.get()));
    EXPECT_FALSE(w->btnAprovar->isVisibleTo(w.get()));
}

TEST_F(FrmDeliveryWebTest, RejectionAndASaleWithoutPlatform)
{
    importar("P-2");
    // A kind 2 sale, yet it is listed under "Pendentes" because its status is P.
    venda(900, "P", 2, "10", "NULL");
    auto w = janela();
    w->SelecionarTipo(3);
    ASSERT_EQ(w->Linhas(), 2);
    // The buttons act on the current row, so the test first makes sure it is the platform's order
    // and not sale 900.
    ASSERT_EQ(w->LinhaAtual()->correlationId, "P-2");
    TScriptedUser user;
    user.expectMessage("Deseja rejeitar o delivery web?", IUserInteraction::IdYes);
    w->btnRejeitarClick();
    EXPECT_EQ(statusPlataforma("P-2").toStdString(), "ok REFUSED");
    EXPECT_EQ(valor("SELECT status FROM vendas WHERE correlationId = 'P-2'"), "C");

    // No platform: the manager has nobody to ask, and nothing changes.
    ASSERT_EQ(w->Linhas(), 1);
    user.expectMessage("Deseja aprovar o delivery web?", IUserInteraction::IdYes).expectMessage("Objeto não encontrado.");
    w->btnAprovarClick();
    EXPECT_TRUE(user.allConsumed());
    EXPECT_EQ(user.seen().last().caption, "Delivery Web");
    EXPECT_EQ(valor("SELECT status FROM vendas WHERE idVenda = 900"), "P");
}

TEST_F(FrmDeliveryWebTest, DispatchCommitsTheCourierBeforeThePlatformIsTold)
{
    struct Caso {
        const char *nome;
        QString pedido;
        bool falha;
    };
    for (const Caso &c : {Caso{"platform accepts", "P-3", false}, Caso{"platform fails", "P-4", true}}) {
        SCOPED_TRACE(c.nome);
        // Both cases share one fixture and database; the previous sale is removed so that the
        // window has a single row to dispatch.
        sql("DELETE FROM vendas; DELETE FROM itens_vendas;");
        importar(c.pedido);
        // Set directly in the table, without the approval button, so the platform holds no status
        // for the order before the dispatch.
        sql("UPDATE vendas SET status = 'A'");
        auto w = janela();
        ASSERT_EQ(w->Linhas(), 1);
        if (c.falha) {
            // Only the status call of this order is made to answer 500, after the import has
            // already gone through.
            ASSERT_EQ(standin->controlar("falha /pdv/orders/" + c.pedido.toUtf8() + "/statuses 500"), "ok");
        }
        TScriptedUser user;
        if (c.falha) user.expectMessage("");
        // Return in the edit resolves the typed 12 to a courier, and Return on the button accepts
        // the dialog. This is queued first because btnEntregarClick blocks while the dialog is
        // open.
        quandoModal<TfrmEntregaDelivery>([](TfrmEntregaDelivery *d) {
            QTest::keyClicks(d->edtGarcom, "12");
            QTest::keyClick(d->edtGarcom, Qt::Key_Return);
            QTest::keyClick(d->BtnOk, Qt::Key_Return);
        });
        w->btnEntregarClick();
        EXPECT_TRUE(user.allConsumed());
        // A separate connection does not share the window's transaction, so it shows what was
        // committed rather than what the window has merely written.
        auto outra = db.newConnection();
        QSqlQuery q(outra->database());
        ASSERT_TRUE(q.exec("SELECT CONCAT(status, ':', idEntregador) FROM vendas") && q.next());
        EXPECT_EQ(q.value(0).toString(), "E:12");   // committed either way
        // On failure the platform keeps no status although the sale is already E: the dispatch is
        // not rolled back.
        EXPECT_EQ(statusPlataforma(c.pedido).toStdString(), c.falha ? "ok " : "ok OUT_FOR_DELIVERY");
        if (c.falha) {
            EXPECT_EQ(user.seen().last().caption, "Delivery Web");
            EXPECT_EQ(user.seen().last().flags, 16);
        } else {
            // Reloaded: the row is green, with its courier.
            ASSERT_EQ(w->Linhas(), 1);
            EXPECT_EQ(w->lEntregador->text(), "JOAO MOTOBOY");
            EXPECT_TRUE(w->pnlEntregador->isVisibleTo(w.get()));
            EXPECT_EQ(w->cxGrid1->model()->index(0, 0).data(Qt::ForegroundRole).value<QColor>(), QColor(0, 128, 0));
        }
    }
}

TEST_F(FrmDeliveryWebTest, CourierPickerTakesATypedCourierOrOpensTheList)
{
    struct Caso {
        const char *nome;
        const char *digitado;
        bool lista;
        int id;
    };
    // Person 13 exists but is no carrier, so the typed number is not accepted and the list opens,
    // just as for an empty field.
    const Caso casos[] = {
        {"employee and carrier", "12", false, 12},
        {"employee only", "13", true, 0},
        {"nothing typed", "", true, 0},
    };
    for (const Caso &c : casos) {
        SCOPED_TRACE(c.nome);
        TfrmEntregaDelivery d(db.conexao());
        // For the first case "12x-" is typed and the field must hold "12".
        QTest::keyClicks(d.edtGarcom, QString::fromLatin1(c.digitado) + "x-");   // letters are not typed
        EXPECT_EQ(d.edtGarcom->text(), QString::fromLatin1(c.digitado));
        bool listaAberta = false;
        if (c.lista)
            quandoModal<TlstAuxiliar>([&](TlstAuxiliar *l) {
                listaAberta = true;
                EXPECT_EQ(l->windowTitle(), "Lista auxiliar de Entregadores");
                EXPECT_EQ(l->RecordCount(), 2);   // couriers 7 and 12
                // Closes the list without a choice, so fID stays 0 and the OK below has to refuse.
                l->reject();
            });
        d.btnGarcomClick();
        EXPECT_EQ(listaAberta, c.lista);
        EXPECT_EQ(d.fID, c.id);
        if (c.id) {
            EXPECT_EQ(d.edtGarcom->text(), "12 - JOAO MOTOBOY");
        }
        TScriptedUser user;
        if (!c.id) user.expectMessage("Selecione o Entregador.");
        d.BtnOkClick();
        EXPECT_TRUE(user.allConsumed());
        // The dialog is never executed; a fresh QDialog already has the result Rejected, so this
        // shows that BtnOkClick did not accept it.
        EXPECT_EQ(d.result(), c.id ? QDialog::Accepted : QDialog::Rejected);
    }
}

TEST_F(FrmDeliveryWebTest, CaptionTimeAndTotalsOfALocalSaleWithoutRoute)
{
    // From 09:10:00 to 10:15:40 is 1:05:40; the row must show 01:05, with the seconds dropped.
    relogio.set(QDateTime(QDate(2026, 12, 16), QTime(10, 15, 40)));
    venda(501, "A", 2, "42.5", "NULL");
    auto w = janela();
    EXPECT_EQ(w->windowTitle().toStdString(), "Delivery Web (Aberto: 1 Entregar: 0 Total: 1)");
    ASSERT_EQ(w->Linhas(), 1);
    EXPECT_EQ(w->LinhaAtual()->Tempo.toStdString(), "16/12/2026 09:10 TEMPO: 01:05");
    // Without a route the fee is zero, and the total equals the subtotal.
    EXPECT_EQ(w->lleTaxaEntregaDelivery->text().toStdString(), "Taxa de Entrega +       0,00  ");
    EXPECT_EQ(w->lleTotalDelivery->text().toStdString(), "Total                 42,50  ");
    EXPECT_FALSE(w->pnlTipoDeliveryWeb->isVisibleTo(w.get()));
    EXPECT_FALSE(w->pnlEntregador->isVisibleTo(w.get()));
    EXPECT_FALSE(w->pnlAtendente->isVisibleTo(w.get()));

    // Take-away and delivery kinds by tab; the delivery-fee line only on "Entregar" and "Pendentes".
    venda(502, "V", 1, "8", "1");
    w->CarregarDeliverys();
    // The take-away sale with status V raises the total but not the open count.
    EXPECT_EQ(w->windowTitle().toStdString(), "Delivery Web (Aberto: 1 Entregar: 0 Total: 2)");
    QTest::keyClick(w->cxGrid1, Qt::Key_P);
    ASSERT_EQ(w->Linhas(), 1);
    EXPECT_EQ(w->LinhaAtual()->idVenda, "502");
    // Sale 502 does have route 1, so the fee and route are hidden by the tab and not for lack of
    // data.
    EXPECT_FALSE(w->lleTaxaEntregaDelivery->isVisibleTo(w.get()));
    EXPECT_FALSE(w->pnlRota->isVisibleTo(w.get()));
}

TEST_F(FrmDeliveryWebTest, SearchByIdPhoneOrName)
{
    venda(601, "A", 2, "10", "NULL");
    venda(602, "A", 2, "10", "NULL");
    // Gives 602 a name and phone sharing no prefix with those of 601, so each search text fits one
    // sale at most.
    sql("UPDATE vendas SET razaoSocial = 'BEATRIZ', cel = '19912345678' WHERE idVenda = 602");
    auto w = janela();
    struct Caso {
        const char *nome, *resposta, *achado;
    };
    const Caso casos[] = {{"id", "602", "602"}, {"phone prefix", "1991", "602"}, {"name prefix", "cliente", "601"},
                          {"name prefix, case", "beat", "602"}, {"nothing", "XYZ", nullptr}};
    for (const Caso &c : casos) {
        SCOPED_TRACE(c.nome);
        // Starts on the row that is not the expected one: index 1 when 601 is sought, otherwise
        // index 0. A search that does not move the cursor therefore fails.
        w->IrPara(c.achado && QString(c.achado) == "601" ? 1 : 0);
        TScriptedUser user;
        user.expectInput(QString::fromLatin1(c.resposta));
        if (!c.achado) user.expectMessage("Delivery não encontrado.");
        // The 0 key opens the search prompt, which the scripted user answers with the case's text.
        QTest::keyClick(w->cxGrid1, Qt::Key_0);
        EXPECT_TRUE(user.allConsumed());
        if (c.achado) {
            EXPECT_EQ(w->LinhaAtual()->idVenda, c.achado);
        }
    }
}

TEST_F(FrmDeliveryWebTest, FecharDeliveryHandsTheSaleAndItsFeeToTheCounterWindow)
{
    venda(701, "E", 2, "30", "1");
    sql("UPDATE vendas SET idEntregador = 12 WHERE idVenda = 701");
    venda(702, "A", 2, "20", "1");
    // A delivered sale with subtotal zero: a fee of 3 cannot be turned into a percentage of
    // nothing.
    venda(703, "E", 2, "0", "1");
    auto w = janela();
    ASSERT_EQ(w->Linhas(), 3);
    // A sorts before E, so the rows are 702, 701, 703; the IrPara indexes below depend on this
    // order.
    ASSERT_EQ(w->LinhaAtual()->idVenda, "702");   // ordered by status
    TScriptedUser user;
    user.expectMessage("Não é possível finalizar um delivery que não foi para entregar.");
    w->btnFecharDeliveryClick();
    EXPECT_TRUE(user.allConsumed());
    EXPECT_TRUE(TVendaBalcaoGravada::chamadas.isEmpty());

    // No principal: the calculator refuses and the counter window is not opened.
    w->IrPara(2);
    ASSERT_EQ(w->LinhaAtual()->idVenda, "703");
    try {
        w->btnFecharDeliveryClick();
        // Reached only if no exception was thrown, which is a failure too.
        ADD_FAILURE();
    } catch (const EMavoError &e) {
        EXPECT_EQ(e.message().toStdString(), "O valor principal deve ser maior que ZERO.");
    }
    EXPECT_EQ(TMDI::instance().FindForm("TfrmVendaBalcao"), nullptr);

    w->IrPara(1);
    ASSERT_EQ(w->LinhaAtual()->idVenda, "701");
    w->btnFecharDeliveryClick();
    // The comparison fixes the order of the calls as well as their values. The route's fee of 3 on
    // a principal of 30 is 10%, and the sale is opened last, once courier, fee and locks are set.
    EXPECT_EQ(TVendaBalcaoGravada::chamadas.join(", ").toStdString(),
              "SetVenda 1, IdQmc 1, IdEntregador 12, Delivery 1, TaxaServico 1, TipoComissao 0, PercentTaxa 10.0000, "
              "ValorTaxa 3.00, Bloquear, AutoFechar 1, AbrirVenda 701 1 0");
    EXPECT_NE(TMDI::instance().FindForm("TfrmVendaBalcao"), nullptr);
}

TEST_F(FrmDeliveryWebTest, EscClosesTheWindowThroughTheWindowManager)
{
    // The factory captures this fixture for its connection, so it must be unregistered before the
    // test ends.
    TFormRegistry::instance().registerForm("TfrmDeliveryWeb", [this](QWidget *p) -> QWidget * { return new TfrmDeliveryWeb(db.conexao(), p); });
    venda(801, "A", 2, "10", "NULL");
    TMDI::instance().CriaForm("TfrmDeliveryWeb");
    auto *w = qobject_cast<TfrmDeliveryWeb *>(TMDI::instance().FindForm("TfrmDeliveryWeb"));
    ASSERT_NE(w, nullptr);
    // Called by hand to load the rows, which the count below confirms.
    w->FormActivate();
    EXPECT_EQ(w->Linhas(), 1);
    QTest::keyClick(w->cxGrid1, Qt::Key_Escape);
    // The window manager must have forgotten the window as soon as the key is handled; w is not
    // used after this.
    EXPECT_EQ(TMDI::instance().FindForm("TfrmDeliveryWeb"), nullptr);
    TFormRegistry::instance().unregisterForm("TfrmDeliveryWeb");
}
