// Administration from the counter-sale window: cancelling an item or the sale, saving as waiting
// and reopening, the register's closing and the TEF menu.
#include "FinalizarVendaBalcaoFixture.h"
#include "core/Globais.h"
#include "core/SettingsCipher.h"
#include "support/TEFRoteirizado.h"

namespace {
class AdmVendaBalcaoTest : public FinalizarVendaBalcaoTest {
protected:
    void senha(const QString &valor) { config("InfoGeral", "SenhaDesconto", Criptografar(valor, ChaveConfig(), 2)); }
    // Two rice items of 8,00 and 5,00 (items 001 and 002).
    TfrmVendaBalcao *comDoisItens()
    {
        TfrmVendaBalcao *w = abrir();
        if (!w) return nullptr;
        item(w, 10, "8");
        item(w, 10, "5");
        w->AtualizarTotais();
        return w;
    }
    static QString linhas(TfrmVendaBalcao *w)
    {
        QStringList r;
        for (int i = 0; i < w->Itens().rowCount(); ++i)
            r << w->Itens().At(i).Item + (w->Itens().At(i).Cancelado ? QStringLiteral("x") : QString());
        return r.join(QLatin1Char(' '));
    }
    void fechar(TfrmVendaBalcao *w)
    {
        w->LimparTela(true);
        tecla(w, Qt::Key_Escape);
        fecharPendentes();
    }
};
}

TEST_F(AdmVendaBalcaoTest, F7AsksTheItemNumberUntilAWholeNumberAndStrikesTheItemOut)
{
    struct Caso {
        const char *nome;
        QStringList respostas;   // to "Digite o numero do Item"
        QString erro;            // error box after the answers
        QString linhas;
        const char *total;
    };
    const Caso casos[] = {
        {"letters and 0 asked again, then 2", {"abc", "0", " 2 "}, {}, QStringLiteral("001 002x"), "8,00"},
        {"an empty answer ends quietly", {"  "}, {}, QStringLiteral("001 002"), "13,00"},
        {"an item not in the sale", {"7"}, QStringLiteral("O item 007 não foi encontrado"), QStringLiteral("001 002"), "13,00"},
    };
    for (const Caso &c : casos) {
        SCOPED_TRACE(c.nome);
        TfrmVendaBalcao *w = comDoisItens();
        ASSERT_NE(w, nullptr);
        TScriptedUser u;
        for (const QString &r : c.respostas) u.expectInput(r, true, QStringLiteral("Digite o numero do Item"));
        if (!c.erro.isEmpty()) u.expectMessage(c.erro);
        tecla(w, Qt::Key_F7);
        EXPECT_TRUE(u.allConsumed());
        EXPECT_EQ(linhas(w), c.linhas);
        EXPECT_EQ(texto(w, "lblTotal"), QString::fromLatin1(c.total));
        EXPECT_EQ(w->Venda()->GetDados()->Itens.Count(), 2);   // a cancelled item stays in the sale
        fechar(w);
    }
    // Without items F7 asks nothing; a refused password stops before the number.
    TfrmVendaBalcao *w = abrir();
    ASSERT_NE(w, nullptr);
    {
        TScriptedUser u;
        tecla(w, Qt::Key_F7);
        EXPECT_TRUE(u.seen().isEmpty());
    }
    fechar(w);
    senha(QStringLiteral("4321"));
    w = comDoisItens();
    ASSERT_NE(w, nullptr);
    TScriptedUser u;
    u.expectPassword(QStringLiteral("1111")).expectMessage(QStringLiteral("Senha errada."));
    tecla(w, Qt::Key_F7);
    EXPECT_TRUE(u.allConsumed());
    EXPECT_EQ(linhas(w), QStringLiteral("001 002"));
    fechar(w);
}

