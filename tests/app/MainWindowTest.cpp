#include "app/FrmPrincipal.h"
#include "access/CicloLogin.h"
#include "access/ControleAcesso.h"
#include "access/FrmLogin.h"
#include "core/AppPaths.h"
#include "core/ClassErrors.h"
#include "core/Clock.h"
#include "core/ConfigIni.h"
#include "core/DataModule.h"
#include "core/DeviceWait.h"
#include "core/Globais.h"
#include "core/IBPTax.h"
#include "sale/Venda.h"
#include "sale/VendaBalcaoForm.h"
#include "sat/Sat.h"
#include "support/ScriptedUser.h"
#include "support/TestDatabase.h"
#include "support/TestEnv.h"
#include "ui/EditEx.h"
#include "ui/MDI.h"
#include "HttpStandIn.h"

#include <QAction>
#include <QFile>
#include <QLabel>
#include <QMdiArea>
#include <QPushButton>
#include <QSqlQuery>
#include <QTest>
#include <gtest/gtest.h>

namespace {

// Stands in for the counter-sale window until the counter screens register theirs.
class TfrmVendaBalcaoTeste : public QWidget, public IVendaBalcaoForm {
public:
    using QWidget::QWidget;
    std::unique_ptr<TVenda> venda;
    int telaCheia = 0;
    void SetVenda(std::unique_ptr<TVenda> v) override { venda = std::move(v); }
    void SetMainMenu(QMenuBar *) override {}
    void SetTipoComissao(TTipoComissao) override {}
    void TelaCheia() override { ++telaCheia; }
};

class TfrmPesquisaTeste : public QWidget {
    Q_OBJECT
public:
    using QWidget::QWidget;
    int execucoes = 0;
    Q_INVOKABLE void Execute() { ++execucoes; }
};

class MainWindowTest : public ::testing::Test {
protected:
    TTestHome home;
    TTestDatabase db;
    TManualClock clock{QDateTime(QDate(2026, 3, 10), QTime(9, 0))};

    void SetUp() override
    {
        ASSERT_DB(db);
        Clock::install(&clock);
        TConfigIni::DeleteInstance();
        TFrmPrincipalSeams();
        TFormRegistry::instance().registerForm("TfrmVendaBalcao", [](QWidget *) -> QWidget * { return new TfrmVendaBalcaoTeste; });
        TFormRegistry::instance().registerForm("TfrmPesquisaProduto", [](QWidget *) -> QWidget * { return new TfrmPesquisaTeste; });
        ASSERT_TRUE(db.runSql(QStringLiteral("INSERT INTO empresa (idEmpresa, razaoSocial, cnpj, uf) VALUES (1, 'LOJA TESTE', '12.345.678/0001-95', 'SP');")));
    }
    void TearDown() override
    {
        TFormRegistry::instance().unregisterForm("TfrmVendaBalcao");
        TFormRegistry::instance().unregisterForm("TfrmPesquisaProduto");
        InstanciaSat.reset();
        TfrmPrincipal::SetVerificaOnline({});
        TfrmPrincipal::SetAutoAtualizar(true);
        TConfigIni::DeleteInstance();
        Clock::install(nullptr);
    }
    static void TFrmPrincipalSeams()
    {
        TfrmPrincipal::SetVerificaOnline([] { return false; });
        TfrmPrincipal::SetAutoAtualizar(false);
    }
    void operador(TfrmPrincipal &w, const QString &login, const QString &senha)
    {
        TOperador op;
        op.nome = login.toUpper();
        op.login = login;
        op.email = login + QStringLiteral("@loja.test");
        op.master = true;
        w.Acesso()->Gravar(op, senha);
        db.conexao().Commit();
    }
    void entrar(TfrmPrincipal &w, const QString &login, const QString &senha)
    {
        auto *janela = qobject_cast<TfrmLoginWindow *>(TMDI::instance().FindForm(QStringLiteral("TfrmLoginWindow")));
        ASSERT_NE(janela, nullptr);
        janela->EdtLogin()->setText(login);
        janela->EdtSenha()->setText(senha);
        janela->BtnOk()->click();
        w.CicloLogin()->Verificar();
    }
};

} // namespace

