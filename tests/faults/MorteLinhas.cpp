// The register's roads with the program killed right after a write's COMMIT returned, before its
// voucher printed (Morte.h): the child station posts and dies; the station started again prints
// what it owes once, from the committed rows, and tells the cashier; the same key then neither
// posts nor prints again. Asserted on the committed rows and the printer stand-in's bytes.
#include "CaixaMatriz.h"
#include "DeliveryStandInProcesso.h"
#include "Matriz.h"
#include "Morte.h"
#include "access/ControleAcesso.h"
#include "cash/FrmBatimentoCaixa.h"
#include "cash/FrmMovimentoCaixa.h"
#include "core/ConfigIni.h"
#include "core/ConfigTable.h"
#include "core/DataModule.h"
#include "core/MachineId.h"
#include "topup/LancamentoRecarga.h"
#include "delivery/DeliveryManipulator.h"
#include "core/Globais.h"
#include "printers/MiniImpressora.h"
#include "ui/EditNumericEx.h"

#include <QLineEdit>
#include <QPushButton>
#include <QTest>

namespace {
using F = TRepasseBanco::Falha;

// The station as the killed program had it: its own link, register 1, operator 5, the stand-in
// printer of the row and the row's time.
struct TEstacaoFilha {
    TTestHome home;
    TRelogioDeTeste clock{QDateTime::fromString(morte::Dado(QStringLiteral("agora")), Qt::ISODateWithMs)};
    TConexao via;
    TControleCaixa *cc = nullptr;

