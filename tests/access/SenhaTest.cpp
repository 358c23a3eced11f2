#include "AccessFixture.h"

#include "access/Senha.h"
#include "core/ConfigTable.h"
#include "core/DeviceWait.h"
#include "core/SettingsCipher.h"
#include "support/ScriptedUser.h"

#include <QTimer>

namespace {
constexpr int kChave = 4321;
}

struct SenhaFixture : AccessFixture {
    int supervisor = 0;
    int inativo = 0;

    void SetUp() override
    {
        AccessFixture::SetUp();
        if (HasFatalFailure()) return;
        ASSERT_TRUE(exec("INSERT INTO setores (idSetor, nome) VALUES (1, 'CAIXA')"));
        supervisor = operador("super", "Sup'er\\1");
        inativo = operador("antigo", "velho");
        ASSERT_TRUE(exec(QString("INSERT INTO setores_por_operador (idOperador, idSetor, liberaDesconto, liberaCliente) "
                                 "VALUES (%1, 1, 1, 0), (%2, 1, 1, 1)").arg(supervisor).arg(inativo)));
        // Deactivated through the program, so the row's check key still holds.
        TOperador op = *acesso->Buscar(inativo);
        op.status = 1;
        acesso->Gravar(op);
        db.conexao().Commit();
    }
    void guardar(const QString &chave, const QString &senha)
    {
        SetConfig("InfoGeral", chave, senha.isEmpty() ? QString() : Criptografar(senha, kChave, 2), db.conexao(), false);
        db.conexao().Commit();
    }
    QString guardada(const QString &chave)
    {
        const QString c = ConfigTexto(GetConfig("InfoGeral", chave, QString(), db.conexao()));
        return c.isEmpty() ? c : Descriptografar(c, kChave, 2);
    }
};

TEST_F(SenhaFixture, WithoutReleasePasswordNothingIsAsked)
{
    TScriptedUser user;   // any prompt would fail the test
    TSenha senha(db.conexao(), *acesso, kChave);
    const TReturnBoolean r = senha.ParaDesconto(true);
    EXPECT_FALSE(r.HasError);
    EXPECT_TRUE(r.Value);
    EXPECT_EQ(r.Mensage, "Sem Senha");
    EXPECT_FALSE(senha.ResetarSenhaCliente());
    EXPECT_EQ(value("SELECT COUNT(*) FROM configuracoes").toInt(), 0);
}

TEST_F(SenhaFixture, ReleasePasswordServesOnceWhenChanged)
{
    guardar("SenhaCliente", "4711");
    TScriptedUser user;
    user.expectPassword("4711").expectPassword("4711");
    TSenha senha(db.conexao(), *acesso, kChave);
    senha.Titulo = "Liberação";
    senha.Texto = "O cliente está em débito. Por favor informe a senha para liberar a venda.";
    TReturnBoolean r = senha.ParaCliente(true);
    EXPECT_TRUE(r.Value);
    EXPECT_EQ(r.Mensage, "Senha correta.");
    const QString nova = guardada("SenhaCliente");
    EXPECT_NE(nova, "4711");
    EXPECT_TRUE(QRegularExpression("^[0-9]{4}$").match(nova).hasMatch());
    r = senha.ParaCliente(true);
    EXPECT_FALSE(r.Value);
    EXPECT_FALSE(r.HasError);
    EXPECT_EQ(r.Mensage, "Senha errada.");
    // Committed at once, apart from the caller's transaction: its rollback keeps the new one.
    db.conexao().Rollback();
    EXPECT_EQ(guardada("SenhaCliente"), nova);
}

TEST_F(SenhaFixture, OperatorPasswordReleasesOnlyItsRightAndOnlyWhenActive)
{
    guardar("SenhaCliente", "1111");
    guardar("SenhaDesconto", "2222");
    TScriptedUser user;
    user.expectPassword("Sup'er\\1").expectPassword("Sup'er\\1").expectPassword("velho").expectPassword("' OR 1=1 -- ");
    TSenha senha(db.conexao(), *acesso, kChave);
    EXPECT_TRUE(senha.ParaDesconto(true).Value);
    EXPECT_EQ(guardada("SenhaDesconto"), "2222");   // the release password changes only on its own path
    EXPECT_FALSE(senha.ParaCliente(false).Value);
    // A deactivated operator's password releases nothing, though his assignment has the right.
    EXPECT_FALSE(senha.ParaCliente(false).Value);
    const TReturnBoolean r = senha.ParaDesconto(false);
    EXPECT_FALSE(r.HasError);
    EXPECT_FALSE(r.Value);
}

