// The counter's roads whose write the cashier can repeat, against the database as a peer: the
// sale's F6 and F11, the open sale's cancel, F8's cancel of an earlier sale.
#include "BalcaoMatriz.h"
#include "Matriz.h"

namespace {
using F = TRepasseBanco::Falha;

// F6 of a cash sale on an NFC-e station, the finishing's COMMIT met by the fault; then the same key.
void f6NFCeRespostaPerdida()
{
    TBalcaoMatriz f;
    if (!f.Iniciar("NFCe")) return;
    TBalcaoMatriz::digitar(f.w, QStringLiteral("1*10"));
    ASSERT_EQ(f.w->Venda()->GetDados()->Itens.Count(), 1);
    TScriptedUser u;
    u.expectMessage(QStringLiteral("Deseja pagar?"), IUserInteraction::IdYes);
    f.repasse->armar(F::RespostaPerdida, TRepasseBanco::kMovimento);
    f.venderEmDinheiro();
    EXPECT_EQ(f.repasse->cortados(), 1);
    EXPECT_TRUE(u.allConsumed());
    EXPECT_EQ(u.seen().size(), 1) << u.messages().join('\n').toStdString();
    // Stored: the road went on once, as committed.
    EXPECT_EQ(f.vendasGravadas(), QStringLiteral("1:F"));
    EXPECT_EQ(f.movimentos(), QStringLiteral("E 1"));
    EXPECT_EQ(f.emissor.diario, QStringList{QStringLiteral("autorizada 1")});
    EXPECT_EQ(f.w->Venda()->GetDados()->Itens.Count(), 0);
    // The same key on the cleared window does nothing more.
    TBalcaoMatriz::tecla(f.w, Qt::Key_F6);
    EXPECT_EQ(f.vendasGravadas(), QStringLiteral("1:F"));
    EXPECT_EQ(f.movimentos(), QStringLiteral("E 1"));
    EXPECT_EQ(f.emissor.diario.size(), 1);
}

const matriz::TRegistro linhas{
    {QStringLiteral("Venda balcão (NFC-e): F6"), matriz::par::Commit, matriz::falha::RespostaPerdida, matriz::passo::MesmaTecla,
     f6NFCeRespostaPerdida},
};
}
