/*
 * Drives the counter's scale driver against a simulated serial scale and checks the situation,
 * message, weight, bound edit and bound label that result. The fixture points a freshly set up
 * driver at the simulator's port. A test then connects, sets the simulator's grams and mode, and
 * either asks with LerPeso or lets an unasked frame arrive through the event loop. The simulator's
 * request count tells the two apart, and waits are measured on the installed clock, not on real
 * time.
 */
#include "CounterTestSupport.h"
#include "core/ClassErrors.h"
#include "core/Clock.h"
#include "core/ConfigIni.h"
#include "counter/Balanca.h"
#include "support/TestEnv.h"
#include "ui/EditEx.h"

#include "ScaleSim.h"

#include <QLabel>
#include <QSerialPort>
#include <QTest>
#include <gtest/gtest.h>

namespace {
using Modo = TScaleSim::Modo;

// A scale on a pseudo-terminal, configured as the station's scale (model 1), a manual clock, and an
// edit and a label bound to the scale.
class BalancaTest : public ::testing::Test {
protected:
    TTestHome home;
    TManualClock clock{QDateTime(QDate(2026, 3, 2), QTime(9, 0))};
    TScaleSim sim;
    TEditEx edit;
    QLabel label;

    // Both singletons are dropped first, so no settings or reading carry over from an earlier
    // test. The simulator must be running before configurar, which needs its port name.
    void SetUp() override
    {
        Clock::install(&clock);
        TConfigIni::DeleteInstance();
        TBalancaFx::DeleteInstance();
        ASSERT_TRUE(sim.iniciar()) << sim.erro();
        configurar(TFxBALModelo::balENQ, QString::fromStdString(sim.porta()));
    }
    // Runs before the fixture's members are destroyed, so the driver is gone while the edit, label
    // and clock it was given still exist.
    void TearDown() override
    {
        TBalancaFx::DeleteInstance();
        TConfigIni::DeleteInstance();
        Clock::install(nullptr);
    }
    // The settings are written before GetInstance(true), which sets the driver up again; the edit
    // and label are bound after that.
    TBalancaFx &configurar(TFxBALModelo modelo, const QString &porta)
    {
        TBalanca &b = TConfigIni::GetInstance().Balanca();
        b.SetModelo(modelo);
        b.SetPorta(porta);
        TBalancaFx &balanca = TBalancaFx::GetInstance(true);
        balanca.SetEdit(&edit);
        balanca.SetLabel(&label);
        return balanca;
    }
    // Passing false fetches the driver as it stands; true would set it up again and lose the
    // reading.
    TBalancaFx &balanca() { return TBalancaFx::GetInstance(false); }
    // Lets the program's events run until the bound edit shows the text (a reading that comes on
    // its own, not asked by LerPeso).
    bool editMostra(const QString &texto) { return QTest::qWaitFor([&] { return edit.text() == texto; }, 5000); }
};
}

TEST_F(BalancaTest, EachFrameGivesItsStatusMessageWeightAndDisplay)
{
    struct Caso {
        const char *nome;
        Modo modo;
        int gramas;
        TTipoSituacao situacao;
        QString mensagem;
        // A failed reading carries a negative code here instead of a weight, such as -1 for
        // unstable, while the edit shows 0. The situation therefore has to be looked at before the
        // number is used.
        Currency peso;
        QString edit;
    };
    // Grams become kilograms with a decimal comma in the edit: 1235 gives 1.235 and shows as
    // 1,235.
    const Caso casos[] = {
        {"1,235 kg", Modo::Peso, 1235, TTipoSituacao::tsOk, "Leitura Ok.", Currency::parse("1.235"), "1,235"},
        {"nothing on the plate", Modo::Peso, 0, TTipoSituacao::tsSemProduto, "Coloque o produto sobre a Balança.", 0, "0"},
        {"unstable", Modo::Instavel, 0, TTipoSituacao::tsPesoInstavel, "Peso Instável.", -1, "0"},
        {"negative", Modo::Negativo, 0, TTipoSituacao::tsPesoNegativo, "Peso Negativo.", -2, "0"},
        {"overload", Modo::Sobrepeso, 0, TTipoSituacao::tsSobrePeso, "Sobrepeso.", -10, "0"},
        {"garbled frame", Modo::Corrompido, 0, TTipoSituacao::tsSemComunicacao, "Sem comunicação com a Balança.", -9, "0"},
        {"frame split over three writes", Modo::Dividido, 20005, TTipoSituacao::tsOk, "Leitura Ok.", Currency::parse("20.005"), "20,005"},
        {"a gram", Modo::Peso, 1, TTipoSituacao::tsOk, "Leitura Ok.", Currency::parse("0.001"), "0,001"},
    };
    TBalancaFx &b = balanca();
    b.Conectar();
    for (const Caso &c : casos) {
        SCOPED_TRACE(c.nome);
        sim.definirGramas(c.gramas);
        sim.definirModo(c.modo);
        // Several cases in a row expect 0, so a marker text proves that this reading wrote to the
        // edit.
        edit.setText("x");
        const int pedidos = sim.pedidos();
        b.LerPeso();
        EXPECT_EQ(sim.pedidos(), pedidos + 1);
        EXPECT_EQ(b.GetSituacao(), c.situacao);
        EXPECT_EQ(b.GetMensagem(), c.mensagem);
        EXPECT_EQ(b.GetPeso(), c.peso);
        EXPECT_EQ(edit.text(), c.edit);
        // The label is hidden only for a good reading, yet its text is still updated then.
        EXPECT_EQ(label.isHidden(), c.situacao == TTipoSituacao::tsOk);
        EXPECT_EQ(label.text(), c.mensagem);
    }
}