TEST_F(SenhaFixture, ResetReplacesAndUnreadableValueIsAnError)
{
    guardar("SenhaDesconto", "9999");
    TSenha senha(db.conexao(), *acesso, kChave);
    EXPECT_TRUE(senha.ResetarSenhaDesconto());
    EXPECT_NE(guardada("SenhaDesconto"), "9999");
    SetConfig("InfoGeral", "SenhaCliente", QString(QChar(0x263A)), db.conexao(), false);
    const TReturnBoolean r = senha.ParaCliente(false);
    EXPECT_TRUE(r.HasError);
    EXPECT_FALSE(r.Value);
    EXPECT_FALSE(r.Mensage.isEmpty());
}

// Two stations typing the same release value: the first spends it, committed at once on the
// access module's own connection (the window's transaction keeps whatever it holds); the second
// meets the new value and is refused. A customer check asking twice takes the value it spent,
// and its reset after that writes nothing more.
TEST_F(SenhaFixture, AValueServesOnceAcrossStations)
{
    guardar("SenhaDesconto", "4711");
    guardar("SenhaCliente", "1357");
    auto conexaoB = db.newConnection();
    TControleAcesso acessoB(*conexaoB, TControleAcesso::defaultCheckSecret(), "CAIXA-B");
    TScriptedUser user;
    user.expectPassword("4711").expectPassword("4711").expectPassword("1357").expectPassword("1357");
    // Station A's window has work of its own open, kept across the release.
    ASSERT_TRUE(exec("INSERT INTO setores (idSetor, nome) VALUES (2, 'ABERTO')"));
    TSenha a(db.conexao(), *acesso, kChave);
    const TReturnBoolean ra = a.ParaDesconto(true);
    EXPECT_TRUE(ra.Value) << ra.Mensage.toStdString();
    const QString nova = [&] {
        auto leitura = db.newConnection();
        const QString c = ConfigTexto(GetConfig("InfoGeral", "SenhaDesconto", QString(), *leitura));
        return c.isEmpty() ? c : Descriptografar(c, kChave, 2);
    }();
    EXPECT_NE(nova, "4711");
    EXPECT_EQ(value("SELECT COUNT(*) FROM setores WHERE idSetor = 2").toInt(), 1);

    TSenha b(*conexaoB, acessoB, kChave);
    const TReturnBoolean rb = b.ParaDesconto(true);
    EXPECT_FALSE(rb.HasError);
    EXPECT_FALSE(rb.Value);
    EXPECT_EQ(rb.Mensage, "Senha errada.");
    db.conexao().Rollback();
    EXPECT_EQ(guardada("SenhaDesconto"), nova);

    // The customer's debt, then its limit, on one check: one value, spent once.
    TSenha cliente(db.conexao(), *acesso, kChave);
    EXPECT_TRUE(cliente.ParaCliente(true).Value);
    const QString novaCliente = guardada("SenhaCliente");
    EXPECT_NE(novaCliente, "1357");
    EXPECT_TRUE(cliente.ParaCliente(false).Value);
    EXPECT_TRUE(cliente.ResetarSenhaCliente());
    EXPECT_EQ(guardada("SenhaCliente"), novaCliente);
    EXPECT_TRUE(user.allConsumed());
}

// Another station holding the release row: the typed value waits in a device wait, then the
// station is told to try again, nothing released and nothing written; once the row is free the
// same value serves.
TEST_F(SenhaFixture, AReleaseRowHeldByAnotherStationIsWaitedForThenRefusedAsBusy)
{
    guardar("SenhaDesconto", "4711");
    // The window keeps running its timers meanwhile, inside a device wait.
    bool emEspera = false;
    QTimer tique;
    QObject::connect(&tique, &QTimer::timeout, [&] { emEspera = emEspera || DeviceWait::active(); });
    tique.start(100);
    auto outra = db.newConnection();
    QSqlQuery trava(outra->database());
    ASSERT_TRUE(trava.exec("SELECT valor FROM configuracoes WHERE grupo = 'INFOGERAL' AND chave = 'SENHADESCONTO' FOR UPDATE"));
    TScriptedUser user;
    user.expectPassword("4711").expectPassword("4711");
    TSenha senha(db.conexao(), *acesso, kChave);
    const TReturnBoolean r = senha.ParaDesconto(true);
    EXPECT_TRUE(r.HasError);
    EXPECT_FALSE(r.Value);
    EXPECT_EQ(r.Mensage, "Outra estação está gravando no banco de dados. Tente novamente.");
    EXPECT_TRUE(emEspera);
    outra->Rollback();
    EXPECT_EQ(guardada("SenhaDesconto"), "4711");
    EXPECT_TRUE(senha.ParaDesconto(true).Value);
    EXPECT_NE(guardada("SenhaDesconto"), "4711");
}
