// The database as a peer on the supervisor's release and on a hung server: the release row held
// by another station or its COMMIT answer lost, the server hung under a code + Enter or under the
// finishing's COMMIT, and the numbering row taken by a station that went silent.
#include "BalcaoMatriz.h"
#include "Matriz.h"
#include "access/Senha.h"
#include "core/DeviceWait.h"
#include "core/SettingsCipher.h"
#include "lists/Acesso.h"

#include <QSqlQuery>
#include <QThread>

namespace {
using F = TRepasseBanco::Falha;

const QString kSemConexao = QStringLiteral("Sem conexão com o banco de dados.");
const QString kOutraEstacao = QStringLiteral("Outra estação está gravando no banco de dados. Tente novamente.");

// The counter through the relay, with what the rows need of the fixture in reach.
class TLiberacaoMatriz : public TBalcaoMatriz {
public:
    using VendaBalcaoTest::clock;
    using VendaBalcaoTest::db;
    using VendaBalcaoTest::config;
    // Link bounds shortened (the relay's pause then ends in a lost link quickly), restored after.
    explicit TLiberacaoMatriz(bool limitesCurtos = false) : m_antes(TConexao::limites())
    {
        if (!limitesCurtos) return;
        TConexao::Limites l = m_antes;
        l.conectarS = 3;
        l.lerS = 5;
        l.escreverS = 5;
        l.travaS = 2;
        TConexao::SetLimites(l);
    }
    ~TLiberacaoMatriz() override { TConexao::SetLimites(m_antes); }