    bool Abrir()
    {
        Clock::install(&clock);
        if (!via.open(morte::ParametrosBanco())) {
            ADD_FAILURE() << via.lastErrorText().toStdString();
            return false;
        }
        IdCaixaEstacao = 1;
        Operador::Definir(QStringLiteral("5"), QStringLiteral("ANA"));
        TConfigIni::DeleteInstance();
        TConfigIni::GetInstance().MiniImpressora().SetFabricante(impEpsonPOS);
        TConfigIni::GetInstance().MiniImpressora().SetPorta(morte::Dado(QStringLiteral("impressora")));
        TControleCaixa::DeleteInstance();
        cc = TControleCaixa::GetInstance(&via);
        cc->SetServicos(&TCaixaServicos::instance());
        cc->SetEsperaAbertura(0);
        return true;
    }
};

morte::TDados dados(TCaixaMatriz &f)
{
    morte::TDados d = morte::DadosBanco(f.db.params());
    d[QStringLiteral("impressora")] = f.printer->porta();
    d[QStringLiteral("agora")] = f.clock.now().toString(Qt::ISODateWithMs);
    return d;
}

struct TMovimento {
    const char *nome;     // the window
    const char *titulo;   // the voucher's title
    const char *linhas;   // the rows one movement stores
    const char *aviso;    // what the start told
    std::function<TfrmMovimentoCaixa *(TEstacaoFilha &)> abrir;   // the window, filled as the cashier does
};

const TMovimento kSangria{"Sangria", "SANGRIA", "1D30.00SAN 99C30.00SUP",
                          "A sangria de R$ 30,00 foi gravada, mas o comprovante não foi impresso: ele é impresso agora.",
                          [](TEstacaoFilha &e) -> TfrmMovimentoCaixa * {
                              auto *w = new TfrmSangria(e.via, *e.cc);
                              w->show();
                              w->edtValor->setText(QStringLiteral("30"));
                              return w;
                          }};
const TMovimento kSuprimento{"Suprimento", "SUPRIMENTO", "99D30.00SAN 1C30.00SUP",
                             "O suprimento de R$ 30,00 foi gravado, mas o comprovante não foi impresso: ele é impresso agora.",
                             [](TEstacaoFilha &e) -> TfrmMovimentoCaixa * {
                                 auto *w = new TfrmSuprimento(e.via, *e.cc);
                                 w->show();
                                 w->edtValor->setText(QStringLiteral("30"));
                                 return w;
                             }};
const TMovimento kDespesa{"Lançamento de Despesas", "DESPESA", "1D30.00D1",
                          "A despesa de R$ 30,00 foi gravada, mas o comprovante não foi impresso: ele é impresso agora.",
                          [](TEstacaoFilha &e) -> TfrmMovimentoCaixa * {
                              auto *w = new TfrmLancaDespesa(e.via, *e.cc);
                              w->show();
                              w->edtDescricao->setText(QStringLiteral("CAFE"));
                              w->edtValor->setText(QStringLiteral("30"));
                              return w;
                          }};

const TMovimento &movimento(const QString &nome)
{
    for (const TMovimento *m : {&kSangria, &kSuprimento, &kDespesa})
        if (nome == QString::fromUtf8(m->nome)) return *m;
    return kSangria;
}

// In the child: the window's OK (killed after its COMMIT).
void movimentoPrograma()
{
    TEstacaoFilha e;
    if (!e.Abrir()) return;
    TScriptedUser u;
    std::unique_ptr<TfrmMovimentoCaixa> w(movimento(morte::Dado(QStringLiteral("movimento"))).abrir(e));
    QTest::keyClick(w.get(), Qt::Key_Return);
    ADD_FAILURE() << "not killed: " << u.messages().join('\n').toStdString();
}

// The station started again: its start prints the voucher owed once, telling the cashier; a
// second start owes nothing.
void iniciarDeNovo(TCaixaMatriz &f, const QString &aviso)
{
    ASSERT_TRUE(f.reiniciar());
    {
        TScriptedUser u;
        u.expectMessage(aviso);
        EXPECT_EQ(f.cc->ImprimirComprovantesDevidos(1), 1);
        EXPECT_TRUE(u.allConsumed()) << u.messages().join('\n').toStdString();
        EXPECT_EQ(u.seen().size(), 1) << u.messages().join('\n').toStdString();
    }
    ASSERT_TRUE(f.reiniciar());
    TScriptedUser u;
    EXPECT_EQ(f.cc->ImprimirComprovantesDevidos(1), 0);
    EXPECT_TRUE(u.seen().isEmpty()) << u.messages().join('\n').toStdString();
}

void movimentoMorto(const TMovimento &m)
{
    TCaixaMatriz f;
    if (!f.Iniciar()) return;
    f.turnoComDinheiro();
    f.clock.advance(60000);
    morte::TDados d = dados(f);
    d[QStringLiteral("movimento")] = QString::fromUtf8(m.nome);
    const morte::TMorte r = morte::Matar(QStringLiteral("programa"), d);
    ASSERT_TRUE(r.morto && !r.falhou) << r.saida.toStdString();
    const QString titulo = QString::fromUtf8(m.titulo);
    EXPECT_EQ(f.livroGravado(), QString::fromUtf8(m.linhas));
    EXPECT_EQ(f.vias(titulo), 0);
    iniciarDeNovo(f, QString::fromUtf8(m.aviso));
    EXPECT_EQ(f.livroGravado(), QString::fromUtf8(m.linhas));
    EXPECT_EQ(f.vias(titulo), 1);
}

// The withdrawal's COMMIT met by the fault and the look-up unable to reach the server (unknown),
// then the program ended. Stored (answer lost): the next start prints its owed voucher once and
// says so, and the same OK finds it stored: nothing posted or printed again. Not stored (the link
// fell before the COMMIT): the start owes nothing, and the same OK asks first and posts it once.
void sangriaIncertaReiniciada(F falha, bool gravada)
{
    TCaixaMatriz f;
    if (!f.Iniciar()) return;
    f.turnoComDinheiro();
    f.clock.advance(60000);
    const QString titulo = QString::fromUtf8(kSangria.titulo);
    const auto sangria = [&](TScriptedUser &u) {
        TfrmSangria w(*f.via, *f.cc);
        w.show();
        w.edtValor->setText(QStringLiteral("30"));
        QTest::keyClick(&w, Qt::Key_Return);
        EXPECT_TRUE(u.allConsumed()) << u.messages().join('\n').toStdString();
        return w.isVisible();
    };
    {
        TScriptedUser u;
        u.expectMessage(QStringLiteral("Não foi possível saber se a sangria foi gravada: "));
        f.repasse->recusarLigacoes(true);
        f.repasse->armar(falha);
        EXPECT_TRUE(sangria(u));
        EXPECT_EQ(f.repasse->cortados(), 1);
        EXPECT_EQ(f.vias(titulo), 0);
        f.repasse->recusarLigacoes(false);
    }
    EXPECT_EQ(f.livroGravado(), gravada ? QString::fromUtf8(kSangria.linhas) : QString());
    if (gravada) {
        iniciarDeNovo(f, QString::fromUtf8(kSangria.aviso));
    } else {
        ASSERT_TRUE(f.reiniciar());
        TScriptedUser u;
        EXPECT_EQ(f.cc->ImprimirComprovantesDevidos(1), 0);
        EXPECT_TRUE(u.seen().isEmpty()) << u.messages().join('\n').toStdString();
    }
    EXPECT_EQ(f.vias(titulo), gravada ? 1 : 0);
    // The same OK (a window of the restarted station, filled again).
    TScriptedUser u;
    EXPECT_FALSE(sangria(u));
    EXPECT_TRUE(u.seen().isEmpty()) << u.messages().join('\n').toStdString();
    EXPECT_EQ(f.livroGravado(), QString::fromUtf8(kSangria.linhas));
    EXPECT_EQ(f.vias(titulo), 1);
}

// In the child: "Abertura de Caixa" (killed after its COMMIT).
void aberturaPrograma()
{
    TEstacaoFilha e;
    if (!e.Abrir()) return;
    TScriptedUser u;
    e.cc->AbrirCaixa(1, 5, true);
    ADD_FAILURE() << "not killed: " << u.messages().join('\n').toStdString();
}

void aberturaMorta()
{
    TCaixaMatriz f;
    if (!f.Iniciar()) return;
    const morte::TMorte r = morte::Matar(QStringLiteral("programa"), dados(f));
    ASSERT_TRUE(r.morto && !r.falhou) << r.saida.toStdString();
    const QString titulo = QStringLiteral("ABERTURA DE CAIXA");
    EXPECT_EQ(f.turnos(), QStringLiteral("1 aberto"));
    EXPECT_EQ(f.vias(titulo), 0);
    iniciarDeNovo(f, QStringLiteral("A abertura do caixa foi gravada, mas o comprovante não foi impresso: ele é impresso agora."));
    EXPECT_EQ(f.vias(titulo), 1);
    // The same key: the register is open; nothing opened or printed again.
    TScriptedUser u;
    u.expectMessage(QStringLiteral("O Caixa \"1 - CAIXA 01\" está aberto."));
    EXPECT_FALSE(f.cc->AbrirCaixa(1, 5, true));
    EXPECT_TRUE(u.allConsumed()) << u.messages().join('\n').toStdString();
    EXPECT_EQ(f.turnos(), QStringLiteral("1 aberto"));
    EXPECT_EQ(f.vias(titulo), 1);
}

// In the child: the closing, its count finding nothing in the drawer (no withdrawal; the count
// goes with the closing's COMMIT, killed after it).
void fechamentoPrograma()
{
    TEstacaoFilha e;
    if (!e.Abrir()) return;
    TScriptedUser u;
    aoAbrir<TfrmBatimentoCaixa>([](TfrmBatimentoCaixa *b) {
        for (int i = 0; i < b->Model()->rowCount(); ++i)
            b->Model()->setData(b->Model()->index(i, TBatimentoModel::colValorInformado), "0", Qt::EditRole);
        b->BtnSalvar()->click();
    });
    e.cc->FecharCaixa(1, 5, true);
    ADD_FAILURE() << "not killed: " << u.messages().join('\n').toStdString();
}

void fechamentoMorto()
{
    TCaixaMatriz f;
    if (!f.Iniciar()) return;
    f.turnoComDinheiro();
    f.clock.advance(60000);
    const morte::TMorte r = morte::Matar(QStringLiteral("programa"), dados(f));
    ASSERT_TRUE(r.morto && !r.falhou) << r.saida.toStdString();
    const QString titulo = QStringLiteral("FECHAMENTO DO CAIXA");
    EXPECT_EQ(f.turnos(), QStringLiteral("1 fechado"));
    EXPECT_EQ(f.livroGravado(), QStringLiteral("1D100.00BATS"));
    EXPECT_EQ(f.vias(titulo), 0);
    iniciarDeNovo(f, QStringLiteral("O fechamento do caixa foi gravado, mas o relatório não foi impresso: ele é impresso agora."));
    EXPECT_EQ(f.vias(titulo), 1);
    // The same key: the register is closed; nothing stored or printed again.
    TScriptedUser u;
    u.expectMessage(QStringLiteral("O Caixa \"1 - CAIXA 01\" já está fechado."));
    EXPECT_TRUE(f.cc->FecharCaixa(1, 5, true));
    EXPECT_TRUE(u.allConsumed()) << u.messages().join('\n').toStdString();
    EXPECT_EQ(f.turnos(), QStringLiteral("1 fechado"));
    EXPECT_EQ(f.livroGravado(), QStringLiteral("1D100.00BATS"));
    EXPECT_EQ(f.vias(titulo), 1);
}

// The delivery poll's import: the child polls, imports the order and is killed right after its
// COMMIT, before soIntegrated and the acknowledgment; the restarted station's next poll gets the
// event again, finds the order imported, and tells the platform once.
const QDateTime kAgoraDelivery{QDate(2026, 12, 16), QTime(9, 30)};

void deliveryPrograma()
{
    TTestHome home;
    TManualClock relogio{kAgoraDelivery};
    Clock::install(&relogio);
    SetSerialMaquinaOverride(QStringLiteral("MAQ-DELIVERY"));
    TConexao via;
    if (!via.open(morte::ParametrosBanco())) {
        ADD_FAILURE() << via.lastErrorText().toStdString();
        return;
    }
    delivery::TDeliveryManipulator &m = delivery::TDeliveryManipulator::GetInstance(&via);
    m.Iniciar();
    m.Refresh();
    ADD_FAILURE() << "not killed";
}

void deliveryMorto()
{
    TTestHome home;
    TTestDatabase db;
    ASSERT_DB(db);
    TManualClock relogio{kAgoraDelivery};
    Clock::install(&relogio);
    SetSerialMaquinaOverride(QStringLiteral("MAQ-DELIVERY"));
    struct Fim {
        ~Fim()
        {
            delivery::TDeliveryManipulator::DeleteInstance();
            SetSerialMaquinaOverride(QString());
            Clock::install(nullptr);
        }
    } fim;
    TDeliveryStandInProcesso standin(home.file("diario"));
    ASSERT_TRUE(standin.pronto());
    ASSERT_EQ(standin.controlar("chave Chave-Loja"), "ok");
    const auto config = [&](const QString &chave, const QString &valor) { SetConfig("DeliveryWeb", chave, valor, db.conexao(), true); };
    config("URLSupermenu", standin.url("/pdv"));
    config("CADeliveryWeb", TestEnv::binaryDir() + "/testpki/ca.pem");
    config("MaquinaDeliveryWeb", "MAQ-DELIVERY");
    // Kept as an earlier installation kept it (in clear): the child station has a home of its own.
    config("Chave2Me", "Chave-Loja");
    ASSERT_EQ(standin.controlar(R"(pedido 2me P-1 {"id":"P-1","subTotal":0,"customer":{"name":"ana","phone":"11999990000"}})"), "ok");
    ASSERT_EQ(standin.controlar("evento 2me e1 PENDING_APPROVAL P-1"), "ok");

    const morte::TMorte r = morte::Matar(QStringLiteral("programa"), morte::DadosBanco(db.params()));
    ASSERT_TRUE(r.morto && !r.falhou) << r.saida.toStdString();
    const auto vendas = [&] { return db.scalar("SELECT COUNT(*) FROM vendas WHERE correlationId = 'P-1'"); };
    EXPECT_EQ(vendas(), "1");
    EXPECT_EQ(standin.controlar("pendentes 2me"), "ok 1");   // never acknowledged
    // The restarted station: a link and a poll of its own.
    auto via = db.newConnection();
    ASSERT_TRUE(via->isOpen());
    delivery::TDeliveryManipulator &m = delivery::TDeliveryManipulator::GetInstance(via.get());
    m.Iniciar();
    m.Refresh();
    EXPECT_EQ(vendas(), "1");
    EXPECT_EQ(db.scalar("SELECT COUNT(*) FROM vendas_eventos"), "1");
    EXPECT_EQ(standin.controlar("pendentes 2me"), "ok 0");
    m.Refresh();
    EXPECT_EQ(vendas(), "1");
    EXPECT_EQ(standin.controlar("pendentes 2me"), "ok 0");
}

// The top-up's posting of a sale the provider confirmed (from the sale and from "Pendentes": one
// routine): the child posts and is killed right after its COMMIT. Stored once; the provider holds
// the sale confirmed, so nothing offers it again; the restarted station posts nothing more.
topup::TVendaRecargaConfirmada vendaRecarga()
{
    topup::TVendaRecargaConfirmada venda;
    venda.Compra = 7;
    venda.CodOnline = 9000000007;
    venda.Valor = Currency::parse(QStringLiteral("15"));
    venda.Historico = QStringLiteral("Venda de recarga: CLARO 15 | COD ONLINE: 9000000007");
    venda.Produto = QStringLiteral("plano CLARO 15");
    return venda;
}

void recargaPrograma()
{
    TTestHome home;
    TManualClock relogio{QDateTime(QDate(2026, 12, 15), QTime(10, 0))};
    Clock::install(&relogio);
    TConexao via;
    if (!via.open(morte::ParametrosBanco())) {
        ADD_FAILURE() << via.lastErrorText().toStdString();
        return;
    }
    SetConexaoDados(&via);
    TDM1::GetInstance().UsarConexao(&via);   // the payment types the posting reads
    Operador::Definir(QStringLiteral("5"), QStringLiteral("ANA"));
    TScriptedUser u;
    topup::TContaRecarga conta;
    conta.IdCaixa = 3;
    conta.CodContasCaixa = QStringLiteral("REC");
    topup::LancarVendaRecarga(via, conta, vendaRecarga(), QStringLiteral("Recarga"));
    ADD_FAILURE() << "not killed: " << u.messages().join('\n').toStdString();
}

void recargaMorta()
{
    TTestHome home;
    TTestDatabase db;
    ASSERT_DB(db);
    ASSERT_TRUE(db.runSql(QStringLiteral("INSERT INTO tipo_pg (codTipoPg, descricao) VALUES ('01', 'DINHEIRO');"
                                         "INSERT INTO caixas (idCaixa, descricao) VALUES (3, 'RECARGA');")));
    const morte::TMorte r = morte::Matar(QStringLiteral("programa"), morte::DadosBanco(db.params()));
    ASSERT_TRUE(r.morto && !r.falhou) << r.saida.toStdString();
    const auto lancado = [&] {
        return db.scalar(QStringLiteral("SELECT CONCAT(COUNT(*), ' ', IFNULL(SUM(valor), 0)) FROM contas WHERE idCaixa = 3")) + " / " +
               db.scalar(QStringLiteral("SELECT COUNT(*) FROM livro_caixa WHERE idCaixa = 3"));
    };
    EXPECT_EQ(lancado(), QStringLiteral("1 15 / 1"));
    EXPECT_EQ(db.scalar(QStringLiteral("SELECT COUNT(*) FROM mavopdv_gravacoes")), QStringLiteral("1"));
}

QString caminho(const TMovimento &m) { return QStringLiteral("Caixa: %1, OK").arg(QString::fromUtf8(m.nome)); }
const QString kReiniciar = QStringLiteral("reiniciar");

const matriz::TRegistro linhas{
    {caminho(kSangria), matriz::par::Commit, matriz::falha::Morto, kReiniciar,
     morte::Linha([] { movimentoMorto(kSangria); }, {{QStringLiteral("programa"), movimentoPrograma}})},
    {caminho(kSuprimento), matriz::par::Commit, matriz::falha::Morto, kReiniciar,
     morte::Linha([] { movimentoMorto(kSuprimento); }, {{QStringLiteral("programa"), movimentoPrograma}})},
    {caminho(kDespesa), matriz::par::Commit, matriz::falha::Morto, kReiniciar,
     morte::Linha([] { movimentoMorto(kDespesa); }, {{QStringLiteral("programa"), movimentoPrograma}})},
    {caminho(kSangria), matriz::par::Commit, QStringLiteral("resposta perdida, consulta sem servidor"), matriz::passo::ReiniciarMesmaTecla,
     [] { sangriaIncertaReiniciada(F::RespostaPerdida, true); }},
    {caminho(kSangria), matriz::par::Commit, QStringLiteral("ligação caiu antes do COMMIT, consulta sem servidor"),
     matriz::passo::ReiniciarMesmaTecla, [] { sangriaIncertaReiniciada(F::CaiAntes, false); }},
    {QStringLiteral("Recarga: lançamento no caixa (venda e Pendentes)"), matriz::par::Commit, matriz::falha::Morto, kReiniciar,
     morte::Linha(recargaMorta, {{QStringLiteral("programa"), recargaPrograma}})},
    {QStringLiteral("Delivery: pedidos da plataforma (a cada 30 s)"), matriz::par::Commit, matriz::falha::Morto,
     QStringLiteral("reiniciar e próxima consulta"), morte::Linha(deliveryMorto, {{QStringLiteral("programa"), deliveryPrograma}})},
    {QStringLiteral("Caixa: Abertura de Caixa"), matriz::par::Commit, matriz::falha::Morto, matriz::passo::ReiniciarMesmaTecla,
     morte::Linha(aberturaMorta, {{QStringLiteral("programa"), aberturaPrograma}})},
    {QStringLiteral("Caixa: Fechamento de Caixa"), matriz::par::Commit, matriz::falha::Morto, matriz::passo::ReiniciarMesmaTecla,
     morte::Linha(fechamentoMorto, {{QStringLiteral("programa"), fechamentoPrograma}})},
};
}
