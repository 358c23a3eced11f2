/*
 * Runs the program's one scale over a shared Estado. The driver signals a reading to aoLerPeso,
 * which stores the weight, derives the status from it and refreshes the bound widgets; LerPeso
 * asks for a reading and waits until that handler sets lido. GetInstance(true) loads the settings
 * and leaves the port closed, so Conectar comes after it. A weight of zero or less stands for a
 * status, which GetSituacao works out.
 */
#include "counter/Balanca.h"

#include "core/ClassErrors.h"
#include "core/Clock.h"
#include "core/ConfigIni.h"
#include "core/Conversion.h"
#include "core/DeviceWait.h"
#include "counter/DriverBalanca.h"
#include "ui/EditEx.h"

#include <QLabel>
#include <QPointer>
#include <cmath>
#include <memory>

namespace {
constexpr int kTempoLeituraPadrao = 2000;
constexpr int kPassoRealMs = 4;    // each step of the wait looks at the line this long
constexpr int kPassoMs = 10;       // and moves a test clock this far when no real time passed

// The unit's state, once for the run.
struct Estado {
    std::unique_ptr<TBalancaFx> instancia;
    std::unique_ptr<TDriverBalanca> driver;
    Currency peso;
    QPointer<TEditEx> edit;
    QPointer<QLabel> label;
    bool lido = false;           // a reading arrived during the current LerPeso
    int tempoLeitura = kTempoLeituraPadrao;
};
Estado &estado()
{
    static Estado e;
    return e;
}

// Without a driver, before GetInstance or after DeleteInstance, the model counts as none, so
// callers that test it return early instead of using a null pointer.
TFxBALModelo modelo()
{
    Estado &e = estado();
    return e.driver ? e.driver->config().modelo : TFxBALModelo::balNenhum;
}

// The weight-read event.
void aoLerPeso(double kg)
{
    Estado &e = estado();
    e.lido = true;
    // Stored before GetSituacao is asked, since the status is worked out from this field.
    e.peso = Currency::fromDouble(kg);
    TBalancaFx &b = *e.instancia;
    const TTipoSituacao s = b.GetSituacao();
    // The code of a failed reading does not reach the edit, which shows 0 while the label gives
    // the reason.
    if (e.edit) e.edit->setText(s == TTipoSituacao::tsOk ? CurrencyToText(e.peso) : QStringLiteral("0"));
    if (e.label) {
        e.label->setVisible(s != TTipoSituacao::tsOk);
        e.label->setText(TBalancaFx::Mensagem(s));
    }
}
}

TBalancaFx::TBalancaFx()
{
    throw EMavoError(QStringLiteral("Para obter um TBalancaFx invoque o método GetIntance"));
}

TBalancaFx &TBalancaFx::GetInstance(bool Limpar)
{
    Estado &e = estado();
    try {
        if (!e.instancia) {
            e.driver = std::make_unique<TDriverBalanca>();
            // The handler uses instancia, created on the next line, so no reading may be signalled
            // before that.
            QObject::connect(e.driver.get(), &TDriverBalanca::leitura, [](double kg) { aoLerPeso(kg); });
            e.instancia.reset(new TBalancaFx(Privado{}));
        }
        if (Limpar) {
            // The port is closed before the settings change. A call with false skips this whole
            // block, even the first call, and the driver then has no settings from the file.
            if (e.driver->ativo()) e.driver->desativar();
            TBalanca &cfg = TConfigIni::GetInstance().Balanca();
            e.driver->configurar({cfg.Modelo(), cfg.Porta(), cfg.Baud(), cfg.Data(), cfg.Parity(), cfg.Stop(), cfg.HandShake()});
            e.driver->SetMonitorar(true);
            e.peso = Currency(0);
        }
    } catch (const EMavoError &x) {
        throw EMavoError(ErrorChain::wrapColon(QStringLiteral("TBalancaFx.GetInstance"), x.message()));
    }
    return *e.instancia;
}

void TBalancaFx::DeleteInstance()
{
    Estado &e = estado();
    // The driver goes first, so its signal cannot reach aoLerPeso after the instance is gone.
    // References from GetInstance end here; the reading time stays as set.
    e.driver.reset();
    e.instancia.reset();
    e.peso = Currency(0);
    e.edit = nullptr;
    e.label = nullptr;
}

