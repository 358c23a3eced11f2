#pragma once
// The provider's stand-in and the fixture the top-up tests start from: credentials stored
// enciphered, the stand-in on its fixed port, its journal of request bodies.
#include "core/ConfigTable.h"
#include "core/Connection.h"
#include "core/SettingsCipher.h"
#include "support/ScriptedUser.h"
#include "support/TestDatabase.h"
#include "support/TestEnv.h"
#include "topup/ConfigRecarga.h"
#include "topup/RecargaOnline.h"
#include "topup/RecargaUtil.h"

#include <QDir>
#include <QFile>
#include <QLockFile>
#include <QProcess>
#include <gtest/gtest.h>
#include <memory>

using namespace topup;

const QString kLogin = QStringLiteral("Loja&Um=2"), kNome = QStringLiteral("Primario Teste"), kSenha = QStringLiteral("s3nh@+%");

// The provider's stand-in as a child process on 127.0.0.1:4443.
class TStandIn {
public:
    TStandIn(const QString &diario, const QStringList &extra)
    {
        const QString pki = TestEnv::binaryDir() + QStringLiteral("/testpki/");
        m_p.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        m_p.start(TestEnv::binaryDir() + QStringLiteral("/tools/topup_standin/topup_standin"),
                  QStringList{"--cert", pki + "server.pem", "--chave", pki + "server.key", "--diario", diario} + extra);
        while (m_p.waitForReadyRead(20000)) {
            m_saida += m_p.readAll();
            if (m_saida.contains("pronto")) return;
        }
    }
    ~TStandIn()
    {
        m_p.kill();
        m_p.waitForFinished(5000);
    }
    bool pronto() const { return m_saida.contains("pronto"); }

private:
    QProcess m_p;
    QByteArray m_saida;
};

class TopupTest : public ::testing::Test {
public:
    TTestHome home;
    TTestDatabase db;
    std::unique_ptr<TScriptedUser> user;
    std::unique_ptr<TStandIn> standin;
    TRVRecargaOnline rv;
    QString diario;
    // The provider's port is fixed: one test at a time on this machine holds it, whichever build
    // tree runs it (a test that died leaves a lock its dead process no longer holds).
    QLockFile porta{QDir::tempPath() + QStringLiteral("/mavopdv-recarga-4443.lock")};

    void SetUp() override
    {
        porta.setStaleLockTime(0);
        ASSERT_TRUE(porta.lock());
        ASSERT_DB(db);
        SetConexaoDados(&db.conexao());
        user = std::make_unique<TScriptedUser>();
        diario = home.file("diario");
        const int chave = ChaveCredenciais();
        config("LoginLoja", Criptografar(kLogin, chave, kAlfabetoCredenciais));
        config("NomePrimario", Criptografar(kNome, chave, kAlfabetoCredenciais));
        config("SenhaPrimaria", Criptografar(kSenha, chave, kAlfabetoCredenciais));
        config("HostRecarga", "127.0.0.1");
        config("CARecarga", TestEnv::binaryDir() + "/testpki/ca.pem");
        config("TempoLimiteRecarga", "20");
    }
    void TearDown() override
    {
        standin.reset();
        // Every request and reply body of the test, for outside checks.
        for (const QString &n : QDir(diario).entryList(QDir::Files, QDir::Name)) {
            QFile f(diario + "/" + n);
            if (f.open(QIODevice::ReadOnly)) TestEnv::keepDocument(QStringLiteral("topup"), TestEnv::currentTestName() + "/" + n, f.readAll());
        }
        RecargaUtil::SetProgramaCurl(QString());
        SetConexaoDados(nullptr);
        user.reset();
        porta.unlock();
    }
    void config(const QString &chave, const QString &valor)
    {
        SetConfig(QStringLiteral("Regarga"), chave, valor, db.conexao(), true);
    }
    void iniciar(const QStringList &extra = {})
    {
        standin.reset();
        standin = std::make_unique<TStandIn>(diario, QStringList{"--login", kLogin, "--nome", kNome, "--senha", kSenha} + extra);
        ASSERT_TRUE(standin->pronto());
    }
    // The request bodies the stand-in received, in order.
    QList<QByteArray> corpos()
    {
        QList<QByteArray> l;
        const QStringList nomes = QDir(diario).entryList({"*-pedido.txt"}, QDir::Files, QDir::Name);
        for (const QString &n : nomes) {
            QFile f(diario + "/" + n);
            if (f.open(QIODevice::ReadOnly)) l << f.readAll();
        }
        return l;
    }
    template <class T> T *como(const std::unique_ptr<TRetorno> &r) { return dynamic_cast<T *>(r.get()); }
};
