// The counter's CF-e sale (F6) against the device as a peer: the SAT on its stand-in library and
// the MF-e behind the stand-in Integrador; the sale never reaching the device, its reply lost after
// the device issued, the answer coming after the program's wait, or a refusal of the device; then
// the cashier's next key. Each row asserts what the device holds (its journal, its documents) and
// the committed rows: at most one CF-e per sale, the sale finished exactly when its CF-e stands
// (cancelled when the device holds the CF-e cancelled), the card confirmed only with a finished
// sale, and every message the cashier read.
#include "CFeSemRespostaFixture.h"
#include "Matriz.h"

namespace {

enum class TFalha { SemResposta, RespostaPerdida, Atrasada, Recusa };
enum class TPasso { MesmaTecla, F8, Reiniciar };

const QStringList kRecobrado{QStringLiteral("cobranca 000001"), QStringLiteral("desfeita 000001"), QStringLiteral("cobranca 000002"),
                             QStringLiteral("confirmacao ttDebito 000002")};

// The CF-e station run as an object by the row: set up, the row's body, torn down.
template <class F>
class TVendaCFe : public F {
public:
    void TestBody() override {}
    bool Iniciar()
    {
        F::SetUp();
        return !::testing::Test::HasFatalFailure();
    }
    void Encerrar() { F::TearDown(); }
    using F::cancelarAnterior;

    // The row: the sale's F6 meets `falha`, then the cashier's `passo`; the sale ends finished
    // (else cancelled) and the card client's journal reads `diario`.
    void executar(TFalha falha, TPasso passo, bool finalizada, const QStringList &diario)
    {
        this->novoCaso();
        const int chamadasAntes = int(this->chamadas().size());
        const QStringList emitidos = this->documentos(false), cancelados = this->documentos(true);
        TfrmVendaBalcao *w = primeira(falha);
        ASSERT_NE(w, nullptr);
        seguinte(falha, passo, w);
        ASSERT_NE(w, nullptr);

        const QStringList doCaso = this->chamadas().mid(chamadasAntes);
        const std::string diarioDoCaso = doCaso.join(QLatin1Char(' ')).toStdString();
        QStringList novos = this->documentos(false), canc = this->documentos(true);
        for (const QString &k : emitidos) novos.removeOne(k);
        for (const QString &k : cancelados) canc.removeOne(k);
        // One CF-e at most: never a second sale issued for this one.
        ASSERT_LE(novos.size(), 1) << diarioDoCaso;
        EXPECT_EQ(doCaso.filter(QStringLiteral("EnviarDadosVenda 06000")).size(), novos.size()) << diarioDoCaso;
        const QString chave = novos.value(0);
        if (finalizada) {
            ASSERT_EQ(novos.size(), 1) << diarioDoCaso;
            EXPECT_TRUE(canc.isEmpty()) << diarioDoCaso;
            EXPECT_EQ(this->vendas(), QStringLiteral("F E ") + chave);
            EXPECT_EQ(this->movimentos(), QStringLiteral("CFe %1 %2").arg(this->numeroCFe(chave), chave));
        } else {
            // Cancelled: the CF-e it had, if any, cancelled on the device once.
            EXPECT_EQ(canc.size(), novos.size()) << diarioDoCaso;
            EXPECT_EQ(doCaso.filter(QStringLiteral("CancelarUltimaVenda 07000")).size(), novos.size()) << diarioDoCaso;
            EXPECT_EQ(this->vendas(), novos.isEmpty() ? QStringLiteral("C -") : QStringLiteral("C C ") + chave);
            EXPECT_EQ(this->movimentos(), QString());
        }
        EXPECT_EQ(this->tef->diario, diario);
        EXPECT_TRUE(this->tef->pendentes().isEmpty());
        EXPECT_FALSE(QFile::exists(TSat::ArquivoVendaPendente()));
        EXPECT_FALSE(QFile::exists(TSat::ArquivoCancelamentoPendente()));
        EXPECT_EQ(w->Venda()->GetDados()->Itens.Count(), 0);
        this->fechar(w);
    }

