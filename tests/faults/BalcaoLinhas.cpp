// The counter's roads whose write the cashier can repeat, against the database as a peer: the
// sale's F6 and F11, the open sale's cancel (F8), the cancel offered after a refused NFC-e. The
// faults meet the step's own COMMIT at the relay; each row asserts what the server holds
// committed, what the authority was sent and what the cashier was told.
#include "BalcaoMatriz.h"
#include "Matriz.h"

namespace {
using F = TRepasseBanco::Falha;
const QString kPagar = QStringLiteral("Deseja pagar?");
const QString kGravar = QStringLiteral("Deseja gravar a venda?");
const QString kCancelar = QStringLiteral("Deseja cancelar esta venda?");
const QString kNaoConfirmada = QStringLiteral("Não foi possível confirmar a venda no banco de dados.\rSem conexão com o banco de dados.");
const QString kIncerta = QStringLiteral("Não foi possível saber se a venda foi gravada: Sem conexão com o banco de dados.");
const QString kCancelIncerto = QStringLiteral("Não foi possível saber se a venda foi cancelada: Sem conexão com o banco de dados.");
// The relay's late COMMIT waits for a look-up: the routine's (after its KILL) or any other's.
const std::string kConsulta = "SELECT COUNT(*) FROM";

QString vistas(const TScriptedUser &u) { return u.messages().join(QStringLiteral(" // ")); }

// F6 of a cash sale on an NFC-e station, the finishing's COMMIT met by the fault.
struct TF6 {
    F falha;
    bool consultaFalha;   // the server cannot be reached for the look-up either
    bool reiniciar;       // the next step: the station restarted, then F6
};

void f6NFCe(const TF6 &c)
{
    TBalcaoMatriz f;
    if (!f.Iniciar("NFCe")) return;
    TBalcaoMatriz::digitar(f.w, QStringLiteral("1*10"));
    ASSERT_EQ(f.w->Venda()->GetDados()->Itens.Count(), 1);
    const bool gravada = c.falha == F::RespostaPerdida;
    {
        TScriptedUser u;
        u.expectMessage(kPagar, IUserInteraction::IdYes);
        if (c.consultaFalha) u.expectMessage(kIncerta);
        else if (!gravada) u.expectMessage(kNaoConfirmada);
        f.repasse->armar(c.falha, TRepasseBanco::kMovimento, kConsulta);
        f.repasse->recusarLigacoes(c.consultaFalha);
        f.venderEmDinheiro();
        EXPECT_EQ(f.repasse->cortados(), 1);
        EXPECT_TRUE(u.allConsumed()) << vistas(u).toStdString();
        EXPECT_EQ(u.seen().size(), gravada && !c.consultaFalha ? 1 : 2) << vistas(u).toStdString();
        f.repasse->recusarLigacoes(false);
    }
    if (c.falha == F::CommitAtrasado) {
        // The old session was ended before the look-up: the late COMMIT could not land.
        EXPECT_EQ(f.repasse->atrasadosEntregues(), 0);
    }
    if (gravada && !c.consultaFalha) {
        // Stored, and told so by going on once: one sale, one number, one note.
        EXPECT_EQ(f.vendasGravadas(), QStringLiteral("1:F"));
        EXPECT_EQ(f.movimentos(), QStringLiteral("E 1"));
        EXPECT_EQ(f.emissor.diario, QStringList{QStringLiteral("autorizada 1")});
        EXPECT_EQ(f.w->Venda()->GetDados()->Itens.Count(), 0);
        TBalcaoMatriz::tecla(f.w, Qt::Key_F6);
        EXPECT_EQ(f.vendasGravadas(), QStringLiteral("1:F"));
        EXPECT_EQ(f.emissor.diario.size(), 1);
        return;
    }
    // Not stored, or not known: nothing went to the authority, the sale stays in the window.
    EXPECT_EQ(f.emissor.diario, QStringList());
    EXPECT_EQ(f.w->Venda()->GetDados()->Itens.Count(), 1);
    if (!gravada) {
        EXPECT_EQ(f.vendasGravadas(), QStringLiteral("0:"));
        EXPECT_EQ(f.movimentos(), QString());
    }
    if (c.reiniciar) {
        ASSERT_TRUE(f.reiniciar());
        TScriptedUser u;
        TBalcaoMatriz::tecla(f.w, Qt::Key_F6);   // an empty window: nothing to finish
        EXPECT_TRUE(u.seen().isEmpty()) << vistas(u).toStdString();
        // What the server holds stays as it was: a finished sale's note waits in the pending ones.
        EXPECT_EQ(f.vendasGravadas(), gravada ? QStringLiteral("1:F") : QStringLiteral("0:"));
        EXPECT_EQ(f.movimentos(), gravada ? QStringLiteral("M 1") : QString());
        EXPECT_EQ(f.emissor.diario, QStringList());
        return;
    }
    // The same key: a sale found stored goes on without the closing dialog; one absent is paid
    // again and finished once.
    TScriptedUser u;
    if (!gravada) u.expectMessage(kPagar, IUserInteraction::IdYes);
    if (gravada) {
        TVigiaDialogo dialogo;
        TBalcaoMatriz::tecla(f.w, Qt::Key_F6);
        EXPECT_FALSE(dialogo.aberto);
    } else {
        f.venderEmDinheiro();
    }
    EXPECT_TRUE(u.allConsumed()) << vistas(u).toStdString();
    EXPECT_EQ(u.seen().size(), gravada ? 0 : 1) << vistas(u).toStdString();
    EXPECT_EQ(f.vendasGravadas(), QStringLiteral("1:F"));
    EXPECT_EQ(f.movimentos(), QStringLiteral("E 1"));
    EXPECT_EQ(f.emissor.diario, QStringList{QStringLiteral("autorizada 1")});
    EXPECT_EQ(f.w->Venda()->GetDados()->Itens.Count(), 0);
}

// F11 on a sale saved before, with an item added: the re-save's COMMIT met by the fault.
struct TF11 {
    F falha;
    bool consultaFalha;
    bool reiniciar;   // restarted, then F4 opens the saved sale and F11 saves it
};

void f11Regravar(const TF11 &c)
{
    TBalcaoMatriz f;
    if (!f.Iniciar("")) return;
    TBalcaoMatriz::digitar(f.w, QStringLiteral("1*10"));
    {
        TScriptedUser u;
        u.expectMessage(kGravar, IUserInteraction::IdYes);
        TBalcaoMatriz::tecla(f.w, Qt::Key_F11);
        ASSERT_TRUE(u.allConsumed()) << vistas(u).toStdString();
    }
    ASSERT_EQ(f.vendasGravadas(), QStringLiteral("1:A"));
    // Reopened (F4, the first saved sale), an item added, saved again.
    Escolha e;
    e.linha = 0;
    responder(e);
    TBalcaoMatriz::tecla(f.w, Qt::Key_F4);
    ASSERT_EQ(f.w->Venda()->GetDados()->Itens.Count(), 1);
    TBalcaoMatriz::digitar(f.w, QStringLiteral("2*10"));
    ASSERT_EQ(f.w->Venda()->GetDados()->Itens.Count(), 2);
    const bool gravada = c.falha == F::RespostaPerdida;
    {
        TScriptedUser u;
        u.expectMessage(kGravar, IUserInteraction::IdYes);
        if (c.consultaFalha) u.expectMessage(kIncerta);
        else if (!gravada) u.expectMessage(kNaoConfirmada);
        // The re-save's own mark: the items' insert is kept prepared from the first save, so its
        // text does not go over the link again.
        f.repasse->armar(c.falha, TRepasseBanco::kMarca, kConsulta);
        f.repasse->recusarLigacoes(c.consultaFalha);
        TBalcaoMatriz::tecla(f.w, Qt::Key_F11);
        EXPECT_EQ(f.repasse->cortados(), 1);
        EXPECT_TRUE(u.allConsumed()) << vistas(u).toStdString();
        EXPECT_EQ(u.seen().size(), gravada && !c.consultaFalha ? 1 : 2) << vistas(u).toStdString();
        f.repasse->recusarLigacoes(false);
    }
    EXPECT_EQ(f.vendasGravadas(), QStringLiteral("1:A"));
    if (c.falha == F::CommitAtrasado) {
        EXPECT_EQ(f.repasse->atrasadosEntregues(), 0);
    }
    if (gravada && !c.consultaFalha) {
        // "Stored" is told by the cleared window, exactly when the server holds both items.
        EXPECT_EQ(f.itensGravados(), QStringLiteral("2"));
        EXPECT_EQ(f.w->Venda()->GetDados()->Itens.Count(), 0);
        return;
    }
    if (!gravada) {
        EXPECT_EQ(f.itensGravados(), QStringLiteral("1"));
    }
    // Not told stored: the window keeps the added item for the next F11.
    EXPECT_EQ(f.w->Venda()->GetDados()->Itens.Count(), 2);
    if (c.reiniciar) {
        ASSERT_TRUE(f.reiniciar());
        Escolha e2;
        e2.linha = 0;
        responder(e2);
        TBalcaoMatriz::tecla(f.w, Qt::Key_F4);
        EXPECT_EQ(e2.ids.size(), 1);
        EXPECT_EQ(f.w->Venda()->GetDados()->Itens.Count(), gravada ? 2 : 1);
        return;
    }
    TScriptedUser u;
    u.expectMessage(kGravar, IUserInteraction::IdYes);
    TBalcaoMatriz::tecla(f.w, Qt::Key_F11);
    EXPECT_TRUE(u.allConsumed()) << vistas(u).toStdString();
    EXPECT_EQ(u.seen().size(), 1) << vistas(u).toStdString();
    EXPECT_EQ(f.vendasGravadas(), QStringLiteral("1:A"));
    EXPECT_EQ(f.itensGravados(), QStringLiteral("2"));
    EXPECT_EQ(f.w->Venda()->GetDados()->Itens.Count(), 0);
}

// F8 on the open sale saved before: the cancel's COMMIT met by the fault.
struct TF8 {
    F falha;
    bool consultaFalha;
};

void f8CancelarAberta(const TF8 &c)
{
    TBalcaoMatriz f;
    if (!f.Iniciar("")) return;
    TBalcaoMatriz::digitar(f.w, QStringLiteral("1*10"));
    {
        TScriptedUser u;
        u.expectMessage(kGravar, IUserInteraction::IdYes);
        TBalcaoMatriz::tecla(f.w, Qt::Key_F11);
        ASSERT_TRUE(u.allConsumed()) << vistas(u).toStdString();
    }
    Escolha e;
    e.linha = 0;
    responder(e);
    TBalcaoMatriz::tecla(f.w, Qt::Key_F4);
    ASSERT_EQ(f.w->Venda()->GetDados()->Itens.Count(), 1);
    const bool gravada = c.falha == F::RespostaPerdida;
    {
        TScriptedUser u;
        u.expectMessage(kCancelar, IUserInteraction::IdYes);
        if (c.consultaFalha) u.expectMessage(kCancelIncerto);
        else if (!gravada) u.expectMessage(kNaoConfirmada);
        f.repasse->armar(c.falha, "UPDATE vendas", kConsulta);
        f.repasse->recusarLigacoes(c.consultaFalha);
        TBalcaoMatriz::tecla(f.w, Qt::Key_F8);
        EXPECT_EQ(f.repasse->cortados(), 1);
        EXPECT_TRUE(u.allConsumed()) << vistas(u).toStdString();
        EXPECT_EQ(u.seen().size(), gravada && !c.consultaFalha ? 1 : 2) << vistas(u).toStdString();
        f.repasse->recusarLigacoes(false);
    }
    if (c.falha == F::CommitAtrasado) {
        EXPECT_EQ(f.repasse->atrasadosEntregues(), 0);
    }
    EXPECT_EQ(f.vendasGravadas(), gravada ? QStringLiteral("1:C") : QStringLiteral("1:A"));
    if (gravada && !c.consultaFalha) {
        // Cancelled as the server holds it: the window is cleared, no refusal told.
        EXPECT_EQ(f.w->Itens().rowCount(), 0);
        return;
    }
    // Not told cancelled: the sale is in sight, as stored, and the same key settles it.
    EXPECT_EQ(f.w->Itens().rowCount(), 1);
    TScriptedUser u;
    if (!gravada) u.expectMessage(kCancelar, IUserInteraction::IdYes);
    TBalcaoMatriz::tecla(f.w, Qt::Key_F8);
    EXPECT_TRUE(u.allConsumed()) << vistas(u).toStdString();
    EXPECT_EQ(u.seen().size(), gravada ? 0 : 1) << vistas(u).toStdString();
    EXPECT_EQ(f.vendasGravadas(), QStringLiteral("1:C"));
    EXPECT_EQ(f.w->Itens().rowCount(), 0);
}

// F6 on an NFC-e station whose note the authority rejects: the cashier takes "Deseja cancelar a
// operação?", and the cancel's COMMIT is met by the fault.
void f6CancelarOperacao(F falha)
{
    TBalcaoMatriz f;
    if (!f.Iniciar("NFCe")) return;
    f.emissor.rejeitar = true;
    TBalcaoMatriz::digitar(f.w, QStringLiteral("1*10"));
    const bool gravada = falha == F::RespostaPerdida;
    TScriptedUser u;
    u.expectMessage(kPagar, IUserInteraction::IdYes);
    u.expectMessage(QStringLiteral("Deseja cancelar a operação?"), IUserInteraction::IdYes).then([&] {
        f.repasse->armar(falha, "UPDATE vendas", kConsulta);
    });
    if (!gravada) {
        u.expectMessage(kNaoConfirmada);
        u.expectMessage(QStringLiteral("Vá em Estoque >> Saída no Estoque, para emitir o NFCe pendente."));
    }
    f.venderEmDinheiro();
    EXPECT_EQ(f.repasse->cortados(), 1);
    EXPECT_TRUE(u.allConsumed()) << vistas(u).toStdString();
    EXPECT_EQ(u.seen().size(), gravada ? 2 : 4) << vistas(u).toStdString();
    EXPECT_EQ(f.emissor.diario, QStringList{QStringLiteral("rejeitada")});
    // Cancelled exactly when the server holds it so; the window lets the sale go either way.
    EXPECT_EQ(f.vendasGravadas(), gravada ? QStringLiteral("1:C") : QStringLiteral("1:F"));
    // A rejected note's number is not the authority's: the cancelled movement gives it back.
    EXPECT_EQ(f.movimentos(), gravada ? QStringLiteral("C -") : QStringLiteral("M 1"));
    EXPECT_EQ(f.w->Venda()->GetDados()->Itens.Count(), 0);
}

// F6 of a cash sale on a CF-e station: the device authorises, and the COMMIT of the CF-e's mark
// (committed alone, before the finishing) is met by the fault. The mark found or written again,
// the sale is finished with that CF-e, never sent twice.
void f6MarcaCFe(F falha)
{
    TBalcaoMatriz f;
    if (!f.Iniciar("SAT")) return;
    TBalcaoMatriz::digitar(f.w, QStringLiteral("1*10"));
    TScriptedUser u;
    u.expectMessage(kPagar, IUserInteraction::IdYes);
    f.repasse->armar(falha, "VALUES (?, ?, ?, ?, ?, ?, 'E')", kConsulta);   // the mark's own statement
    f.venderEmDinheiro();
    EXPECT_EQ(f.repasse->cortados(), 1);
    EXPECT_TRUE(u.allConsumed()) << vistas(u).toStdString();
    // "Stored" exactly as the server holds it: no box says the mark was lost.
    EXPECT_EQ(u.seen().size(), 1) << vistas(u).toStdString();
    EXPECT_EQ(f.sat->enviadas, 1);
    // One CF-e: marked issued, and the movement carries its number.
    EXPECT_TRUE(f.cfes().startsWith(QStringLiteral("E "))) << f.cfes().toStdString();
    EXPECT_EQ(f.movimentos(), f.cfes());
    EXPECT_EQ(f.vendasGravadas(), QStringLiteral("1:F"));
    EXPECT_EQ(f.w->Venda()->GetDados()->Itens.Count(), 0);
}

using matriz::TLinha;
namespace mz = matriz;
const QString kF6 = QStringLiteral("Venda balcão (NFC-e): F6");
const QString kF11 = QStringLiteral("Venda balcão: F11 de venda regravada");
const QString kF8 = QStringLiteral("Venda balcão: F8 da venda aberta");

const matriz::TRegistro linhas{
    {kF6, mz::par::Commit, mz::falha::RespostaPerdida, mz::passo::MesmaTecla, [] { f6NFCe({F::RespostaPerdida, false, false}); }},
    {kF6, mz::par::Commit, mz::falha::CaiuAntes, mz::passo::MesmaTecla, [] { f6NFCe({F::CaiAntes, false, false}); }},
    {kF6, mz::par::Commit, mz::falha::CommitAtrasado, mz::passo::MesmaTecla, [] { f6NFCe({F::CommitAtrasado, false, false}); }},
    {kF6, mz::par::Commit, QStringLiteral("resposta perdida, consulta sem ligação"), mz::passo::MesmaTecla,
     [] { f6NFCe({F::RespostaPerdida, true, false}); }},
    {kF6, mz::par::Commit, QStringLiteral("resposta perdida, consulta sem ligação"), mz::passo::ReiniciarMesmaTecla,
     [] { f6NFCe({F::RespostaPerdida, true, true}); }},
    {kF6, mz::par::Commit, QStringLiteral("ligação caiu antes, consulta sem ligação"), mz::passo::MesmaTecla,
     [] { f6NFCe({F::CaiAntes, true, false}); }},
    {QStringLiteral("Venda balcão (NFC-e): F6, nota rejeitada, \"Deseja cancelar a operação?\""), mz::par::Commit,
     mz::falha::RespostaPerdida, mz::passo::Nenhum, [] { f6CancelarOperacao(F::RespostaPerdida); }},
    {QStringLiteral("Venda balcão (NFC-e): F6, nota rejeitada, \"Deseja cancelar a operação?\""), mz::par::Commit,
     mz::falha::CaiuAntes, mz::passo::Nenhum, [] { f6CancelarOperacao(F::CaiAntes); }},
    {QStringLiteral("Venda balcão (CF-e): F6, marca do CF-e emitido"), mz::par::Commit, mz::falha::RespostaPerdida, mz::passo::Nenhum,
     [] { f6MarcaCFe(F::RespostaPerdida); }},
    {QStringLiteral("Venda balcão (CF-e): F6, marca do CF-e emitido"), mz::par::Commit, mz::falha::CaiuAntes, mz::passo::Nenhum,
     [] { f6MarcaCFe(F::CaiAntes); }},
    {kF11, mz::par::Commit, mz::falha::RespostaPerdida, mz::passo::MesmaTecla, [] { f11Regravar({F::RespostaPerdida, false, false}); }},
    {kF11, mz::par::Commit, mz::falha::CaiuAntes, mz::passo::MesmaTecla, [] { f11Regravar({F::CaiAntes, false, false}); }},
    {kF11, mz::par::Commit, mz::falha::CommitAtrasado, mz::passo::MesmaTecla, [] { f11Regravar({F::CommitAtrasado, false, false}); }},
    {kF11, mz::par::Commit, QStringLiteral("resposta perdida, consulta sem ligação"), mz::passo::MesmaTecla,
     [] { f11Regravar({F::RespostaPerdida, true, false}); }},
    {kF11, mz::par::Commit, QStringLiteral("resposta perdida, consulta sem ligação"), QStringLiteral("reiniciar e F4"),
     [] { f11Regravar({F::RespostaPerdida, true, true}); }},
    {kF8, mz::par::Commit, mz::falha::RespostaPerdida, mz::passo::MesmaTecla, [] { f8CancelarAberta({F::RespostaPerdida, false}); }},
    {kF8, mz::par::Commit, mz::falha::CaiuAntes, mz::passo::MesmaTecla, [] { f8CancelarAberta({F::CaiAntes, false}); }},
    {kF8, mz::par::Commit, mz::falha::CommitAtrasado, mz::passo::MesmaTecla, [] { f8CancelarAberta({F::CommitAtrasado, false}); }},
    {kF8, mz::par::Commit, QStringLiteral("resposta perdida, consulta sem ligação"), mz::passo::MesmaTecla,
     [] { f8CancelarAberta({F::RespostaPerdida, true}); }},
};
}
