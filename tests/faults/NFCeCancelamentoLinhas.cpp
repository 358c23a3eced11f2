// The counter's NFC-e cancellation at F8 on the empty window, through the in-process emitter at the
// stand-in authority and through UniNFe's folders on the same authority: the peer silent before it
// acted, its reply lost after it registered the event, its answer coming after the wait, a definite
// refusal, the duplicate event (573) met by the repeat; then the cashier's F8 again, in the same
// window or after a restart. Each row asserts what the peers hold (their journals of requests, the
// authority's registered events, the note's state) against the committed rows: the sale cancelled
// exactly when the authority holds the event, one event per note, the proof filed with it; a request
// left with the emitter is told so and the sale waits until it is known.
#include "AdmVendaBalcaoFixture.h"
#include "EmissorNoSimulador.h"
#include "Matriz.h"
#include "EmissorArquivosNaEstacao.h"
#include "ui/DBGridEx.h"

#include <QFileInfo>
#include <optional>
#include <QJsonObject>
#include <QRegularExpression>

namespace {

const QString kMotivo = QStringLiteral("CLIENTE DESISTIU DA COMPRA");
const QString kCancelada = QStringLiteral("NFCe cancelada com sucesso, deseja imprimir o cancelamento?");

// An earlier NFC-e sale of the counter's small shop, authorised at the stand-in authority by the
// in-process emitter, and the counter window that cancels it, through that emitter or through
// UniNFe's folders on the same authority.
class TNFCeCancelamentoMatriz : public VendaAnteriorTest {
public:
    std::unique_ptr<TEmissorNoSimulador> emissor;
    std::unique_ptr<TEmissorArquivosNaEstacao> arquivos;   // the outside program, when the station uses one
    QString chave;
    TfrmVendaBalcao *w = nullptr;

    void TestBody() override {}
    ~TNFCeCancelamentoMatriz() override
    {
        if (m_iniciado) Encerrar();
    }
    // `programa`: the station's emitter is that outside program; none, the in-process emitter.
    bool Iniciar(std::optional<TEmissorArquivosNaEstacao::TPrograma> programa)
    {
        const int antes = fatais();
        SetUp();
        m_iniciado = true;
        if (fatais() != antes) return false;
        emissor = std::make_unique<TEmissorNoSimulador>(home, db.conexao());
        if (!emissor->erro().isEmpty()) {
            ADD_FAILURE() << emissor->erro().toStdString();
            return false;
        }
        chave = emissor->autorizarNFCe(41);
        if (chave.size() != 44) {
            ADD_FAILURE() << emissor->erro().toStdString();
            return false;
        }
        if (programa) {
            arquivos = std::make_unique<TEmissorArquivosNaEstacao>(*programa, home, db.conexao(), *emissor, clock);
            const QString erro = arquivos->mudar(chave);
            if (!erro.isEmpty()) {
                ADD_FAILURE() << erro.toStdString();
                return false;
            }
        }
        // The proof's print is asked, and answered No.
        TConfigIni::GetInstance().SetImpComprovante(false);
        w = estacao(TTipoEmissaoDocumento::NFCe, chave);
        if (!w) {
            ADD_FAILURE() << "no counter window";
            return false;
        }
        m_antes = foto();
        m_caixaAntes = livroCaixa();
        return true;
    }
    void Encerrar()
    {
        m_iniciado = false;
        if (w) fechar(w);
        w = nullptr;
        TConfigIni::GetInstance().SetImpComprovante(true);
        arquivos.reset();
        emissor.reset();
        TearDown();
    }

