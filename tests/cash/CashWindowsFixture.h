#pragma once
#include "CashFixture.h"
#include "StandinClient.h"
#include "access/ControleAcesso.h"
#include "cash/CaixaServicos.h"
#include "core/ConfigIni.h"
#include "core/Globais.h"
#include "printers/MiniImpressora.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QTimer>
#include <QWidget>
#include <functional>
#include <memory>

// Runs f on the first shown top-level window of type T once the event loop (a modal exec) runs.
// Waits that spin the event loop meanwhile (the printer's replies) do not count: it gives up
// after a real-time limit, and then closes the modal window left waiting, so a window that
// never opened fails the test instead of hanging it.
template <class T>
void aoAbrir(std::function<void(T *)> f, int prazoMs = 30000)
{
    auto relogio = std::make_shared<QElapsedTimer>();
    relogio->start();
    auto *timer = new QTimer;
    timer->setInterval(1);
    QObject::connect(timer, &QTimer::timeout, [timer, relogio, f, prazoMs] {
        for (QWidget *w : QApplication::topLevelWidgets())
            if (auto *t = qobject_cast<T *>(w); t && t->isVisible()) {
                timer->stop();
                timer->deleteLater();
                f(t);
                return;
            }
        if (relogio->elapsed() < prazoMs) return;
        timer->stop();
        timer->deleteLater();
        ADD_FAILURE() << "a janela esperada não abriu";
        if (QWidget *modal = QApplication::activeModalWidget()) modal->close();
    });
    timer->start();
}

inline QString standinProgram()
{
    return TestEnv::binaryDir() + QStringLiteral("/tools/receipt_printer_standin/receipt_printer_standin");
}

// The printer drivers pause between blocks through the clock; those pauses count for time-outs
// but leave the time stamps alone, so vouchers and reports show the times the test set.
class TRelogioDeTeste : public IClock {
public:
    explicit TRelogioDeTeste(const QDateTime &t) : m_now(t) {}
    QDateTime now() const override { return m_now; }
    void sleep(int ms) override { m_elapsed += ms; }
    qint64 elapsedMs() const override { return m_elapsed; }
    void advance(int ms) { m_now = m_now.addMSecs(ms); m_elapsed += ms; }
    void set(const QDateTime &t) { m_now = t; }

private:
    QDateTime m_now;
    qint64 m_elapsed = 0;
};

// The real count, windows and vouchers, printing to the stand-in receipt printer over TCP.
class CashWindowsTest : public CashTest {
protected:
    std::unique_ptr<TStandinPrinterProcess> printer;
    TRelogioDeTeste clock{QDateTime(QDate(2026, 12, 15), QTime(10, 0, 0))};

    void SetUp() override
    {
        CashTest::SetUp();
        if (HasFatalFailure()) return;
        Clock::install(&clock);
        contas();
        config(QStringLiteral("idCaixaSuprimentoSangria"), QStringLiteral("99"));
        ASSERT_TRUE(db.runSql(QStringLiteral("UPDATE acesso_operadores SET nomeExibicao = CONCAT('Op ', login);")));
        IdCaixaEstacao = 1;
        Operador::Definir(QStringLiteral("5"), QStringLiteral("ANA"));
        cc->SetServicos(&TCaixaServicos::instance());
        TConfigIni::DeleteInstance();
        printer = std::make_unique<TStandinPrinterProcess>(standinProgram(), QStringLiteral("epson"));
        ASSERT_TRUE(printer->started()) << printer->erro().toStdString();
        TConfigIni::GetInstance().MiniImpressora().SetFabricante(impEpsonPOS);
        TConfigIni::GetInstance().MiniImpressora().SetPorta(printer->porta());
    }
    void TearDown() override
    {
        printer.reset();
        TConfigIni::DeleteInstance();
        IdCaixaEstacao = 0;
        CashTest::TearDown();
    }
    // The printed text since the last call, without the trailing feed lines.
    QStringList impresso()
    {
        printer->sync();
        QStringList l = printer->textLines();
        QStringList r = l.mid(m_lidas);
        m_lidas = int(l.size());
        while (!r.isEmpty() && r.last().trimmed().isEmpty()) r.removeLast();
        return r;
    }
    // Lines as the voucher holds them: the printer centres the title-font lines itself, ends the
    // job with feed lines and marks the cut with a line of "-".
    static QStringList semFinais(QStringList l)
    {
        static const QStringList centrados = {"FECHAMENTO DO CAIXA", "ABERTURA DE CAIXA", "SANGRIA", "SUPRIMENTO",
                                              "DESPESA", "VALOR", "SUPRIMENTOS", "SANGRIAS", "DESPESAS"};
        for (QString &s : l) {
            while (s.endsWith(QLatin1Char(' '))) s.chop(1);
            const QString t = s.trimmed();
            if (s.startsWith(QLatin1Char(' ')) && (centrados.contains(t) || t.startsWith(QStringLiteral("R$ ")))) s = t;
        }
        const auto vazias = [&] { while (!l.isEmpty() && l.last().isEmpty()) l.removeLast(); };
        vazias();
        if (l.size() > 1 && l.last() == QString(48, QLatin1Char('-'))) l.removeLast();
        vazias();
        return l;
    }
    void abrir(int caixa = 1, int operador = 5)
    {
        ASSERT_TRUE(cc->AbrirCaixa(caixa, operador, false));
    }

private:
    int m_lidas = 0;
};
