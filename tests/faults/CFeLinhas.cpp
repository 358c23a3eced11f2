// The counter's CF-e cancellations against the device as a peer: the SAT on its stand-in library and
// the MF-e behind the stand-in Integrador; the open sale's F8 and an earlier sale's F8, the device's
// reply lost after it acted (and the device busy when asked), or the sale's rows refused once it had
// cancelled; then the cashier's next key. Each row asserts what the device holds (its journal, its
// documents) and the committed rows: one cancellation per CF-e, the sale cancelled exactly then.
#include "CFeSemRespostaFixture.h"
#include "Matriz.h"

namespace {

// A fixture of the CF-e station run as an object by the row: set up, the row's body, torn down.
template <class F>
class TEstacao : public F {
public:
    void TestBody() override {}
    bool Iniciar()
    {
        F::SetUp();
        return !::testing::Test::HasFatalFailure();
    }
    void Encerrar() { F::TearDown(); }
    using F::cancelarAnterior;
    using F::cancelarComRespostaPerdida;
};

template <class F>
void naEstacao(const std::function<void(TEstacao<F> &)> &corpo)
{
    TEstacao<F> f;
    if (f.Iniciar()) corpo(f);
    f.Encerrar();
}

const QString kCanceladaNoDispositivo = QStringLiteral("O CF-e %1 desta venda foi cancelado no SAT/MFe: a venda foi cancelada.");
const QString kAnteriorSemResposta =
    QStringLiteral("O cancelamento do CF-e %1 ficou sem resposta do SAT/MFe: a venda não foi cancelada. Confira com F8 depois.");
const QString kAnteriorLinhasRecusadas = QStringLiteral("O CF-e %1 foi cancelado no SAT, mas a venda não pôde ser cancelada:\r");

const QString kAberta = QStringLiteral("Venda balcão (CF-e): F8 da venda aberta");
const QString kAnterior = QStringLiteral("Venda balcão (CF-e): F8 de venda anterior");
const QString kF6 = QStringLiteral("F6");

const matriz::TRegistro linhas{
    {kAberta, matriz::par::Sat, matriz::falha::RespostaPerdida, matriz::passo::MesmaTecla,
     [] { naEstacao<CFeSemRespostaTest>([](auto &f) { f.cancelarComRespostaPerdida(Qt::Key_F8, kCancelar); }); }},
    {kAberta, matriz::par::Sat, matriz::falha::RespostaPerdida, kF6,
     [] { naEstacao<CFeSemRespostaTest>([](auto &f) { f.cancelarComRespostaPerdida(Qt::Key_F6, kCanceladaNoDispositivo); }); }},
    {kAberta, matriz::par::Integrador, matriz::falha::RespostaPerdida, matriz::passo::MesmaTecla,
     [] { naEstacao<CFeSemRespostaMFeTest>([](auto &f) { f.cancelarComRespostaPerdida(Qt::Key_F8, kCancelar); }); }},
    {kAberta, matriz::par::Integrador, matriz::falha::RespostaPerdida, kF6,
     [] { naEstacao<CFeSemRespostaMFeTest>([](auto &f) { f.cancelarComRespostaPerdida(Qt::Key_F6, kCanceladaNoDispositivo); }); }},
    {kAnterior, matriz::par::Sat, matriz::falha::RespostaPerdida, matriz::passo::MesmaTecla,
     [] { naEstacao<CFeSemRespostaTest>([](auto &f) { f.cancelarAnterior("perder_resposta\n", false, kAnteriorSemResposta); }); }},
    {kAnterior, matriz::par::Integrador, matriz::falha::RespostaPerdida, matriz::passo::MesmaTecla,
     [] { naEstacao<CFeSemRespostaMFeTest>([](auto &f) { f.cancelarAnterior("perder_resposta\n", false, kAnteriorSemResposta); }); }},
    // The device cancelled, the sale's rows were refused: sent again, the cancellation would meet
    // the device's "already cancelled" (07002); the next F8 asks first and sends nothing.
    {kAnterior, matriz::par::Sat, matriz::falha::Duplicado, matriz::passo::MesmaTecla,
     [] { naEstacao<CFeSemRespostaTest>([](auto &f) { f.cancelarAnterior({}, true, kAnteriorLinhasRecusadas); }); }},
};

} // namespace
