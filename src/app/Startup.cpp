/*
 * Takes the program from launch to exit: it registers services, plays the splash, lets the user
 * pick a settings file, opens and checks the database and builds the main window. TStartup::run
 * calls Iniciar, then the event loop, then Encerrar. Iniciar and ChkBanco share the global
 * bBancoVerificado, and without it no main window is created. Progress texts reach the splash
 * through a label pointer that is set while the splash exists.
 */
#include "app/Startup.h"
#include "app/FrmPrincipal.h"
#include "app/InstalarSchemas.h"
#include "app/Registro.h"
#include "cash/CaixaServicos.h"
#include "cash/ControleCaixa.h"
#include "core/AppPaths.h"
#include "core/BaseConfig.h"
#include "core/ClassErrors.h"
#include "core/Clock.h"
#include "core/ConfigIni.h"
#include "core/ConfigKeys.h"
#include "core/ConfigTable.h"
#include "core/DataModule.h"
#include "core/DbHelpers.h"
#include "core/ErroBanco.h"
#include "core/ErrorReport.h"
#include "core/Globais.h"
#include "core/IniFile.h"
#include "core/Mensagens.h"
#include "core/UpdateLock.h"
#include "counter/Balanca.h"
#include "counter/Estoque.h"
#include "ui/UiSetup.h"
#include "BuildInfo.h"

#include <QApplication>
#include <QComboBox>
#include <QDir>
#include <QEventLoop>
#include <QHBoxLayout>
#include <QLabel>
#include <QMessageBox>
#include <QPainter>
#include <QPointer>
#include <QPushButton>
#include <QScreen>
#include <QTimer>
#include <QVBoxLayout>
#include <QVariantAnimation>
#include <memory>

namespace {
// A QPointer becomes null when the label is destroyed, so a status call made after the splash has
// gone does nothing.
QPointer<QLabel> g_labelStatus;
// This and the next two are milliseconds, changed through the static setters; zero removes the
// wait.
int g_pausaStatus = 100;
int g_duracaoAnimacao = 1500;
int g_intervaloFechamento = 1000;
constexpr int MB_ICONERROR = 16;
constexpr int MB_ICONINFORMATION = 64;
}

void SetLabelStatus(QLabel *label) { g_labelStatus = label; }
void SetPausaStatusSplash(int ms) { g_pausaStatus = ms; }

void AtualizarStatusSplash(const QString &texto)
{
    // Without a label there is no pause either, so callers may report status at any point of the
    // run.
    if (!g_labelStatus) return;
    try {
        g_labelStatus->setText(texto);
        // repaint() draws at once; update() would wait for the event loop, which the sleep below
        // holds up.
        g_labelStatus->repaint();
        if (g_pausaStatus > 0) Clock::sleep(g_pausaStatus);
        // Pending events run here, so slots and timers can fire in the middle of the caller's
        // work.
        QCoreApplication::processEvents();
    } catch (const std::exception &e) {
        QMessageBox::warning(nullptr, QString(), texto + QLatin1Char('\n') + QString::fromUtf8(e.what()));
    }
}

void TfrmAbertura::SetDuracaoAnimacao(int ms) { g_duracaoAnimacao = ms; }

TfrmAbertura::TfrmAbertura(QWidget *parent)
    : QWidget(parent, Qt::SplashScreen | Qt::FramelessWindowHint)
{
    setObjectName(QStringLiteral("TfrmAbertura"));
    setFixedSize(500, 520);
    auto *v = new QVBoxLayout(this);
    v->setContentsMargins(0, 0, 0, 0);
    v->addStretch();
    Label1 = new QLabel(this);
    Label1->setFixedHeight(19);
    Label1->setAlignment(Qt::AlignCenter);
    v->addWidget(Label1);
    fAnimacao = new QVariantAnimation(this);
    fAnimacao->setStartValue(0.0);
    fAnimacao->setEndValue(1.0);
    // Each step stores the phase, from 0 to 1, that paintEvent turns into the length of the arc.
    connect(fAnimacao, &QVariantAnimation::valueChanged, this, [this](const QVariant &v) {
        fFase = v.toReal();
        update();
    });
    // Signal to signal: Iniciar waits for animacaoTerminada before it goes on.
    connect(fAnimacao, &QVariantAnimation::finished, this, &TfrmAbertura::animacaoTerminada);
    if (QScreen *s = QGuiApplication::primaryScreen()) move(s->availableGeometry().center() - rect().center());
}

