// A shop's day at the counter, through the program as it starts: the demo seed in a throw-away
// database, the demo station set up by the routine tools/run-demo.sh uses, its stand-ins started
// the same way, then the program's own start-up, login, counter-sale window and register windows,
// reached only as a user does (visible entries, keys, the focused field, clicks on shown controls)
// on a station whose clock runs in UTC; every step checks what the cashier, the printer, the
// authority and the database see.
#include "CounterTestSupport.h"
#include "EmissorNoSimulador.h"
#include "EstacaoDemo.h"
#include "StandinsDemo.h"
#include "VendaBalcaoFixture.h"

#include "access/FrmLogin.h"
#include "app/FrmPrincipal.h"
#include "app/Startup.h"
#include "cash/ControleCaixa.h"
#include "cash/FrmBatimentoCaixa.h"
#include "cash/FrmMovimentoCaixa.h"
#include "core/AppPaths.h"
#include "core/ConfigIni.h"
#include "core/ConfigTable.h"
#include "core/DataModule.h"
#include "core/ErrorLog.h"
#include "core/ErrorReport.h"
#include "core/SecretStore.h"
#include "core/Globais.h"
#include "core/InstallSettings.h"
#include "counter/Balanca.h"
#include "counter/Estoque.h"
#include "counter/FrmEscolhaCFe.h"
#include "counter/FrmFinalizaVendaBalcao.h"
#include "counter/FrmVendaBalcao.h"
#include "lists/LstAuxiliar.h"
#include "counter/ProdutoDto.h"
#include "fiscal_xml/NFeTestSupport.h"
#include "nfe/EmissorNFeFactory.h"
#include "sale/EmissorNFe.h"
#include "sat/ConfigSat.h"
#include "sat/Sat.h"
#include "sat/SatBase.h"
#include "support/ScriptedUser.h"
#include "support/TestDatabase.h"
#include "support/TestEnv.h"
#include "tef/TEF.h"
#include "ui/DBGridEx.h"
#include "ui/EditEx.h"
#include "ui/EditNumericEx.h"
#include "ui/MDI.h"
#include "ui/MainMenuEx.h"

#include <QApplication>
#include <QDir>
#include <QDirIterator>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLabel>
#include <QMap>
#include <QPair>
#include <QMenu>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QPointer>
#include <QPushButton>
#include <QTimer>
#include <QRegularExpression>
#include <QSqlQuery>
#include <QSqlRecord>
#include <QSettings>
#include <QScrollArea>
#include <QTabWidget>
#include <QTabBar>
#include <QComboBox>
#include <QGroupBox>
#include <QPlainTextEdit>
#include <QAbstractSpinBox>
#include <QTableView>
#include <QLineEdit>
#include <QScrollBar>
#include <QHeaderView>
#include <QTest>
#include <gtest/gtest.h>

#include <functional>
#include <tuple>