TEST_F(MainWindowTest, LoginOpensTheCounterSaleOnceAndClosingFollowsTheOpenWindows)
{
    TfrmPrincipal w(db.conexao());
    w.CicloLogin()->SetTimerAutomatico(false);
    operador(w, QStringLiteral("caixa"), QStringLiteral("pdv"));
    {
        // Start-up waits while a device wait holds the shared connection.
        DeviceWait::TDeviceWaitGuard espera;
        const QString titulo = w.windowTitle();
        w.TimerInicioTimer();
        EXPECT_EQ(w.windowTitle(), titulo);
        EXPECT_TRUE(w.TimerInicio.isActive());
        EXPECT_EQ(TMDI::instance().FindForm(QStringLiteral("TfrmLoginWindow")), nullptr);
    }
    w.TimerInicioTimer();
    EXPECT_TRUE(w.windowTitle().startsWith(QStringLiteral("Mavo PDV ")));
    EXPECT_EQ(w.Panel(0)->text(), QStringLiteral("LOJA TESTE"));
    EXPECT_EQ(DadosEmpresa.CNPJ, QStringLiteral("12345678000195"));
    {
        // Only the login window open: closing is asked.
        TScriptedUser user;
        user.expectMessage(QStringLiteral("Deseja encerrar a aplicação?"), IUserInteraction::IdNo);
        EXPECT_FALSE(w.close());
    }
    entrar(w, QStringLiteral("caixa"), QStringLiteral("pdv"));
    auto *venda = dynamic_cast<TfrmVendaBalcaoTeste *>(TMDI::instance().FindForm(QStringLiteral("TfrmVendaBalcao")));
    ASSERT_NE(venda, nullptr);
    ASSERT_NE(venda->venda, nullptr);
    EXPECT_EQ(venda->telaCheia, 1);
    EXPECT_EQ(w.Panel(1)->text(), QStringLiteral(" Operador: CAIXA"));
    QSqlQuery q(db.conexao().database());
    ASSERT_TRUE(q.exec(QStringLiteral("SELECT @IdUser")) && q.next());
    EXPECT_FALSE(q.value(0).toString().isEmpty());

    // A second "Venda Balcão" brings the same window forward and keeps its sale.
    TVenda *antes = venda->venda.get();
    w.Acao({QStringLiteral("Vendas"), QStringLiteral("Venda Balcão")})->trigger();
    EXPECT_EQ(TMDI::instance().FindForm(QStringLiteral("TfrmVendaBalcao")), venda);
    EXPECT_EQ(venda->venda.get(), antes);

    // F12 twice: one product search, run once.
    w.PesquisaProdutos();
    w.PesquisaProdutos();
    int pesquisas = 0;
    for (QWidget *f : TMDI::instance().openForms())
        if (TMDI::classNameOf(f) == QLatin1String("TfrmPesquisaProduto")) ++pesquisas;
    EXPECT_EQ(pesquisas, 1);
    EXPECT_EQ(qobject_cast<TfrmPesquisaTeste *>(TMDI::instance().FindForm(QStringLiteral("TfrmPesquisaProduto")))->execucoes, 1);

    TScriptedUser user;
    user.expectMessage(QStringLiteral("O sistema não pode ser encerrado.\rUma ou mais telas estão abertas."));
    EXPECT_FALSE(w.close());
}