void TfrmAbertura::showEvent(QShowEvent *e)
{
    QWidget::showEvent(e);
    Label1->setText(QStringLiteral("Inicializando..."));
    fAnimacao->setDuration(qMax(0, g_duracaoAnimacao));
    fAnimacao->setLoopCount(1);
    // With no animation the end signal must still come, or Iniciar would wait on. The zero timer
    // sends it from the event loop, after the show has finished.
    if (g_duracaoAnimacao <= 0) {
        QTimer::singleShot(0, this, &TfrmAbertura::animacaoTerminada);
        return;
    }
    fAnimacao->start();
}

void TfrmAbertura::paintEvent(QPaintEvent *)
{
    // The product's mark, drawn as it fills in once.
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    // The window is 520 high, so the last 20 rows stay free for the status label, which is 19
    // high.
    p.fillRect(QRect(0, 0, 500, 500), QColor(0x1F, 0x3A, 0x5F));
    p.setPen(QPen(QColor(0xF2, 0xA9, 0x00), 14));
    // Qt counts angles in sixteenths of a degree, anticlockwise from three o'clock. The arc starts
    // at the top and the negative span runs clockwise: at phase 0.25 it is -1440, a quarter turn.
    p.drawArc(QRect(150, 110, 200, 200), 90 * 16, int(-360 * 16 * fFase));
    p.setPen(Qt::white);
    QFont f = font();
    f.setPointSize(26);
    f.setBold(true);
    p.setFont(f);
    p.drawText(QRect(0, 340, 500, 60), Qt::AlignCenter, QString::fromUtf8(BuildInfo::Title));
}

void TfrmSelecaoEmpresa::SetIntervaloFechamento(int ms) { g_intervaloFechamento = ms; }

TfrmSelecaoEmpresa::TfrmSelecaoEmpresa(QWidget *parent)
    : QDialog(parent)
{
    setObjectName(QStringLiteral("TfrmSelecaoEmpresa"));
    setWindowTitle(QStringLiteral("Seleção de Empresa"));
    auto *v = new QVBoxLayout(this);
    v->addWidget(new QLabel(QStringLiteral("Configurações"), this));
    cbEmpresas = new QComboBox(this);
    cbEmpresas->setMinimumWidth(420);
    v->addWidget(cbEmpresas);
    auto *h = new QHBoxLayout;
    btnGerar = new QPushButton(QStringLiteral("OK"), this);
    btnGerar->setToolTip(QStringLiteral("OK e Sair"));
    btnSair = new QPushButton(QStringLiteral("Sair"), this);
    h->addStretch();
    h->addWidget(btnGerar);
    h->addWidget(btnSair);
    v->addLayout(h);
    TimerFechaForm = new QTimer(this);
    TimerFechaForm->setSingleShot(true);
    // The timer and the OK button share one slot, so closing by itself follows the same path as a
    // click.
    connect(TimerFechaForm, &QTimer::timeout, this, &TfrmSelecaoEmpresa::btnGerarClick);
    connect(btnGerar, &QPushButton::clicked, this, &TfrmSelecaoEmpresa::btnGerarClick);
    connect(btnSair, &QPushButton::clicked, this, &QDialog::reject);
}