    // An earlier sale's CF-e (a cash sale) whose cancellation never reached the device: asked, the
    // device knows no such session, so the sale stands and the cashier reads the device's answer;
    // the next F8 (after a restart when `reiniciar`) cancels it, one cancellation on the device.
    void anteriorSemResposta(bool reiniciar)
    {
        this->novoCaso();
        const QStringList emitidos = this->documentos(false), cancelados = this->documentos(true);
        TfrmVendaBalcao *w = this->abrir();
        ASSERT_NE(w, nullptr);
        w->TimerServico().stop();
        {
            TScriptedUser u;
            u.expectMessage(kPagar, IUserInteraction::IdYes);
            this->arroz(w);
            pagar();
            this->tecla(w, Qt::Key_F6);
            EXPECT_TRUE(u.allConsumed());
        }
        QStringList novos = this->documentos(false);
        for (const QString &k : emitidos) novos.removeOne(k);
        ASSERT_EQ(novos.size(), 1);
        const QString chave = novos[0];
        EXPECT_EQ(this->vendas(), QStringLiteral("F E ") + chave);
        const int chamadasAntes = int(this->chamadas().size());
        {
            TScriptedUser u;
            u.expectMessage(kAnteriores, IUserInteraction::IdYes);
            u.expectMessage(QStringLiteral("Erro ao cancelar CFe\r11003 - "));
            this->dispositivo.falhas("sem_resposta\n");
            quandoAbrir<TfrmCancelamentoCFe>([](TfrmCancelamentoCFe *j) { j->BtnOk()->click(); });
            this->tecla(w, Qt::Key_F8);
            EXPECT_TRUE(u.allConsumed());
            EXPECT_EQ(u.messages().size(), 2) << u.messages().join(QLatin1Char('|')).toStdString();
        }
        EXPECT_EQ(this->vendas(), QStringLiteral("F E ") + chave);
        EXPECT_FALSE(QFile::exists(TSat::ArquivoCancelamentoPendente()));
        if (reiniciar) {
            w = this->reiniciar();
            ASSERT_NE(w, nullptr);
        }
        {
            TScriptedUser u;
            u.expectMessage(kAnteriores, IUserInteraction::IdYes);
            quandoAbrir<TfrmCancelamentoCFe>([](TfrmCancelamentoCFe *j) { j->BtnOk()->click(); });
            this->tecla(w, Qt::Key_F8);
            EXPECT_TRUE(u.allConsumed());
            EXPECT_EQ(u.messages(), QStringList{kAnteriores});
        }
        const QStringList doCaso = this->chamadas().mid(chamadasAntes);
        EXPECT_EQ(doCaso.filter(QStringLiteral("CancelarUltimaVenda")), QStringList{QStringLiteral("CancelarUltimaVenda 07000")})
            << doCaso.join(QLatin1Char(' ')).toStdString();
        QStringList canc = this->documentos(true);
        for (const QString &k : cancelados) canc.removeOne(k);
        EXPECT_EQ(canc.size(), 1);
        EXPECT_EQ(this->vendas(), QStringLiteral("C C ") + chave);
        EXPECT_FALSE(QFile::exists(TSat::ArquivoCancelamentoPendente()));
        this->fechar(w);
    }

protected:
    // The MF-e's Integrador; none on the SAT.
    virtual TIntegradorSimProcesso *integrador() { return nullptr; }