TEST_F(BalancaTest, NoScaleConfiguredNeitherOpensNorAsks)
{
    // The port is a working one, so only the missing model can keep the driver from asking.
    TBalancaFx &b = configurar(TFxBALModelo::balNenhum, QString::fromStdString(sim.porta()));
    EXPECT_EQ(b.GetSituacao(), TTipoSituacao::tsNaoConfigurado);
    EXPECT_EQ(b.GetMensagem(), "Balança não configurada.");
    EXPECT_NO_THROW(b.Conectar());
    b.LerPeso();
    EXPECT_EQ(sim.pedidos(), 0);
    EXPECT_EQ(b.GetPeso(), Currency(0));
    EXPECT_EQ(b.GetMensagem(), "Balança não configurada.");
    EXPECT_EQ(erroDe([] { TBalancaFx(); }), "Para obter um TBalancaFx invoque o método GetIntance");
}

TEST_F(BalancaTest, SettingUpAgainAfterAReadingStartsFromNoProduct)
{
    TBalancaFx &b = balanca();
    b.Conectar();
    sim.definirGramas(1235);
    b.LerPeso();
    ASSERT_EQ(b.GetSituacao(), TTipoSituacao::tsOk);
    TBalancaFx::GetInstance(true);
    // Read through the reference taken earlier: setting up again resets the same object.
    EXPECT_EQ(b.GetPeso(), Currency(0));
    EXPECT_EQ(b.GetSituacao(), TTipoSituacao::tsSemProduto);
}

// A silent scale must not leave the last customer's weight standing: the wait ends at 2000 ms on
// the program clock with no communication, and edit and label say so.
TEST_F(BalancaTest, ASilentScaleNeverKeepsTheEarlierWeight)
{
    TBalancaFx &b = balanca();
    b.Conectar();
    sim.definirGramas(1235);
    const qint64 antes = clock.elapsedMs();
    b.LerPeso();
    ASSERT_EQ(b.GetSituacao(), TTipoSituacao::tsOk);
    EXPECT_LT(clock.elapsedMs() - antes, 2000) << "an answered reading does not wait out the time";

    sim.definirModo(Modo::Silencio);
    const qint64 inicio = clock.elapsedMs();
    b.LerPeso();
    const qint64 esperado = clock.elapsedMs() - inicio;
    EXPECT_GE(esperado, 2000);
    // The 100 ms margin allows for the step in which the wait notices its end: 2050 passes, 2100
    // does not.
    EXPECT_LT(esperado, 2100);
    EXPECT_EQ(b.GetSituacao(), TTipoSituacao::tsSemComunicacao);
    EXPECT_EQ(b.GetMensagem(), "Sem comunicação com a Balança.");
    EXPECT_EQ(edit.text(), "0");
    EXPECT_FALSE(label.isHidden());
    EXPECT_EQ(label.text(), "Sem comunicação com a Balança.");
}