namespace {

constexpr int kEspera = 60000;   // ms an awaited event may take before the step fails

QStringList arquivosDaSemente()
{
    QStringList r;
    const QDir d(TestEnv::sourceDir() + QStringLiteral("/db/seed.d"));
    for (const QString &f : d.entryList({QStringLiteral("*.sql")}, QDir::Files, QDir::Name)) r << d.filePath(f);
    return r << TestEnv::sourceDir() + QStringLiteral("/db/seed.sql");
}

// Pumps events until the condition holds; false when it did not within kEspera.
bool esperar(const std::function<bool()> &condicao)
{
    QElapsedTimer t;
    t.start();
    while (!condicao()) {
        if (t.elapsed() > kEspera) return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
    return true;
}

QString lerArquivo(const QString &arquivo)
{
    QFile f(arquivo);
    return f.open(QIODevice::ReadOnly) ? QString::fromUtf8(f.readAll()) : QString();
}

// An access key as the DANFE prints it, in groups of four digits.
QString agrupada(const QString &chave)
{
    QStringList grupos;
    for (int i = 0; i < chave.size(); i += 4) grupos << chave.mid(i, 4);
    return grupos.join(QLatin1Char(' '));
}

// Where the cashier's keys go: the focused control, else the active window. A window manager
// gives the activation back to the window below one that closes; the offscreen platform leaves
// none active, so this does what the window manager would.
QWidget *foco()
{
    if (!QApplication::activeWindow() || !QApplication::activeWindow()->isVisible()) {
        QWidget *w = QApplication::activeModalWidget();
        if (!w && TMDI::instance().FormPai()) w = TMDI::instance().FormPai()->window();
        if (w) QApplication::setActiveWindow(w);
    }
    QWidget *f = QApplication::focusWidget();
    return f ? f : QApplication::activeWindow();
}

// Types the text at the keys, each character into whatever has the focus then.
void digitar(const QString &texto)
{
    for (const QChar c : texto) {
        QWidget *f = foco();
        ASSERT_NE(f, nullptr) << "nada com o foco para digitar " << texto.toStdString();
        QTest::keyClicks(f, QString(c));
    }
}

void teclar(Qt::Key tecla, Qt::KeyboardModifiers modificadores = Qt::NoModifier)
{
    QWidget *f = foco();
    ASSERT_NE(f, nullptr) << "nada com o foco para a tecla " << tecla;
    QTest::keyClick(f, tecla, modificadores);
}

// The control when it is shown and enabled; anything else fails the step.
template <class T> T *visivel(T *c, const QString &nome)
{
    if (!c) ADD_FAILURE() << "sem o controle " << nome.toStdString();
    else if (!c->isVisible() || !c->isEnabled()) ADD_FAILURE() << nome.toStdString() << " oculto ou desabilitado";
    else return c;
    return nullptr;
}
template <class T> T *visivel(QWidget *janela, const QString &nome) { return visivel(janela->findChild<T *>(nome), nome); }

// Clicks a shown field of a dialog, types over its text and leaves it (Tab), as the cashier does.
void preencher(QWidget *janela, const QString &campo, const QString &texto)
{
    auto *e = visivel<QLineEdit>(janela, campo);
    ASSERT_NE(e, nullptr);
    QTest::mouseClick(e, Qt::LeftButton);
    ASSERT_EQ(QApplication::focusWidget(), e) << campo.toStdString();
    teclar(Qt::Key_A, Qt::ControlModifier);
    digitar(texto);
    teclar(Qt::Key_Tab);
}

// Chooses the entry of the popup menu just opened with the arrow keys and Enter; a hidden or
// disabled entry fails the step.
void escolherNoMenu(const QString &entrada)
{
    QMenu *menu = nullptr;
    ASSERT_TRUE(esperar([&] { return (menu = qobject_cast<QMenu *>(QApplication::activePopupWidget())) != nullptr; }))
        << "o menu de " << entrada.toStdString() << " não abriu";
    QAction *acao = nullptr;
    QStringList vistas;
    for (QAction *a : menu->actions()) {
        if (!a->isVisible() || a->isSeparator()) continue;
        const QString texto = QString(a->text()).remove(QLatin1Char('&'));
        vistas << texto;
        if (texto == entrada) acao = a;
    }
    if (!acao || !acao->isEnabled()) {
        menu->close();
        FAIL() << entrada.toStdString() << (acao ? " desabilitada" : " não aparece") << " no menu: " << vistas.join(QLatin1String(", ")).toStdString();
    }
    for (int i = 0; i <= menu->actions().size() && menu->activeAction() != acao; ++i) QTest::keyClick(menu, Qt::Key_Down);
    ASSERT_EQ(menu->activeAction(), acao) << entrada.toStdString();
    QTest::keyClick(menu, Qt::Key_Return);
}

// The closing dialog's line of a payment type, by its description ("F2:  CARTAO DE CREDITO").
QString campoPagamento(TfrmFinalizaVendaBalcao *d, const QString &tipo)
{
    for (int i = 1; i <= 10; ++i)
        if (auto *l = d->findChild<QLabel *>(QStringLiteral("lblFormaPg%1").arg(i)); l && l->text().endsWith(tipo))
            return QStringLiteral("edtFormaPg%1").arg(i);
    ADD_FAILURE() << "sem linha de pagamento " << tipo.toStdString();
    return QString();
}

// A modal window no step answers would hold the day for ever: once one has stayed for
// kEspera it is named as a failure and closed, so the test goes on to its other checks.
class TVigiaModal {
public:
    TVigiaModal()
    {
        m_timer.setInterval(500);
        QObject::connect(&m_timer, &QTimer::timeout, [this] {
            QWidget *w = QApplication::activeModalWidget();
            if (w != m_ultimo) {
                m_ultimo = w;
                m_desde.restart();
                return;
            }
            if (!w || m_desde.elapsed() < kEspera) return;
            ADD_FAILURE() << "janela modal sem resposta: " << w->windowTitle().toStdString() << " (" << w->metaObject()->className() << ")";
            if (auto *d = qobject_cast<QDialog *>(w)) d->reject();
            else w->close();
            m_desde.restart();
        });
        m_desde.start();
        m_timer.start();
    }

private:
    QTimer m_timer;
    QPointer<QWidget> m_ultimo;
    QElapsedTimer m_desde;
};

// The station's clock in UTC for the test, as on the demo's and CI's machines, whatever the
// machine's own zone.
class TFusoUTC {
public:
    TFusoUTC() : m_tinha(qEnvironmentVariableIsSet("TZ")), m_antes(qgetenv("TZ"))
    {
        qputenv("TZ", "UTC");
        tzset();
    }
    ~TFusoUTC()
    {
        if (m_tinha) qputenv("TZ", m_antes);
        else qunsetenv("TZ");
        tzset();
    }

private:
    bool m_tinha;
    QByteArray m_antes;
};

class DiaDeLoja : public ::testing::Test {
protected:
    TFusoUTC fuso;
    TVigiaModal vigia;
    TStatusDoPrograma status;
    TTestHome home;
    TTestDatabase db{arquivosDaSemente()};
    std::unique_ptr<demo::TStandinsDemo> substitutos;
    std::unique_ptr<TfrmPrincipal> principal;
    QStringList impressosVistos;
    QList<std::tuple<QString, Currency, Currency>> estoqueAntes;   // code, stock before the day, sold
    TConexao::Params banco;

    void TearDown() override
    {
        for (QWidget *w : TMDI::instance().openForms()) TMDI::instance().ApagaForm(w);
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        principal.reset();
        TStartup::Encerrar();
        InstanciaSat.reset();
        TSat::DeleteInstance();
        InstanciaTEF.reset();
        TEmissorNFe::DeleteInstance();
        TControleCaixa::DeleteInstance();
        TDM1::DeleteInstance();
        TConfigIni::DeleteInstance();
        SetConexaoDados(nullptr);
        if (!banco.user.isEmpty()) db.runSql(QStringLiteral("DROP USER IF EXISTS '%1'@'127.0.0.1';").arg(banco.user));
        if (substitutos) {
            for (auto it = substitutos->Ambiente().cbegin(); it != substitutos->Ambiente().cend(); ++it)
                qunsetenv(it.key().toLocal8Bit().constData());
            substitutos.reset();
        }
    }

    // The station as run-demo.sh sets it up: its stand-ins started, its settings written on the
    // demo database; then the program's configuration is read afresh at start-up.
    void prepararEstacao(demo::TDocumento documento)
    {
        ASSERT_DB(db);
        demo::TProgramasDemo programas = demo::TProgramasDemo::Ler(TestEnv::binaryDir() + QStringLiteral("/demo-programas.txt"));
        // The test PKI of the build (the suite's fixture made it).
        programas.pki = TestEnv::binaryDir() + QStringLiteral("/testpki");
        programas.criarPki.clear();
        // The program reaches its server over TCP with a password, as the demo's does.
        banco.host = QStringLiteral("127.0.0.1");
        banco.port = db.port();
        banco.user = QStringLiteral("dl_") + db.name();
        banco.password = QStringLiteral("mavopdv");
        banco.database = db.name();
        ASSERT_TRUE(db.runSql(QStringLiteral("CREATE USER '%1'@'127.0.0.1' IDENTIFIED BY '%2'; GRANT ALL ON *.* TO '%1'@'127.0.0.1';")
                                  .arg(banco.user, banco.password)));
        demo::CriarSegredosInstalacao();
        demo::ApontarBanco(banco);
        substitutos = std::make_unique<demo::TStandinsDemo>(programas, documento, demo::LerEmpresa(db.conexao()));
        ASSERT_NO_THROW(substitutos->Iniciar());
        for (auto it = substitutos->Ambiente().cbegin(); it != substitutos->Ambiente().cend(); ++it)
            qputenv(it.key().toLocal8Bit().constData(), it.value().toLocal8Bit());
        try {
            demo::ConfigurarEstacao(substitutos->Estacao(), db.conexao());
        } catch (...) {
            FAIL() << ErrorReport::textOf(std::current_exception()).toStdString();
        }
        // run-demo.sh sets the station up in a process of its own: the program starts without
        // its configuration, settings or SAT device object.
        SetConexaoDados(nullptr);
        TSat::DeleteInstance();
        TConfigIni::DeleteInstance();
        TConfigSATBlo::DeleteInstance();
        DadosEmpresa = TEmpresa();
        db.conexao().Rollback();
    }

    // The program's start-up; the login typed at the keys; the counter opens by itself.
    TfrmVendaBalcao *iniciarPrograma(const QString &usuario = QStringLiteral("demo"), const QString &senha = QStringLiteral("demo"))
    {
        TfrmAbertura::SetDuracaoAnimacao(1);
        TfrmSelecaoEmpresa::SetIntervaloFechamento(1);
        SetPausaStatusSplash(0);
        // The update service's daily answer is told in the automatic check as well; anything else
        // the start-up asks or tells is a fault of the demo station.
        TScriptedUser u;
        u.expectMessage(QStringLiteral("Esta versão do sistema não possui atualizações disponíveis."));
        principal = TStartup::Iniciar(*qApp);
        if (!principal) {
            ADD_FAILURE() << "a janela principal não foi criada";
            return nullptr;
        }
        TfrmLoginWindow *login = nullptr;
        if (!esperar([&] { return (login = qobject_cast<TfrmLoginWindow *>(TMDI::instance().FindForm(QStringLiteral("TfrmLoginWindow")))); })) {
            ADD_FAILURE() << "a janela de login não abriu";
            return nullptr;
        }
        // The login opens in the middle of the main window's area.
        if (auto *sub = qobject_cast<QMdiSubWindow *>(login->parentWidget())) {
            const QRect vista = sub->mdiArea()->viewport()->rect();
            EXPECT_LE(std::abs(sub->geometry().center().x() - vista.center().x()), 1)
                << sub->geometry().x() << " de " << sub->width() << " em " << vista.width();
            EXPECT_LE(std::abs(sub->geometry().center().y() - vista.center().y()), 1)
                << sub->geometry().y() << " de " << sub->height() << " em " << vista.height();
        } else {
            ADD_FAILURE() << "o login não é uma janela filha";
        }
        QApplication::setActiveWindow(login->window());
        if (!esperar([&] { return QApplication::focusWidget() == login->EdtLogin(); })) {
            ADD_FAILURE() << "o login não começa no campo do usuário";
            return nullptr;
        }
        digitar(usuario);
        teclar(Qt::Key_Tab);
        EXPECT_EQ(QApplication::focusWidget(), login->EdtSenha());
        digitar(senha);
        teclar(Qt::Key_Return);
        TfrmVendaBalcao *w = nullptr;
        if (!esperar([&] { return (w = balcao()) != nullptr; })) {
            ADD_FAILURE() << "a venda balcão não abriu depois do login";
            return nullptr;
        }
        QApplication::setActiveWindow(principal.get());
        // The service-status check runs once, after the window is shown.
        esperar([&] { return !w->TimerServico().isActive(); });
        return w;
    }
    static TfrmVendaBalcao *balcao()
    {
        return qobject_cast<TfrmVendaBalcao *>(TMDI::instance().FindForm(QStringLiteral("TfrmVendaBalcao")));
    }
    // A code typed into the counter's code field, where the focus is, and Enter.
    static void lancar(TfrmVendaBalcao *w, const QString &texto)
    {
        ASSERT_TRUE(esperar([&] { return foco() == VendaBalcaoTest::codigo(w); }))
            << "o foco não está no código: " << (foco() ? foco()->objectName().toStdString() : std::string("-"));
        digitar(texto);
        teclar(Qt::Key_Return);
    }
    // F6, and the closing dialog paid as the cashier types it: the discount (each try with the
    // release the script answers), each payment type's amount (by its description), F12.
    static void fecharVenda(const QList<QPair<QString, QString>> &pagamentos, const QStringList &descontos = {})
    {
        quandoAbrir<TfrmFinalizaVendaBalcao>([pagamentos, descontos](TfrmFinalizaVendaBalcao *d) {
            for (const QString &desconto : descontos) preencher(d, QStringLiteral("edtvDesconto"), desconto);
            for (const auto &[tipo, quanto] : pagamentos) preencher(d, campoPagamento(d, tipo), quanto);
            teclar(Qt::Key_F12);
        });
        teclar(Qt::Key_F6);
    }
    // The ADM menu's entry, chosen as the cashier does: F9, the arrows to the entry, Enter.
    static void adm(const QString &entrada)
    {
        teclar(Qt::Key_F9);
        escolherNoMenu(entrada);
    }

    // A shown entry of the main menu, clicked as the user does: its group on the menu bar, then
    // the entry in the menu that opens; a hidden or disabled entry fails the step.
    void menuPrincipal(const QString &grupo, const QString &entrada)
    {
        auto *barra = principal->findChild<TMainMenuEx *>();
        ASSERT_NE(barra, nullptr);
        QAction *topo = nullptr;
        for (QAction *a : barra->actions())
            if (a->isVisible() && QString(a->text()).remove(QLatin1Char('&')) == grupo) topo = a;
        ASSERT_NE(topo, nullptr) << grupo.toStdString();
        ASSERT_TRUE(topo->isEnabled()) << grupo.toStdString();
        foco();
        QTest::mouseClick(barra, Qt::LeftButton, {}, barra->actionGeometry(topo).center());
        QMenu *menu = nullptr;
        ASSERT_TRUE(esperar([&] { return (menu = qobject_cast<QMenu *>(QApplication::activePopupWidget())) != nullptr; })) << grupo.toStdString();
        QAction *acao = nullptr;
        for (QAction *a : menu->actions())
            if (a->isVisible() && QString(a->text()).remove(QLatin1Char('&')) == entrada) acao = a;
        if (!acao || !acao->isEnabled()) {
            menu->close();
            FAIL() << grupo.toStdString() << " >> " << entrada.toStdString() << (acao ? " desabilitada" : " não aparece");
        }
        QTest::mouseClick(menu, Qt::LeftButton, {}, menu->actionGeometry(acao).center());
    }

    // Every row of the shop's shared settings, "GRUPO/CHAVE" to its value.
    QMap<QString, QString> configuracoes()
    {
        QMap<QString, QString> r;
        QSqlQuery q(db.conexao().database());
        EXPECT_TRUE(q.exec(QStringLiteral("SELECT UPPER(grupo), UPPER(chave), valor FROM configuracoes")));
        while (q.next()) r.insert(q.value(0).toString() + QLatin1Char('/') + q.value(1).toString(), q.value(2).toString());
        return r;
    }
    // The company's row, column to value ("alterado", the row's time of change, aside).
    QMap<QString, QString> empresa()
    {
        QMap<QString, QString> r;
        QSqlQuery q(db.conexao().database());
        EXPECT_TRUE(q.exec(QStringLiteral("SELECT * FROM empresa")) && q.next());
        for (int i = 0; i < q.record().count(); ++i) r.insert(q.record().fieldName(i), q.value(i).toString());
        return r;
    }
    // The station's configuration file, "group/key" to its value.
    static QMap<QString, QString> arquivoConfig()
    {
        QMap<QString, QString> r;
        QSettings ini(ArquivoConfig, QSettings::IniFormat);
        for (const QString &k : ini.allKeys()) r.insert(k, ini.value(k).toString());
        return r;
    }

    // A settings window as it opens from the main menu: each page, chosen by a click on its tab,
    // scrolls every shown control into view at no less than its minimum size; "Salvar" is in
    // view and clicked there.
    void conferirPaginasESalvar(QWidget *janela)
    {
        auto *paginas = janela->findChild<QTabWidget *>(QString(), Qt::FindDirectChildrenOnly);
        ASSERT_NE(paginas, nullptr);
        for (int i = 0; i < paginas->count(); ++i) {
            SCOPED_TRACE(paginas->tabText(i).toStdString());
            QTest::mouseClick(paginas->tabBar(), Qt::LeftButton, {}, paginas->tabBar()->tabRect(i).center());
            ASSERT_EQ(paginas->currentIndex(), i);
            for (int n = 0; n < 3; ++n) QCoreApplication::processEvents();
            auto *area = qobject_cast<QScrollArea *>(paginas->currentWidget());
            ASSERT_NE(area, nullptr) << "página sem rolagem";
            for (QWidget *c : area->widget()->findChildren<QWidget *>()) {
                if (!c->isVisible() || !(qobject_cast<QLineEdit *>(c) || qobject_cast<QComboBox *>(c) || qobject_cast<QAbstractButton *>(c) ||
                                         qobject_cast<QGroupBox *>(c) || qobject_cast<QPlainTextEdit *>(c) || qobject_cast<QAbstractSpinBox *>(c) ||
                                         qobject_cast<QAbstractItemView *>(c)))
                    continue;
                if (qobject_cast<QAbstractItemView *>(c->parentWidget()) || qobject_cast<QAbstractSpinBox *>(c->parentWidget()) ||
                    qobject_cast<QComboBox *>(c->parentWidget()))
                    continue;   // the parts of a composite control
                const QString nome = c->objectName().isEmpty() ? QString::fromLatin1(c->metaObject()->className()) : c->objectName();
                EXPECT_GE(c->width(), c->minimumSizeHint().width()) << nome.toStdString();
                EXPECT_GE(c->height(), c->minimumSizeHint().height()) << nome.toStdString();
                // Scrolled as the user does, until the control's far edge shows.
                const QPoint naPagina = c->mapTo(area->widget(), QPoint(0, 0));
                area->verticalScrollBar()->setValue(naPagina.y() + c->height() - area->viewport()->height());
                area->horizontalScrollBar()->setValue(naPagina.x() + c->width() - area->viewport()->width());
                QCoreApplication::processEvents();
                const QRect noVisor(c->mapTo(area->viewport(), QPoint(0, 0)), c->size());
                if (c->height() <= area->viewport()->height() && c->width() <= area->viewport()->width())
                    EXPECT_TRUE(area->viewport()->rect().contains(noVisor))
                        << nome.toStdString() << " fora da vista: " << noVisor.x() << "," << noVisor.y() << " " << noVisor.width() << "x"
                        << noVisor.height() << " em " << area->viewport()->width() << "x" << area->viewport()->height() << ", página de "
                        << area->widget()->height() << ", mínimo " << area->widget()->minimumSizeHint().height() << ", rolagem até "
                        << area->verticalScrollBar()->maximum() << ", na página em " << naPagina.y();
            }
        }
        auto *salvar = visivel<QPushButton>(janela, QStringLiteral("BtnOk"));
        ASSERT_NE(salvar, nullptr);
        EXPECT_EQ(salvar->text(), QStringLiteral("Salvar"));
        const QRect naJanela(salvar->mapTo(janela, QPoint(0, 0)), salvar->size());
        EXPECT_TRUE(janela->rect().contains(naJanela)) << "Salvar fora da janela de " << janela->width() << "x" << janela->height();
        EXPECT_FALSE(salvar->visibleRegion().isEmpty());
        QTest::mouseClick(salvar, Qt::LeftButton);
    }

    // The print jobs the receipt printer decoded since the last call, oldest first, as
    // "kind: text"; waits until `quantos` are there.
    QStringList impressos(int quantos)
    {
        const QString pasta = demo::PastaImpressos();
        QStringList novos;
        esperar([&] {
            novos.clear();
            QDir d(pasta);
            // A job's file is there once its connection opened, its text once it closed.
            for (const QFileInfo &f : d.entryInfoList({QStringLiteral("*.txt")}, QDir::Files, QDir::Name))
                if (!impressosVistos.contains(f.fileName()) && f.size() > 0) novos << f.fileName();
            return novos.size() >= quantos;
        });
        QStringList r;
        for (const QString &f : novos) {
            impressosVistos << f;
            r << f + QStringLiteral(": ") + lerArquivo(pasta + QLatin1Char('/') + f);
        }
        return r;
    }

    QString valor(const QString &sql) const { return db.scalar(sql); }

    // The authority's journal: the service and status of each request, in order.
    QStringList diarioSefaz() const
    {
        QStringList r;
        for (const QString &l : lerArquivo(AppPaths::file(QStringLiteral("Substitutos/sefaz/diario.jsonl"))).split(QLatin1Char('\n'), Qt::SkipEmptyParts)) {
            const QJsonObject o = QJsonDocument::fromJson(l.toUtf8()).object();
            r << o.value(QStringLiteral("servico")).toString() + QLatin1Char(' ') + QString::number(o.value(QStringLiteral("cStat")).toInt());
        }
        return r;
    }
    void controleSefaz(const QByteArray &linhas) const
    {
        QFile f(AppPaths::file(QStringLiteral("Substitutos/sefaz/controle.txt")));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
        f.write(linhas);
    }

    // The shorter day of a CF-e station: the register opened, a sale whose CF-e the device
    // authorises with its extract printed, then cancelled on the device from the counter.
    void diaCFe(demo::TDocumento documento)
    {
        prepararEstacao(documento);
        if (HasFatalFailure()) return;
        TfrmVendaBalcao *w = iniciarPrograma();
        ASSERT_NE(w, nullptr);
        ASSERT_NE(InstanciaSat, nullptr);
        EXPECT_EQ(w->GetTipoEmissao(), TTipoEmissaoDocumento::CFe);
        EXPECT_EQ(w->MFE(), documento == demo::TDocumento::MFe);
        {
            TScriptedUser u;
            u.expectMessage(QStringLiteral("Deseja fazer o suprimento?"), IUserInteraction::IdNo);
            adm(QStringLiteral("Abertura de Caixa"));
            EXPECT_TRUE(u.allConsumed()) << u.messages().join(QLatin1Char('|')).toStdString();
        }
        ASSERT_EQ(impressos(1).size(), 1);

        const QDateTime antes = QDateTime::currentDateTimeUtc().addSecs(-1);
        {
            TScriptedUser u;
            u.expectMessage(QStringLiteral("Deseja pagar?"), IUserInteraction::IdYes);
            lancar(w, QStringLiteral("7896543000019"));
            lancar(w, QStringLiteral("2*7896543000408"));
            ASSERT_EQ(w->Itens().rowCount(), 2);
            fecharVenda({{QStringLiteral("DINHEIRO"), QStringLiteral("30,00")}});
            EXPECT_TRUE(u.allConsumed()) << u.messages().join(QLatin1Char('|')).toStdString();
        }
        const QDateTime depois = QDateTime::currentDateTimeUtc().addSecs(1);
        const QString chave = valor("SELECT chaveNFe FROM movimentacao WHERE tpNota = 'CFe' AND stMov = 'E'");
        ASSERT_EQ(chave.size(), 44);
        // The device keeps São Paulo's time on a station whose clock runs in UTC: the CF-e's
        // emission is the sale's UTC instant less three hours.
        {
            // The authorised CF-e filed under its key.
            const QRegularExpression campos(QStringLiteral("<dEmi>(\\d{8})</dEmi>\\s*<hEmi>(\\d{6})</hEmi>"));
            QRegularExpressionMatch d;
            for (QDirIterator it(AppPaths::dataDir(), {QStringLiteral("*") + chave + QStringLiteral("*.xml")}, QDir::Files, QDirIterator::Subdirectories);
                 it.hasNext() && !d.hasMatch();)
                d = campos.match(lerArquivo(it.next()));
            ASSERT_TRUE(d.hasMatch()) << chave.toStdString();
            const QDateTime emissao(QDate::fromString(d.captured(1), QStringLiteral("yyyyMMdd")), QTime::fromString(d.captured(2), QStringLiteral("hhmmss")),
                                    Qt::OffsetFromUTC, -3 * 3600);
            EXPECT_TRUE(antes <= emissao && emissao <= depois)
                << d.captured(1).toStdString() << " " << d.captured(2).toStdString() << " fora de " << antes.toString(Qt::ISODate).toStdString()
                << " .. " << depois.toString(Qt::ISODate).toStdString();
        }
        EXPECT_EQ(valor("SELECT CONCAT(status, ' ', FORMAT(vTotal, 2)) FROM vendas"), "F 28.88");
        const QStringList extrato = impressos(1);
        ASSERT_EQ(extrato.size(), 1);
        EXPECT_TRUE(extrato[0].contains(agrupada(chave))) << extrato[0].toStdString();

        {
            TScriptedUser u;
            u.expectPassword(QStringLiteral("demo")).expectMessage(QStringLiteral("Deseja cancelar venda anteriores?"), IUserInteraction::IdYes);
            quandoAbrir<TfrmCancelamentoCFe>([](TfrmCancelamentoCFe *j) {
                if (QPushButton *ok = visivel(j->BtnOk(), QStringLiteral("OK"))) QTest::mouseClick(ok, Qt::LeftButton);
            });
            teclar(Qt::Key_F8);
            EXPECT_TRUE(u.allConsumed()) << u.messages().join(QLatin1Char('|')).toStdString();
        }
        EXPECT_EQ(valor("SELECT CONCAT(v.status, ' ', m.stMov) FROM movimentacao m JOIN vendas v ON v.idVenda = m.idVenda"), "C C");
        const QStringList cancelado = impressos(1);
        ASSERT_EQ(cancelado.size(), 1);
        EXPECT_TRUE(cancelado[0].contains(QStringLiteral("CANCELAMENTO"))) << cancelado[0].toStdString();
        EXPECT_EQ(lerArquivo(ArquivoLogErro()), QString());
    }
};

} // namespace

TEST_F(DiaDeLoja, EstacaoNFCe)
{
    prepararEstacao(demo::TDocumento::NFCe);
    if (HasFatalFailure()) return;
    // The cashier's day: caixa logs in once.
    TfrmVendaBalcao *w = iniciarPrograma(QStringLiteral("caixa"), QStringLiteral("caixa"));
    ASSERT_NE(w, nullptr);
    EXPECT_EQ(w->GetTipoEmissao(), TTipoEmissaoDocumento::NFCe);

    // 1. The register opened from F9 "Abertura de Caixa", its opening amount typed and taken by Enter.
    {
        TScriptedUser u;
        u.expectMessage(QStringLiteral("Deseja fazer o suprimento?"), IUserInteraction::IdYes);
        quandoAbrir<TfrmSuprimento>([](TfrmSuprimento *s) {
            EXPECT_EQ(QApplication::focusWidget(), s->edtValor);
            digitar(QStringLiteral("100,00"));
            teclar(Qt::Key_Return);
        });
        adm(QStringLiteral("Abertura de Caixa"));
        EXPECT_TRUE(u.allConsumed()) << u.messages().join(QLatin1Char('|')).toStdString();
    }
    const QStringList abertura = impressos(2);
    ASSERT_EQ(abertura.size(), 2);
    EXPECT_TRUE(abertura[0].contains(QStringLiteral("ABERTURA DE CAIXA"))) << abertura[0].toStdString();
    EXPECT_TRUE(abertura[1].contains(QStringLiteral("SUPRIMENTO")) && abertura[1].contains(QStringLiteral("R$ 100,00")))
        << abertura[1].toStdString();
    EXPECT_EQ(valor("SELECT COUNT(*) FROM entrada_operadores WHERE idCaixa = 1 AND dtHrSaida IS NULL"), "1");

    // The stock of the day's products before the day, and what the day takes from it: sale 1's
    // comes back with its cancellation, and sale 3's counts once its pending note is issued.
    for (const auto &[codigo, vendido] : {std::pair{"7896543000019", "0"}, {"7896543000408", "0"}, {"102", "0"},
                                          {"7896543000026", "2"}, {"7896543000033", "0"}}) {
        const std::unique_ptr<TProdutoDto> p = TEstoque::GetInstance(nullptr, db.conexao()).GetSaida(QString::fromLatin1(codigo));
        ASSERT_TRUE(p) << codigo;
        estoqueAntes.append({QString::fromLatin1(codigo), p->Estoque, Currency::parse(QString::fromLatin1(vendido))});
    }

    // 2. Sale 1: a barcode, three of another, a weighed item, a discount, cash with change.
    {
        TScriptedUser u;
        // The discount needs a release: the cashier's own password is refused, the supervisor's
        // (the demo operator's) releases it.
        u.expectPassword(QStringLiteral("caixa"))
            .expectMessage(QStringLiteral("Senha errada."))
            .expectPassword(QStringLiteral("demo"))
            .expectMessage(QStringLiteral("Deseja pagar?"), IUserInteraction::IdYes);
        lancar(w, QStringLiteral("7896543000019"));
        lancar(w, QStringLiteral("3*7896543000408"));
        lancar(w, QStringLiteral("102"));
        // The weighed item waits in the quantity, read from the scale: Enter takes it.
        ASSERT_TRUE(esperar([&] { return foco() == w->findChild<TEditEx *>(QStringLiteral("edtQtde")); }));
        teclar(Qt::Key_Return);
        ASSERT_EQ(w->Itens().rowCount(), 3);
        fecharVenda({{QStringLiteral("DINHEIRO"), QStringLiteral("50,00")}}, {QStringLiteral("3,00"), QStringLiteral("3,00")});
        EXPECT_TRUE(u.allConsumed()) << u.messages().join(QLatin1Char('|')).toStdString();
    }
    const QString chave1 = valor("SELECT chaveNFe FROM movimentacao WHERE numNF = 1 AND tpNota = 'NFCe'");
    ASSERT_EQ(chave1.size(), 44);
    EXPECT_EQ(valor("SELECT stMov FROM movimentacao WHERE numNF = 1 AND tpNota = 'NFCe'"), "E");
    const QStringList danfe1 = impressos(1);
    ASSERT_EQ(danfe1.size(), 1);
    EXPECT_TRUE(danfe1[0].contains(agrupada(chave1))) << danfe1[0].toStdString();
    for (const char *total : {"Valor total R\\$\\s+43,00", "Desconto total\\s+-3,00", "Valor a Pagar R\\$\\s+40,00", "Dinheiro\\s+40,00",
                              "Troco R\\$\\s+10,00"})
        EXPECT_TRUE(danfe1[0].contains(QRegularExpression(QString::fromLatin1(total)))) << total << "\n" << danfe1[0].toStdString();
    EXPECT_TRUE(danfe1[0].contains(QStringLiteral("[QR Code] ")) && danfe1[0].contains(QStringLiteral("?p=") + chave1))
        << danfe1[0].toStdString();

    // The filed nfeProc: the schema of its layout and the signature, by the outside tools.
    QString proc1;
    for (QDirIterator it(demo::PastaNotasEnviadas(), {chave1 + QStringLiteral("*.xml")}, QDir::Files, QDirIterator::Subdirectories); it.hasNext();)
        proc1 = it.next();
    ASSERT_FALSE(proc1.isEmpty()) << "nfeProc de " << chave1.toStdString() << " não arquivado em " << demo::PastaNotasEnviadas().toStdString();
    EXPECT_TRUE(lerArquivo(proc1).contains(QStringLiteral("<nfeProc"))) << proc1.toStdString();
    const nfeteste::TResultadoProcesso lint =
        nfeteste::executar(QStringLiteral(MAVOPDV_XMLLINT), {QStringLiteral("--noout"), QStringLiteral("--nonet"), QStringLiteral("--schema"),
                                                            TestEnv::schemaDir() + QStringLiteral("/nfe-4.00/procNFe_v4.00.xsd"), proc1});
    EXPECT_EQ(lint.codigo, 0) << lint.erros.toStdString();
    const QString pki = TestEnv::binaryDir() + QStringLiteral("/testpki/");
    const nfeteste::TResultadoProcesso assinatura = nfeteste::executar(
        QStringLiteral(MAVOPDV_XMLSEC1), {QStringLiteral("--verify"), QStringLiteral("--trusted-pem"), pki + QStringLiteral("ca.pem"),
                                          QStringLiteral("--untrusted-pem"), pki + QStringLiteral("issuing-ca.pem"), QStringLiteral("--id-attr:Id"),
                                          QStringLiteral("http://www.portalfiscal.inf.br/nfe:infNFe"), proc1});
    EXPECT_EQ(assinatura.codigo, 0) << assinatura.erros.toStdString();
    // On a station whose clock runs in UTC the note's emission is the movement's instant at São
    // Paulo's offset, the key's year and month those of that date; the DANFE's emission comes
    // before its authorisation.
    {
        const QString xml = lerArquivo(proc1);
        const auto campo = [&xml](const char *tag) {
            const QRegularExpressionMatch m = QRegularExpression(QStringLiteral("<%1>([^<]+)</%1>").arg(QLatin1String(tag))).match(xml);
            return m.hasMatch() ? m.captured(1) : QString();
        };
        const QDateTime movimento = QDateTime::fromString(
            valor("SELECT CONCAT(dtEmissao, 'T', hrEmissao) FROM movimentacao WHERE numNF = 1 AND tpNota = 'NFCe'"), Qt::ISODate);
        ASSERT_TRUE(movimento.isValid());
        const QString dhEmi = campo("dhEmi");
        EXPECT_EQ(dhEmi, QDateTime(movimento.date(), movimento.time(), Qt::UTC).toOffsetFromUtc(-3 * 3600).toString(Qt::ISODate));
        EXPECT_TRUE(dhEmi.endsWith(QStringLiteral("-03:00"))) << dhEmi.toStdString();
        EXPECT_EQ(chave1.mid(2, 4), dhEmi.mid(2, 2) + dhEmi.mid(5, 2));
        const QDateTime emitida = QDateTime::fromString(dhEmi, Qt::ISODate), recebida = QDateTime::fromString(campo("dhRecbto"), Qt::ISODate);
        EXPECT_TRUE(emitida.isValid() && recebida.isValid() && emitida <= recebida && emitida.secsTo(recebida) < 600)
            << dhEmi.toStdString() << " / " << campo("dhRecbto").toStdString();
        const QRegularExpressionMatch emissao =
            QRegularExpression(QStringLiteral("S.rie \\d+\\s+(\\d\\d/\\d\\d/\\d{4} \\d\\d:\\d\\d:\\d\\d)")).match(danfe1[0]);
        const QRegularExpressionMatch autorizacao =
            QRegularExpression(QStringLiteral("Data de Autoriza..o\\S*\\s+(\\d\\d/\\d\\d/\\d{4} \\d\\d:\\d\\d:\\d\\d)")).match(danfe1[0]);
        ASSERT_TRUE(emissao.hasMatch() && autorizacao.hasMatch()) << danfe1[0].toStdString();
        const QString formato = QStringLiteral("dd/MM/yyyy hh:mm:ss");
        EXPECT_EQ(emissao.captured(1), emitida.toString(formato));
        EXPECT_LE(QDateTime::fromString(emissao.captured(1), formato), QDateTime::fromString(autorizacao.captured(1), formato))
            << emissao.captured(1).toStdString() << " / " << autorizacao.captured(1).toStdString();
    }

    // 3. Sale 2: part on the credit card through the card network, the rest by PIX.
    {
        TScriptedUser u;
        u.expectMessage(QStringLiteral("Deseja pagar?"), IUserInteraction::IdYes)
            .expectMessage(QStringLiteral("Deseja fazer a transação via TEF?"), IUserInteraction::IdYes);
        lancar(w, QStringLiteral("2*7896543000026"));
        ASSERT_EQ(w->Itens().rowCount(), 1);
        // The card dialog goes on by its own timer, as at the counter.
        fecharVenda({{QStringLiteral("DINHEIRO"), QStringLiteral("0")},
                        {QStringLiteral("CARTAO DE CREDITO"), QStringLiteral("10,00")},
                        {QStringLiteral("PIX"), QStringLiteral("8,98")}});
        EXPECT_TRUE(u.allConsumed()) << u.messages().join(QLatin1Char('|')).toStdString();
    }
    const QString chave2 = valor("SELECT chaveNFe FROM movimentacao WHERE numNF = 2 AND tpNota = 'NFCe' AND stMov = 'E'");
    ASSERT_EQ(chave2.size(), 44);
    const QStringList venda2 = impressos(2);
    ASSERT_GE(venda2.size(), 2);
    EXPECT_TRUE(venda2[0].contains(agrupada(chave2))) << venda2[0].toStdString();
    // The note's payments as they were made.
    for (const char *pago : {"Cart.o de Cr.dito Visa\\s+10,00", "\\(PIX\\)\\s+8,98"})
        EXPECT_TRUE(venda2[0].contains(QRegularExpression(QString::fromLatin1(pago), QRegularExpression::CaseInsensitiveOption)))
            << pago << "\n" << venda2[0].toStdString();
    // The filed note: the PIX payment in the group of electronic payments, not through the card
    // network (tpIntegra 2), the card's through it (1); valid by the layout's schema.
    {
        QString proc2;
        for (QDirIterator it(demo::PastaNotasEnviadas(), {chave2 + QStringLiteral("*.xml")}, QDir::Files, QDirIterator::Subdirectories); it.hasNext();)
            proc2 = it.next();
        ASSERT_FALSE(proc2.isEmpty());
        const QString xml = lerArquivo(proc2);
        EXPECT_EQ(nfeteste::textos(xml, QStringLiteral("//n:detPag[n:tPag='17']/n:card/n:tpIntegra")), QStringList{"2"}) << xml.toStdString();
        EXPECT_EQ(nfeteste::textos(xml, QStringLiteral("//n:detPag[n:tPag='17']/n:card/n:tBand")), QStringList());
        EXPECT_EQ(nfeteste::textos(xml, QStringLiteral("//n:detPag[n:tPag='03']/n:card/n:tpIntegra")), QStringList{"1"});
        const nfeteste::TResultadoProcesso esquema = nfeteste::executar(
            QStringLiteral(MAVOPDV_XMLLINT), {QStringLiteral("--noout"), QStringLiteral("--nonet"), QStringLiteral("--schema"),
                                              TestEnv::schemaDir() + QStringLiteral("/nfe-4.00/procNFe_v4.00.xsd"), proc2});
        EXPECT_EQ(esquema.codigo, 0) << esquema.erros.toStdString();
    }
    // The card's voucher after the note.
    EXPECT_TRUE(venda2[1].contains(QStringLiteral("comprovante-cartao")) && venda2[1].contains(QStringLiteral("TRANSACAO APROVADA")))
        << venda2.join(QLatin1Char('\n')).toStdString();
    // The card network: the payment started, then confirmed once the note was authorised.
    const QString diarioCartao = lerArquivo(AppPaths::file(QStringLiteral("Substitutos/tef/diario.txt")));
    const QStringList passosCartao = diarioCartao.split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    ASSERT_FALSE(passosCartao.filter(QStringLiteral("IniciaFuncaoSiTefInterativo 3 [10,00]")).isEmpty()) << diarioCartao.toStdString();
    EXPECT_EQ(passosCartao.filter(QStringLiteral("FinalizaFuncaoSiTefInterativo 1 ")).size(), 1) << diarioCartao.toStdString();
    EXPECT_EQ(passosCartao.filter(QRegularExpression(QStringLiteral("^Confirmada .*\\|3\\|10,00\\|000123456789$"))).size(), 1)
        << diarioCartao.toStdString();

    // 4. Sale 3 while the authority does not answer: the cashier is told the note is pending, the
    // sale is kept finished with its number.
    controleSefaz("* fault=close\n");
    {
        TScriptedUser u;
        lancar(w, QStringLiteral("7896543000033"));
        u.expectMessage(QStringLiteral("Deseja pagar?"), IUserInteraction::IdYes);
        u.expectMessage(QStringLiteral("Vá em Estoque >> Saída no Estoque, para emitir o NFCe pendente."));
        fecharVenda({});
        EXPECT_TRUE(u.allConsumed()) << u.messages().join(QLatin1Char('|')).toStdString();
    }
    EXPECT_EQ(valor("SELECT CONCAT(v.status, ' ', m.stMov, ' ', m.numNF) FROM movimentacao m JOIN vendas v ON v.idVenda = m.idVenda"
                    " WHERE m.tpNota = 'NFCe' ORDER BY m.idMovimentacao DESC LIMIT 1"),
              "F M 3");
    // The authority answers again. The note stays pending here: the program's message sends the
    // cashier to the back office's "Saída no Estoque" to issue it, and the closing counts it.
    controleSefaz("");

    // 5. Sale 1's NFC-e cancelled from the counter: the event registered, its proof filed, the
    // cancellation printed, the sale's rows cancelled.
    {
        TScriptedUser u;
        u.expectPassword(QStringLiteral("demo"))
            .expectMessage(QStringLiteral("Deseja cancelar venda anteriores?"), IUserInteraction::IdYes)
            .expectInput(QStringLiteral("CLIENTE DESISTIU DA COMPRA"), true, QStringLiteral("Informe o motivo do cancelamento."));
        // The cashier walks the list with the arrows to sale 1's key, then OK.
        quandoAbrir<TfrmCancelamentoCFe>([chave1](TfrmCancelamentoCFe *j) {
            const auto chaveAtual = [j] {
                const QModelIndex i = j->Grid()->currentIndex();
                return i.isValid() ? j->Grid()->model()->index(i.row(), TfrmEscolhaCFe::cChave).data().toString() : QString();
            };
            EXPECT_EQ(QApplication::focusWidget(), j->Grid());
            for (int r = 0; r <= j->Lista().rowCount() && chaveAtual() != chave1; ++r) teclar(Qt::Key_Down);
            EXPECT_EQ(chaveAtual(), chave1);
            if (QPushButton *ok = visivel(j->BtnOk(), QStringLiteral("OK"))) QTest::mouseClick(ok, Qt::LeftButton);
        });
        teclar(Qt::Key_F8);
        EXPECT_TRUE(u.allConsumed()) << u.messages().join(QLatin1Char('|')).toStdString();
    }
    EXPECT_EQ(valor(QStringLiteral("SELECT CONCAT(v.status, ' ', m.stMov) FROM movimentacao m JOIN vendas v ON v.idVenda = m.idVenda"
                                   " WHERE m.chaveNFe = '%1'").arg(chave1)),
              "C C");
    EXPECT_EQ(diarioSefaz().filter(QStringLiteral("NFeRecepcaoEvento4")).size(), 1) << diarioSefaz().join(QLatin1Char('|')).toStdString();
    const QStringList cancelamento = impressos(1);
    ASSERT_EQ(cancelamento.size(), 1);
    EXPECT_TRUE(cancelamento[0].contains(agrupada(chave1))) << cancelamento[0].toStdString();
    QString prova;
    for (QDirIterator it(AppPaths::dataDir(), {QStringLiteral("*") + chave1 + QStringLiteral("*can*.xml")}, QDir::Files, QDirIterator::Subdirectories);
         it.hasNext();)
        prova = it.next();
    ASSERT_FALSE(prova.isEmpty());
    EXPECT_TRUE(lerArquivo(prova).contains(QStringLiteral("<cStat>135</cStat>"))) << lerArquivo(prova).toStdString();
    TEmissorNoSimulador::conferirProva(prova);
    // The event at São Paulo's offset; the receipt's times in order: the note's emission, its
    // authorisation, the event, the event's registration, each as São Paulo's clock read it.
    {
        const QStringList dhEvento = nfeteste::textos(lerArquivo(prova), QStringLiteral("//n:infEvento/n:dhEvento"));
        ASSERT_FALSE(dhEvento.isEmpty());
        EXPECT_TRUE(dhEvento.first().endsWith(QStringLiteral("-03:00"))) << dhEvento.first().toStdString();
        const QDateTime evento = QDateTime::fromString(dhEvento.first(), Qt::ISODate);
        EXPECT_LE(qAbs(evento.secsTo(QDateTime::currentDateTimeUtc())), 600) << dhEvento.first().toStdString();
        const QString formato = QStringLiteral("dd/MM/yyyy hh:mm:ss");
        const QString hora = QStringLiteral("(\\d\\d/\\d\\d/\\d{4} \\d\\d:\\d\\d:\\d\\d)");
        const QRegularExpressionMatch m = QRegularExpression(
            QStringLiteral("Emiss.o:\\s+") + hora + QStringLiteral("[\\s\\S]*Emiss.o:\\s+") + hora + QStringLiteral("[\\s\\S]*Registro:\\s+") + hora +
            QStringLiteral("[\\s\\S]*Protocolo de Autoriza..o\\s+\\d+\\s+") + hora).match(cancelamento[0]);
        ASSERT_TRUE(m.hasMatch()) << cancelamento[0].toStdString();
        const QDateTime emissao = QDateTime::fromString(m.captured(1), formato), noEvento = QDateTime::fromString(m.captured(2), formato),
                        registro = QDateTime::fromString(m.captured(3), formato), autorizacao = QDateTime::fromString(m.captured(4), formato);
        EXPECT_TRUE(emissao <= autorizacao && autorizacao <= noEvento && noEvento <= registro) << cancelamento[0].toStdString();
        EXPECT_EQ(m.captured(2), evento.toOffsetFromUtc(-3 * 3600).toString(formato)) << cancelamento[0].toStdString();
    }

    // 6. A withdrawal, then the count and the closing.
    {
        TScriptedUser u;
        u.expectPassword(QStringLiteral("demo"));
        // The amount has the focus, its text (the balance) selected: the typed digits replace it.
        quandoAbrir<TfrmSangria>([](TfrmSangria *s) {
            EXPECT_EQ(QApplication::focusWidget(), s->edtValor);
            digitar(QStringLiteral("30,00"));
            teclar(Qt::Key_Return);
        });
        adm(QStringLiteral("Sangria"));
        EXPECT_TRUE(u.allConsumed()) << u.messages().join(QLatin1Char('|')).toStdString();
    }
    const QStringList sangria = impressos(1);
    ASSERT_EQ(sangria.size(), 1);
    EXPECT_TRUE(sangria[0].contains(QStringLiteral("SANGRIA")) && sangria[0].contains(QStringLiteral("R$ 30,00"))) << sangria[0].toStdString();
    {
        // The blind count: the cash the cashier finds in the drawer (the opening 100,00, sale 1's
        // 40,00 given back by its cancellation, sale 3's 19,90, the withdrawal's 30,00 out); the
        // card's and PIX's receivables are not the drawer's. Then the rest of the cash withdrawn.
        TScriptedUser u;
        u.allowUnexpectedMessages(true);
        u.expectMessage(QStringLiteral("Deseja executar o fechamento do caixa?"), IUserInteraction::IdYes);
        quandoAbrir<TfrmBatimentoCaixa>([](TfrmBatimentoCaixa *b) {
            // Each row's count typed into its cell, Enter to the next; Enter on the last saves the
            // amounts; then the reasons' stage, where no row asks for one.
            const QMap<QString, QString> contado{{"01", "89,90"}};
            const int linhas = b->Model()->rowCount();
            auto *grade = b->findChild<QTableView *>(QStringLiteral("dbgBatimento"));
            for (int r = 0; r < linhas && b->isVisible(); ++r) {
                EXPECT_EQ(grade->currentIndex().row(), r);
                // The row's amount editor has the focus before its digits, as a cashier's keys
                // find it, without a click.
                EXPECT_NE(QApplication::focusWidget(), nullptr);
                EXPECT_EQ(QApplication::focusWidget(), grade->indexWidget(b->Model()->index(r, TBatimentoModel::colValorInformado))) << r;
                digitar(contado.value(b->Model()->index(r, TBatimentoModel::colCodTipopg).data().toString(), QStringLiteral("0")));
                teclar(Qt::Key_Return);
            }
            if (b->isVisible())
                if (QPushButton *salvar = visivel(b->BtnSalvar(), QStringLiteral("Salvar"))) QTest::mouseClick(salvar, Qt::LeftButton);
            if (b->isVisible()) {
                // A difference: the count did not match the register's balance.
                QStringList linhas;
                for (const TBatimentoLinha &l : b->Model()->Linhas())
                    linhas << l.codTipopg + QLatin1Char(' ') + l.ValorSistema.toString() + QLatin1Char('/') + l.ValorInformado.toString();
                ADD_FAILURE() << "batimento com diferença: " << linhas.join(QLatin1String(", ")).toStdString();
            }
            // The closing's withdrawal of everything: OK has the focus, Enter takes it.
            quandoAbrir<TfrmSangria>([](TfrmSangria *s) {
                EXPECT_EQ(QApplication::focusWidget(), s->BtnOk());
                teclar(Qt::Key_Return);
            });
        });
        adm(QStringLiteral("Fechamento de Caixa"));
        EXPECT_TRUE(u.allConsumed());
        EXPECT_EQ(u.messages(), (QStringList{QStringLiteral("Deseja executar o fechamento do caixa?"),
                                             QStringLiteral("foram detectadas 1 NFCe's em aberto, por favor vá em Estoque >> Saída no Estoque e "
                                                            "emita manualmente essas NFCe's."),
                                             QStringLiteral("Por favor, realize a sangria para executar o fechamento.")}));
    }
    EXPECT_EQ(valor("SELECT COUNT(*) FROM entrada_operadores WHERE idCaixa = 1 AND dtHrSaida IS NULL"), "0");
    const QStringList fechamento = impressos(2);
    ASSERT_EQ(fechamento.size(), 2);
    EXPECT_TRUE(fechamento[0].contains(QStringLiteral("SANGRIA"))) << fechamento[0].toStdString();
    EXPECT_TRUE(fechamento[1].contains(QStringLiteral("FECHAMENTO"))) << fechamento[1].toStdString();

    // 7. The day to the cent.
    // Sales: 1 cancelled (43,00 less the 3,00 discount), 2 by card and PIX, 3 in cash.
    EXPECT_EQ(valor("SELECT GROUP_CONCAT(CONCAT_WS(' ', idVenda, status, FORMAT(subtotal, 2), FORMAT(vDesconto, 2), FORMAT(vTotal, 2))"
                    " ORDER BY idVenda SEPARATOR ' | ') FROM vendas"),
              "1 C 43.00 3.00 40.00 | 2 F 18.98 0.00 18.98 | 3 F 19.90 0.00 19.90");
    // Their items: the weighed one at the scale's 1,234 kg; the discount spread over sale 1's items.
    EXPECT_EQ(valor("SELECT GROUP_CONCAT(CONCAT_WS(' ', idVenda, idProduto, qtde + 0, FORMAT(vTotal, 2)) ORDER BY idVendaItem SEPARATOR ' | ')"
                    " FROM itens_vendas"),
              "1 1 1 16.65 | 1 40 3 15.32 | 1 102 1.234 8.03 | 2 2 2 18.98 | 3 3 1 19.90");
    // The fiscal movements and their items: numbers 1, 2, 3 with no gap and no repeat.
    EXPECT_EQ(valor("SELECT GROUP_CONCAT(CONCAT_WS(' ', numNF, stMov, idVenda, FORMAT(totalLiquido, 2)) ORDER BY numNF SEPARATOR ' | ')"
                    " FROM movimentacao WHERE tpNota = 'NFCe'"),
              "1 C 1 40.00 | 2 E 2 18.98 | 3 M 3 19.90");
    EXPECT_EQ(valor("SELECT ultimoNumero FROM aidfs WHERE especie = 'NFCe'"), "3");
    EXPECT_EQ(valor("SELECT GROUP_CONCAT(CONCAT_WS(' ', m.numNF, i.idProduto, i.qtde + 0, FORMAT(i.subTotal - i.valDesconto, 2))"
                    " ORDER BY i.idMovimentacaoItem SEPARATOR ' | ') FROM itens i JOIN movimentacao m ON m.idMovimentacao = i.idMovimentacao"
                    " WHERE m.tpNota = 'NFCe'"),
              "1 1 1 16.65 | 1 40 3 15.32 | 1 102 1.234 8.03 | 2 2 2 18.98 | 3 3 1 19.90");
    // Receivables: sale 1's cash reversed, sale 2's card due in a month and its PIX open until
    // the bank's credit, sale 3's cash settled.
    EXPECT_EQ(valor("SELECT GROUP_CONCAT(CONCAT_WS(' ', m.numNF, c.codTipoPg, c.status, FORMAT(c.valor, 2)) ORDER BY c.idConta SEPARATOR ' | ')"
                    " FROM contas c JOIN movimentacao m ON c.tpOrigem = 'MOV' AND m.idMovimentacao = c.idOrigem"),
              "1 01 C 40.00 | 2 03 A 10.00 | 2 06 A 8.98 | 3 01 P 19.90");
    // The register's cash book: opening 100,00 + cash received 69,90 - change 10,00 (sale 1's
    // 40,00 net) - its reversal 40,00 - the withdrawal 30,00 = 89,90, withdrawn at the closing.
    EXPECT_EQ(valor("SELECT GROUP_CONCAT(CONCAT_WS(' ', tipo, FORMAT(valor, 2), codContasCaixa) ORDER BY idLivroCaixa SEPARATOR ' | ')"
                    " FROM livro_caixa WHERE idCaixa = 1"),
              "C 100.00 1.02 | C 40.00 1.01 | C 19.90 1.01 | D 40.00 2.03 | D 30.00 2.01 | D 89.90 2.01");
    EXPECT_EQ(valor("SELECT FORMAT(SUM(IF(tipo = 'C', valor, -valor)), 2) FROM livro_caixa WHERE idCaixa = 1"), "0.00");
    // Stock: what the issued notes sold went out, the cancelled sale's came back.
    for (const auto &[codigo, antes, vendido] : estoqueAntes) {
        SCOPED_TRACE(codigo.toStdString());
        const std::unique_ptr<TProdutoDto> p = TEstoque::GetInstance(nullptr, db.conexao()).GetSaida(codigo);
        ASSERT_TRUE(p);
        EXPECT_EQ(p->Estoque, antes - vendido);
    }
    // The error log holds nothing: the authority's outage is told to the cashier, not logged.
    EXPECT_EQ(lerArquivo(ArquivoLogErro()), QString());
}

// The demo shop's settings survive both settings windows saved unchanged: every shared setting
// reads as before (one the shop lacked, as its reader's default), and so do the company and the
// station's file, but the contingency entry time every save rewrites; supplies and withdrawals
// still go to and from the central register 99.
TEST_F(DiaDeLoja, ConfiguracoesSalvasSemMudancaGuardamALoja)
{
    prepararEstacao(demo::TDocumento::NFCe);
    if (HasFatalFailure()) return;
    const QMap<QString, QString> configAntes = configuracoes(), empresaAntes = empresa(), arquivoAntes = arquivoConfig();
    ASSERT_FALSE(arquivoAntes.isEmpty()) << ArquivoConfig.toStdString();
    TfrmVendaBalcao *w = iniciarPrograma();
    ASSERT_NE(w, nullptr);
    // The counter opens full screen over the main menu: Esc leaves it.
    ASSERT_TRUE(esperar([&] { return foco() == VendaBalcaoTest::codigo(w); }));
    teclar(Qt::Key_Escape);
    ASSERT_TRUE(esperar([] { return !balcao(); }));
    {
        TScriptedUser u;
        u.allowUnexpectedMessages(true);
        menuPrincipal(QStringLiteral("Manutenção"), QStringLiteral("Configurações Livres"));
        QWidget *livres = nullptr;
        ASSERT_TRUE(esperar([&] { return (livres = TMDI::instance().FindForm(QStringLiteral("TfrmConfiguracoesLivres"))) != nullptr; }));
        conferirPaginasESalvar(livres);
        EXPECT_TRUE(esperar([] { return !TMDI::instance().FindForm(QStringLiteral("TfrmConfiguracoesLivres")); }));
        EXPECT_EQ(u.messages(), QStringList()) << u.messages().join(QLatin1Char('|')).toStdString();
    }
    {
        TScriptedUser u;
        u.allowUnexpectedMessages(true);
        u.expectPassword(InstallSettings::CodigoSuporte(Clock::today()));
        menuPrincipal(QStringLiteral("Manutenção"), QStringLiteral("Configurações"));
        QWidget *config = nullptr;
        ASSERT_TRUE(esperar([&] { return (config = TMDI::instance().FindForm(QStringLiteral("TfrmConfiguracoes"))) != nullptr; }));
        conferirPaginasESalvar(config);
        EXPECT_TRUE(esperar([] { return !TMDI::instance().FindForm(QStringLiteral("TfrmConfiguracoes")); }));
        EXPECT_TRUE(u.allConsumed());
        EXPECT_EQ(u.messages(), QStringList()) << u.messages().join(QLatin1Char('|')).toStdString();
    }
    db.conexao().Rollback();
    const QMap<QString, QString> configDepois = configuracoes();
    QStringList mudadas;
    for (auto it = configDepois.cbegin(); it != configDepois.cend(); ++it)
        if (it.key() != QLatin1String("INFOGERAL/DHENTRADACONTINGENCIA") && configAntes.contains(it.key()) &&
            AbrirSegredo(configAntes.value(it.key()), TEscopoSegredo::Loja) != AbrirSegredo(it.value(), TEscopoSegredo::Loja))
            mudadas << it.key() + QStringLiteral(": ") + configAntes.value(it.key(), QStringLiteral("<ausente>")) + QStringLiteral(" -> ") + it.value();
    for (auto it = configAntes.cbegin(); it != configAntes.cend(); ++it)
        if (!configDepois.contains(it.key())) mudadas << it.key() + QStringLiteral(": apagada");
    EXPECT_EQ(mudadas, QStringList()) << mudadas.join(QLatin1Char('\n')).toStdString();
    // A setting the shop lacked is written as the window read it, its default. A list's setting
    // would be written as the list's first entry, which nobody chose: the shop has each one.
    for (const char *lista : {"INFOGERAL/CODCONTASCAIXAVENDA", "INFOGERAL/CODCONTACAIXAFRETE", "INFOGERAL/CODCONTACAIXACOMISSAOTERCEIROS",
                              "INFOGERAL/CODCONTACAIXAESTORNO", "INFOGERAL/CODCONTASCAIXASUPRIMENTO", "INFOGERAL/CODCONTASCAIXABATENTRADA",
                              "INFOGERAL/CODCONTASCAIXART", "INFOGERAL/IDCAIXASUPRIMENTOSANGRIA", "INFOGERAL/CODCONTASCAIXASANGRIA",
                              "INFOGERAL/CODCONTASCAIXABATSAIDA", "INFOGERAL/CODCONTASCAIXATAXACARTAO", "INFOGERAL/IDESTOQUEPADRAOVENDA",
                              "INFOGERAL/IDPRECOPADRAOVENDA", "INFOGERAL/MODOVENDA", "INFOGERAL/TPEMISSAO", "INFOGERAL/TIPOCOMISSAO",
                              "INFOGERAL/NATOPENT", "INFOGERAL/NATOPSAI", "NFE/ESTOQUEPADRAOUSO", "NFE/ESTOQUEPADRAOENT",
                              "NFE/ESTOQUEPADRAOSAIDA", "CARTAOFIDELIDADE/NATOP", "CARTAOFIDELIDADE/CFOP"})
        EXPECT_TRUE(configAntes.contains(QString::fromLatin1(lista))) << lista << " fora da semente";
    QStringList empresaMudada;
    const QMap<QString, QString> empresaDepois = empresa();
    for (auto it = empresaDepois.cbegin(); it != empresaDepois.cend(); ++it)
        if (it.key() != QLatin1String("alterado") && empresaAntes.value(it.key()) != it.value()) empresaMudada << it.key() + QStringLiteral(": ") + empresaAntes.value(it.key()) + QStringLiteral(" -> ") + it.value();
    EXPECT_EQ(empresaMudada, QStringList()) << empresaMudada.join(QLatin1Char('\n')).toStdString();
    TConfigIni::DeleteInstance();
    QStringList arquivoMudado;
    const QMap<QString, QString> arquivoDepois = arquivoConfig();
    for (auto it = arquivoDepois.cbegin(); it != arquivoDepois.cend(); ++it)
        if (arquivoAntes.contains(it.key()) &&
            AbrirSegredo(arquivoAntes.value(it.key()), TEscopoSegredo::Maquina) != AbrirSegredo(it.value(), TEscopoSegredo::Maquina))
            arquivoMudado << it.key() + QStringLiteral(": ") + arquivoAntes.value(it.key(), QStringLiteral("<ausente>")) + QStringLiteral(" -> ") + it.value();
    EXPECT_EQ(arquivoMudado, QStringList()) << arquivoMudado.join(QLatin1Char('\n')).toStdString();

    // The register opened with a supply from the central register, and a withdrawal to it.
    {
        TScriptedUser u;
        u.expectMessage(QStringLiteral("Deseja fazer o suprimento?"), IUserInteraction::IdYes).expectPassword(QStringLiteral("demo"));
        quandoAbrir<TfrmSuprimento>([](TfrmSuprimento *) {
            digitar(QStringLiteral("50,00"));
            teclar(Qt::Key_Return);
        });
        menuPrincipal(QStringLiteral("Vendas"), QStringLiteral("Venda Balcão"));
        ASSERT_TRUE(esperar([&] { return (w = balcao()) != nullptr && foco() == VendaBalcaoTest::codigo(w); }));
        adm(QStringLiteral("Abertura de Caixa"));
        quandoAbrir<TfrmSangria>([](TfrmSangria *) {
            digitar(QStringLiteral("20,00"));
            teclar(Qt::Key_Return);
        });
        adm(QStringLiteral("Sangria"));
        EXPECT_TRUE(u.allConsumed()) << u.messages().join(QLatin1Char('|')).toStdString();
    }
    EXPECT_EQ(valor("SELECT GROUP_CONCAT(CONCAT_WS(' ', idCaixa, tipo, FORMAT(valor, 2)) ORDER BY idLivroCaixa SEPARATOR ' | ') FROM livro_caixa"),
              "99 D 50.00 | 1 C 50.00 | 1 D 20.00 | 99 C 20.00");
}

// A cashier without the supply's right opens the register: the opening voucher, no question of a
// supply, nothing in the cash book.
TEST_F(DiaDeLoja, SemODireitoDeSuprimentoAAberturaNaoOfereceOSuprimento)
{
    prepararEstacao(demo::TDocumento::NFCe);
    if (HasFatalFailure()) return;
    ASSERT_TRUE(db.runSql(QStringLiteral("DELETE FROM acesso_menu WHERE idOperador = 2 AND menu = 'Suprimento1';")));
    TfrmVendaBalcao *w = iniciarPrograma(QStringLiteral("caixa"), QStringLiteral("caixa"));
    ASSERT_NE(w, nullptr);
    ASSERT_TRUE(esperar([&] { return foco() == VendaBalcaoTest::codigo(w); }));
    {
        TScriptedUser u;
        adm(QStringLiteral("Abertura de Caixa"));
        EXPECT_EQ(u.messages(), QStringList());
    }
    const QStringList abertura = impressos(1);
    ASSERT_EQ(abertura.size(), 1);
    EXPECT_TRUE(abertura[0].contains(QStringLiteral("ABERTURA DE CAIXA"))) << abertura[0].toStdString();
    EXPECT_EQ(valor("SELECT COUNT(*) FROM entrada_operadores WHERE idCaixa = 1 AND dtHrSaida IS NULL"), "1");
    EXPECT_EQ(valor("SELECT COUNT(*) FROM livro_caixa"), "0");
    EXPECT_EQ(QApplication::activeModalWidget(), nullptr);
}

// The supervisor's counter: F3's list shows its columns whole; a quantity priced by its total
// keeps the unit price to four places, so the authority takes the note and the receipt prints
// it; the change is on the receipt and on its reprint.
TEST_F(DiaDeLoja, ListaPrecoUnitarioETrocoNaReimpressao)
{
    prepararEstacao(demo::TDocumento::NFCe);
    if (HasFatalFailure()) return;
    TfrmVendaBalcao *w = iniciarPrograma();
    ASSERT_NE(w, nullptr);
    ASSERT_TRUE(esperar([&] { return foco() == VendaBalcaoTest::codigo(w); }));
    {
        TScriptedUser u;
        u.expectMessage(QStringLiteral("Deseja fazer o suprimento?"), IUserInteraction::IdNo);
        adm(QStringLiteral("Abertura de Caixa"));
        EXPECT_TRUE(u.allConsumed()) << u.messages().join(QLatin1Char('|')).toStdString();
    }
    ASSERT_EQ(impressos(1).size(), 1);

    // F3, "LEITE" typed into the list: every shown column at least as wide as its header and the
    // texts of the rows it shows; "Preço" in view without scrolling.
    {
        TScriptedUser u;
        bool visto = false;
        quandoAbrir<TlstAuxiliar>([&visto](TlstAuxiliar *l) {
            visto = true;
            digitar(QStringLiteral("LEITE"));
            // The typed search run (its pause over), its rows shown.
            ASSERT_TRUE(esperar([l] { return !l->TimerAtivo() && l->RecordCount() > 0; }));
            QTableView *g = l->DBGrid1();
            QCoreApplication::processEvents();
            const QFontMetrics fm = g->fontMetrics();
            const QFontMetrics fmTitulo = g->horizontalHeader()->fontMetrics();
            int preco = -1;
            for (int c = 0; c < g->model()->columnCount(); ++c) {
                if (g->isColumnHidden(c)) continue;
                const QString titulo = g->model()->headerData(c, Qt::Horizontal).toString();
                if (titulo == QStringLiteral("Preço")) preco = c;
                int maior = fmTitulo.horizontalAdvance(titulo);
                for (int r = 0; r < g->model()->rowCount(); ++r)
                    if (!g->isRowHidden(r) && g->rowViewportPosition(r) >= 0 && g->rowViewportPosition(r) < g->viewport()->height())
                        maior = std::max(maior, fm.horizontalAdvance(g->model()->index(r, c).data().toString()));
                EXPECT_GE(g->columnWidth(c), maior) << titulo.toStdString();
            }
            ASSERT_GE(preco, 0);
            EXPECT_GE(g->columnViewportPosition(preco), 0);
            EXPECT_LE(g->columnViewportPosition(preco) + g->columnWidth(preco), g->viewport()->width())
                << "Preço em " << g->columnViewportPosition(preco) << " de " << g->viewport()->width();
            teclar(Qt::Key_Escape);
        });
        teclar(Qt::Key_F3);
        EXPECT_TRUE(visto);
        EXPECT_EQ(u.messages(), QStringList());
    }

    // 70 units for 100,00: 1,4286 each, the note authorised.
    {
        TScriptedUser u;
        u.expectMessage(QStringLiteral("Deseja pagar?"), IUserInteraction::IdYes);
        lancar(w, QStringLiteral("70*7896543000064/100,00"));
        ASSERT_EQ(w->Itens().rowCount(), 1);
        fecharVenda({{QStringLiteral("DINHEIRO"), QStringLiteral("100,00")}});
        EXPECT_TRUE(u.allConsumed()) << u.messages().join(QLatin1Char('|')).toStdString();
    }
    const QString chave = valor("SELECT chaveNFe FROM movimentacao WHERE numNF = 1 AND tpNota = 'NFCe' AND stMov = 'E'");
    ASSERT_EQ(chave.size(), 44) << diarioSefaz().join(QLatin1Char('|')).toStdString();
    EXPECT_EQ(diarioSefaz().filter(QStringLiteral("NFeRetAutorizacao4 104")).size(), 1) << diarioSefaz().join(QLatin1Char('|')).toStdString();
    {
        QString proc;
        for (QDirIterator it(demo::PastaNotasEnviadas(), {chave + QStringLiteral("*.xml")}, QDir::Files, QDirIterator::Subdirectories); it.hasNext();)
            proc = it.next();
        ASSERT_FALSE(proc.isEmpty());
        const QString xml = lerArquivo(proc);
        const double qCom = nfeteste::textos(xml, QStringLiteral("//n:det/n:prod/n:qCom")).value(0).toDouble();
        const double vUnCom = nfeteste::textos(xml, QStringLiteral("//n:det/n:prod/n:vUnCom")).value(0).toDouble();
        const double vProd = nfeteste::textos(xml, QStringLiteral("//n:det/n:prod/n:vProd")).value(0).toDouble();
        EXPECT_EQ(qCom, 70);
        EXPECT_EQ(vProd, 100);
        EXPECT_LE(std::abs(vUnCom * qCom - vProd), 0.01) << vUnCom;
        // The authority's protocol: authorised.
        EXPECT_EQ(nfeteste::textos(xml, QStringLiteral("//n:protNFe/n:infProt/n:cStat")), QStringList{"100"});
    }
    const QStringList danfe = impressos(1);
    ASSERT_EQ(danfe.size(), 1);
    EXPECT_TRUE(danfe[0].contains(QRegularExpression(QStringLiteral("\\b70\\s+UN\\s+X 1,4286\\s+100,00")))) << danfe[0].toStdString();

    // Paid 20,00 for 18,98: "Troco R$ 1,02" after the issue and on the reprint of F9 "Reimprimir Venda".
    {
        TScriptedUser u;
        u.expectMessage(QStringLiteral("Deseja pagar?"), IUserInteraction::IdYes);
        lancar(w, QStringLiteral("2*7896543000026"));
        fecharVenda({{QStringLiteral("DINHEIRO"), QStringLiteral("20,00")}});
        EXPECT_TRUE(u.allConsumed()) << u.messages().join(QLatin1Char('|')).toStdString();
    }
    const QString chave2 = valor("SELECT chaveNFe FROM movimentacao WHERE numNF = 2 AND tpNota = 'NFCe' AND stMov = 'E'");
    ASSERT_EQ(chave2.size(), 44);
    const QStringList venda2 = impressos(1);
    ASSERT_EQ(venda2.size(), 1);
    EXPECT_TRUE(venda2[0].contains(QRegularExpression(QStringLiteral("Troco R\\$\\s+1,02")))) << venda2[0].toStdString();
    {
        TScriptedUser u;
        quandoAbrir<TfrmReimprimirCFe>([chave2](TfrmReimprimirCFe *j) {
            const auto chaveAtual = [j] {
                const QModelIndex i = j->Grid()->currentIndex();
                return i.isValid() ? j->Grid()->model()->index(i.row(), TfrmEscolhaCFe::cChave).data().toString() : QString();
            };
            for (int r = 0; r <= j->Lista().rowCount() && chaveAtual() != chave2; ++r) teclar(Qt::Key_Down);
            EXPECT_EQ(chaveAtual(), chave2);
            if (QPushButton *ok = visivel(j->BtnOk(), QStringLiteral("OK"))) QTest::mouseClick(ok, Qt::LeftButton);
        });
        adm(QStringLiteral("Reimprimir Venda"));
        EXPECT_EQ(u.messages(), QStringList());
    }
    const QStringList reimpressao = impressos(1);
    ASSERT_EQ(reimpressao.size(), 1);
    EXPECT_TRUE(reimpressao[0].contains(agrupada(chave2))) << reimpressao[0].toStdString();
    EXPECT_TRUE(reimpressao[0].contains(QRegularExpression(QStringLiteral("Troco R\\$\\s+1,02")))) << reimpressao[0].toStdString();
    EXPECT_EQ(lerArquivo(ArquivoLogErro()), QString());
}

TEST_F(DiaDeLoja, EstacaoSAT) { diaCFe(demo::TDocumento::SAT); }
TEST_F(DiaDeLoja, EstacaoMFe) { diaCFe(demo::TDocumento::MFe); }
