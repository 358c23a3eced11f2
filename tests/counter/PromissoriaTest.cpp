// "Imprimir promissória" goes with the sale: the shop's setting is only the next dialog's default.
#include "FinalizarVendaBalcaoFixture.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDateEdit>
#include <QSpinBox>

// The cashier ticks the box for this sale; another station's dialog then unticks the shop's
// default before this sale prints: this sale's note still prints, and the default the cashier
// wrote (the box differed from it) was committed at once, so the other station's write waited
// on nothing.
TEST_F(FinalizarVendaBalcaoTest, PromissoryNotesPrintAsTheSaleChoseWhateverAnotherStationSets)
{
    ASSERT_TRUE(db.runSql("INSERT INTO tipo_pg (codTipoPg, descricao, parcelado, tPag) VALUES ('06', 'PROMISSORIA', 'S', '99');"));
    ASSERT_TRUE(db.conexao().Commit());
    auto outra = db.newConnection();
    TfrmVendaBalcao *w = abrir();
    ASSERT_NE(w, nullptr);
    item(w, 10, "8");
    w->Venda()->SetCliente(15);
    TScriptedUser u;
    u.expectMessage(QStringLiteral("Deseja pagar?"), IUserInteraction::IdYes);
    bool outraGravou = false;
    quandoFechar([&](TfrmFinalizaVendaBalcao *d) {
        auto *caixa = d->findChild<QCheckBox *>(QStringLiteral("chkPromissoria"));
        ASSERT_TRUE(caixa->isEnabled());
        EXPECT_FALSE(caixa->isChecked());
        caixa->setChecked(true);
        preencher(d, "edtFormaPg1", QStringLiteral("0"));
        auto *tipo = d->findChild<QComboBox *>(QStringLiteral("cbTipoPg1"));
        tipo->setCurrentIndex(tipo->findText(QStringLiteral("PROMISSORIA"), Qt::MatchContains));
        d->findChild<QSpinBox *>(QStringLiteral("edtQtdeParc1"))->setValue(1);
        d->findChild<QDateEdit *>(QStringLiteral("dtPagamento1"))->setDate(QDate(2026, 4, 10));
        preencher(d, "edtValorPrazo1", QStringLiteral("8"));
        d->BtnPagarClick();
        outraGravou = true;
        SetConfig(QStringLiteral("vendas"), QStringLiteral("habilitarPromissoria"), false, *outra, true);
    });
    tecla(w, Qt::Key_F6);
    EXPECT_TRUE(u.allConsumed()) << u.messages().join(QLatin1Char('|')).toStdString();
    EXPECT_TRUE(outraGravou);
    EXPECT_TRUE(impresso().contains(QStringLiteral("NOTA PROMISSORIA"))) << impresso().toStdString();
    db.conexao().Rollback();
    EXPECT_EQ(db.scalar("SELECT status FROM vendas"), QStringLiteral("F"));
    EXPECT_FALSE(ConfigBool(db.scalar("SELECT valor FROM configuracoes WHERE chave = 'HABILITARPROMISSORIA'"), true));
    tecla(w, Qt::Key_Escape);
    fecharPendentes();
}