    // The release password of the shop, and the operator logged in on the station's own link (so
    // the access module's connection, where a release is spent, runs through the relay too).
    bool comSenha(const QString &valor)
    {
        config("InfoGeral", "SenhaDesconto", Criptografar(valor, ChaveConfig(), 2));
        m_acesso = std::make_unique<TControleAcesso>(*via, TControleAcesso::defaultCheckSecret(), QStringLiteral("PDV01"));
        if (m_acesso->Login(QStringLiteral("caixa"), QStringLiteral("pdv")) != TControleAcesso::Resultado::Ok) {
            ADD_FAILURE() << "login";
            return false;
        }
        TControleAcesso *a = m_acesso.get();
        lists::DefinirAcesso([a] { return a; });
        return true;
    }
    QString senhaGuardada()
    {
        db.conexao().Rollback();
        return Descriptografar(db.scalar("SELECT valor FROM configuracoes WHERE chave = 'SENHADESCONTO'"), ChaveConfig(), 2);
    }
    // Another station typing the value: whether it still releases.
    bool outraLibera(const QString &valor)
    {
        auto c = db.newConnection();
        TControleAcesso acessoB(*c, TControleAcesso::defaultCheckSecret(), QStringLiteral("PDV02"));
        TSenha b(*c, acessoB);
        TScriptedUser u;
        u.expectPassword(valor);
        return b.ParaDesconto(true).Value;
    }
    // F6 on the sale, the discount typed in the closing dialog's percentage and left (Tab); `depois`
    // runs in the dialog after that (it pays or cancels).
    void descontoNoFechamento(const std::function<void(TfrmFinalizaVendaBalcao *)> &depois)
    {
        quandoFechar([depois](TfrmFinalizaVendaBalcao *d) {
            preencher(d, "edtpDesconto", QStringLiteral("10"));
            depois(d);
        });
        tecla(w, Qt::Key_F6);
    }

private:
    TConexao::Limites m_antes;
    std::unique_ptr<TControleAcesso> m_acesso;
};

// Another station holds the release row: the typed value waits in a device wait (the window
// paints), then "Outra estação…" and no discount; the same key once the row is free releases, the
// value is spent once and the sale is stored with its discount.
void liberacaoLinhaPresa()
{
    TLiberacaoMatriz f;
    if (!f.Iniciar("") || !f.comSenha(QStringLiteral("4321"))) return;
    TBalcaoMatriz::digitar(f.w, QStringLiteral("1*10"));
    auto outra = f.db.newConnection();
    QSqlQuery trava(outra->database());
    ASSERT_TRUE(trava.exec("SELECT valor FROM configuracoes WHERE grupo = 'INFOGERAL' AND chave = 'SENHADESCONTO' FOR UPDATE"));
    bool pintou = false;
    f.clock.onAdvance = [&](int) { pintou = pintou || DeviceWait::active(); };
    QString descontoPreso, descontoLiberado;
    {
        TScriptedUser u;
        u.expectPassword(QStringLiteral("4321")).expectMessage(kOutraEstacao);
        u.expectPassword(QStringLiteral("4321")).expectMessage(QStringLiteral("Deseja pagar?"), IUserInteraction::IdYes);
        f.descontoNoFechamento([&](TfrmFinalizaVendaBalcao *d) {
            descontoPreso = d->findChild<TEditEx *>(QStringLiteral("edtvDesconto"))->text();
            outra->Rollback();   // the other station is done
            preencher(d, "edtpDesconto", QStringLiteral("10"));
            descontoLiberado = d->findChild<TEditEx *>(QStringLiteral("edtvDesconto"))->text();
            preencher(d, "edtFormaPg1", QStringLiteral("7,20"));
            d->BtnPagarClick();
        });
        f.clock.onAdvance = nullptr;
        EXPECT_TRUE(u.allConsumed()) << u.messages().join('|').toStdString();
    }
    EXPECT_TRUE(pintou);
    EXPECT_EQ(descontoPreso, QStringLiteral("0,00"));
    EXPECT_EQ(descontoLiberado, QStringLiteral("0,80"));
    EXPECT_NE(f.senhaGuardada(), QStringLiteral("4321"));
    EXPECT_FALSE(f.outraLibera(QStringLiteral("4321")));
    EXPECT_EQ(f.vendasGravadas(), QStringLiteral("1:F"));
    EXPECT_EQ(f.db.scalar("SELECT FORMAT(vTotal, 2) FROM vendas"), QStringLiteral("7.20"));
}

// The release's COMMIT reached the server and its answer was lost: the write's mark is looked up,
// found, and the release goes on as spent: the discount is given, no box; the old value serves
// nobody, the stored one is the renewal's.
void liberacaoRespostaPerdida()
{
    TLiberacaoMatriz f;
    if (!f.Iniciar("") || !f.comSenha(QStringLiteral("4321"))) return;
    TBalcaoMatriz::digitar(f.w, QStringLiteral("1*10"));
    QString desconto;
    {
        TScriptedUser u;
        u.expectPassword(QStringLiteral("4321"));
        f.repasse->armar(F::RespostaPerdida, "UPDATE configuracoes SET valor");
        f.descontoNoFechamento([&](TfrmFinalizaVendaBalcao *d) {
            desconto = d->findChild<TEditEx *>(QStringLiteral("edtvDesconto"))->text();
            d->BtnCancelarClick();
        });
        EXPECT_EQ(f.repasse->cortados(), 1);
        EXPECT_TRUE(u.allConsumed()) << u.messages().join('|').toStdString();
        EXPECT_EQ(u.seen().size(), 1) << u.messages().join('|').toStdString();
    }
    EXPECT_EQ(desconto, QStringLiteral("0,80"));
    const QString nova = f.senhaGuardada();
    EXPECT_NE(nova, QStringLiteral("4321"));
    EXPECT_EQ(nova.size(), 4);
    EXPECT_FALSE(f.outraLibera(QStringLiteral("4321")));
    EXPECT_TRUE(f.outraLibera(nova));
}

// The server stops answering (the link's COMMIT held, nothing passes, new links left unanswered):
// a code + Enter gives the outage sentence alone, within the link's bounds; once it answers again
// and the link is opened again (as the keep-alive does), the same code adds the item.
void codigoServidorParado()
{
    TLiberacaoMatriz f(true);
    if (!f.Iniciar("")) return;
    f.repasse->armar(F::ServidorParado, "SELECT 'pausa'");
    QSqlQuery pausa(f.via->database());
    ASSERT_TRUE(pausa.exec(QStringLiteral("SELECT 'pausa'")));
    EXPECT_FALSE(f.via->Commit());   // the server hangs from here: the read's bound ends it
    EXPECT_EQ(f.repasse->cortados(), 1);
    {
        TScriptedUser u;
        u.allowUnexpectedMessages(true);
        TBalcaoMatriz::digitar(f.w, QStringLiteral("1*10"));
        EXPECT_EQ(u.messages(), QStringList{kSemConexao});
        EXPECT_EQ(f.w->Venda()->GetDados()->Itens.Count(), 0);
        EXPECT_FALSE(f.via->ping());
    }
    f.repasse->retomar();
    ASSERT_TRUE(f.via->reconnect()) << f.via->lastErrorText().toStdString();
    TScriptedUser u;
    TBalcaoMatriz::digitar(f.w, QStringLiteral("1*10"));
    EXPECT_TRUE(u.seen().isEmpty()) << u.messages().join('|').toStdString();
    EXPECT_EQ(f.w->Venda()->GetDados()->Itens.Count(), 1);
}

// The server stops answering under the finishing's COMMIT: F6 ends within the link's bounds with
// the outage (nothing sent to the authority, the sale kept); resumed, the same key finds what the
// server holds and finishes once: one sale, one number, one authorised note.
void f6ServidorParado()
{
    TLiberacaoMatriz f(true);
    if (!f.Iniciar("NFCe")) return;
    TBalcaoMatriz::digitar(f.w, QStringLiteral("1*10"));
    ASSERT_EQ(f.w->Venda()->GetDados()->Itens.Count(), 1);
    {
        TScriptedUser u;
        u.expectMessage(QStringLiteral("Deseja pagar?"), IUserInteraction::IdYes);
        u.allowUnexpectedMessages(true);
        f.repasse->armar(F::ServidorParado, TRepasseBanco::kMovimento);
        f.venderEmDinheiro();
        EXPECT_EQ(f.repasse->cortados(), 1);
        ASSERT_EQ(u.seen().size(), 2) << u.messages().join('|').toStdString();
        EXPECT_TRUE(u.seen()[1].text.contains(kSemConexao)) << u.seen()[1].text.toStdString();
        EXPECT_TRUE(f.emissor.diario.isEmpty());
        EXPECT_EQ(f.w->Venda()->GetDados()->Itens.Count(), 1);
    }
    f.repasse->retomar();
    TScriptedUser u;
    u.allowUnexpectedMessages(true);
    TVigiaDialogo dialogo;
    TBalcaoMatriz::tecla(f.w, Qt::Key_F6);
    if (dialogo.aberto) {   // not stored after all: the sale is offered again and paid
        u.expectMessage(QStringLiteral("Deseja pagar?"), IUserInteraction::IdYes);
        f.venderEmDinheiro();
    }
    EXPECT_EQ(f.vendasGravadas(), QStringLiteral("1:F"));
    EXPECT_EQ(f.movimentos(), QStringLiteral("E 1"));
    EXPECT_EQ(f.emissor.diario, QStringList{QStringLiteral("autorizada 1")});
    EXPECT_EQ(f.w->Venda()->GetDados()->Itens.Count(), 0);
}

// A station took the numbering row inside its sale and went silent: F6 here waits for it in a
// device wait and says so alone (no class name); the server ends the silent session once its
// written transaction stood idle past the bound, and the same key finishes once with number 1.
void f6NumeracaoPresa()
{
    TLiberacaoMatriz f;
    if (!f.Iniciar("NFCe")) return;
    TBalcaoMatriz::digitar(f.w, QStringLiteral("1*10"));
    // The program's own idle bound: long enough that this station's F6 surely meets the row held.
    auto calada = f.db.newConnection();
    const qint64 sessao = calada->connectionId();
    QSqlQuery q(calada->database());
    ASSERT_TRUE(q.exec(QStringLiteral("UPDATE aidfs SET ultimoNumero = ultimoNumero + 1 WHERE especie = 'NFCe'")));
    ASSERT_TRUE(q.exec(QStringLiteral("UPDATE aidfs SET ultimoNumero = ultimoNumero - 1 WHERE especie = 'NFCe'")));
    {
        TScriptedUser u;
        u.expectMessage(QStringLiteral("Deseja pagar?"), IUserInteraction::IdYes);
        u.allowUnexpectedMessages(true);
        f.venderEmDinheiro();
        ASSERT_EQ(u.seen().size(), 2) << u.messages().join('|').toStdString();
        EXPECT_TRUE(u.seen()[1].text.contains(QStringLiteral("Numeração de NFCe em uso por outro caixa. Tente novamente.")))
            << u.seen()[1].text.toStdString();
        EXPECT_FALSE(u.seen()[1].text.contains(QStringLiteral("TMovimentacaoBlo"))) << u.seen()[1].text.toStdString();
        EXPECT_EQ(f.vendasGravadas(), QStringLiteral("0:"));
        EXPECT_TRUE(f.emissor.diario.isEmpty());
    }
    bool encerrada = false;
    for (int i = 0; i < 1200 && !encerrada; ++i) {
        encerrada = f.db.scalar(QStringLiteral("SELECT COUNT(*) FROM information_schema.PROCESSLIST WHERE ID = %1").arg(sessao)) ==
                    QStringLiteral("0");
        f.db.conexao().Rollback();
        if (!encerrada) QThread::msleep(100);
    }
    ASSERT_TRUE(encerrada) << "the silent station's session is still at the server";
    TScriptedUser u;
    u.expectMessage(QStringLiteral("Deseja pagar?"), IUserInteraction::IdYes);
    f.venderEmDinheiro();
    EXPECT_TRUE(u.allConsumed()) << u.messages().join('|').toStdString();
    EXPECT_EQ(f.vendasGravadas(), QStringLiteral("1:F"));
    EXPECT_EQ(f.movimentos(), QStringLiteral("E 1"));
    EXPECT_EQ(f.emissor.diario, QStringList{QStringLiteral("autorizada 1")});
}

const matriz::TRegistro linhas{
    {QStringLiteral("Fechar venda: desconto liberado (Tab)"), matriz::par::Commit, matriz::falha::LinhaPresa, matriz::passo::MesmaTecla,
     liberacaoLinhaPresa},
    {QStringLiteral("Fechar venda: desconto liberado (Tab)"), matriz::par::Commit, matriz::falha::RespostaPerdida, matriz::passo::Nenhum,
     liberacaoRespostaPerdida},
    {QStringLiteral("Venda balcão: código + Enter"), matriz::par::Commit, matriz::falha::Parado, matriz::passo::MesmaTecla,
     codigoServidorParado},
    {QStringLiteral("Venda balcão (NFC-e): F6"), matriz::par::Commit, matriz::falha::Parado, matriz::passo::MesmaTecla, f6ServidorParado},
    {QStringLiteral("Venda balcão (NFC-e): F6"), matriz::par::Commit, matriz::falha::LinhaPresa, matriz::passo::MesmaTecla,
     f6NumeracaoPresa},
};
} // namespace