TEST_F(AdmVendaBalcaoTest, F11SavesTheSaleAsWaitingAndF4ReopensItWithoutItsCancelledItems)
{
    TfrmVendaBalcao *w = comDoisItens();
    ASSERT_NE(w, nullptr);
    w->BloquearCliente(false);
    filho<TEditEx>(w, "edtNome")->setText(QStringLiteral("JOSE"));
    filho<TEditEx>(w, "edtCpfCnpj")->setText(QStringLiteral("123.456.789-09"));
    {
        TScriptedUser u;
        u.expectInput(QStringLiteral("2"), true).expectMessage(QStringLiteral("Deseja gravar a venda?"), IUserInteraction::IdNo);
        tecla(w, Qt::Key_F7);
        tecla(w, Qt::Key_F11);
        EXPECT_TRUE(u.allConsumed());
        EXPECT_EQ(linhas(w), QStringLiteral("001 002x"));   // No keeps the sale in the window
        u.expectMessage(QStringLiteral("Deseja gravar a venda?"), IUserInteraction::IdYes);
        tecla(w, Qt::Key_F11);
        EXPECT_TRUE(u.allConsumed());
    }
    EXPECT_EQ(w->Itens().rowCount(), 0);
    EXPECT_FALSE(w->VendaAberta());
    db.conexao().Rollback();
    EXPECT_EQ(db.scalar("SELECT CONCAT(status, ' ', tipo, ' ', razaoSocial, ' ', cpfCnpj, ' ', dtVenda, ' ', hrVenda) FROM vendas"),
              QStringLiteral("A ESP JOSE 12345678909 2026-03-10 09:00:00"));
    EXPECT_EQ(db.scalar("SELECT GROUP_CONCAT(CONCAT(idItem, cancelado) ORDER BY idItem) FROM itens_vendas"), QStringLiteral("1N,2S"));

    Escolha e;
    e.linha = 0;
    responder(e);
    tecla(w, Qt::Key_F4);
    EXPECT_EQ(e.caption, QStringLiteral("Lista auxiliar de Vendas"));
    EXPECT_EQ(e.ids.size(), 1);
    EXPECT_EQ(linhas(w), QStringLiteral("001"));
    EXPECT_EQ(texto(w, "lblTotal"), QStringLiteral("8,00"));
    EXPECT_EQ(filho<TEditEx>(w, "edtNome")->text(), QStringLiteral("JOSE"));
    EXPECT_TRUE(w->VendaAberta());
    EXPECT_TRUE(filho<TEditEx>(w, "edtNome")->isEnabled());

    // The reopened sale cancelled: nothing of it is left open.
    TScriptedUser u;
    u.expectMessage(QStringLiteral("Deseja cancelar esta venda?"), IUserInteraction::IdYes);
    tecla(w, Qt::Key_F8);
    EXPECT_TRUE(u.allConsumed());
    EXPECT_EQ(w->Itens().rowCount(), 0);
    db.conexao().Rollback();
    EXPECT_EQ(db.scalar("SELECT status FROM vendas"), VendaStatus::letra(TStatusVenda::svCancelada));
    fechar(w);
}

TEST_F(AdmVendaBalcaoTest, NothingToSaveOrCancelAsksOnlyWhatThePartAsks)
{
    struct Caso {
        const char *nome;
        bool itens, cancelados;
        Qt::Key tecla;
        QStringList perguntas;   // answered Yes
        int linhas;              // left in the window
    };
    const Caso casos[] = {
        {"saving with every item cancelled", true, true, Qt::Key_F11, {}, 2},
        {"F8 on an open sale answered No", true, false, Qt::Key_F8, {}, 2},
        {"F8 on an empty window of a non-fiscal station", false, false, Qt::Key_F8, {"Deseja cancelar venda anteriores?"}, 0},
    };
    for (const Caso &c : casos) {
        SCOPED_TRACE(c.nome);
        TfrmVendaBalcao *w = c.itens ? comDoisItens() : abrir();
        ASSERT_NE(w, nullptr);
        if (c.cancelados)
            for (int i = 0; i < 2; ++i) w->Venda()->CancelItem(w->Venda()->GetDados()->Itens[i]);
        w->AtualizarTotais();
        TScriptedUser u;
        if (c.tecla == Qt::Key_F8 && c.itens) u.expectMessage(QStringLiteral("Deseja cancelar esta venda?"), IUserInteraction::IdNo);
        for (const QString &p : c.perguntas) u.expectMessage(p, IUserInteraction::IdYes);
        tecla(w, c.tecla);
        EXPECT_TRUE(u.allConsumed());
        EXPECT_EQ(u.seen().size(), (c.tecla == Qt::Key_F8 && c.itens ? 1 : 0) + c.perguntas.size());
        EXPECT_EQ(w->Itens().rowCount(), c.linhas);
        EXPECT_EQ(committed(), QStringLiteral("vendas=0 itens_vendas=0 movimentacao=0 contas=0 livro_caixa=0"));
        fechar(w);
    }
}

