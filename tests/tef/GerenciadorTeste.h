/*
 * Lets payment tests drive the component without a payment library or a fiscal printer. The
 * manager's finishing calls only append text to a list, and the fixture answers the component's
 * events from plain fields. A test sets those fields, writes backup files through the manager's
 * own naming, runs the component and compares the recorded lists. The clock and the delete-failure
 * hook are global, so SetUp installs the clock and TearDown clears both.
 */
#pragma once
#include "tef/TEFComponente.h"
#include "tef/TEFErros.h"
#include "core/Clock.h"
#include "support/TestEnv.h"

#include <QDir>
#include <QStringList>
#include <gtest/gtest.h>

// A manager that records its finishing calls ("CNF <nsu> <doc>", "NCN ...", "CNC ...").
class TGerenciadorTeste : public TFxTEFDClass {
public:
    explicit TGerenciadorTeste(QObject *owner) : TFxTEFDClass(owner, TFxTEFDTipo::gpCliSiTef, QStringLiteral("CliSiTef"))
    {
        // The response object has to be of the CliSiTef kind, to match the type passed to the
        // base.
        fpResp = std::make_unique<TFxTEFDRespCliSiTef>();
    }
    QStringList chamadas;
    bool cncOk = true;
    int falharCNF = 0;   // this many CNF calls raise first

    void Inicializar() override { SetInicializado(true); }
    void VerificarRequisicaoIniciada() override {}
    bool CRT(Currency, const QString &, const QString &, int) override { return true; }
    bool ADM() override { return true; }
    void CNF(const QString &, const QString &nsu, const QString &, const QString &doc) override
    {
        // Recorded before the failure is raised, so a failed attempt is in the list too: with
        // falharCNF = 1, two calls leave two CNF lines and only the first throws.
        chamadas << QStringLiteral("CNF %1 %2").arg(nsu, doc);
        if (falharCNF > 0) {
            --falharCNF;
            throw EFxTEFDErro(QStringLiteral("rede fora"));
        }
    }
    void NCN(const QString &, const QString &nsu, const QString &, Currency valor, const QString &doc) override
    {
        // The amount is part of the text, so a test also checks which value was undone.
        chamadas << QStringLiteral("NCN %1 %2 %3").arg(nsu, doc, valor.toString(2));
    }
    bool CNC(const QString &, const QString &nsu, const QDateTime &, Currency) override
    {
        chamadas << QStringLiteral("CNC %1").arg(nsu);
        return cncOk;
    }
    using TFxTEFDClass::CNF;
    using TFxTEFDClass::NCN;
};

// The component with the test manager, a backup folder in a fresh data folder, a manual clock,
// every event answered: the register state from `estado`, messages recorded in `mensagens`.
class TEFFixture : public ::testing::Test {
protected:
    void SetUp() override
    {
        Clock::install(&relogio);
        tef.PathBackup = home.file(QStringLiteral("TEF"));
        QDir().mkpath(tef.PathBackup);
        // Ownership moves to the component; the raw pointer only lets tests reach the recorded
        // calls and the switches.
        gerenciador = static_cast<TGerenciadorTeste *>(&tef.AdicionarGerenciador(std::make_unique<TGerenciadorTeste>(&tef)));
        tef.SetGPAtual(TFxTEFDTipo::gpCliSiTef);
        tef.OnExibeMsg = [this](TFxTEFDOperacaoMensagem op, const QString &m, int &r) {
            mensagens << QStringLiteral("%1|%2").arg(int(op)).arg(m);
            momentos << relogio.now();
            r = respostaMsg;
        };
        tef.OnInfoECF = [this](TFxTEFDInfoECF op, QString &r) {
            // Any request other than the state and the subtotal gets totalPago.
            if (op == TFxTEFDInfoECF::ineEstadoECF) r = estado;
            else if (op == TFxTEFDInfoECF::ineSubTotal) r = subTotal;
            else r = totalPago;
        };
        tef.OnComandaECF = [this](TFxTEFDOperacaoECF op, TFxTEFDResp &, int &r) {
            comandos << NomeOperacaoECF(op);
            r = 1;
        };
        tef.OnComandaECFImprimeVia = [this](TFxTEFDTipoRelatorio, int via, const QStringList &img, int &r) {
            // Via 1 with the lines A and B is recorded as "1:A/B".
            vias << QStringLiteral("%1:%2").arg(via).arg(img.join(QLatin1Char('/')));
            r = retornoImpressao;
        };
        tef.OnComandaECFAbreVinculado = [](const QString &, const QString &, Currency, int &r) { r = 1; };
        tef.OnAguardaResp = [](const QString &, int, bool &) {};
    }
    void TearDown() override
    {
        TEFArquivos::DefinirFalhaApagar({});
        // The installed clock is a member of the fixture, so the global pointer must be cleared
        // before the fixture is destroyed.
        Clock::install(nullptr);
    }

    // A backup file of a payment response.
    QString backup(int numero, const QString &nsu, const QString &doc, bool cnfEnviado = false,
                   const QString &header = QStringLiteral("CRT"))
    {
        TFxTEFArquivo a;
        a.GravaInformacao(899, 100, header);
        a.GravaInformacao(899, 102, doc);
        // Amounts are stored in cents: this is a payment of 100,00.
        a.GravaInformacao(899, 103, QStringLiteral("10000"));
        a.GravaInformacao(899, 1, cnfEnviado ? QStringLiteral("S") : QStringLiteral("N"));
        a.GravaInformacao(134, 0, nsu);
        a.GravaInformacao(121, 0, QStringLiteral("VIA CLIENTE"));
        const QString nome = gerenciador->NomeArquivoBackup(numero);
        a.GravarArquivo(nome);
        return nome;
    }
    QStringList arquivos() const
    {
        return QDir(tef.PathBackup).entryList(QDir::Files, QDir::Name);
    }

    // tef is declared after the folder and the clock, so it is destroyed before them.
    TTestHome home;
    TManualClock relogio{QDateTime(QDate(2026, 12, 16), QTime(10, 0))};
    TFxTEFD tef;
    TGerenciadorTeste *gerenciador = nullptr;
    QString estado = QStringLiteral("N"), subTotal = QStringLiteral("100,00"), totalPago = QStringLiteral("0");
    int respostaMsg = 1, retornoImpressao = 1;
    QStringList mensagens, comandos, vias;
    QList<QDateTime> momentos;
};