void TBalancaFx::SetTempoLeitura(int ms) { estado().tempoLeitura = ms > 0 ? ms : kTempoLeituraPadrao; }

void TBalancaFx::Conectar()
{
    Estado &e = estado();
    try {
        if (modelo() == TFxBALModelo::balNenhum) {
            e.peso = Currency(0);
            return;
        }
        if (e.driver->ativo()) e.driver->desativar();
        e.driver->ativar();
    } catch (const EMavoError &x) {
        throw EMavoError(ErrorChain::wrapColon(QStringLiteral("TBalancaFx.Conectar"), x.message()));
    }
}

void TBalancaFx::Desconectar()
{
    if (estado().driver) estado().driver->desativar();
}

void TBalancaFx::LerPeso()
{
    Estado &e = estado();
    try {
        if (modelo() == TFxBALModelo::balNenhum) return;
        // Nothing read yet: a scale that stays silent must not leave the last customer's weight.
        e.peso = Currency::fromDouble(TDriverBalanca::kSemComunicacao);
        e.lido = false;
        if (e.driver->solicitar()) {
            DeviceWait::TDeviceWaitGuard espera;
            const qint64 inicio = Clock::elapsedMs();
            // lido changes inside pump or aguardar, when the driver's signal runs aoLerPeso. A
            // driver that is no longer active ends the wait early.
            while (!e.lido && e.driver->ativo() && Clock::elapsedMs() - inicio < e.tempoLeitura) {
                DeviceWait::pump();
                if (e.lido) break;
                const qint64 antes = Clock::elapsedMs();
                e.driver->aguardar(kPassoRealMs);
                // A test clock that stands still would never reach the limit: at 10 ms a pass,
                // 2000 ms take 200 passes.
                if (Clock::elapsedMs() == antes) Clock::sleep(kPassoMs);
            }
        }
        // Silence and a refused request go through the same handler as a real reading, so the edit
        // and label are updated too.
        if (!e.lido) aoLerPeso(TDriverBalanca::kSemComunicacao);
    } catch (const EMavoError &x) {
        throw EMavoError(ErrorChain::wrapColon(QStringLiteral("TBalancaFx.LerPeso"), x.message()));
    }
}

Currency TBalancaFx::GetPeso() const { return estado().peso; }

TTipoSituacao TBalancaFx::GetSituacao() const
{
    if (modelo() == TFxBALModelo::balNenhum) return TTipoSituacao::tsNaoConfigurado;
    const Currency peso = estado().peso;
    // Must come before the switch: 0.250 kg truncates to 0 and would read as tsSemProduto.
    if (peso > Currency(0)) return TTipoSituacao::tsOk;
    // Dividing the raw value by Scale gives whole units, so a stored -10 selects case -10; a code
    // not listed counts as no communication.
    switch (peso.truncated(0).raw() / Currency::Scale) {
    case 0: return TTipoSituacao::tsSemProduto;
    case -1: return TTipoSituacao::tsPesoInstavel;
    case -2: return TTipoSituacao::tsPesoNegativo;
    case -10: return TTipoSituacao::tsSobrePeso;
    default: return TTipoSituacao::tsSemComunicacao;
    }
}

QString TBalancaFx::Mensagem(TTipoSituacao s)
{
    switch (s) {
    case TTipoSituacao::tsNaoConfigurado: return QStringLiteral("Balança não configurada.");
    case TTipoSituacao::tsOk: return QStringLiteral("Leitura Ok.");
    case TTipoSituacao::tsSemProduto: return QStringLiteral("Coloque o produto sobre a Balança.");
    case TTipoSituacao::tsPesoInstavel: return QStringLiteral("Peso Instável.");
    case TTipoSituacao::tsPesoNegativo: return QStringLiteral("Peso Negativo.");
    case TTipoSituacao::tsSobrePeso: return QStringLiteral("Sobrepeso.");
    case TTipoSituacao::tsSemComunicacao: break;
    }
    return QStringLiteral("Sem comunicação com a Balança.");
}

QString TBalancaFx::GetMensagem() const { return Mensagem(GetSituacao()); }

// Binding does not write the current weight; the widget changes at the next reading.
void TBalancaFx::SetEdit(TEditEx *Value) { estado().edit = Value; }
void TBalancaFx::SetLabel(QLabel *Value) { estado().label = Value; }