    // F8 on the empty window, the earlier sale chosen in the picker (Enter), the reason typed; the
    // boxes the cashier reads then hold `caixas`, in order (the last answered No).
    void f8(const QStringList &caixas)
    {
        TScriptedUser u;
        u.expectMessage(QStringLiteral("Deseja cancelar venda anteriores?"), IUserInteraction::IdYes)
            .expectInput(kMotivo, true, QStringLiteral("Informe o motivo do cancelamento."));
        for (const QString &c : caixas) u.expectMessage(c, &c == &caixas.last() ? IUserInteraction::IdNo : IUserInteraction::IdOk);
        quandoAbrir<TfrmCancelamentoCFe>([](TfrmCancelamentoCFe *j) { QTest::keyClick(j->Grid(), Qt::Key_Return); });
        tecla(w, Qt::Key_F8);
        EXPECT_TRUE(u.allConsumed());
        static const QRegularExpression vazia(QStringLiteral("(^\\s*[\\r\\n])|([\\r\\n]\\s*[\\r\\n])|([\\r\\n]\\s*$)"));
        for (const TScriptedUser::Seen &m : u.seen()) EXPECT_FALSE(vazia.match(m.text).hasMatch()) << m.text.toStdString();
    }
    // The station closed and started again: a fresh window and emitter on the same database and
    // stand-in.
    void reiniciar()
    {
        fechar(w);
        w = nullptr;
        ASSERT_TRUE(emissor->reiniciarEmissor()) << emissor->erro().toStdString();
        w = abrir();
        ASSERT_NE(w, nullptr);
        w->TimerServico().stop();
    }
    // The next step of the row: F8 in the same window, or after a restart.
    void proximo(bool reiniciando, const QStringList &caixa)
    {
        if (reiniciando) {
            const int antes = fatais();
            reiniciar();
            if (fatais() != antes) return;
        }
        f8(caixa);
    }
    // The sale's rows are what the authority holds: cancelled with the event's proof and the cash
    // reversed, or untouched, with no proof; never more than one event registered.
    // `comProva`: the proof reached the station (FxMonitor's look-up carries none).
    void conferir(bool cancelada, bool comProva = true)
    {
        EXPECT_EQ(emissor->eventosRegistrados(chave), cancelada ? 1 : 0);
        EXPECT_EQ(emissor->nota(chave).value(QStringLiteral("cancelada")).toBool(), cancelada);
        EXPECT_EQ(QFileInfo::exists(prova()), cancelada && comProva);
        if (cancelada) {
            EXPECT_EQ(situacao(), QStringLiteral("C C C"));
            EXPECT_EQ(livroCaixa(), m_caixaAntes + QStringLiteral(" | D 8.00 1.01.001"));
        } else {
            EXPECT_EQ(foto(), m_antes);
        }
    }
    // Unconfirmed: the authority holds the event (or not, `naAutoridade`), the sale is as it was.
    void conferirPendente(bool naAutoridade)
    {
        EXPECT_EQ(emissor->eventosRegistrados(chave), naAutoridade ? 1 : 0);
        EXPECT_EQ(emissor->nota(chave).value(QStringLiteral("cancelada")).toBool(), naAutoridade);
        EXPECT_FALSE(QFileInfo::exists(prova()));
        EXPECT_EQ(foto(), m_antes);
    }
    QString semProva() const
    {
        return QStringLiteral("A NFC-e ") + chave + QStringLiteral(" foi cancelada na Sefaz, mas o evento de cancelamento não pôde ser gravado");
    }
    QString comOEmissor() const
    {
        return QStringLiteral("O cancelamento da NFC-e ") + chave + QStringLiteral(" ainda pode ser processado pelo emissor; confira com F8 depois.");
    }
    QString naoConfirmado() const
    {
        return QStringLiteral("O cancelamento da NFC-e ") + chave +
               (arquivos ? QStringLiteral(" não foi confirmado pelo emissor") : QStringLiteral(" não foi confirmado pela Sefaz")) +
               QStringLiteral(", e a venda não foi cancelada. Tente novamente.");
    }
    // The cancellation requests that reached the peer: the authority's journal, UniNFe's.
    int recebidos() const { return arquivos ? arquivos->cancelamentosRecebidos() : emissor->eventosRecebidos(); }
    // Where the station files the cancellation proof.
    QString prova() const { return arquivos ? arquivos->prova(chave) : emissor->provaCancelamento(chave); }

private:
    bool m_iniciado = false;
    QString m_antes, m_caixaAntes;