    // A rice paid by debit card and F6, the fault met: the window left with the sale.
    TfrmVendaBalcao *primeira(TFalha falha)
    {
        TIntegradorSimProcesso *sim = integrador();
        if (falha == TFalha::RespostaPerdida && !sim) return this->semResposta();
        if (falha == TFalha::Recusa) {
            TScriptedUser u;
            u.expectMessage(kPagar, IUserInteraction::IdYes);
            u.expectMessage(QStringLiteral("Erro ao Emitir CFe\r6010 - "));
            u.expectMessage(QStringLiteral("As operações TEF já realizadas foram canceladas."));
            TfrmVendaBalcao *w = this->vender(u, "rejeitar 06010\n");
            EXPECT_TRUE(u.allConsumed());
            EXPECT_EQ(u.messages().size(), 3) << u.messages().join(QLatin1Char('|')).toStdString();
            EXPECT_EQ(this->vendas(), QStringLiteral("A -"));
            EXPECT_TRUE(this->tef->pendentes().isEmpty());
            return w;
        }
        // No answer in the wait, and none to the question of its session: the operator declines
        // to ask again and is told the CF-e may have been issued.
        QByteArray dispositivo;
        if (falha == TFalha::RespostaPerdida) {
            // issued, its reply lost, the device busy when first asked
            dispositivo = "perder_resposta\n";
            this->ocupadoAposEspera("EnviarDadosVenda");
        } else if (falha == TFalha::SemResposta && !sim) {
            dispositivo = "sem_resposta\n";
        } else if (!sim) {
            ADD_FAILURE() << "a resposta depois da espera só se produz no Integrador";
            return nullptr;
        } else if (falha == TFalha::SemResposta) {
            sim->falhas("parado\n");
            sim->livre = true;   // nothing is taken: the program's wait runs out on its clock
        } else {
            sim->falhas("tardio\n");
            sim->semResposta = [](const QString &m) { return m.contains(QLatin1String("EnviarDadosVenda")); };
        }
        const qsizetype antes = this->documentos(false).size();
        TScriptedUser u;
        u.expectMessage(kPagar, IUserInteraction::IdYes);
        u.expectTimed(QStringLiteral("Deseja consultar se cupom foi emitido?"), IUserInteraction::IdNo);
        u.expectMessage(QStringLiteral("O CF-e desta venda pode já ter sido emitido (sessão "));
        TfrmVendaBalcao *w = this->vender(u, dispositivo);
        this->clock.onAdvance = this->acompanhamento;
        if (sim) {
            sim->falhas({});
            sim->livre = false;
            sim->semResposta = [](const QString &) { return false; };
        }
        EXPECT_TRUE(u.allConsumed());
        EXPECT_EQ(u.messages().size(), 3) << u.messages().join(QLatin1Char('|')).toStdString();
        EXPECT_EQ(this->vendas(), QStringLiteral("A P"));
        // Issued, late on the MF-e; not at all when it never reached the device.
        EXPECT_EQ(this->documentos(false).size(), antes + (falha == TFalha::SemResposta ? 0 : 1));
        EXPECT_EQ(this->tef->pendentes(), QStringList{QStringLiteral("000001")});
        return w;
    }

