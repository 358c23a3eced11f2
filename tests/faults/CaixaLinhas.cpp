// The register's roads whose write the cashier can repeat, against the database as a peer: the
// withdrawal, supply and expense windows' OK, the opening and the closing (with its count and its
// withdrawal). Each asserts the committed rows and the printer stand-in's vouchers: each movement
// and voucher once, none for what is not stored, "stored" told exactly when the mark is there.
#include "CaixaMatriz.h"
#include "Matriz.h"
#include "cash/FrmBatimentoCaixa.h"
#include "cash/FrmMovimentoCaixa.h"
#include "cash/FrmReimprimirSuprimentoSangria.h"
#include "ui/EditNumericEx.h"

#include <QApplication>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>

namespace {
using F = TRepasseBanco::Falha;

// How a fault ends for the road: the mark found (stored), absent (told, nothing stored), or the
// look-up unable to reach the server (told unknown, nothing printed or offered).
enum class TFim { Gravada, NaoGravada, Incerta };

struct TMovimento {
    const char *nome;     // the window
    const char *titulo;   // the voucher's title
    const char *linhas;   // the rows one movement stores
    std::function<TfrmMovimentoCaixa *(TCaixaMatriz &)> abrir;   // the window, filled as the cashier does
};

const TMovimento kSangria{"Sangria", "SANGRIA", "1D30.00SAN 99C30.00SUP", [](TCaixaMatriz &f) -> TfrmMovimentoCaixa * {
                              auto *w = new TfrmSangria(*f.via, *f.cc);
                              w->show();
                              w->edtValor->setText(QStringLiteral("30"));
                              return w;
                          }};
const TMovimento kSuprimento{"Suprimento", "SUPRIMENTO", "99D30.00SAN 1C30.00SUP", [](TCaixaMatriz &f) -> TfrmMovimentoCaixa * {
                                 auto *w = new TfrmSuprimento(*f.via, *f.cc);
                                 w->show();
                                 w->edtValor->setText(QStringLiteral("30"));
                                 return w;
                             }};
const TMovimento kDespesa{"Lançamento de Despesas", "DESPESA", "1D30.00D1", [](TCaixaMatriz &f) -> TfrmMovimentoCaixa * {
                              auto *w = new TfrmLancaDespesa(*f.via, *f.cc);
                              w->show();
                              w->edtDescricao->setText(QStringLiteral("CAFE"));
                              w->edtValor->setText(QStringLiteral("30"));
                              return w;
                          }};

// The cashier's count: `dinheiro` for cash, nothing for the other types (no reasons asked).
void contarDinheiro(TfrmBatimentoCaixa *b, const char *dinheiro)
{
    for (int i = 0; i < b->Model()->rowCount(); ++i)
        b->Model()->setData(b->Model()->index(i, TBatimentoModel::colValorInformado), i == 0 ? dinheiro : "0", Qt::EditRole);
    b->BtnSalvar()->click();
}

// The fault at the movement's COMMIT, then the same OK: one movement, one voucher, in all cases.
void movimento(const TMovimento &m, F falha, TFim fim)
{
    TCaixaMatriz f;
    if (!f.Iniciar()) return;
    f.turnoComDinheiro();
    f.clock.advance(60000);
    std::unique_ptr<TfrmMovimentoCaixa> w(m.abrir(f));
    const QString titulo = QString::fromUtf8(m.titulo);
    {
        TScriptedUser u;
        if (fim == TFim::NaoGravada) u.expectMessage(QStringLiteral("Sem conexão com o banco de dados."));
        if (fim == TFim::Incerta) {
            u.expectMessage(QStringLiteral("Não foi possível saber se "));
            f.repasse->recusarLigacoes(true);
        }
        f.repasse->armar(falha);
        QTest::keyClick(w.get(), Qt::Key_Return);
        EXPECT_EQ(f.repasse->cortados(), 1);
        EXPECT_TRUE(u.allConsumed());
        EXPECT_EQ(u.seen().size(), fim == TFim::Gravada ? 0 : 1) << u.messages().join('\n').toStdString();
        if (falha == F::CommitAtrasado) {
            EXPECT_EQ(f.repasse->atrasadosEntregues(), 0);
        }
        // Stored exactly when the mark says so; the voucher only for what is stored and known.
        EXPECT_EQ(f.livroGravado(), fim == TFim::NaoGravada ? QString() : QString::fromUtf8(m.linhas));
        EXPECT_EQ(f.vias(titulo), fim == TFim::Gravada ? 1 : 0);
        EXPECT_EQ(w->isVisible(), fim != TFim::Gravada);
        f.repasse->recusarLigacoes(false);
    }
    if (fim == TFim::Gravada) return;
    // The same OK: the unknown one is asked for first (found: its voucher, nothing posted again);
    // the one not stored is posted now.
    TScriptedUser u;
    QTest::keyClick(w.get(), Qt::Key_Return);
    EXPECT_TRUE(u.seen().isEmpty()) << u.messages().join('\n').toStdString();
    EXPECT_EQ(f.livroGravado(), QString::fromUtf8(m.linhas));
    EXPECT_EQ(f.vias(titulo), 1);
    EXPECT_FALSE(w->isVisible());
}

// "Abertura de Caixa": the opening's COMMIT met by the fault, then the same key.
void abertura(F falha, TFim fim)
{
    TCaixaMatriz f;
    if (!f.Iniciar()) return;
    const QString titulo = QStringLiteral("ABERTURA DE CAIXA");
    {
        TScriptedUser u;
        if (fim == TFim::Incerta) {
            u.expectMessage(QStringLiteral("Não foi possível saber se a abertura do caixa foi gravada: "));
            f.repasse->recusarLigacoes(true);
        }
        f.repasse->armar(falha);
        bool aberto = false;
        QString erro;
        try {
            aberto = f.cc->AbrirCaixa(1, 5, true);
        } catch (const EMavoError &e) {
            erro = e.message();
        }
        EXPECT_EQ(f.repasse->cortados(), 1);
        EXPECT_TRUE(u.allConsumed());
        EXPECT_EQ(aberto, fim == TFim::Gravada);
        EXPECT_EQ(erro, fim == TFim::NaoGravada ? QStringLiteral("Sem conexão com o banco de dados.") : QString());
        EXPECT_EQ(f.turnos(), fim == TFim::NaoGravada ? QString() : QStringLiteral("1 aberto"));
        EXPECT_EQ(f.vias(titulo), fim == TFim::Gravada ? 1 : 0);
        f.repasse->recusarLigacoes(false);
    }
    if (fim == TFim::Gravada) return;
    TScriptedUser u;
    EXPECT_TRUE(f.cc->AbrirCaixa(1, 5, true));
    EXPECT_TRUE(u.seen().isEmpty()) << u.messages().join('\n').toStdString();
    EXPECT_EQ(f.turnos(), QStringLiteral("1 aberto"));
    EXPECT_EQ(f.vias(titulo), 1);
}

// The closing's count (3,00 short in cash) and its withdrawal of the rest: the withdrawal's COMMIT
// (which stores the count too) met by the fault, OK again when told; then the closing's own.
void fechamentoSangria(F falha, TFim fim)
{
    TCaixaMatriz f;
    if (!f.Iniciar()) return;
    f.turnoComDinheiro();
    f.clock.advance(60000);
    TScriptedUser u;
    u.expectMessage(QStringLiteral("Por favor, realize a sangria para executar o fechamento."));
    if (fim == TFim::NaoGravada) u.expectMessage(QStringLiteral("Sem conexão com o banco de dados."));
    if (fim == TFim::Incerta) u.expectMessage(QStringLiteral("Não foi possível saber se a sangria foi gravada: "));
    aoAbrir<TfrmBatimentoCaixa>([&](TfrmBatimentoCaixa *b) {
        contarDinheiro(b, "97");
        aoAbrir<TfrmSangria>([&](TfrmSangria *s) {
            EXPECT_EQ(s->edtValor->Value(), Currency::parse("97"));
            if (fim == TFim::Incerta) f.repasse->recusarLigacoes(true);
            f.repasse->armar(falha);
            s->BtnOk()->click();
            f.repasse->recusarLigacoes(false);
            if (s->isVisible()) {
                // Told not stored, or unknown: nothing printed yet; the same OK.
                EXPECT_EQ(f.vias(QStringLiteral("SANGRIA")), 0);
                s->BtnOk()->click();
            }
            EXPECT_EQ(s->result(), TfrmSangria::mrTudo);
        });
    });
    EXPECT_TRUE(f.cc->FecharCaixa(1, 5, true));
    EXPECT_TRUE(u.allConsumed()) << u.messages().join('\n').toStdString();
    EXPECT_EQ(f.repasse->cortados(), 1);
    EXPECT_EQ(f.livroGravado(), QStringLiteral("1D3.00BATS 1D97.00SAN 99C97.00SUP"));
    EXPECT_EQ(f.turnos(), QStringLiteral("1 fechado"));
    EXPECT_EQ(f.vias(QStringLiteral("SANGRIA")), 1);
    EXPECT_EQ(f.vias(QStringLiteral("FECHAMENTO DO CAIXA")), 1);
}

// The closing's own COMMIT (nothing to withdraw after the count: it stores the count) met by the
// fault; when told, the same key.
void fechamento(F falha, TFim fim)
{
    TCaixaMatriz f;
    if (!f.Iniciar()) return;
    f.turnoComDinheiro();
    // What the count finds short takes the balance to zero: no withdrawal.
    f.clock.advance(60000);
    const auto contar = [&] {
        aoAbrir<TfrmBatimentoCaixa>([](TfrmBatimentoCaixa *b) { contarDinheiro(b, "0"); });
    };
    {
        TScriptedUser u;
        if (fim == TFim::Incerta) {
            u.expectMessage(QStringLiteral("Não foi possível saber se o fechamento do caixa foi gravado: "));
            f.repasse->recusarLigacoes(true);
        }
        f.repasse->armar(falha);
        contar();
        bool fechado = false;
        QString erro;
        try {
            fechado = f.cc->FecharCaixa(1, 5, true);
        } catch (const EMavoError &e) {
            erro = e.message();
        }
        f.repasse->recusarLigacoes(false);
        EXPECT_EQ(f.repasse->cortados(), 1);
        EXPECT_TRUE(u.allConsumed());
        EXPECT_EQ(fechado, fim == TFim::Gravada);
        EXPECT_EQ(erro, fim == TFim::NaoGravada ? QStringLiteral("Sem conexão com o banco de dados.") : QString());
        EXPECT_EQ(f.turnos(), fim == TFim::NaoGravada ? QStringLiteral("1 aberto") : QStringLiteral("1 fechado"));
        EXPECT_EQ(f.livroGravado(), fim == TFim::NaoGravada ? QString() : QStringLiteral("1D100.00BATS"));
        EXPECT_EQ(f.vias(QStringLiteral("FECHAMENTO DO CAIXA")), fim == TFim::Gravada ? 1 : 0);
    }
    if (fim == TFim::Gravada) return;
    // The same key: the unknown closing is asked for first (found: its report); the one not
    // stored is counted and closed again.
    TScriptedUser u;
    if (fim == TFim::NaoGravada) contar();
    EXPECT_TRUE(f.cc->FecharCaixa(1, 5, true));
    EXPECT_TRUE(u.seen().isEmpty()) << u.messages().join('\n').toStdString();
    EXPECT_EQ(f.turnos(), QStringLiteral("1 fechado"));
    EXPECT_EQ(f.livroGravado(), QStringLiteral("1D100.00BATS"));
    EXPECT_EQ(f.vias(QStringLiteral("FECHAMENTO DO CAIXA")), 1);
}

// A withdrawal stored whose voucher never reached the paper after the COMMIT: the restarted
// station's reprint gives it once, from the committed rows; nothing is posted again.
void sangriaMortaAntesDoComprovante()
{
    TCaixaMatriz f;
    if (!f.Iniciar()) return;
    f.turnoComDinheiro();
    f.clock.advance(60000);
    ASSERT_TRUE(f.printer->setState("paper_out"));   // nothing reaches paper: as if killed before the print
    {
        TScriptedUser u;
        u.allowUnexpectedMessages(true);
        std::unique_ptr<TfrmMovimentoCaixa> w(kSangria.abrir(f));
        QTest::keyClick(w.get(), Qt::Key_Return);
        EXPECT_FALSE(w->isVisible());
    }
    ASSERT_TRUE(f.printer->setState("ok"));
    ASSERT_TRUE(f.reiniciar());
    EXPECT_EQ(f.livroGravado(), QString::fromUtf8(kSangria.linhas));
    EXPECT_EQ(f.vias(QStringLiteral("SANGRIA")), 0);
    TScriptedUser u;
    aoAbrir<TfrmReimprimirSuprimentoSangria>([](TfrmReimprimirSuprimentoSangria *r) { r->btnOk->click(); });
    EXPECT_TRUE(ReimprimirSuprimentoSangria(*f.via));
    EXPECT_EQ(f.vias(QStringLiteral("SANGRIA")), 1);
    EXPECT_EQ(f.livroGravado(), QString::fromUtf8(kSangria.linhas));
}

QString caminho(const TMovimento &m) { return QStringLiteral("Caixa: %1, OK").arg(QString::fromUtf8(m.nome)); }

const matriz::TRegistro linhas{
    {caminho(kSangria), matriz::par::Commit, matriz::falha::RespostaPerdida, matriz::passo::MesmaTecla,
     [] { movimento(kSangria, F::RespostaPerdida, TFim::Gravada); }},
    {caminho(kSangria), matriz::par::Commit, matriz::falha::CaiuAntes, matriz::passo::MesmaTecla,
     [] { movimento(kSangria, F::CaiAntes, TFim::NaoGravada); }},
    {caminho(kSangria), matriz::par::Commit, matriz::falha::CommitAtrasado, matriz::passo::MesmaTecla,
     [] { movimento(kSangria, F::CommitAtrasado, TFim::NaoGravada); }},
    {caminho(kSangria), matriz::par::Commit, QStringLiteral("resposta perdida, consulta sem servidor"), matriz::passo::MesmaTecla,
     [] { movimento(kSangria, F::RespostaPerdida, TFim::Incerta); }},
    {caminho(kSangria), matriz::par::Commit, QStringLiteral("comprovante não impresso depois do COMMIT"),
     QStringLiteral("reiniciar e reimprimir"), sangriaMortaAntesDoComprovante},
    {caminho(kSuprimento), matriz::par::Commit, matriz::falha::RespostaPerdida, matriz::passo::MesmaTecla,
     [] { movimento(kSuprimento, F::RespostaPerdida, TFim::Gravada); }},
    {caminho(kSuprimento), matriz::par::Commit, matriz::falha::CaiuAntes, matriz::passo::MesmaTecla,
     [] { movimento(kSuprimento, F::CaiAntes, TFim::NaoGravada); }},
    {caminho(kSuprimento), matriz::par::Commit, QStringLiteral("resposta perdida, consulta sem servidor"), matriz::passo::MesmaTecla,
     [] { movimento(kSuprimento, F::RespostaPerdida, TFim::Incerta); }},
    {caminho(kDespesa), matriz::par::Commit, matriz::falha::RespostaPerdida, matriz::passo::MesmaTecla,
     [] { movimento(kDespesa, F::RespostaPerdida, TFim::Gravada); }},
    {caminho(kDespesa), matriz::par::Commit, matriz::falha::CaiuAntes, matriz::passo::MesmaTecla,
     [] { movimento(kDespesa, F::CaiAntes, TFim::NaoGravada); }},
    {caminho(kDespesa), matriz::par::Commit, matriz::falha::CommitAtrasado, matriz::passo::MesmaTecla,
     [] { movimento(kDespesa, F::CommitAtrasado, TFim::NaoGravada); }},
    {caminho(kDespesa), matriz::par::Commit, QStringLiteral("resposta perdida, consulta sem servidor"), matriz::passo::MesmaTecla,
     [] { movimento(kDespesa, F::RespostaPerdida, TFim::Incerta); }},
    {QStringLiteral("Caixa: Abertura de Caixa"), matriz::par::Commit, matriz::falha::RespostaPerdida, matriz::passo::MesmaTecla,
     [] { abertura(F::RespostaPerdida, TFim::Gravada); }},
    {QStringLiteral("Caixa: Abertura de Caixa"), matriz::par::Commit, matriz::falha::CaiuAntes, matriz::passo::MesmaTecla,
     [] { abertura(F::CaiAntes, TFim::NaoGravada); }},
    {QStringLiteral("Caixa: Abertura de Caixa"), matriz::par::Commit, matriz::falha::CommitAtrasado, matriz::passo::MesmaTecla,
     [] { abertura(F::CommitAtrasado, TFim::NaoGravada); }},
    {QStringLiteral("Caixa: Abertura de Caixa"), matriz::par::Commit, QStringLiteral("resposta perdida, consulta sem servidor"),
     matriz::passo::MesmaTecla, [] { abertura(F::RespostaPerdida, TFim::Incerta); }},
    {QStringLiteral("Caixa: Fechamento de Caixa, sangria"), matriz::par::Commit, matriz::falha::RespostaPerdida,
     matriz::passo::Fechamento, [] { fechamentoSangria(F::RespostaPerdida, TFim::Gravada); }},
    {QStringLiteral("Caixa: Fechamento de Caixa, sangria"), matriz::par::Commit, matriz::falha::CaiuAntes, matriz::passo::Fechamento,
     [] { fechamentoSangria(F::CaiAntes, TFim::NaoGravada); }},
    {QStringLiteral("Caixa: Fechamento de Caixa, sangria"), matriz::par::Commit, QStringLiteral("resposta perdida, consulta sem servidor"),
     matriz::passo::Fechamento, [] { fechamentoSangria(F::RespostaPerdida, TFim::Incerta); }},
    {QStringLiteral("Caixa: Fechamento de Caixa"), matriz::par::Commit, matriz::falha::RespostaPerdida, matriz::passo::MesmaTecla,
     [] { fechamento(F::RespostaPerdida, TFim::Gravada); }},
    {QStringLiteral("Caixa: Fechamento de Caixa"), matriz::par::Commit, matriz::falha::CaiuAntes, matriz::passo::MesmaTecla,
     [] { fechamento(F::CaiAntes, TFim::NaoGravada); }},
    {QStringLiteral("Caixa: Fechamento de Caixa"), matriz::par::Commit, QStringLiteral("resposta perdida, consulta sem servidor"),
     matriz::passo::MesmaTecla, [] { fechamento(F::RespostaPerdida, TFim::Incerta); }},
};
}