void TfrmSelecaoEmpresa::showEvent(QShowEvent *e)
{
    QDialog::showEvent(e);
    // Serves both as the prefix of the settings files looked for and as the section of empresa.ini
    // that keeps the last choice.
    fSecao = QString::fromLatin1(BuildInfo::COD);
    fIni = AppPaths::file(QStringLiteral("empresa.ini"));
    cbEmpresas->clear();
    QDir pasta(AppPaths::dataDir());
    for (const QString &nome : pasta.entryList({fSecao + QStringLiteral("*.cfg")}, QDir::Files | QDir::Hidden | QDir::System, QDir::Name))
        cbEmpresas->addItem(pasta.filePath(nome));
    QString ultimo;
    try {
        ultimo = IniFile::read(fIni, fSecao, QStringLiteral("arquivo"), QString());
    } catch (const EMavoError &) {
        // Only the preselection comes from it: a damaged file preselects nothing.
    }
    // The entries are full paths and the match is exact, so a remembered file that was moved or
    // deleted gives -1 and preselects nothing.
    const int achado = ultimo.isEmpty() ? -1 : cbEmpresas->findText(ultimo, Qt::MatchExactly | Qt::MatchCaseSensitive);
    // Without a remembered file, one entry is selected by itself. With two or more the index stays
    // at -1, so the user has to choose and OK cannot take the first by accident.
    if (achado >= 0) cbEmpresas->setCurrentIndex(achado);
    else cbEmpresas->setCurrentIndex(cbEmpresas->count() > 1 ? -1 : (cbEmpresas->count() == 1 ? 0 : -1));
    // With one file or none there is nothing to choose: the list is disabled and the window
    // accepts itself after the interval, 1000 ms by default. btnGerarClick reads the disabled
    // state as this case.
    if (cbEmpresas->count() <= 1) {
        cbEmpresas->setEnabled(false);
        TimerFechaForm->start(qMax(0, g_intervaloFechamento));
    }
    btnGerar->setFocus();
}

void TfrmSelecaoEmpresa::btnGerarClick()
{
    // A click during the countdown must not be followed by a second run from the timer.
    TimerFechaForm->stop();
    // Accepts even with an empty list; ChkBanco then takes an empty file name. Nothing is written
    // to empresa.ini on this path.
    if (!cbEmpresas->isEnabled()) {
        accept();
        return;
    }
    if (cbEmpresas->currentIndex() < 0) {
        MsgBox(QStringLiteral("Selecione um arquivo."), windowTitle(), MB_ICONINFORMATION);
        cbEmpresas->setFocus();
        return;
    }
    // The choice goes on even when it cannot be kept for the next start.
    ErrorReport::guard([this] { IniFile::write(fIni, fSecao, QStringLiteral("arquivo"), cbEmpresas->currentText()); });
    accept();
}