TEST_F(MainWindowTest, SatCommandsWithoutADevice)
{
    TfrmPrincipal w(db.conexao());
    struct Case { std::function<void()> comando; const char *prefixo; };
    const Case cases[] = {
        {[&] { w.AtualizarSAT(); }, "TfrmPrincipal.AtualizarSAT: \rSAT/MFe não inicializado\r"},
        {[&] { w.ExtrairLogs(); }, "TfrmPrincipal.ExtrairLogs: \rSAT/MFe não inicializado\r"},
        {[&] { w.BloquearSAT(); }, "TfrmPrincipal.Bloquear: \rSAT/MFe não inicializado\r"},
        {[&] { w.DesbloquearSAT(); }, "TfrmPrincipal.Desbloquear: \rSAT/MFe não inicializado\r"},
        {[&] { w.ConsultarSATMFe(); }, "TfrmPrincipal.ConsultarSATMFe: \rSAT/MFe não inicializado\r"},
        {[&] { w.TesteFimAFim(); }, "TfrmPrincipal.TesteFimaFim: \rSAT/MFe não inicializado\r"},
        {[&] { w.ConsultarStatusOperacional(); }, "ConsultarStatusOperacional: \rSAT/MFe não inicializado"},
    };
    for (const Case &c : cases) {
        try {
            c.comando();
            ADD_FAILURE() << c.prefixo;
        } catch (const EMavoError &e) {
            EXPECT_TRUE(e.message().startsWith(QString::fromUtf8(c.prefixo))) << e.message().toStdString();
        }
    }
}

namespace {
class SatMudo : public ISat {
public:
    int consultas = 0;
    bool Ativo() override { ++consultas; throw EMavoError(QStringLiteral("sem resposta")); }
    QString AtualizarSoftwareSAT() override { return {}; }
    QString ConsultarSat() override { return {}; }
    TSatStatus GetStatusOperacional() override { return {}; }
    void TesteFimAFim() override {}
    void BloquearSat() override {}
    void DesbloquearSat() override {}
    void ComunicarSertificado(const QString &) override {}
    void ExtrairLogs(const QString &) override {}
    TSatResposta GetResposta() override { return {}; }
};
}

TEST_F(MainWindowTest, SatCheckWarnsWhenTheDeviceIsSilentAndWaitsDuringASale)
{
    TfrmPrincipal w(db.conexao());
    auto sat = std::make_shared<SatMudo>();
    InstanciaSat = sat;
    bEmOperacao = true;
    w.TimerMFeTimer();
    EXPECT_EQ(sat->consultas, 0);
    EXPECT_TRUE(w.TimerMFe.isActive());
    bEmOperacao = false;
    {
        // A printer wait holds the shared connection: the check waits for the next tick.
        DeviceWait::TDeviceWaitGuard espera;
        w.TimerMFeTimer();
        EXPECT_EQ(sat->consultas, 0);
        EXPECT_TRUE(w.TimerMFe.isActive());
    }
    TScriptedUser user;
    user.expectTimed(QStringLiteral("SAT/MFe desconectado, por favor verifique a conexão usb e o módulo ou contate o suporte técnico."));
    w.TimerMFeTimer();
    EXPECT_EQ(sat->consultas, 1);
    EXPECT_FALSE(bEmOperacao);
    EXPECT_TRUE(w.TimerMFe.isActive());
}

