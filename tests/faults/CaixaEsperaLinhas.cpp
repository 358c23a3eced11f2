// The register's roads against a server that stops answering and against a row another station
// holds: the withdrawal, supply and expense windows' OK, the opening and the closing (with its
// count and its withdrawal). A paused server ends in the link's bounds (shortened here) as a lost
// link; resumed, the same key settles what the server holds. A held row (the register's guard, a
// key counter, a setting, the shift) is waited for with the window painting, then told in the one
// busy sentence; free again, the same key stores once. Each asserts the committed rows and the
// printer stand-in's vouchers: each movement and voucher once, none for what is not stored.
#include "CaixaMatriz.h"
#include "Matriz.h"
#include "cash/FrmBatimentoCaixa.h"
#include "cash/FrmMovimentoCaixa.h"
#include "core/DeviceWait.h"
#include "ui/EditNumericEx.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QLineEdit>
#include <QPushButton>
#include <QSqlError>
#include <QTest>
#include <QTimer>
#include <iostream>

namespace {
using F = TRepasseBanco::Falha;

const QString kSemConexao = QStringLiteral("Sem conexão com o banco de dados.");
const QString kOutraEstacao = QStringLiteral("Outra estação está gravando no banco de dados. Tente novamente.");

// The register through the relay; the link's bounds shortened when asked (a paused server is
// then a lost link quickly), restored after.
class TCaixaEspera : public TCaixaMatriz {
public:
    explicit TCaixaEspera(bool limitesCurtos = false) : m_antes(TConexao::limites())
    {
        if (!limitesCurtos) return;
        TConexao::Limites l = m_antes;
        l.conectarS = 3;
        l.lerS = 5;
        l.escreverS = 5;
        l.travaS = 2;
        TConexao::SetLimites(l);
    }
    ~TCaixaEspera() override { TConexao::SetLimites(m_antes); }
    using CashTest::config;