// Sets bBancoVerificado to true once a file is chosen and back to false when a later check fails.
// Callers read the result there, as nothing is returned. A cancelled choice leaves it false
// without a message.
void TStartupCheck::ChkBanco()
{
    bBancoVerificado = false;
    TDM1 &dm = TDM1::GetInstance();
    try {
        {
            // The inner block destroys the dialog before the connection work begins.
            TfrmSelecaoEmpresa escolha;
            if (escolha.exec() != QDialog::Accepted) return;
            ArquivoConfig = escolha.cbEmpresas->currentIndex() >= 0 ? escolha.cbEmpresas->currentText() : QString();
        }
        TConfigIni &cfg = TConfigIni::GetInstance();
        // A new configuration takes the program's default connection values; an existing one keeps
        // its own.
        if (cfg.NewConfig()) {
            const TConexao::Params padrao = TDM1::ParametrosPadrao();
            TConectorZeos &s = cfg.ConectorServidor();
            s.SetDatabase(padrao.database);   // the catalog, then the database: both the same here
            s.SetHostName(padrao.host);
            s.SetPassword(padrao.password);
            s.SetPort(padrao.port);
            s.SetUser(padrao.user);
            s.SetDatabase(padrao.database);
        }
        bBancoVerificado = true;
        dm.PrimaryViolationCount = 0;

        AtualizarStatusSplash(QStringLiteral("Estabelecendo Conexão"));
        TConexao &con = dm.ZConnection();
        // Closed first, so the new parameters are not set on an open connection.
        con.close();
        TConexao::Params p;
        p.database = cfg.ConectorServidor().Database();
        p.host = cfg.ConectorServidor().HostName();
        p.password = cfg.ConectorServidor().Password();
        p.port = cfg.ConectorServidor().Port();
        p.user = cfg.ConectorServidor().User();

        AtualizarStatusSplash(QStringLiteral("Verificando versão do banco de dados"));
        con.setParams(p);
        if (!VerificarVersaoMySQL(con)) {
            bBancoVerificado = false;
            return;
        }
        // Opening runs the update-lock test; another machine's lock ends the start here.
        if (!con.open(p)) throw EMavoError(con.lastErrorText());
        // The flag is global and code run during the opening can clear it, so it is tested again
        // before the database is used further.
        if (!bBancoVerificado) return;
        // Runs between the opening and the version check. Iniciar uses it to read the start's
        // settings, so it must stay ahead of VerificarVersaoBanco.
        if (aoConectar) aoConectar(con);
        // Result 1 shows a status text and goes on, 3 ends the start with a message, and other
        // values go on silently.
        int r = VerificarVersaoBanco(QString::fromLatin1(BuildInfo::COD), con, VersaoBDPrograma);
        if (r == 1) AtualizarStatusSplash(QStringLiteral("Verificando estrutura do banco de dados"));
        if (r == 3) {
            bBancoVerificado = false;
            MsgBox(QStringLiteral("Versão atualizada.\rAguarde a atualização do servidor principal."), QStringLiteral("Banco Online"),
                   MB_ICONERROR);
            return;
        }
        if (bBancoVerificado) {
            AtualizarStatusSplash(QString());
            TTravaAtualizacao(con).LiberaConexoes();
            // Before the first sale takes a key.
            SincronizarContadores(con);
            if (obterControleCaixa) obterControleCaixa(con);
            // Set last, so a start stopped by an earlier check does not reach it. Iniciar prints
            // owed vouchers when it is not zero.
            IdCaixaEstacao = cfg.IdCaixa();
        }
    } catch (const std::exception &e) {
        // EMavoError carries its text as a QString; for other exceptions what() is read as UTF-8.
        const auto *m = dynamic_cast<const EMavoError *>(&e);
        const QString texto = m ? m->message() : QString::fromUtf8(e.what());
        // The driver's "Can't connect" reaches here as the outage sentence.
        if (texto.contains(QStringLiteral("t connect")) || texto.startsWith(ErroBanco::semConexao()))
            MsgBox(QStringLiteral("Erro na conexão.\rNão foi possivel se conectar ao servidor."), QStringLiteral("MySQL"), MB_ICONERROR);
        else
            MsgBox(QStringLiteral("Erro na conexão.\r") + texto, QStringLiteral("MySQL"), MB_ICONERROR);
        bBancoVerificado = false;
        // Failures that raise also ask the program to quit, while the early returns above just
        // leave the flag false.
        UserInteraction::instance().requestQuit();
    }
}

// Group and key pairs for the single read made on connecting. A setting that the check or the main
// window's construction comes to need is added here.
QList<QPair<QString, QString>> ConfiguracoesDaPartida()
{
    QList<QPair<QString, QString>> l;
    for (const TChaveConfig *k : {&ConfigChaves::QtdeServ, &ConfigChaves::IdServ, &ConfigChaves::VersaoBD, &ConfigChaves::IBPTaxSemestre,
                                  &ConfigChaves::IBPTaxURL})
        l << qMakePair(QString::fromLatin1(k->grupo), QString::fromLatin1(k->chave));
    // This key's group is the product code itself, so the pair is put together by hand.
    l << qMakePair(QString::fromLatin1(BuildInfo::COD), QStringLiteral("VersaoAtual"));
    return l;
}