TEST_F(MainWindowTest, TaxTableRefreshByPeriod)
{
    int pedidos = 0;
    THttpStandIn servidor([&](const THttpStandIn::Request &) {
        ++pedidos;
        THttpStandIn::Response r;
        r.body = "codigo;ex;tipo;descricao;nacionalfederal;importadosfederal;estadual;municipal;vigenciainicio\n"
                 "01012100;;0;Cavalos reprodutores;13,45;15,45;18,00;0,00;01/01/2026\n"
                 "0102;;1;Servico NBS;1;1;1;1;01/01/2026\n";
        return r;
    });
    ASSERT_TRUE(servidor.listen());
    ASSERT_TRUE(db.runSql(QStringLiteral("INSERT INTO configuracoes (grupo, chave, valor) VALUES ('INFOGERAL', 'IBPTAXURL', '%1');")
                              .arg(servidor.url(QStringLiteral("/tabela.csv")))));
    TfrmPrincipal::SetVerificaOnline([] { return true; });
    struct Case { const char *nome; QDate dia; const char *uf; const char *antes; bool secundario; bool online; bool pede; const char *depois; };
    const Case cases[] = {
        {"março, período 0 após -1", QDate(2026, 3, 10), "SP", nullptr, false, true, true, "0"},
        {"março de novo", QDate(2026, 3, 20), "SP", "0", false, true, false, "0"},
        {"junho", QDate(2026, 6, 1), "SP", "0", false, true, true, "1"},
        {"dezembro", QDate(2026, 12, 1), "SP", "1", false, true, true, "2"},
        {"UF EX", QDate(2026, 6, 1), "EX", "0", false, true, false, "0"},
        {"UF vazia", QDate(2026, 6, 1), "", "0", false, true, false, "0"},
        {"servidor secundário", QDate(2026, 6, 1), "SP", "0", true, true, false, "0"},
        {"sem internet", QDate(2026, 6, 1), "SP", "0", false, false, false, "0"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.nome);
        clock.set(QDateTime(c.dia, QTime(9, 0)));
        ASSERT_TRUE(db.runSql(QStringLiteral("UPDATE empresa SET uf = '%1'; DELETE FROM configuracoes WHERE chave IN ('IBPTAXSEMESTRE', 'QTDESERV', 'IDSERV');")
                                  .arg(QString::fromLatin1(c.uf))));
        if (c.antes)
            ASSERT_TRUE(db.runSql(QStringLiteral("INSERT INTO configuracoes VALUES ('INFOGERAL', 'IBPTAXSEMESTRE', '%1');").arg(QString::fromLatin1(c.antes))));
        if (c.secundario)
            ASSERT_TRUE(db.runSql(QStringLiteral("INSERT INTO configuracoes VALUES ('MYSQL', 'QTDESERV', '2'), ('MYSQL', 'IDSERV', '2');")));
        TfrmPrincipal::SetVerificaOnline([on = c.online] { return on; });
        db.conexao().Commit();
        const int antes = pedidos;
        TfrmPrincipal w(db.conexao());
        EXPECT_EQ(pedidos > antes, c.pede);
        EXPECT_EQ(db.scalar(QStringLiteral("SELECT COALESCE(MAX(valor), '') FROM configuracoes WHERE chave = 'IBPTAXSEMESTRE'")),
                  QString::fromLatin1(c.depois));
    }
    EXPECT_EQ(db.scalar(QStringLiteral("SELECT CONCAT(descricao, '|', pNacional, '|', pInternacional, '|', pEstadual) FROM ncm")),
              QStringLiteral("Cavalos reprodutores|13.45|15.45|18"));
    EXPECT_EQ(db.scalar(QStringLiteral("SELECT COUNT(*) FROM ncm")), QStringLiteral("1"));   // the NBS row is left out
}

TEST(IBPTaxTable, RefusesTablesThatAreNotTheTable)
{
    EXPECT_THROW(IBPTax::Ler("<html>404</html>"), EMavoError);
    EXPECT_THROW(IBPTax::Ler("codigo;ex;tipo;descricao;nacionalfederal;importadosfederal;estadual;municipal\n0101;;0;x;abc;1;1;1\n"), EMavoError);
    // Latin-1 text is read as such.
    const auto linhas = IBPTax::Ler(QByteArray("codigo;ex;tipo;descricao;nacionalfederal;importadosfederal;estadual;municipal\n"
                                               "0101;;0;Cora\xe7\xe3o;1,5;2;3;4\n"));
    ASSERT_EQ(linhas.size(), 1);
    EXPECT_EQ(linhas[0].descricao, QStringLiteral("Coração"));
}

TEST_F(MainWindowTest, NovaEmpresaTrimsTheNameAndAsksAgainOnABlank)
{
    TfrmPrincipal w(db.conexao());
    const QString base = home.file(QStringLiteral("base.cfg"));
    {
        QFile f(base);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("[InfoGeral]\n");
    }
    TScriptedUser user;
    user.expectFile(TScriptedUser::OpenFile, base)
        .expectInput(QStringLiteral("   "))
        .expectInput(QStringLiteral("  Loja Centro  "))
        .expectMessage(QStringLiteral("Arquivo de empresa criado com sucesso!"));
    w.NovaEmpresa();
    EXPECT_TRUE(QFile::exists(AppPaths::file(QStringLiteral("QXRT5 Loja Centro.cfg"))));
}

#include "MainWindowTest.moc"
