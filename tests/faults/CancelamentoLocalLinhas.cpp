// F8's cancel of an earlier sale's NFC-e: the authority cancels the note, and the sale's rows are
// then cancelled on the database alone, in a marked write whose COMMIT the relay meets with the
// fault. Found, the sale is cancelled once and no "…não pôde ser cancelada" box is shown; absent,
// the sale stays as it was and the box says so. The next F8 (on the same window, or on a fresh one
// as after a restart) asks the authority first and cancels the sale exactly once.
#include "BalcaoMatriz.h"
#include "Matriz.h"
#include "core/ConfigIni.h"
#include "counter/FrmEscolhaCFe.h"

#include <QSqlQuery>

namespace {
using F = TRepasseBanco::Falha;

const QString kChave = QStringLiteral("3").repeated(42) + QStringLiteral("90");
const QString kMotivo = QStringLiteral("CLIENTE DESISTIU DA COMPRA");
const QString kPergunta = QStringLiteral("Deseja cancelar venda anteriores?");
const QString kNaoCancelada = QStringLiteral("A NFC-e ") + kChave + QStringLiteral(" foi cancelada na Sefaz, mas a venda não pôde ser cancelada:\r");
const QString kNadaACancelar = QStringLiteral("Não há Nota Fiscal de Consumidor Eletrônico no período de cancelamento.");

// The authority as the cancel sees it: the note authorised until a cancel request, cancelled from
// then on (a look-up after it finds it cancelled); it journals what it was asked.
class TAutoridadeCancelamento : public TEmissorRoteirizado {
public:
    QStringList pedidos;
    bool cancelada = false;
    TReturnBoolean CarregarPelaChave(EmissorNFe::TTipoXML, const QString &chave, const QString &) override
    {
        pedidos << QStringLiteral("carregar ") + chave.right(2);
        return ok(true);
    }
    TReturnInteger CancelarNFe(const QString &motivo) override
    {
        pedidos << QStringLiteral("cancelar ") + motivo;
        cancelada = true;
        TReturnInteger r;
        r.HasError = false;
        r.Value = 135;
        return r;
    }
    TReturnBoolean VerificarCancelamento() override { return ok(cancelada); }
    bool GravarEvento(EmissorNFe::TTipoXML, const QString &) override
    {
        pedidos << QStringLiteral("evento");
        return true;
    }
    void ImprimirCancelado() override { pedidos << QStringLiteral("imprimir cancelamento"); }

private:
    static TReturnBoolean ok(bool valor)
    {
        TReturnBoolean r;
        r.HasError = false;
        r.Value = valor;
        return r;
    }
};

class TCancelamentoMatriz : public TBalcaoMatriz {
public:
    using VendaBalcaoTest::clock;
    using VendaBalcaoTest::db;
    TAutoridadeCancelamento autoridade;

