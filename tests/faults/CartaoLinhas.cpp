// The card roads of the counter against the card clients as peers: the charge at F6's payment,
// its confirmation once the sale is finished, and the start-up that settles a payment a killed run
// left pending by the committed sales. Each row asserts what the stand-in library holds (charges,
// confirmations, undos, the ones still open), the committed card rows and the boxes the cashier read.
#include "CartaoMatriz.h"
#include "Matriz.h"

#include <QPushButton>
#include <QTimer>

namespace {
using F = TRepasseBanco::Falha;
namespace mz = matriz;

QString juntas(const QStringList &m) { return m.join(QStringLiteral(" // ")); }
bool contem(const QStringList &m, const QString &texto)
{
    for (const QString &l : m)
        if (l.contains(texto)) return true;
    return false;
}

// The texts the start-up tells of a pending payment of 8,00.
QString confirmada(const TCartaoMatriz &f, const QString &venda)
{
    return QStringLiteral("A transação TEF %1 (R$ 8,00) da venda %2 foi confirmada.").arg(f.nsu(), venda);
}
QString desfeita(const TCartaoMatriz &f) { return QStringLiteral("A transação TEF %1 (R$ 8,00) foi desfeita: nenhuma venda a registra.").arg(f.nsu()); }
QString pendente(const TCartaoMatriz &f)
{
    return QStringLiteral("A transação TEF %1 (R$ 8,00) ficou pendente: o banco de dados não respondeu.").arg(f.nsu());
}

// A key on the window, every box answered.
void teclaRespondida(TCartaoMatriz &f, Qt::Key k)
{
    TScriptedUser u;
    u.allowUnexpectedMessages(true);
    TBalcaoMatriz::tecla(f.w, k);
}

// A sale paid by card, rung up and finished once more: one more charge, confirmed, nothing undone,
// the sale finished with that card's row.
void vendaPagaUmaVez(TCartaoMatriz &f, int cobrancasAntes, int desfeitasAntes)
{
    const int confirmadasAntes = f.confirmadas();
    const QStringList m = f.venderNoCartao();
    EXPECT_EQ(f.cobrancas(), cobrancasAntes + 1) << juntas(f.diario()).toStdString();
    EXPECT_EQ(f.confirmadas(), confirmadasAntes + 1) << juntas(f.diario()).toStdString();
    EXPECT_EQ(f.desfeitas(), desfeitasAntes) << juntas(f.diario()).toStdString();
    EXPECT_EQ(f.abertas(), 0);
    EXPECT_TRUE(f.vendasGravadas().endsWith(QLatin1Char('F'))) << f.vendasGravadas().toStdString();
    EXPECT_TRUE(f.contasCartao().endsWith(QStringLiteral("03 ") + f.ultimoControle())) << f.contasCartao().toStdString();
    EXPECT_EQ(f.w->Venda()->GetDados()->Itens.Count(), 0) << juntas(m).toStdString();
}

// The restart of a station that left nothing pending: no box of the start-up, nothing settled.
void reinicioSemPendentes(TCartaoMatriz &f)
{
    const int confirmadas = f.confirmadas(), desfeitas = f.desfeitas();
    TScriptedUser u;
    u.allowUnexpectedMessages(true);
    ASSERT_TRUE(f.reiniciarComCartao());
    EXPECT_FALSE(contem(u.messages(), QStringLiteral("A transação TEF"))) << juntas(u.messages()).toStdString();
    EXPECT_EQ(f.confirmadas(), confirmadas);
    EXPECT_EQ(f.desfeitas(), desfeitas);
}

// --- The charge ---------------------------------------------------------------------------------

enum class TFalhaCobranca { SemResposta, RespostaPerdida, Atrasada, Recusa };

// The first F6's charge meets the fault: nothing is charged that stays (nothing confirmed, nothing
// left open), nothing is committed, the sale stays in the window; then the cashier's next step.
void cobranca(bool sitef, TFalhaCobranca falha, const char *passo)
{
    TCartaoMatriz f;
    if (!f.Iniciar(sitef)) return;
    std::function<void(QDialog &)> noTef;
    QList<QPair<QString, int>> esperadas;
    switch (falha) {
    case TFalhaCobranca::SemResposta:
        // SiTef: the library cannot reach its server before the function starts; DPOS: its library
        // cannot be loaded.
        if (sitef) f.cenario("inicia=-5\n");
        else TConfigIni::GetInstance().TEF().SetBibliotecaDPOS(f.home.file(QStringLiteral("nao-existe.so")));
        break;
    case TFalhaCobranca::RespostaPerdida:
        // The server's data came (its NSU, the receipts) but not the end of the function.
        f.cenario("final=-5\n");
        break;
    case TFalhaCobranca::Atrasada:
        // The PIN pad keeps the customer past the cashier's patience: the cashier stops the wait.
        f.cenario("passo.1=23||0|0|\nrepete.1=0\npasso.2=0|134|0|0|000000333333\npasso.3=0|121|0|0|CLIENTE 333333\n"
                  "passo.4=0|122|0|0|LOJA 333333\n");
        esperadas << qMakePair(QStringLiteral("Deseja Cancelar a Operação"), int(IUserInteraction::IdYes));
        noTef = [](QDialog &tef) {
            QTimer parar;
            parar.setInterval(0);
            QObject::connect(&parar, &QTimer::timeout, [&tef, &parar] {
                if (!InstanciaTEF || !InstanciaTEF->AguardandoPinpad()) return;
                for (QPushButton *b : tef.findChildren<QPushButton *>())
                    if (b->text() == QLatin1String("Cancelar") && b->isEnabled()) {
                        parar.stop();
                        b->click();
                        return;
                    }
            });
            parar.start();
            cartoes::tefOk()(tef);
        };
        break;
    case TFalhaCobranca::Recusa:
        if (sitef) f.cenario("final=-40\n");
        else f.cenario("retorno.TransacaoCartaoCreditoCompleta=11,0\n");
        break;
    }
    const QStringList m = f.venderNoCartao(noTef, esperadas);
    EXPECT_EQ(f.confirmadas(), 0) << juntas(f.diario()).toStdString();
    EXPECT_EQ(f.abertas(), 0) << juntas(f.diario()).toStdString();
    EXPECT_EQ(f.cobrancas(), 0) << juntas(f.diario()).toStdString();
    EXPECT_EQ(f.vendasGravadas(), QStringLiteral("0:"));
    EXPECT_EQ(f.contasCartao(), QString());
    EXPECT_EQ(f.w->Venda()->GetDados()->Itens.Count(), 1) << juntas(m).toStdString();
    if (sitef) f.cenario({});
    else TConfigIni::GetInstance().TEF().SetBibliotecaDPOS(QStringLiteral(DPOS_STANDIN_LIB));

    if (QLatin1String(passo) == QLatin1String(mz::passo::F8)) {
        TScriptedUser u;
        u.allowUnexpectedMessages(true);
        u.expectMessage(QStringLiteral("Deseja cancelar esta venda?"), IUserInteraction::IdYes);
        TBalcaoMatriz::tecla(f.w, Qt::Key_F8);
        EXPECT_TRUE(u.allConsumed()) << juntas(u.messages()).toStdString();
        EXPECT_EQ(f.w->Venda()->GetDados()->Itens.Count(), 0) << juntas(u.messages()).toStdString();
        EXPECT_EQ(f.cobrancas(), 0);
        EXPECT_EQ(f.confirmadas(), 0);
        EXPECT_EQ(f.desfeitas(), 0);
        EXPECT_EQ(f.contasCartao(), QString());
        return;
    }
    if (QLatin1String(passo) == QLatin1String(mz::passo::ReiniciarMesmaTecla)) {
        reinicioSemPendentes(f);
        if (::testing::Test::HasFatalFailure()) return;
        EXPECT_EQ(f.w->Venda()->GetDados()->Itens.Count(), 0);   // never committed: gone with the killed window
    }
    vendaPagaUmaVez(f, 0, 0);
}

// Killed after the library approved the charge, before the sale's COMMIT (which does not land):
// the next start finds no sale recording it and undoes it, telling so; the sale rung up again is
// charged once more and that charge alone confirmed.
void mortoAntesDoCommit(bool sitef)
{
    TCartaoMatriz f;
    if (!f.Iniciar(sitef)) return;
    f.morrerEm(TMorte::DepoisDaCobranca);
    f.repasse->armar(F::CaiAntes);
    f.venderNoCartao();
    EXPECT_EQ(f.repasse->cortados(), 1);
    EXPECT_EQ(f.vendasGravadas(), QStringLiteral("0:"));
    EXPECT_EQ(f.cobrancas(), 1);
    EXPECT_EQ(f.abertas(), 1) << juntas(f.diario()).toStdString();
    EXPECT_EQ(f.confirmadas(), 0);
    {
        TScriptedUser u;
        u.allowUnexpectedMessages(true);
        ASSERT_TRUE(f.reiniciarComCartao());
        EXPECT_TRUE(contem(u.messages(), desfeita(f))) << juntas(u.messages()).toStdString();
    }
    EXPECT_EQ(f.desfeitas(), 1) << juntas(f.diario()).toStdString();
    EXPECT_EQ(f.confirmadas(), 0);
    EXPECT_EQ(f.abertas(), 0);
    vendaPagaUmaVez(f, 1, 1);
}

// --- The confirmation ---------------------------------------------------------------------------

// Killed after the sale's COMMIT, before the confirmation reached the library (`cnf`: after it
// reached it, before the program's files could say so); the start is `inicio`: the database
// answering, or silent at a first start and answering at the next. The sale records the payment:
// the start confirms it (once at the library) and says so, and nothing undoes it, also at the end
// of the next sale.
void mortoDepoisDoCommit(bool sitef, bool cnf, bool bancoParado)
{
    TCartaoMatriz f;
    if (!f.Iniciar(sitef)) return;
    f.morrerEm(cnf ? TMorte::DepoisDaConfirmacao : TMorte::AntesDaConfirmacao);
    f.venderNoCartao();
    const QString venda = f.ultimaVenda();
    EXPECT_TRUE(f.vendasGravadas().endsWith(QLatin1Char('F'))) << f.vendasGravadas().toStdString();
    EXPECT_EQ(f.contasCartao(), QStringLiteral("03 ") + f.controle());
    EXPECT_EQ(f.cobrancas(), 1);
    EXPECT_EQ(f.confirmadas(), cnf ? 1 : 0);
    EXPECT_EQ(f.abertas(), cnf ? 0 : 1);
    if (bancoParado) {
        TScriptedUser u;
        u.allowUnexpectedMessages(true);
        f.bancoMudo = true;
        ASSERT_TRUE(f.reiniciarComCartao());
        f.bancoMudo = false;
        EXPECT_TRUE(contem(u.messages(), pendente(f))) << juntas(u.messages()).toStdString();
        EXPECT_EQ(f.confirmadas(), 0);
        EXPECT_EQ(f.desfeitas(), 0) << juntas(f.diario()).toStdString();
        EXPECT_EQ(f.abertas(), 1);
    }
    {
        TScriptedUser u;
        u.allowUnexpectedMessages(true);
        ASSERT_TRUE(f.reiniciarComCartao());
        EXPECT_TRUE(contem(u.messages(), confirmada(f, venda))) << juntas(u.messages()).toStdString();
    }
    EXPECT_EQ(f.confirmadas(), 1) << juntas(f.diario()).toStdString();
    EXPECT_EQ(f.desfeitas(), 0) << juntas(f.diario()).toStdString();
    EXPECT_EQ(f.abertas(), 0);
    // The same key on the emptied window finishes nothing; the next sale's end undoes nothing of it.
    teclaRespondida(f, Qt::Key_F6);
    EXPECT_EQ(f.cobrancas(), 1);
    vendaPagaUmaVez(f, 1, 0);
}

// DPOS refuses the confirmation with a code of its own (5): told, the charge undone with the
// sale's end, the sale finished; neither the same key nor a restart charges, confirms or undoes
// anything after it.
void confirmacaoRecusadaDPOS(const char *passo)
{
    TCartaoMatriz f;
    if (!f.Iniciar(false)) return;
    f.cenario("retorno.ConfirmaCartaoCredito=5\n");
    const QStringList m = f.venderNoCartao();
    EXPECT_TRUE(contem(m, QStringLiteral("A confirmação da transação TEF 000123 (R$ 8,00) foi recusada: a cobrança será desfeita. "
                                         "Receba esse valor de outra forma.")))
        << juntas(m).toStdString();
    EXPECT_EQ(f.cobrancas(), 1);
    EXPECT_EQ(f.confirmadas(), 0);
    EXPECT_EQ(f.desfeitas(), 1);
    EXPECT_EQ(f.abertas(), 0);
    EXPECT_TRUE(f.vendasGravadas().endsWith(QLatin1Char('F')));
    if (QLatin1String(passo) == QLatin1String(mz::passo::ReiniciarMesmaTecla)) {
        reinicioSemPendentes(f);
        if (::testing::Test::HasFatalFailure()) return;
    }
    teclaRespondida(f, Qt::Key_F6);
    EXPECT_EQ(f.cobrancas(), 1);
    EXPECT_EQ(f.confirmadas(), 0);
    EXPECT_EQ(f.desfeitas(), 1);
}

// DPOS's library cannot be loaded when the finished sale confirms its card: the confirmation never
// reached the library, which still holds the charge open. The sale records it, so no undo may take
// it: it is kept owed, and the next start (which tells it) or the next sale's end confirms it
// before the library's undo; it is never undone.
void confirmacaoSemRespostaDPOS(const char *passo)
{
    TCartaoMatriz f;
    if (!f.Iniciar(false)) return;
    const QStringList m = f.venderNoCartao([](QDialog &tef) {
        cartoes::tefOk()(tef);
        TConfigIni::GetInstance().TEF().SetBibliotecaDPOS(QStringLiteral("/nao-existe/libDPOSDRV.so"));
    });
    const QString venda = f.ultimaVenda();
    EXPECT_EQ(f.cobrancas(), 1);
    EXPECT_EQ(f.confirmadas(), 0);
    EXPECT_EQ(f.desfeitas(), 0);
    EXPECT_EQ(f.abertas(), 1);
    EXPECT_TRUE(f.vendasGravadas().endsWith(QLatin1Char('F')));
    EXPECT_EQ(f.contasCartao(), QStringLiteral("03 000123"));
    EXPECT_TRUE(contem(m, QStringLiteral("O pagamento TEF NSU 000123"))) << juntas(m).toStdString();
    TConfigIni::GetInstance().TEF().SetBibliotecaDPOS(QStringLiteral(DPOS_STANDIN_LIB));
    if (QLatin1String(passo) == QLatin1String(mz::passo::ReiniciarMesmaTecla)) {
        TScriptedUser u;
        u.allowUnexpectedMessages(true);
        ASSERT_TRUE(f.reiniciarComCartao());
        EXPECT_TRUE(contem(u.messages(), confirmada(f, venda))) << juntas(u.messages()).toStdString();
        EXPECT_EQ(f.confirmadas(), 1) << juntas(f.diario()).toStdString();
        EXPECT_EQ(f.desfeitas(), 0) << juntas(f.diario()).toStdString();
        EXPECT_EQ(f.abertas(), 0);
        // The next sale's end confirms its own card and undoes nothing.
        vendaPagaUmaVez(f, 1, 0);
        return;
    }
    teclaRespondida(f, Qt::Key_F6);   // the window is empty: nothing to finish
    EXPECT_EQ(f.cobrancas(), 1);
    // The next sale's end confirms the owed card before its undo, then its own; nothing undone.
    f.venderNoCartao();
    EXPECT_EQ(f.cobrancas(), 2);
    EXPECT_EQ(f.confirmadas(), 2) << juntas(f.diario()).toStdString();
    EXPECT_EQ(f.desfeitas(), 0) << juntas(f.diario()).toStdString();
    EXPECT_EQ(f.abertas(), 0);
    EXPECT_EQ(f.contasCartao(), QStringLiteral("03 000123 | 03 000124"));
}

const QString kCobranca = QStringLiteral("Venda balcão: F6, cartão (cobrança)");
const QString kConfirmacao = QStringLiteral("Venda balcão: F6, cartão (confirmação da venda finalizada)");
const QString kInicio = QStringLiteral("Início do programa: pagamento TEF pendente");
const QString kSemDuplicidade =
    QStringLiteral("o cliente não tem código de duplicidade para a cobrança: cada pagamento é uma transação nova na biblioteca");
const QString kDposNaChamada = QStringLiteral(
    "a DPOS conduz a transação inteira dentro da chamada do programa, sem espera dele: volta feita (o controle, aberta até a "
    "confirmação) ou não feita (11); não há resposta entre ela e o programa que se perca ou chegue depois");
const QString kSitefSemRetorno = QStringLiteral(
    "FinalizaFuncaoSiTefInterativo não devolve resultado ao programa: a biblioteca guarda a confirmação e a entrega ela mesma");
const QString kBancoMudo = QStringLiteral("morto depois do COMMIT; o banco não responde à consulta do início");
const QString kConfirmaUmaVez = QStringLiteral(
    "a venda finalizada confirma cada cartão uma vez; a confirmação repetida é a do início do programa (a linha dele)");
const QString kMortoSoReinicia = QStringLiteral("morto, o programa só volta reiniciado");

const matriz::TRegistro linhas{
    // The charge, SiTef.
    {kCobranca, mz::par::SiTef, mz::falha::SemResposta, mz::passo::MesmaTecla, [] { cobranca(true, TFalhaCobranca::SemResposta, mz::passo::MesmaTecla); }},
    {kCobranca, mz::par::SiTef, mz::falha::SemResposta, mz::passo::F8, [] { cobranca(true, TFalhaCobranca::SemResposta, mz::passo::F8); }},
    {kCobranca, mz::par::SiTef, mz::falha::SemResposta, mz::passo::ReiniciarMesmaTecla,
     [] { cobranca(true, TFalhaCobranca::SemResposta, mz::passo::ReiniciarMesmaTecla); }},
    {kCobranca, mz::par::SiTef, mz::falha::RespostaPerdida, mz::passo::MesmaTecla,
     [] { cobranca(true, TFalhaCobranca::RespostaPerdida, mz::passo::MesmaTecla); }},
    {kCobranca, mz::par::SiTef, mz::falha::RespostaPerdida, mz::passo::F8, [] { cobranca(true, TFalhaCobranca::RespostaPerdida, mz::passo::F8); }},
    {kCobranca, mz::par::SiTef, mz::falha::Atrasada, mz::passo::MesmaTecla, [] { cobranca(true, TFalhaCobranca::Atrasada, mz::passo::MesmaTecla); }},
    {kCobranca, mz::par::SiTef, mz::falha::Recusa, mz::passo::MesmaTecla, [] { cobranca(true, TFalhaCobranca::Recusa, mz::passo::MesmaTecla); }},
    {kCobranca, mz::par::SiTef, mz::falha::Recusa, mz::passo::F8, [] { cobranca(true, TFalhaCobranca::Recusa, mz::passo::F8); }},
    {kCobranca, mz::par::SiTef, mz::falha::Duplicado, mz::passo::MesmaTecla, {}, kSemDuplicidade},
    {kCobranca, mz::par::SiTef, mz::falha::Morto, mz::passo::ReiniciarMesmaTecla, [] { mortoAntesDoCommit(true); }},
    {kCobranca, mz::par::SiTef, mz::falha::Morto, mz::passo::MesmaTecla, {}, kMortoSoReinicia},
    // The charge, DPOS.
    {kCobranca, mz::par::DPOS, mz::falha::SemResposta, mz::passo::MesmaTecla, [] { cobranca(false, TFalhaCobranca::SemResposta, mz::passo::MesmaTecla); }},
    {kCobranca, mz::par::DPOS, mz::falha::SemResposta, mz::passo::F8, [] { cobranca(false, TFalhaCobranca::SemResposta, mz::passo::F8); }},
    {kCobranca, mz::par::DPOS, mz::falha::SemResposta, mz::passo::ReiniciarMesmaTecla,
     [] { cobranca(false, TFalhaCobranca::SemResposta, mz::passo::ReiniciarMesmaTecla); }},
    {kCobranca, mz::par::DPOS, mz::falha::RespostaPerdida, mz::passo::MesmaTecla, {}, kDposNaChamada},
    {kCobranca, mz::par::DPOS, mz::falha::Atrasada, mz::passo::MesmaTecla, {}, kDposNaChamada},
    {kCobranca, mz::par::DPOS, mz::falha::Recusa, mz::passo::MesmaTecla, [] { cobranca(false, TFalhaCobranca::Recusa, mz::passo::MesmaTecla); }},
    {kCobranca, mz::par::DPOS, mz::falha::Recusa, mz::passo::ReiniciarMesmaTecla,
     [] { cobranca(false, TFalhaCobranca::Recusa, mz::passo::ReiniciarMesmaTecla); }},
    {kCobranca, mz::par::DPOS, mz::falha::Duplicado, mz::passo::MesmaTecla, {}, kSemDuplicidade},
    {kCobranca, mz::par::DPOS, mz::falha::Morto, mz::passo::ReiniciarMesmaTecla, [] { mortoAntesDoCommit(false); }},
    {kCobranca, mz::par::DPOS, mz::falha::Morto, mz::passo::MesmaTecla, {}, kMortoSoReinicia},
    // The confirmation.
    {kConfirmacao, mz::par::SiTef, mz::falha::SemResposta, mz::passo::MesmaTecla, {}, kSitefSemRetorno},
    {kConfirmacao, mz::par::SiTef, mz::falha::RespostaPerdida, mz::passo::MesmaTecla, {}, kSitefSemRetorno},
    {kConfirmacao, mz::par::SiTef, mz::falha::Atrasada, mz::passo::MesmaTecla, {}, kSitefSemRetorno},
    {kConfirmacao, mz::par::SiTef, mz::falha::Recusa, mz::passo::MesmaTecla, {}, kSitefSemRetorno},
    {kConfirmacao, mz::par::SiTef, mz::falha::Duplicado, mz::passo::MesmaTecla, {}, kConfirmaUmaVez},
    {kConfirmacao, mz::par::SiTef, mz::falha::Morto, mz::passo::ReiniciarMesmaTecla, [] { mortoDepoisDoCommit(true, false, false); }},
    {kConfirmacao, mz::par::DPOS, mz::falha::SemResposta, mz::passo::MesmaTecla, [] { confirmacaoSemRespostaDPOS(mz::passo::MesmaTecla); }},
    {kConfirmacao, mz::par::DPOS, mz::falha::SemResposta, mz::passo::ReiniciarMesmaTecla,
     [] { confirmacaoSemRespostaDPOS(mz::passo::ReiniciarMesmaTecla); }},
    {kConfirmacao, mz::par::DPOS, mz::falha::RespostaPerdida, mz::passo::MesmaTecla, {}, kDposNaChamada},
    {kConfirmacao, mz::par::DPOS, mz::falha::Atrasada, mz::passo::MesmaTecla, {}, kDposNaChamada},
    {kConfirmacao, mz::par::DPOS, mz::falha::Recusa, mz::passo::MesmaTecla, [] { confirmacaoRecusadaDPOS(mz::passo::MesmaTecla); }},
    {kConfirmacao, mz::par::DPOS, mz::falha::Recusa, mz::passo::ReiniciarMesmaTecla,
     [] { confirmacaoRecusadaDPOS(mz::passo::ReiniciarMesmaTecla); }},
    {kConfirmacao, mz::par::DPOS, mz::falha::Duplicado, mz::passo::MesmaTecla, {}, kConfirmaUmaVez},
    {kConfirmacao, mz::par::DPOS, mz::falha::Morto, mz::passo::ReiniciarMesmaTecla, [] { mortoDepoisDoCommit(false, false, false); }},
    // The start-up's settlement: the confirmation repeated after it landed, the database silent.
    {kInicio, mz::par::SiTef, mz::falha::Duplicado, mz::passo::ReiniciarMesmaTecla, [] { mortoDepoisDoCommit(true, true, false); }},
    {kInicio, mz::par::DPOS, mz::falha::Duplicado, mz::passo::ReiniciarMesmaTecla, [] { mortoDepoisDoCommit(false, true, false); }},
    {kInicio, mz::par::SiTef, kBancoMudo, mz::passo::ReiniciarMesmaTecla, [] { mortoDepoisDoCommit(true, false, true); }},
    {kInicio, mz::par::DPOS, kBancoMudo, mz::passo::ReiniciarMesmaTecla, [] { mortoDepoisDoCommit(false, false, true); }},
};
}