// Gives the caller ownership of the main window, or null when the database check failed or the
// window could not be built.
std::unique_ptr<TfrmPrincipal> TStartup::Iniciar(QApplication &app)
{
    // Closing the splash or the selection window would otherwise end the application before the
    // main window exists; run turns this back on.
    app.setQuitOnLastWindowClosed(false);
    RegistrarServicos();
    // Guarded, so schemas that cannot be written do not stop the start.
    ErrorReport::guard(InstalarSchemasNFe);

    // Set, and the signal connected, before the splash is shown, so the end cannot be missed. The
    // loop below sleeps between events until the flag is cleared.
    bAberturaAtiva = true;
    auto splash = std::make_unique<TfrmAbertura>();
    QObject::connect(splash.get(), &TfrmAbertura::animacaoTerminada, [] { bAberturaAtiva = false; });
    splash->show();
    SetLabelStatus(splash->Label1);
    while (bAberturaAtiva) app.processEvents(QEventLoop::WaitForMoreEvents);

    app.setApplicationName(QString::fromUtf8(BuildInfo::Title));
    app.setApplicationDisplayName(QString::fromUtf8(BuildInfo::Title));

    TDM1 &dm = TDM1::GetInstance();
    TStartupCheck check;
    // The settings of the check and of the main window's construction, read in one statement.
    std::unique_ptr<TConfigLida> lidas;
    // Captures lidas by reference, so lidas has to outlive the check. It is kept until this
    // function returns and so covers the building of the main window too.
    check.aoConectar = [&lidas](TConexao &c) { lidas = std::make_unique<TConfigLida>(c, ConfiguracoesDaPartida()); };
    check.obterControleCaixa = [](TConexao &c) { TControleCaixa::GetInstance(&c)->SetServicos(&TCaixaServicos::instance()); };
    check.ChkBanco();

    std::unique_ptr<TfrmPrincipal> principal;
    if (bBancoVerificado) {
        AtualizarStatusSplash(QStringLiteral("Carregando Componentes"));
        dm.CriaUpdateSQL();
        ErrorReport::guard([&] { principal = std::make_unique<TfrmPrincipal>(dm.ZConnection()); });
    }
    // The splash goes before the null test, so a failed start leaves no window behind.
    splash->hide();
    splash.reset();
    SetLabelStatus(nullptr);
    if (!principal) return nullptr;
    TCaixaServicos::instance().SetJanelaPrincipal(principal.get());
    principal->showMaximized();
    // A voucher of the register left owed by a program ended between the write and the print is
    // told and printed now, before the cashier's first key.
    if (IdCaixaEstacao != 0)
        ErrorReport::guard([] { TControleCaixa::GetInstance(&TDM1::GetInstance().ZConnection())->ImprimirComprovantesDevidos(IdCaixaEstacao); });
    return principal;
}

// Run after the main window is destroyed, so the two singletons deleted here outlast it.
void TStartup::Encerrar()
{
    TCaixaServicos::instance().SetJanelaPrincipal(nullptr);
    TBalancaFx::DeleteInstance();
    TEstoque::DeleteInstance();
}

int TStartup::run(QApplication &app)
{
    ui::installDefaults(app);
    std::unique_ptr<TfrmPrincipal> principal = Iniciar(app);
    // A start that was cancelled or failed ends with exit code 0, without entering the event loop.
    if (!principal) return 0;
    app.setQuitOnLastWindowClosed(true);
    const int codigo = app.exec();
    // Destroyed by hand here, since leaving it to the end of the function would put it after
    // Encerrar.
    principal.reset();
    Encerrar();
    return codigo;
}