    // An earlier cash sale of rice finished with its NFC-e, issued a quarter of an hour ago under
    // kChave; the station's cancels go to the authority above.
    bool comVendaAnterior()
    {
        TBalcaoMatriz::digitar(w, QStringLiteral("1*10"));
        {
            TScriptedUser u;
            u.expectMessage(QStringLiteral("Deseja pagar?"), IUserInteraction::IdYes);
            venderEmDinheiro();
            if (!u.allConsumed() || vendasGravadas() != QStringLiteral("1:F")) {
                ADD_FAILURE() << "a venda anterior não foi finalizada: " << u.messages().join('|').toStdString();
                return false;
            }
        }
        db.conexao().Rollback();
        const QDateTime emissao = Clock::now().addSecs(-15 * 60);
        QSqlQuery q(db.conexao().database());
        q.prepare(QStringLiteral("UPDATE movimentacao SET chaveNFe = ?, dtEmissao = ?, hrEmissao = ?"));
        q.addBindValue(kChave);
        q.addBindValue(emissao.date());
        q.addBindValue(emissao.time());
        if (!q.exec() || !db.conexao().Commit()) {
            ADD_FAILURE() << "a NFC-e anterior não foi marcada";
            return false;
        }
        EmissorNFe::Registrar([this](EmissorNFe::TTipoVendaXML, TConexao &, EmissorNFe::TTipoOperacao) -> IEmissorNFe * {
            return &autoridade;
        });
        TConfigIni::GetInstance().SetImpComprovante(true);   // the cancel's proof prints without asking
        return true;
    }
    // The committed state of the earlier sale: sale, movement and receivable statuses.
    QString situacao()
    {
        db.conexao().Rollback();
        return db.scalar("SELECT CONCAT(v.status, ' ', m.stMov, ' ', IFNULL(GROUP_CONCAT(c.status ORDER BY c.idConta SEPARATOR ''), '-'))"
                         " FROM vendas v JOIN movimentacao m ON m.idVenda = v.idVenda"
                         " LEFT JOIN contas c ON c.tpOrigem = 'MOV' AND c.idOrigem = m.idMovimentacao GROUP BY v.idVenda, m.idMovimentacao");
    }
    // The register's book as stored: each posting of the sale and of its cancel, in order.
    QString livro()
    {
        db.conexao().Rollback();
        return db.scalar("SELECT IFNULL(GROUP_CONCAT(CONCAT(tipo, ROUND(valor, 2)) ORDER BY idLivroCaixa SEPARATOR ' '), '') FROM livro_caixa");
    }
    // F8 with the earlier sale chosen and the reason typed; what the cashier was shown.
    QStringList f8(const QStringList &esperadas)
    {
        TScriptedUser u;
        u.expectMessage(kPergunta, IUserInteraction::IdYes);
        bool escolhida = false;
        quandoAbrir<TfrmCancelamentoCFe>([&](TfrmCancelamentoCFe *j) {
            j->BtnOk()->click();
            escolhida = !j->isVisible();
            if (!escolhida) j->reject();   // nothing to choose: the cashier closes the picker
        });
        for (const QString &m : esperadas) {
            if (m == QStringLiteral("motivo")) u.expectInput(kMotivo, true, QStringLiteral("Informe o motivo do cancelamento."));
            else u.expectMessage(m);
        }
        TBalcaoMatriz::tecla(w, Qt::Key_F8);
        EXPECT_TRUE(u.allConsumed()) << u.messages().join(" // ").toStdString();
        return u.messages();
    }
};

struct TCaso {
    F falha;
    bool reiniciar;   // the next F8 on a fresh window, as after a restart
};

void cancelamentoLocal(const TCaso &c)
{
    TCancelamentoMatriz f;
    if (!f.Iniciar("NFCe") || !f.comVendaAnterior()) return;
    const QString emitida = f.situacao();
    const QString livroAntes = f.livro();
    const bool gravada = c.falha == F::RespostaPerdida;
    f.repasse->armar(c.falha);
    QStringList vistas = f.f8(gravada ? QStringList{QStringLiteral("motivo")} : QStringList{QStringLiteral("motivo"), kNaoCancelada});
    EXPECT_EQ(f.repasse->cortados(), 1);
    if (c.falha == F::CommitAtrasado) {
        EXPECT_EQ(f.repasse->atrasadosEntregues(), 0);
    }
    EXPECT_EQ(f.autoridade.pedidos, (QStringList{"carregar 90", "cancelar " + kMotivo, "evento"} +
                                     (gravada ? QStringList{"imprimir cancelamento"} : QStringList())));
    // Found: cancelled once, no box; absent: the sale as it was, and the box says so (the outage).
    EXPECT_EQ(vistas.filter(QStringLiteral("não pôde ser cancelada")).size(), gravada ? 0 : 1) << vistas.join(" // ").toStdString();
    if (!gravada) {
        EXPECT_TRUE(vistas.last().endsWith(QStringLiteral("Sem conexão com o banco de dados."))) << vistas.last().toStdString();
    }
    EXPECT_EQ(f.situacao(), gravada ? QStringLiteral("C C C") : emitida);
    // The sale's cash posting is reversed once, exactly when the sale is cancelled.
    const QString estornado = livroAntes + QStringLiteral(" D8.00");
    EXPECT_EQ(f.livro(), gravada ? estornado : livroAntes);

    if (c.reiniciar) ASSERT_TRUE(f.reiniciar());
    f.autoridade.pedidos.clear();
    // The next F8: a sale found cancelled is offered no more; one absent is cancelled now, the
    // authority asked first and sent nothing again.
    vistas = f.f8(gravada ? QStringList{kNadaACancelar} : QStringList{QStringLiteral("motivo")});
    EXPECT_EQ(vistas.filter(QStringLiteral("não pôde ser cancelada")).size(), 0) << vistas.join(" // ").toStdString();
    EXPECT_EQ(f.autoridade.pedidos, gravada ? QStringList() : (QStringList{"carregar 90", "evento", "imprimir cancelamento"}));
    EXPECT_EQ(f.situacao(), QStringLiteral("C C C"));
    EXPECT_EQ(f.livro(), estornado);
}

const QString kCaminho = QStringLiteral("Venda balcão (NFC-e): F8, venda anterior cancelada na Sefaz");
namespace mz = matriz;
const mz::TRegistro linhas{
    {kCaminho, mz::par::Commit, mz::falha::RespostaPerdida, mz::passo::MesmaTecla, [] { cancelamentoLocal({F::RespostaPerdida, false}); }},
    {kCaminho, mz::par::Commit, mz::falha::CommitAtrasado, mz::passo::MesmaTecla, [] { cancelamentoLocal({F::CommitAtrasado, false}); }},
    {kCaminho, mz::par::Commit, mz::falha::CaiuAntes, mz::passo::MesmaTecla, [] { cancelamentoLocal({F::CaiAntes, false}); }},
    {kCaminho, mz::par::Commit, mz::falha::RespostaPerdida, mz::passo::ReiniciarMesmaTecla, [] { cancelamentoLocal({F::RespostaPerdida, true}); }},
    {kCaminho, mz::par::Commit, mz::falha::CommitAtrasado, mz::passo::ReiniciarMesmaTecla, [] { cancelamentoLocal({F::CommitAtrasado, true}); }},
    {kCaminho, mz::par::Commit, mz::falha::CaiuAntes, mz::passo::ReiniciarMesmaTecla, [] { cancelamentoLocal({F::CaiAntes, true}); }},
};
} // namespace