    // The cashier's next step: F6 (paying again when the sale was left without a CF-e), F8 of the
    // open sale, or a restart, F4 of the saved sale and F6 paid in cash.
    void seguinte(TFalha falha, TPasso passo, TfrmVendaBalcao *&w)
    {
        const bool semCFe = falha == TFalha::SemResposta || falha == TFalha::Recusa;
        TScriptedUser u;
        QStringList esperadas;
        // The device, asked, knows no such sale: the card is undone and the cashier told.
        const auto desfeito = [&] {
            if (falha != TFalha::SemResposta) return;
            u.expectMessage(QStringLiteral("As operações TEF já realizadas foram canceladas."));
            esperadas << QStringLiteral("As operações TEF já realizadas foram canceladas.");
        };
        switch (passo) {
        case TPasso::MesmaTecla:
            if (semCFe) {
                desfeito();
                u.expectMessage(kPagar, IUserInteraction::IdYes);
                esperadas << kPagar;
                pagarNoCartao();
            }
            this->tecla(w, Qt::Key_F6);
            break;
        case TPasso::F8:
            u.expectMessage(kCancelar, IUserInteraction::IdYes);
            esperadas << kCancelar;
            desfeito();
            this->tecla(w, Qt::Key_F8);
            break;
        case TPasso::Reiniciar:
            w = this->reiniciar();
            if (!w) return;
            this->abrirVendaSalva(w);
            u.expectMessage(kPagar, IUserInteraction::IdYes);
            esperadas << kPagar;
            pagar();
            this->tecla(w, Qt::Key_F6);
            break;
        }
        EXPECT_TRUE(u.allConsumed());
        EXPECT_EQ(u.messages(), esperadas);
    }
};

class TVendaSat : public TVendaCFe<CFeSemRespostaTest> {};
class TVendaMFe : public TVendaCFe<CFeSemRespostaMFeTest> {
protected:
    TIntegradorSimProcesso *integrador() override { return sim.get(); }
};

template <class E>
std::function<void()> linha(TFalha falha, TPasso passo, bool finalizada, const QStringList &diario)
{
    return [=] {
        E f;
        if (f.Iniciar()) f.executar(falha, passo, finalizada, diario);
        f.Encerrar();
    };
}

// An earlier sale's CF-e cancelled from the window without a sale (the fixture's road), the second
// F8 after a restart when `reiniciar`.
template <class E>
std::function<void()> anterior(const QByteArray &falhas, bool recusarLinhas, const QString &primeiro, bool reiniciar)
{
    return [=] {
        E f;
        if (f.Iniciar()) f.cancelarAnterior(falhas, recusarLinhas, primeiro, reiniciar);
        f.Encerrar();
    };
}

const QString kAnterior = QStringLiteral("Venda balcão (CF-e): F8 de venda anterior");
const QString kAnteriorSemResposta =
    QStringLiteral("O cancelamento do CF-e %1 ficou sem resposta do SAT/MFe: a venda não foi cancelada. Confira com F8 depois.");
const QString kAnteriorLinhasRecusadas = QStringLiteral("O CF-e %1 foi cancelado no SAT, mas a venda não pôde ser cancelada:\r");

const QString kF6 = QStringLiteral("Venda balcão (CF-e): F6");
const QString kSatSemEspera = QStringLiteral("a biblioteca do SAT responde na própria chamada: não há espera que se esgote antes da resposta");
const QString kSemDuplicidade =
    QStringLiteral("o SAT/MFe não tem código de duplicidade para a venda: um segundo envio é outro CF-e, por isso nada é enviado de novo "
                   "sem consultar a sessão");

namespace mz = matriz;
const mz::TRegistro linhas{
    // The device never got the sale: asked, it knows no such session; the sale starts afresh.
    {kF6, mz::par::Sat, mz::falha::SemResposta, mz::passo::MesmaTecla, linha<TVendaSat>(TFalha::SemResposta, TPasso::MesmaTecla, true, kRecobrado)},
    {kF6, mz::par::Sat, mz::falha::SemResposta, mz::passo::F8, linha<TVendaSat>(TFalha::SemResposta, TPasso::F8, false, kDesfeito)},
    {kF6, mz::par::Sat, mz::falha::SemResposta, mz::passo::ReiniciarMesmaTecla,
     linha<TVendaSat>(TFalha::SemResposta, TPasso::Reiniciar, true, kDesfeito)},
    {kF6, mz::par::Integrador, mz::falha::SemResposta, mz::passo::MesmaTecla,
     linha<TVendaMFe>(TFalha::SemResposta, TPasso::MesmaTecla, true, kRecobrado)},
    {kF6, mz::par::Integrador, mz::falha::SemResposta, mz::passo::F8, linha<TVendaMFe>(TFalha::SemResposta, TPasso::F8, false, kDesfeito)},
    {kF6, mz::par::Integrador, mz::falha::SemResposta, mz::passo::ReiniciarMesmaTecla,
     linha<TVendaMFe>(TFalha::SemResposta, TPasso::Reiniciar, true, kDesfeito)},

    // The device issued, its reply lost (and the device busy when first asked): the sale ends with
    // that CF-e, or cancels it.
    {kF6, mz::par::Sat, mz::falha::RespostaPerdida, mz::passo::MesmaTecla,
     linha<TVendaSat>(TFalha::RespostaPerdida, TPasso::MesmaTecla, true, kConfirmado)},
    {kF6, mz::par::Sat, mz::falha::RespostaPerdida, mz::passo::F8, linha<TVendaSat>(TFalha::RespostaPerdida, TPasso::F8, false, kDesfeito)},
    {kF6, mz::par::Sat, mz::falha::RespostaPerdida, mz::passo::ReiniciarMesmaTecla,
     linha<TVendaSat>(TFalha::RespostaPerdida, TPasso::Reiniciar, true, kDesfeito)},
    {kF6, mz::par::Integrador, mz::falha::RespostaPerdida, mz::passo::MesmaTecla,
     linha<TVendaMFe>(TFalha::RespostaPerdida, TPasso::MesmaTecla, true, kConfirmado)},
    {kF6, mz::par::Integrador, mz::falha::RespostaPerdida, mz::passo::F8,
     linha<TVendaMFe>(TFalha::RespostaPerdida, TPasso::F8, false, kDesfeito)},
    {kF6, mz::par::Integrador, mz::falha::RespostaPerdida, mz::passo::ReiniciarMesmaTecla,
     linha<TVendaMFe>(TFalha::RespostaPerdida, TPasso::Reiniciar, true, kDesfeito)},

    // The Integrador took the sale, answered nothing in the wait and issued it after answering
    // the question of its session ("not found"): the sale is held, never sent again.
    {kF6, mz::par::Sat, mz::falha::Atrasada, mz::passo::MesmaTecla, {}, kSatSemEspera},
    {kF6, mz::par::Sat, mz::falha::Atrasada, mz::passo::F8, {}, kSatSemEspera},
    {kF6, mz::par::Sat, mz::falha::Atrasada, mz::passo::ReiniciarMesmaTecla, {}, kSatSemEspera},
    {kF6, mz::par::Integrador, mz::falha::Atrasada, mz::passo::MesmaTecla,
     linha<TVendaMFe>(TFalha::Atrasada, TPasso::MesmaTecla, true, kConfirmado)},
    {kF6, mz::par::Integrador, mz::falha::Atrasada, mz::passo::F8, linha<TVendaMFe>(TFalha::Atrasada, TPasso::F8, false, kDesfeito)},
    {kF6, mz::par::Integrador, mz::falha::Atrasada, mz::passo::ReiniciarMesmaTecla,
     linha<TVendaMFe>(TFalha::Atrasada, TPasso::Reiniciar, true, kDesfeito)},

    // The device refused the sale (06010): nothing issued, the card undone; the sale starts afresh.
    {kF6, mz::par::Sat, mz::falha::Recusa, mz::passo::MesmaTecla, linha<TVendaSat>(TFalha::Recusa, TPasso::MesmaTecla, true, kRecobrado)},
    {kF6, mz::par::Sat, mz::falha::Recusa, mz::passo::F8, linha<TVendaSat>(TFalha::Recusa, TPasso::F8, false, kDesfeito)},
    {kF6, mz::par::Sat, mz::falha::Recusa, mz::passo::ReiniciarMesmaTecla, linha<TVendaSat>(TFalha::Recusa, TPasso::Reiniciar, true, kDesfeito)},
    {kF6, mz::par::Integrador, mz::falha::Recusa, mz::passo::MesmaTecla,
     linha<TVendaMFe>(TFalha::Recusa, TPasso::MesmaTecla, true, kRecobrado)},
    {kF6, mz::par::Integrador, mz::falha::Recusa, mz::passo::F8, linha<TVendaMFe>(TFalha::Recusa, TPasso::F8, false, kDesfeito)},
    {kF6, mz::par::Integrador, mz::falha::Recusa, mz::passo::ReiniciarMesmaTecla,
     linha<TVendaMFe>(TFalha::Recusa, TPasso::Reiniciar, true, kDesfeito)},

    // The earlier sale's cancellation: never reaching the device (asked, it knows no such session),
    // or settled after a restart.
    {kAnterior, mz::par::Sat, mz::falha::SemResposta, mz::passo::MesmaTecla,
     [] {
         TVendaSat f;
         if (f.Iniciar()) f.anteriorSemResposta(false);
         f.Encerrar();
     }},
    {kAnterior, mz::par::Sat, mz::falha::SemResposta, mz::passo::ReiniciarMesmaTecla,
     [] {
         TVendaSat f;
         if (f.Iniciar()) f.anteriorSemResposta(true);
         f.Encerrar();
     }},
    {kAnterior, mz::par::Sat, mz::falha::RespostaPerdida, mz::passo::ReiniciarMesmaTecla,
     anterior<TVendaSat>("perder_resposta\n", false, kAnteriorSemResposta, true)},
    {kAnterior, mz::par::Integrador, mz::falha::RespostaPerdida, mz::passo::ReiniciarMesmaTecla,
     anterior<TVendaMFe>("perder_resposta\n", false, kAnteriorSemResposta, true)},
    {kAnterior, mz::par::Sat, mz::falha::Duplicado, mz::passo::ReiniciarMesmaTecla,
     anterior<TVendaSat>({}, true, kAnteriorLinhasRecusadas, true)},

    {kF6, mz::par::Sat, mz::falha::Duplicado, mz::passo::MesmaTecla, {}, kSemDuplicidade},
    {kF6, mz::par::Sat, mz::falha::Duplicado, mz::passo::F8, {}, kSemDuplicidade},
    {kF6, mz::par::Sat, mz::falha::Duplicado, mz::passo::ReiniciarMesmaTecla, {}, kSemDuplicidade},
    {kF6, mz::par::Integrador, mz::falha::Duplicado, mz::passo::MesmaTecla, {}, kSemDuplicidade},
    {kF6, mz::par::Integrador, mz::falha::Duplicado, mz::passo::F8, {}, kSemDuplicidade},
    {kF6, mz::par::Integrador, mz::falha::Duplicado, mz::passo::ReiniciarMesmaTecla, {}, kSemDuplicidade},
};

} // namespace