    static int fatais()
    {
        const testing::TestResult *r = testing::UnitTest::GetInstance()->current_test_info()->result();
        int n = 0;
        for (int i = 0; i < r->total_part_count(); ++i)
            if (r->GetTestPartResult(i).fatally_failed()) ++n;
        return n;
    }
    QString livroCaixa()
    {
        db.conexao().Rollback();
        return db.scalar("SELECT GROUP_CONCAT(CONCAT(tipo, ' ', FORMAT(valor, 2), ' ', codContasCaixa) ORDER BY idLivroCaixa"
                         " SEPARATOR ' | ') FROM livro_caixa");
    }
    QString foto()
    {
        db.conexao().Rollback();
        QStringList r;
        for (const char *sql : {"SELECT GROUP_CONCAT(CONCAT_WS(' ', idVenda, status) ORDER BY idVenda) FROM vendas",
                                "SELECT GROUP_CONCAT(CONCAT_WS(' ', idMovimentacao, stMov, chaveNFe) ORDER BY idMovimentacao) FROM movimentacao",
                                "SELECT GROUP_CONCAT(CONCAT_WS(' ', idConta, status, valor) ORDER BY idConta) FROM contas",
                                "SELECT GROUP_CONCAT(CONCAT_WS(' ', idLivroCaixa, tipo, valor) ORDER BY idLivroCaixa) FROM livro_caixa"})
            r << db.scalar(QString::fromLatin1(sql));
        return r.join(QLatin1Char('\n'));
    }
};

using TPrograma = TEmissorArquivosNaEstacao::TPrograma;

// How each peer produces the faults: its control lines and what the cashier reads.
struct TPar {
    const char *nome;                    // matriz::par
    std::optional<TPrograma> programa;   // none: the in-process emitter at the authority
    QByteArray perdida;                  // the event registered, the answer lost, the look-ups failing
    QStringList caixasPerdida;           // the boxes before the counter's own (UniNFe's error text)
    QByteArray consultaFalhaUmaVez;      // the next look-up fails, once
    QByteArray atrasada;                 // the event registered, its answer after the wait
    bool atrasadaComOPrograma;           // ... the request then still with the program
    QByteArray recusa;                   // a definite refusal of the next request
    QString caixaRecusa;
    bool provaPelaConsulta;              // a look-up finding the note cancelled brings its event
};

const TPar kPares[] = {
    {matriz::par::Autoridade, std::nullopt, "evento fault=http500\nconsulta fault=http500\n", {}, "consulta fault=http500 once\n",
     "evento fault=silent\nconsulta fault=http500\n", false, "evento cstat=501 once\n",
     QStringLiteral("501 - Rejeicao: Prazo de cancelamento superior ao previsto na Legislacao"), true},
    {matriz::par::UniNFe, TPrograma::UniNFe,
     "cancelamento erro-tardio=\"Falha no envio\"\nsituacao erro=\"Servico indisponivel\"\n", {QStringLiteral("Falha no envio")},
     "situacao erro=\"Servico indisponivel\" once\n", "cancelamento atraso=120\n", true, "cancelamento cstat=501 once\n",
     QStringLiteral("501 - "), true},
    {matriz::par::FxMonitor, TPrograma::FxMonitor,
     "nfe.cancelarnfe erro-tardio=\"Falha no envio\"\nnfe.consultarnfe erro=\"Servico indisponivel\"\n", {},
     "nfe.consultarnfe erro=\"Servico indisponivel\" once\n", "nfe.cancelarnfe atraso=120\n", true, "nfe.cancelarnfe cstat=501 once\n",
     QStringLiteral("501 - "), false},
};

void naEstacao(const TPar &par, const std::function<void(TNFCeCancelamentoMatriz &)> &corpo)
{
    TNFCeCancelamentoMatriz f;
    if (f.Iniciar(par.programa)) corpo(f);
    f.Encerrar();
}

// The boxes of an F8 that finds the note cancelled by its look-up: the proof filed, or told missing.
QStringList achadaCancelada(const TPar &par, const TNFCeCancelamentoMatriz &f)
{
    return par.provaPelaConsulta ? QStringList{kCancelada} : QStringList{f.semProva(), kCancelada};
}

void controle(TNFCeCancelamentoMatriz &f, const QByteArray &texto)
{
    if (f.arquivos) f.arquivos->controle(texto);
    else f.emissor->controle(texto);
}

// The peer silent before it acted (the authority off line, the program idle through the wait):
// nothing reached it and nothing is left in the program's folder, so it carries out nothing when it
// runs; back, the next F8 sends the one request and cancels.
void semResposta(const TPar &par, bool reiniciando)
{
    naEstacao(par, [reiniciando](TNFCeCancelamentoMatriz &f) {
        if (f.arquivos) f.arquivos->parado = true;
        else f.emissor->parar();
        f.f8({f.naoConfirmado()});
        if (f.arquivos) {
            f.arquivos->parado = false;
            // No request of this note is left for the program to run.
            EXPECT_TRUE(f.arquivos->deixados().filter(f.chave).isEmpty()) << f.arquivos->deixados().join(' ').toStdString();
            f.arquivos->varrer();
        } else {
            ASSERT_TRUE(f.emissor->retomar()) << f.emissor->erro().toStdString();
        }
        EXPECT_EQ(f.recebidos(), 0);
        f.conferirPendente(false);
        f.proximo(reiniciando, {kCancelada});
        EXPECT_EQ(f.recebidos(), 1);
        f.conferir(true);
    });
}

// The event registered, its answer lost (an HTTP 500, the program's error text) and the look-up
// failing too: unconfirmed while the authority holds it. The next F8 looks the note up first, finds
// it cancelled with its event and sends nothing.
void respostaPerdida(const TPar &par, bool reiniciando)
{
    naEstacao(par, [&par, reiniciando](TNFCeCancelamentoMatriz &f) {
        controle(f, par.perdida);
        f.f8(par.caixasPerdida + QStringList{f.naoConfirmado()});
        EXPECT_EQ(f.recebidos(), 1);
        f.conferirPendente(true);
        controle(f, "");
        f.proximo(reiniciando, achadaCancelada(par, f));
        EXPECT_EQ(f.recebidos(), 1);
        f.conferir(true, par.provaPelaConsulta);
    });
}

// The event registered, its answer coming after the wait (never, at the authority; written later, by
// the program that took the request: told as still with the emitter). The next F8 finds it cancelled.
void atrasada(const TPar &par, bool reiniciando)
{
    naEstacao(par, [&par, reiniciando](TNFCeCancelamentoMatriz &f) {
        controle(f, par.atrasada);
        f.f8({par.atrasadaComOPrograma ? f.comOEmissor() : f.naoConfirmado()});
        EXPECT_EQ(f.recebidos(), 1);
        f.conferirPendente(true);
        controle(f, "");
        f.proximo(reiniciando, achadaCancelada(par, f));
        EXPECT_EQ(f.recebidos(), 1);
        f.conferir(true, par.provaPelaConsulta);
    });
}

// A definite refusal of this request (501, the note found authorised just before): told with its
// code, nothing changes; the next F8 is a request of its own, and registered it cancels the sale.
void recusa(const TPar &par, bool reiniciando)
{
    naEstacao(par, [&par, reiniciando](TNFCeCancelamentoMatriz &f) {
        controle(f, par.recusa);
        f.f8({par.caixaRecusa});
        EXPECT_EQ(f.recebidos(), 1);
        f.conferirPendente(false);
        f.proximo(reiniciando, {kCancelada});
        EXPECT_EQ(f.recebidos(), 2);
        f.conferir(true);
    });
}

// The event registered unanswered; the next F8's first look-up fails, so it sends again and meets
// 573 (the duplicate event): no refusal, looked up at once, found cancelled with the one event.
void duplicado(const TPar &par, bool reiniciando)
{
    naEstacao(par, [&par, reiniciando](TNFCeCancelamentoMatriz &f) {
        controle(f, par.perdida);
        f.f8(par.caixasPerdida + QStringList{f.naoConfirmado()});
        f.conferirPendente(true);
        controle(f, par.consultaFalhaUmaVez);
        f.proximo(reiniciando, achadaCancelada(par, f));
        EXPECT_EQ(f.recebidos(), 2);
        f.conferir(true, par.provaPelaConsulta);
    });
}

const QString kCaminho = QStringLiteral("Venda balcão (NFC-e): F8 de venda anterior");

// The row of a peer, a fault and the next step (F8 again, or after a restart).
matriz::TLinha linha(const TPar &par, const char *falha, void (*corpo)(const TPar &, bool), bool reiniciando)
{
    return {kCaminho, QString::fromUtf8(par.nome), QString::fromUtf8(falha),
            QString::fromUtf8(reiniciando ? matriz::passo::ReiniciarMesmaTecla : matriz::passo::MesmaTecla),
            [&par, corpo, reiniciando] { corpo(par, reiniciando); }};
}

const matriz::TRegistro linhas{
    linha(kPares[0], matriz::falha::SemResposta, semResposta, false),
    linha(kPares[0], matriz::falha::SemResposta, semResposta, true),
    linha(kPares[0], matriz::falha::RespostaPerdida, respostaPerdida, false),
    linha(kPares[0], matriz::falha::RespostaPerdida, respostaPerdida, true),
    linha(kPares[0], matriz::falha::Atrasada, atrasada, false),
    linha(kPares[0], matriz::falha::Atrasada, atrasada, true),
    linha(kPares[0], matriz::falha::Recusa, recusa, false),
    linha(kPares[0], matriz::falha::Recusa, recusa, true),
    linha(kPares[0], matriz::falha::Duplicado, duplicado, false),
    linha(kPares[0], matriz::falha::Duplicado, duplicado, true),
    linha(kPares[1], matriz::falha::SemResposta, semResposta, false),
    linha(kPares[1], matriz::falha::SemResposta, semResposta, true),
    linha(kPares[1], matriz::falha::RespostaPerdida, respostaPerdida, false),
    linha(kPares[1], matriz::falha::RespostaPerdida, respostaPerdida, true),
    linha(kPares[1], matriz::falha::Recusa, recusa, false),
    linha(kPares[1], matriz::falha::Recusa, recusa, true),
    linha(kPares[1], matriz::falha::Duplicado, duplicado, false),
    linha(kPares[1], matriz::falha::Duplicado, duplicado, true),
    linha(kPares[2], matriz::falha::SemResposta, semResposta, false),
    linha(kPares[2], matriz::falha::SemResposta, semResposta, true),
    linha(kPares[2], matriz::falha::RespostaPerdida, respostaPerdida, false),
    linha(kPares[2], matriz::falha::RespostaPerdida, respostaPerdida, true),
    linha(kPares[2], matriz::falha::Recusa, recusa, false),
    linha(kPares[2], matriz::falha::Recusa, recusa, true),
    linha(kPares[2], matriz::falha::Duplicado, duplicado, false),
    linha(kPares[2], matriz::falha::Duplicado, duplicado, true),
};

} // namespace