    // Another station's transaction holding a row (`sql` takes it); false when it could not.
    bool segurar(const QString &sql)
    {
        outra = db.newConnection();
        QSqlQuery q(outra->database());
        if (!q.exec(sql)) {
            ADD_FAILURE() << q.lastError().text().toStdString();
            return false;
        }
        return true;
    }
    void soltar() { outra->Rollback(); }
    std::unique_ptr<TConexao> outra;

private:
    TConexao::Limites m_antes;
};

// A timer of the test: the ticks that came while the program waited in a device wait (the window
// painting meanwhile).
class TPintura {
public:
    TPintura()
    {
        m_timer.setInterval(20);
        QObject::connect(&m_timer, &QTimer::timeout, [this] {
            if (DeviceWait::active()) ++ticks;
        });
        m_timer.start();
    }
    int ticks = 0;

private:
    QTimer m_timer;
};

// The box's wait, measured for the table's reader (no bound asserted: the machine is shared).
void medido(const char *o, const QElapsedTimer &t) { std::cout << "  [" << o << ": " << t.elapsed() << " ms até a caixa]\n"; }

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

void contarDinheiro(TfrmBatimentoCaixa *b, const char *dinheiro)
{
    for (int i = 0; i < b->Model()->rowCount(); ++i)
        b->Model()->setData(b->Model()->index(i, TBatimentoModel::colValorInformado), i == 0 ? dinheiro : "0", Qt::EditRole);
    b->BtnSalvar()->click();
}

// The count, whenever the closing asks for it (a closing not stored is counted again); never a failure.
class TContagem {
public:
    explicit TContagem(const char *dinheiro)
    {
        m_timer.setInterval(5);
        QObject::connect(&m_timer, &QTimer::timeout, [this, dinheiro] {
            for (QWidget *w : QApplication::topLevelWidgets())
                if (auto *b = qobject_cast<TfrmBatimentoCaixa *>(w); b && b->isVisible() && !m_vistas.contains(b)) {
                    m_vistas << b;
                    ++vezes;
                    contarDinheiro(b, dinheiro);
                    return;
                }
        });
        m_timer.start();
    }
    int vezes = 0;

private:
    QTimer m_timer;
    QList<QObject *> m_vistas;
};

// ---- the server paused at the write's COMMIT --------------------------------------------------

// The movement's COMMIT held by a paused server: OK ends in the link's bounds, told unknown, with
// nothing printed and the window open; resumed, the same OK settles it: one movement, one voucher.
void movimentoParado(const TMovimento &m)
{
    TCaixaEspera f(true);
    if (!f.Iniciar()) return;
    f.turnoComDinheiro();
    f.clock.advance(60000);
    std::unique_ptr<TfrmMovimentoCaixa> w(m.abrir(f));
    const QString titulo = QString::fromUtf8(m.titulo);
    {
        TScriptedUser u;
        u.allowUnexpectedMessages(true);
        f.repasse->armar(F::ServidorParado);
        QElapsedTimer t;
        t.start();
        QTest::keyClick(w.get(), Qt::Key_Return);
        medido(m.nome, t);
        EXPECT_EQ(f.repasse->cortados(), 1);
        ASSERT_EQ(u.seen().size(), 1) << u.messages().join('|').toStdString();
        EXPECT_TRUE(u.seen()[0].text.startsWith(QStringLiteral("Não foi possível saber se "))) << u.seen()[0].text.toStdString();
        EXPECT_TRUE(u.seen()[0].text.endsWith(QStringLiteral(": ") + kSemConexao)) << u.seen()[0].text.toStdString();
        EXPECT_EQ(f.vias(titulo), 0);
        EXPECT_EQ(f.livroGravado(), QString());
        EXPECT_TRUE(w->isVisible());
    }
    f.repasse->retomar();
    TScriptedUser u;
    QTest::keyClick(w.get(), Qt::Key_Return);
    EXPECT_TRUE(u.seen().isEmpty()) << u.messages().join('|').toStdString();
    EXPECT_EQ(f.livroGravado(), QString::fromUtf8(m.linhas));
    EXPECT_EQ(f.vias(titulo), 1);
    EXPECT_FALSE(w->isVisible());
}

void aberturaParada()
{
    TCaixaEspera f(true);
    if (!f.Iniciar()) return;
    const QString titulo = QStringLiteral("ABERTURA DE CAIXA");
    {
        TScriptedUser u;
        u.allowUnexpectedMessages(true);
        f.repasse->armar(F::ServidorParado);
        QElapsedTimer t;
        t.start();
        bool aberto = true;
        try {
            aberto = f.cc->AbrirCaixa(1, 5, true);
        } catch (const EMavoError &e) {
            ADD_FAILURE() << e.message().toStdString();
        }
        medido("Abertura", t);
        EXPECT_FALSE(aberto);
        EXPECT_EQ(f.repasse->cortados(), 1);
        EXPECT_EQ(u.messages(), QStringList{QStringLiteral("Não foi possível saber se a abertura do caixa foi gravada: ") + kSemConexao});
        EXPECT_EQ(f.turnos(), QString());
        EXPECT_EQ(f.vias(titulo), 0);
    }
    f.repasse->retomar();
    TScriptedUser u;
    EXPECT_TRUE(f.cc->AbrirCaixa(1, 5, true));
    EXPECT_TRUE(u.seen().isEmpty()) << u.messages().join('|').toStdString();
    EXPECT_EQ(f.turnos(), QStringLiteral("1 aberto"));
    EXPECT_EQ(f.vias(titulo), 1);
}

// The closing's own COMMIT (the count takes the balance to zero: it stores the count) held.
void fechamentoParado()
{
    TCaixaEspera f(true);
    if (!f.Iniciar()) return;
    f.turnoComDinheiro();
    f.clock.advance(60000);
    const QString relatorio = QStringLiteral("FECHAMENTO DO CAIXA");
    {
        TScriptedUser u;
        u.allowUnexpectedMessages(true);
        TContagem contagem("0");
        f.repasse->armar(F::ServidorParado);
        QElapsedTimer t;
        t.start();
        bool fechado = true;
        try {
            fechado = f.cc->FecharCaixa(1, 5, true);
        } catch (const EMavoError &e) {
            ADD_FAILURE() << e.message().toStdString();
        }
        medido("Fechamento", t);
        EXPECT_FALSE(fechado);
        EXPECT_EQ(contagem.vezes, 1);
        EXPECT_EQ(f.repasse->cortados(), 1);
        EXPECT_EQ(u.messages(), QStringList{QStringLiteral("Não foi possível saber se o fechamento do caixa foi gravado: ") + kSemConexao});
        EXPECT_EQ(f.turnos(), QStringLiteral("1 aberto"));
        EXPECT_EQ(f.livroGravado(), QString());
        EXPECT_EQ(f.vias(relatorio), 0);
    }
    f.repasse->retomar();
    TScriptedUser u;
    TContagem contagem("0");   // asked again only if the closing was not stored after all
    EXPECT_TRUE(f.cc->FecharCaixa(1, 5, true));
    EXPECT_TRUE(u.seen().isEmpty()) << u.messages().join('|').toStdString();
    EXPECT_EQ(f.turnos(), QStringLiteral("1 fechado"));
    EXPECT_EQ(f.livroGravado(), QStringLiteral("1D100.00BATS"));
    EXPECT_EQ(f.vias(relatorio), 1);
}

// The closing's withdrawal (the count 3,00 short, the rest withdrawn) held by a paused server:
// told unknown, the window stays; resumed, OK again settles it and the closing goes on: the count
// and the withdrawal once, one voucher, one report.
void fechamentoSangriaParado()
{
    TCaixaEspera f(true);
    if (!f.Iniciar()) return;
    f.turnoComDinheiro();
    f.clock.advance(60000);
    TScriptedUser u;
    u.expectMessage(QStringLiteral("Por favor, realize a sangria para executar o fechamento."));
    u.expectMessage(QStringLiteral("Não foi possível saber se a sangria foi gravada: ") + kSemConexao);
    aoAbrir<TfrmBatimentoCaixa>([&](TfrmBatimentoCaixa *b) {
        contarDinheiro(b, "97");
        aoAbrir<TfrmSangria>([&](TfrmSangria *s) {
            f.repasse->armar(F::ServidorParado);
            QElapsedTimer t;
            t.start();
            s->BtnOk()->click();
            medido("Sangria do fechamento", t);
            EXPECT_TRUE(s->isVisible());
            EXPECT_EQ(f.vias(QStringLiteral("SANGRIA")), 0);
            EXPECT_EQ(f.livroGravado(), QString());
            f.repasse->retomar();
            s->BtnOk()->click();
            EXPECT_EQ(s->result(), TfrmSangria::mrTudo);
        });
    });
    EXPECT_TRUE(f.cc->FecharCaixa(1, 5, true));
    EXPECT_TRUE(u.allConsumed()) << u.messages().join('|').toStdString();
    EXPECT_EQ(u.seen().size(), 2) << u.messages().join('|').toStdString();
    EXPECT_EQ(f.repasse->cortados(), 1);
    EXPECT_EQ(f.livroGravado(), QStringLiteral("1D3.00BATS 1D97.00SAN 99C97.00SUP"));
    EXPECT_EQ(f.turnos(), QStringLiteral("1 fechado"));
    EXPECT_EQ(f.vias(QStringLiteral("SANGRIA")), 1);
    EXPECT_EQ(f.vias(QStringLiteral("FECHAMENTO DO CAIXA")), 1);
}

// ---- another station holding the row the write needs ----------------------------------------

// The rows a register's write takes that another station may hold, as that station takes them.
const QString kChaveLivro = QStringLiteral("SELECT getId('livro_caixa')");
const QString kChaveTurno = QStringLiteral("SELECT getId('entrada_operadores')");
const QString kGuarda = QStringLiteral("INSERT INTO caixas_abertura (idCaixa, aberturas) VALUES (1, 1) "
                                       "ON DUPLICATE KEY UPDATE aberturas = aberturas + 1");
const QString kTurno = QStringLiteral("SELECT idEntradaOperador FROM entrada_operadores WHERE idEntradaOperador = 10 FOR UPDATE");
QString configuracao(const char *chave)
{
    return QStringLiteral("SELECT valor FROM configuracoes WHERE grupo = 'INFOGERAL' AND chave = '%1' FOR UPDATE")
        .arg(QString::fromUtf8(chave).toUpper());
}

// The movement's OK while the row is held: the window paints through the wait, then the busy
// sentence alone; nothing stored or printed, the window open. Free again, the same OK stores once.
void movimentoPreso(const TMovimento &m, const char *chaveConfig)
{
    TCaixaEspera f;
    if (!f.Iniciar()) return;
    f.turnoComDinheiro();
    if (chaveConfig) f.config(QString::fromUtf8(chaveConfig), QStringLiteral("X"));   // the row exists, as after a first use
    f.clock.advance(60000);
    std::unique_ptr<TfrmMovimentoCaixa> w(m.abrir(f));
    if (!f.segurar(chaveConfig ? configuracao(chaveConfig) : kChaveLivro)) return;
    const QString titulo = QString::fromUtf8(m.titulo);
    {
        TPintura pintura;
        TScriptedUser u;
        u.allowUnexpectedMessages(true);
        QElapsedTimer t;
        t.start();
        QTest::keyClick(w.get(), Qt::Key_Return);
        medido(m.nome, t);
        EXPECT_EQ(u.messages(), QStringList{kOutraEstacao});
        EXPECT_GT(pintura.ticks, 0);
        EXPECT_EQ(f.livroGravado(), QString());
        EXPECT_EQ(f.vias(titulo), 0);
        EXPECT_TRUE(w->isVisible());
    }
    f.soltar();
    TScriptedUser u;
    QTest::keyClick(w.get(), Qt::Key_Return);
    EXPECT_TRUE(u.seen().isEmpty()) << u.messages().join('|').toStdString();
    EXPECT_EQ(f.livroGravado(), QString::fromUtf8(m.linhas));
    EXPECT_EQ(f.vias(titulo), 1);
    EXPECT_FALSE(w->isVisible());
}

// The opening while another station opens the same register (its guard row) or takes a shift's
// key: the wait paints, then the register's own sentence or the busy one; nothing stored or
// printed. Free again, the same key opens once with one voucher.
void aberturaPresa(const QString &linha, const QString &texto)
{
    TCaixaEspera f;
    if (!f.Iniciar()) return;
    f.cc->SetEsperaAbertura(3);
    if (!f.segurar(linha)) return;
    const QString titulo = QStringLiteral("ABERTURA DE CAIXA");
    {
        TPintura pintura;
        TScriptedUser u;
        u.allowUnexpectedMessages(true);
        QElapsedTimer t;
        t.start();
        bool aberto = false;
        QString erro;
        try {
            aberto = f.cc->AbrirCaixa(1, 5, true);
        } catch (const EMavoError &e) {
            erro = e.message();
        }
        medido("Abertura", t);
        EXPECT_FALSE(aberto);
        // Told in a box, or raised for the menu's box.
        const QStringList vistas = erro.isEmpty() ? u.messages() : QStringList{erro};
        ASSERT_EQ(vistas.size(), 1) << (u.messages() << erro).join('|').toStdString();
        EXPECT_TRUE(vistas[0].endsWith(texto)) << vistas[0].toStdString();
        EXPECT_FALSE(vistas[0].contains(QStringLiteral("TControleCaixa"))) << vistas[0].toStdString();
        EXPECT_GT(pintura.ticks, 0);
        EXPECT_EQ(f.turnos(), QString());
        EXPECT_EQ(f.vias(titulo), 0);
    }
    f.soltar();
    TScriptedUser u;
    EXPECT_TRUE(f.cc->AbrirCaixa(1, 5, true));
    EXPECT_TRUE(u.seen().isEmpty()) << u.messages().join('|').toStdString();
    EXPECT_EQ(f.turnos(), QStringLiteral("1 aberto"));
    EXPECT_EQ(f.vias(titulo), 1);
}

// The closing while another station holds the shift's row (closing the same register): the wait
// paints, then the busy sentence; nothing stored, no report. Free again, counted and closed once.
void fechamentoPreso()
{
    TCaixaEspera f;
    if (!f.Iniciar()) return;
    f.turnoComDinheiro();
    f.clock.advance(60000);
    const QString relatorio = QStringLiteral("FECHAMENTO DO CAIXA");
    if (!f.segurar(kTurno)) return;
    {
        TPintura pintura;
        TScriptedUser u;
        u.allowUnexpectedMessages(true);
        TContagem contagem("0");
        QElapsedTimer t;
        t.start();
        bool fechado = false;
        QString erro;
        try {
            fechado = f.cc->FecharCaixa(1, 5, true);
        } catch (const EMavoError &e) {
            erro = e.message();
        }
        medido("Fechamento", t);
        EXPECT_FALSE(fechado);
        EXPECT_EQ(contagem.vezes, 1);
        EXPECT_TRUE(u.seen().isEmpty()) << u.messages().join('|').toStdString();
        EXPECT_EQ(erro, kOutraEstacao);
        EXPECT_GT(pintura.ticks, 0);
        EXPECT_EQ(f.turnos(), QStringLiteral("1 aberto"));
        EXPECT_EQ(f.livroGravado(), QString());
        EXPECT_EQ(f.vias(relatorio), 0);
    }
    f.soltar();
    TScriptedUser u;
    TContagem contagem("0");
    EXPECT_TRUE(f.cc->FecharCaixa(1, 5, true));
    EXPECT_EQ(contagem.vezes, 1);
    EXPECT_TRUE(u.seen().isEmpty()) << u.messages().join('|').toStdString();
    EXPECT_EQ(f.turnos(), QStringLiteral("1 fechado"));
    EXPECT_EQ(f.livroGravado(), QStringLiteral("1D100.00BATS"));
    EXPECT_EQ(f.vias(relatorio), 1);
}

// Another station closing the same shift at the same time: this closing waits for its row,
// painting; once that closing is stored, this one stores nothing (neither its count nor a second
// closing) and says the register is closed.
void fechamentoDuplo()
{
    TCaixaEspera f;
    if (!f.Iniciar()) return;
    f.turnoComDinheiro();
    f.clock.advance(60000);
    if (!f.segurar(QStringLiteral("UPDATE entrada_operadores SET idOprFechamento = 5, dtHrSaida = '2026-12-15 10:00:30' "
                                  "WHERE idEntradaOperador = 10")))
        return;
    // The other station commits once this one is surely waiting for the row (a slice ran out).
    bool gravouOutra = false;
    QTimer vigia;
    vigia.setInterval(20);
    QObject::connect(&vigia, &QTimer::timeout, [&] {
        if (!gravouOutra && DeviceWait::active()) gravouOutra = f.outra->Commit();
    });
    vigia.start();
    TScriptedUser u;
    u.allowUnexpectedMessages(true);
    TContagem contagem("0");
    bool fechado = false;
    try {
        fechado = f.cc->FecharCaixa(1, 5, true);
    } catch (const EMavoError &e) {
        ADD_FAILURE() << e.message().toStdString();
    }
    EXPECT_TRUE(gravouOutra);
    EXPECT_TRUE(fechado);
    EXPECT_EQ(contagem.vezes, 1);
    EXPECT_EQ(u.messages().size(), 1) << u.messages().join('|').toStdString();
    EXPECT_TRUE(u.messages().value(0).endsWith(QStringLiteral(" já está fechado."))) << u.messages().join('|').toStdString();
    EXPECT_EQ(f.turnos(), QStringLiteral("1 fechado"));
    // The other station's closing, as it stored it.
    EXPECT_EQ(f.one("SELECT DATE_FORMAT(dtHrSaida, '%H:%i:%s') FROM entrada_operadores WHERE idEntradaOperador = 10"),
              QStringLiteral("10:00:30"));
    EXPECT_EQ(f.livroGravado(), QString());
    EXPECT_EQ(f.vias(QStringLiteral("FECHAMENTO DO CAIXA")), 0);
}

// The closing's withdrawal while another station holds the key counter of the register's book:
// the window paints through the wait, then the busy sentence; OK again once it is free stores the
// count and the withdrawal once, and the closing goes on with one voucher and one report.
void fechamentoSangriaPreso()
{
    TCaixaEspera f;
    if (!f.Iniciar()) return;
    f.turnoComDinheiro();
    f.clock.advance(60000);
    TScriptedUser u;
    u.expectMessage(QStringLiteral("Por favor, realize a sangria para executar o fechamento."));
    u.expectMessage(kOutraEstacao);
    int ticks = 0;
    aoAbrir<TfrmBatimentoCaixa>([&](TfrmBatimentoCaixa *b) {
        contarDinheiro(b, "97");
        aoAbrir<TfrmSangria>([&](TfrmSangria *s) {
            if (!f.segurar(kChaveLivro)) return s->reject();
            {
                TPintura pintura;
                s->BtnOk()->click();
                ticks = pintura.ticks;
            }
            EXPECT_TRUE(s->isVisible());
            EXPECT_EQ(f.vias(QStringLiteral("SANGRIA")), 0);
            EXPECT_EQ(f.livroGravado(), QString());
            f.soltar();
            s->BtnOk()->click();
            EXPECT_EQ(s->result(), TfrmSangria::mrTudo);
        });
    });
    EXPECT_TRUE(f.cc->FecharCaixa(1, 5, true));
    EXPECT_TRUE(u.allConsumed()) << u.messages().join('|').toStdString();
    EXPECT_EQ(u.seen().size(), 2) << u.messages().join('|').toStdString();
    EXPECT_EQ(u.seen().value(1).text, kOutraEstacao);
    EXPECT_GT(ticks, 0);
    EXPECT_EQ(f.livroGravado(), QStringLiteral("1D3.00BATS 1D97.00SAN 99C97.00SUP"));
    EXPECT_EQ(f.turnos(), QStringLiteral("1 fechado"));
    EXPECT_EQ(f.vias(QStringLiteral("SANGRIA")), 1);
    EXPECT_EQ(f.vias(QStringLiteral("FECHAMENTO DO CAIXA")), 1);
}

QString caminho(const TMovimento &m, const char *linha = nullptr)
{
    const QString c = QStringLiteral("Caixa: %1, OK").arg(QString::fromUtf8(m.nome));
    return linha ? c + QStringLiteral(" (%1)").arg(QString::fromUtf8(linha)) : c;
}
const QString kAbertura = QStringLiteral("Caixa: Abertura de Caixa");
const QString kFechamento = QStringLiteral("Caixa: Fechamento de Caixa");
const QString kFechamentoSangria = QStringLiteral("Caixa: Fechamento de Caixa, sangria");

namespace mz = matriz;
const mz::TRegistro linhas{
    {caminho(kSangria), mz::par::Commit, mz::falha::Parado, mz::passo::MesmaTecla, [] { movimentoParado(kSangria); }},
    {caminho(kSuprimento), mz::par::Commit, mz::falha::Parado, mz::passo::MesmaTecla, [] { movimentoParado(kSuprimento); }},
    {caminho(kDespesa), mz::par::Commit, mz::falha::Parado, mz::passo::MesmaTecla, [] { movimentoParado(kDespesa); }},
    {kAbertura, mz::par::Commit, mz::falha::Parado, mz::passo::MesmaTecla, aberturaParada},
    {kFechamento, mz::par::Commit, mz::falha::Parado, mz::passo::MesmaTecla, fechamentoParado},
    {kFechamentoSangria, mz::par::Commit, mz::falha::Parado, mz::passo::Fechamento, fechamentoSangriaParado},
    {caminho(kSangria, "chave do livro-caixa"), mz::par::Commit, mz::falha::LinhaPresa, mz::passo::MesmaTecla,
     [] { movimentoPreso(kSangria, nullptr); }},
    {caminho(kSuprimento, "chave do livro-caixa"), mz::par::Commit, mz::falha::LinhaPresa, mz::passo::MesmaTecla,
     [] { movimentoPreso(kSuprimento, nullptr); }},
    {caminho(kSuprimento, "configuração valorCaixaSuprimento"), mz::par::Commit, mz::falha::LinhaPresa, mz::passo::MesmaTecla,
     [] { movimentoPreso(kSuprimento, "valorCaixaSuprimento"); }},
    {caminho(kDespesa, "configuração codContasCaixaDespesa"), mz::par::Commit, mz::falha::LinhaPresa, mz::passo::MesmaTecla,
     [] { movimentoPreso(kDespesa, "codContasCaixaDespesa"); }},
    {kAbertura + QStringLiteral(" (guarda do caixa)"), mz::par::Commit, mz::falha::LinhaPresa, mz::passo::MesmaTecla,
     [] { aberturaPresa(kGuarda, QStringLiteral(" está sendo aberto em outra estação, tente novamente.")); }},
    {kAbertura + QStringLiteral(" (chave do turno)"), mz::par::Commit, mz::falha::LinhaPresa, mz::passo::MesmaTecla,
     [] { aberturaPresa(kChaveTurno, kOutraEstacao); }},
    {kFechamento + QStringLiteral(" (linha do turno)"), mz::par::Commit, mz::falha::LinhaPresa, mz::passo::MesmaTecla, fechamentoPreso},
    {kFechamento + QStringLiteral(" (linha do turno, a outra estação fecha)"), mz::par::Commit, mz::falha::LinhaPresa, mz::passo::Nenhum,
     fechamentoDuplo},
    {kFechamentoSangria + QStringLiteral(" (chave do livro-caixa)"), mz::par::Commit, mz::falha::LinhaPresa, mz::passo::Fechamento,
     fechamentoSangriaPreso},
};
} // namespace