TEST_F(BalancaTest, AnAnswerAfterTheWaitIsAnOrdinaryReading)
{
    TBalancaFx::SetTempoLeitura(300);
    TBalancaFx &b = balanca();
    b.Conectar();
    sim.definirGramas(850);
    sim.definirModo(Modo::Atrasado);
    b.LerPeso();
    // The wait is a static setting that outlives this test, so it is put back before any check can
    // end the test early.
    TBalancaFx::SetTempoLeitura(0);
    EXPECT_EQ(b.GetSituacao(), TTipoSituacao::tsSemComunicacao);
    EXPECT_EQ(edit.text(), "0");
    // The held answer arrives with no LerPeso running; 850 g shows as 0,85, without a trailing
    // zero.
    sim.liberar();
    ASSERT_TRUE(editMostra("0,85"));
    EXPECT_EQ(b.GetSituacao(), TTipoSituacao::tsOk);
    EXPECT_TRUE(label.isHidden());
}

TEST_F(BalancaTest, FramesSentUnaskedCountAsReadings)
{
    TBalancaFx &b = balanca();
    b.Conectar();
    sim.definirGramas(2500);
    sim.enviarQuadro();
    ASSERT_TRUE(editMostra("2,5"));
    EXPECT_EQ(b.GetPeso(), Currency::parse("2.5"));
    // The edit holds 2,5 at this point, so waiting for 0 can only succeed through the second
    // frame.
    sim.definirModo(Modo::Instavel);
    sim.enviarQuadro();
    ASSERT_TRUE(editMostra("0"));
    EXPECT_EQ(b.GetMensagem(), "Peso Instável.");
    EXPECT_EQ(sim.pedidos(), 0);
}

TEST_F(BalancaTest, ALineThatHangsUpIsNoCommunicationAndReconnectingSaysWhy)
{
    TBalancaFx &b = balanca();
    b.Conectar();
    sim.definirGramas(1235);
    b.LerPeso();
    ASSERT_EQ(b.GetSituacao(), TTipoSituacao::tsOk);
    const QString porta = QString::fromStdString(sim.porta());
    sim.desligar();
    // A lost line is a situation for LerPeso but an exception for Conectar.
    EXPECT_NO_THROW(b.LerPeso());
    EXPECT_EQ(b.GetSituacao(), TTipoSituacao::tsSemComunicacao);
    const QString erro = erroDe([&] { b.Conectar(); });
    EXPECT_TRUE(erro.startsWith("TBalancaFx.Conectar: Não foi possível abrir a porta " + porta + " da balança: ")) << erro.toStdString();
}

TEST_F(BalancaTest, APortThatCannotOpenIsAReadableErrorAndReadingsStillAnswer)
{
    TBalancaFx &b = configurar(TFxBALModelo::balENQ, "/dev/ttyMavoNaoExiste0");
    EXPECT_EQ(erroDe([&] { b.Conectar(); }),
              "TBalancaFx.Conectar: Não foi possível abrir a porta /dev/ttyMavoNaoExiste0 da balança: porta não encontrada.");
    EXPECT_NO_THROW(b.LerPeso());
    EXPECT_EQ(b.GetSituacao(), TTipoSituacao::tsSemComunicacao);
    EXPECT_EQ(edit.text(), "0");

    // The port is valid again, which leaves the unknown model number as the sole cause of the
    // error.
    configurar(TFxBALModelo(7), QString::fromStdString(sim.porta()));
    EXPECT_EQ(erroDe([&] { b.Conectar(); }), "TBalancaFx.Conectar: Modelo de balança 7 não suportado.");
}

TEST_F(BalancaTest, APortHeldByAnotherProgramIsBusy)
{
    // QSerialPort opens a port exclusively, and this one stays open until the test ends.
    QSerialPort outro(QString::fromStdString(sim.porta()));
    ASSERT_TRUE(outro.open(QIODevice::ReadWrite));
    const QString erro = erroDe([&] { balanca().Conectar(); });
    EXPECT_TRUE(erro.endsWith("da balança: porta em uso por outro programa.")) << erro.toStdString();
}

TEST_F(BalancaTest, ADestroyedEditOrLabelIsNeverTouched)
{
    auto *e = new TEditEx;
    auto *l = new QLabel;
    TBalancaFx &b = balanca();
    b.SetEdit(e);
    b.SetLabel(l);
    // Both widgets die while still bound, before the reading that would write to them.
    delete e;
    delete l;
    b.Conectar();
    sim.definirGramas(500);
    b.LerPeso();
    EXPECT_EQ(b.GetSituacao(), TTipoSituacao::tsOk);
}