TEST_F(AdmVendaBalcaoTest, OpeningTheRegisterAndItsClosingRefusedWhenClosedOrWithTheOnlyShiftAndAWaitingSale)
{
    config("InfoGeral", "ControleDoCaixa", "True");
    ASSERT_TRUE(db.conexao().Commit());
    TfrmVendaBalcao *w = abrir();
    ASSERT_NE(w, nullptr);
    {
        TScriptedUser u;
        u.expectMessage(QStringLiteral("O Caixa já está fechado."));
        w->FechamentodeCaixa1Click();
        EXPECT_TRUE(u.allConsumed());
    }
    {
        TScriptedUser u;
        u.expectMessage(QStringLiteral("Deseja fazer o suprimento?"), IUserInteraction::IdNo);
        w->AberturadeCaixa1Click();
        EXPECT_TRUE(u.allConsumed());
    }
    ASSERT_TRUE(db.runSql("INSERT INTO vendas (idVenda, status, tipo) VALUES (90, 'A', 'ESP');"));
    ASSERT_TRUE(db.conexao().Commit());
    TScriptedUser u;
    u.expectMessage(QStringLiteral("O Caixa não pode ser fechado porque ainda há vendas em aberto."));
    w->FechamentodeCaixa1Click();
    EXPECT_TRUE(u.allConsumed());
    EXPECT_EQ(db.scalar("SELECT COUNT(*) FROM entrada_operadores WHERE dtHrSaida IS NULL"), QStringLiteral("1"));
    fechar(w);
}

namespace {
class TTEFMenu : public TTEFRoteirizado {
public:
    QStringList resgates;
    bool TransacaoResgatePremio(const QString &cupom, const QString &controle) override
    {
        resgates << cupom + QLatin1Char('|') + controle;
        throw EMavoError(QStringLiteral("cliente fora do ar"));
    }
};
}

TEST_F(AdmVendaBalcaoTest, TEFMenuReprintsRedeemsAndCancelsAndSwallowsTheClientsErrors)
{
    auto tef = std::make_shared<TTEFMenu>();
    tef->comprovantes[QString()] = {QStringLiteral("COMPROVANTE ADMINISTRATIVO")};
    InstanciaTEF = tef;
    TConfigIni::GetInstance().TEF().SetAtivarTEF(true);
    TfrmVendaBalcao *w = abrir();
    ASSERT_NE(w, nullptr);
    TScriptedUser u;
    for (const char *nome : {"ReimprimirTransao1", "ResgatedePrmio1", "CancelarUltimaTransao1"})
        w->MenuTEF()->findChild<QAction *>(QString::fromLatin1(nome))->trigger();
    EXPECT_TRUE(u.seen().isEmpty());
    EXPECT_EQ(tef->reimpressoes, 1);
    EXPECT_EQ(tef->resgates, QStringList{QStringLiteral("0|")});
    EXPECT_EQ(tef->cancelamentos, 1);
    EXPECT_TRUE(impresso().contains(QStringLiteral("COMPROVANTE ADMINISTRATIVO")));
    fechar(w);
    TConfigIni::GetInstance().TEF().SetAtivarTEF(false);
}
