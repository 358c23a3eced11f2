/*
 * Runs the main window of the point of sale: it builds the menu, status bar and MDI area, and
 * starts the services the other windows share. The constructor prepares what must exist before
 * login, and the first showEvent starts a timer whose handler does the rest once the event loop
 * runs: settings, login, web delivery, SAT, card client and automatic update. Menu entries run
 * under ErrorReport::guard, so their methods may simply throw. Globals such as DadosEmpresa,
 * InstanciaSat, InstanciaTEF and bEmOperacao carry state between these steps.
 */
#include "app/FrmPrincipal.h"

#include "access/CicloLogin.h"
#include "access/ControleAcesso.h"
#include "access/ModuloAcesso.h"
#include "app/FrmSobre.h"
#include "app/Startup.h"
#include "core/AppPaths.h"
#include "core/ClassErrors.h"
#include "core/Clock.h"
#include "core/ConfigIni.h"
#include "core/ConfigKeys.h"
#include "core/ConfigTable.h"
#include "core/Connection.h"
#include "core/DataModule.h"
#include "core/DeviceWait.h"
#include "core/ErrorReport.h"
#include "core/Globais.h"
#include "core/InstallSettings.h"
#include "core/MachineId.h"
#include "core/Mensagens.h"
#include "core/StringUtils.h"
#include "core/VersionInfo.h"
#include "counter/RegistrarJanelas.h"
#include "delivery/ConfigDelivery.h"
#include "delivery/DeliveryManipulator.h"
#include "lists/RegistrarJanelas.h"
#include "maintenance/Atualizador.h"
#include "maintenance/FrmBackup.h"
#include "maintenance/IBPTax.h"
#include "sale/MovimentacaoBlo.h"
#include "sale/Venda.h"
#include "sale/VendaBalcaoForm.h"
#include "sat/Sat.h"
#include "tef/TEF.h"
#include "ui/MDI.h"
#include "ui/MainMenuEx.h"
#include "BuildInfo.h"

#include <QAction>
#include <QApplication>
#include <QCloseEvent>
#include <QFile>
#include <QFileInfo>
#include <QLabel>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QSaveFile>
#include <QSqlQuery>
#include <QStatusBar>
#include <QUrl>

namespace {
// While this is empty, online() asks TAtualizador; a function set here replaces that check.
std::function<bool()> g_online;
bool g_autoAtualizar = true;
// The values of the Windows MessageBox flags; 36 is the yes/no buttons (4) plus the question icon
// (32).
constexpr int MB_ICONERROR = 16, MB_ICONWARNING = 48, MB_ICONINFORMATION = 64, MB_YESNOQUESTION = 36;
const QString kLogin = QString::fromLatin1(TCicloLogin::kClasseLogin);

bool online() { return g_online ? g_online() : TAtualizador::Online(); }

// EMavoError carries its text as a QString, so it is taken from message(); what() serves the other
// exceptions and is read as UTF-8.
QString texto(const std::exception &e)
{
    const auto *m = dynamic_cast<const EMavoError *>(&e);
    return m ? m->message() : QString::fromUtf8(e.what());
}

// The plain message window of the SAT answers.
void mostrar(const QString &t) { MsgBox(t, QString::fromUtf8(BuildInfo::Title), 0); }
}

// Must be called before the window is constructed to affect the tax table update, because the
// constructor already asks online().
void TfrmPrincipal::SetVerificaOnline(std::function<bool()> f) { g_online = std::move(f); }
// Read when the start-up timer fires, so setting it between construction and the first show still
// counts.
void TfrmPrincipal::SetAutoAtualizar(bool on) { g_autoAtualizar = on; }

// The order matters: the access module exists before the windows that ask for its rights are
// registered, the menu is built before SetMenu receives it, and the company is loaded before its
// data goes to TMovimentacaoBlo and the tax update.
TfrmPrincipal::TfrmPrincipal(TConexao &conexao, QWidget *parent)
    : QMainWindow(parent), fConexao(conexao)
{
    setObjectName(QStringLiteral("TfrmPrincipal"));
    setWindowTitle(QStringLiteral("Mavo PDV"));
    setMinimumSize(1024, 768);
    fArea = new QMdiArea(this);
    setCentralWidget(fArea);
    fFundo = new QLabel(fArea->viewport());
    fFundo->setAlignment(Qt::AlignCenter);
    // Placed at the bottom of the stacking order so that the picture does not cover the child
    // windows sharing the viewport.
    fFundo->lower();
    fWhats = new QLabel(fArea->viewport());
    fWhats->setObjectName(QStringLiteral("imgWhats"));
    fWhats->setFixedSize(273, 63);
    fWhats->setCursor(Qt::PointingHandCursor);
    fWhats->setText(QStringLiteral("<b>Suporte pelo WhatsApp</b>"));
    fWhats->setAlignment(Qt::AlignCenter);
    fWhats->setStyleSheet(QStringLiteral("background:#25D366;color:white;border-radius:8px;"));
    // A QLabel has no clicked signal, so eventFilter watches for the mouse release. Both labels
    // exist before the viewport's filter is installed, because that filter moves them on a resize.
    fWhats->installEventFilter(this);
    fArea->viewport()->installEventFilter(this);
    // Panel 0 shows the company, panel 1 the logged operator; the callbacks below and the start-up
    // step address them by these positions.
    const int larguras[3] = {280, 200, 50};
    const char *textos[3] = {"Empresa", "usuario", ""};
    for (int i = 0; i < 3; ++i) {
        fPanels[i] = new QLabel(QString::fromLatin1(textos[i]), this);
        fPanels[i]->setFixedWidth(larguras[i]);
        statusBar()->addWidget(fPanels[i]);
    }
    TimerInicio.setSingleShot(true);
    // One millisecond is enough to leave showEvent and let the event loop run before the long
    // start-up work begins.
    TimerInicio.setInterval(1);
    // 1,800,000 ms is 30 minutes. The timer is only configured here; start-up sets it going when a
    // SAT back-end exists.
    TimerMFe.setInterval(1800000);
    connect(&TimerInicio, &QTimer::timeout, this, [this] { TimerInicioTimer(); });
    connect(&TimerMFe, &QTimer::timeout, this, [this] { TimerMFeTimer(); });

    // The check keys' secret is the shop's own setting; the built-in value only when none is set.
    TMDI::instance().SetFormPai(this);
    fModulo = std::make_unique<TModuloAcesso>(fConexao, TControleAcesso::segredoDaEstacao(), GetSerialMaquina(), TMDI::instance(), TFormRegistry::instance(), this);
    // Runs on login: the operator's identity goes to the status bar, the sales and the stock
    // movements before the counter sale opens, since that window creates a TVenda straight away.
    fModulo->Ciclo().aoEntrar = [this](const QString &id, const QString &nome) {
        fPanels[1]->setText(QStringLiteral(" Operador: ") + nome);
        TVenda::SetEstacao({IdCaixaEstacao, id, nome, bMultiEstoque, TConfigIni::GetInstance().BaixaAutomatica()});
        TMovimentacaoBlo::SetOperadorLogado(id);
        // This loop only switches entries off. Switching on the installed ones here could undo
        // what the operator's rights had disabled.
        for (const auto &[acao, classe] : fDependentes)
            if (!TFormRegistry::instance().contains(classe)) acao->setEnabled(false);
        VendaBalcao1Click();
    };
    fModulo->Ciclo().aoSair = [this] { fPanels[1]->setText(QString()); };
    // The factory ignores the parent it is given and captures this window for its connection,
    // which is why the destructor unregisters it. On closing, the form is handed back to TMDI for
    // removal.
    TFormRegistry::instance().registerForm(QStringLiteral("TfrmRestore"), [this](QWidget *) -> QWidget * {
        auto *w = new TfrmRestore(&fConexao);
        w->onFechar = [](QWidget *f) { TMDI::instance().ApagaForm(f); };
        return w;
    });

    // Passed as a function, so the access object is looked up when a window asks for it and not at
    // registration.
    lists::registrarJanelas(fConexao, [this] { return &fModulo->Acesso(); });
    counter::registrarJanelas(fConexao);
    montarMenu();
    fModulo->SetMenu(fMenu, QStringLiteral("frmPrincipal"));
    carregarEmpresa();
    TMovimentacaoBlo::SetEmpresa({DadosEmpresa.CodCidade, DadosEmpresa.CNPJ, DadosEmpresa.Ambiente, DadosEmpresa.CRT});
    AtualizarStatusSplash(QStringLiteral("Criando: ") + windowTitle());
    const int qtde = ConfigTexto(GetConfig(QStringLiteral("MYSQL"), QStringLiteral("QTDESERV"), 1, fConexao)).toInt();
    const int id = ConfigTexto(GetConfig(QStringLiteral("MYSQL"), QStringLiteral("IDSERV"), 1, fConexao)).toInt();
    // True only with more than one server and an id other than 1: with QTDESERV 2, IDSERV 2 gives
    // true and IDSERV 1 false. With neither set, both default to 1 and the station is not
    // secondary.
    fSecundario = id != 1 && qtde > 1;
    // Guarded so that a failed tax table update does not stop the main window from being built.
    ErrorReport::guard([this] { AtualizarIBPTax(); });
}

TfrmPrincipal::~TfrmPrincipal()
{
    // The manager works on this window's connection.
    delivery::TDeliveryManipulator::DeleteInstance();
    // The registry outlives this window, so factories tied to it must not stay behind: the one for
    // TfrmRestore, for instance, would use a dead pointer.
    TFormRegistry::instance().unregisterForm(kLogin);
    TFormRegistry::instance().unregisterForm(QStringLiteral("TfrmUsuarios"));
    TFormRegistry::instance().unregisterForm(QStringLiteral("TfrmRestore"));
}

TCicloLogin *TfrmPrincipal::CicloLogin() const { return &fModulo->Ciclo(); }
TControleAcesso *TfrmPrincipal::Acesso() const { return &fModulo->Acesso(); }

// Creates a menu entry together with its action, the name its rights are looked up by and, when a
// class is given, its dependency on that window being registered. The returned action belongs to
// this window.
QAction *TfrmPrincipal::item(TMenuItemEx *pai, const QString &caption, std::function<void()> acao, const QString &classe)
{
    auto *a = new QAction(caption, this);
    a->setObjectName(caption);
    // The guard keeps an exception from escaping into Qt's event dispatch, which does not support
    // it. The methods behind the entries rely on this when they throw.
    if (acao) connect(a, &QAction::triggered, this, [acao] { ErrorReport::guard(acao); });
    TMenuItemEx *mi = pai->AddItem(this, caption, a);
    // The component name the rights refer to: the caption's letters and digits, then "1".
    QString nome;
    // "Venda Balcão" becomes "VendaBalcao1" and "Login / Logout" becomes "LoginLogout1". Changing
    // a caption therefore changes the component name, and rights stored under the old name no
    // longer match.
    for (QChar c : RemoverAcentos(caption))
        if (c.isLetterOrNumber()) nome += c;
    mi->setObjectName(nome + QLatin1Char('1'));
    // An entry whose window belongs to a part not installed stays off until that part registers it.
    if (!classe.isEmpty()) fDependentes.append({a, classe});
    return a;
}

void TfrmPrincipal::montarMenu()
{
    fMenu = new TMainMenuEx(this);
    setMenuBar(fMenu);
    TMenuItemEx *acesso = fMenu->AddItem(QStringLiteral("Acesso"));
    item(acesso, QStringLiteral("Acesso"), [this] { fModulo->AcessoClick(); });
    item(acesso, QStringLiteral("Setores"), {});
    item(acesso, QStringLiteral("Setores por Operador"), [this] { abrirFilho(QStringLiteral("TlstOperadores")); },
         QStringLiteral("TlstOperadores"));
    item(acesso, QStringLiteral("Trocar Senha"), [this] { fModulo->TrocarSenhaClick(); });
    item(acesso, QStringLiteral("Login / Logout"), [this] { fModulo->LoginLogoutClick(); });
    item(acesso, QStringLiteral("Fechar"), [this] { close(); });

    TMenuItemEx *vendas = fMenu->AddItem(QStringLiteral("Vendas"));
    QAction *pesquisa = item(vendas, QStringLiteral("Pesquisa de Produtos"), [this] { PesquisaProdutos(); },
                             QStringLiteral("TfrmPesquisaProduto"));
    pesquisa->setShortcut(QKeySequence(Qt::Key_F12));
    // With application scope the key works whichever of the program's windows has the focus, not
    // just the main one.
    pesquisa->setShortcutContext(Qt::ApplicationShortcut);
    item(vendas, QStringLiteral("Venda Balcão"), [this] { VendaBalcao1Click(); }, QStringLiteral("TfrmVendaBalcao"));
    item(vendas, QStringLiteral("Editar Contrato"), [this] { abrirFilho(QStringLiteral("TfrmTextoContrato")); },
         QStringLiteral("TfrmTextoContrato"));
    // Kept in a member because start-up shows or hides this entry according to the web delivery
    // setting.
    fDeliveryWeb = item(vendas, QStringLiteral("Delivery Web"), [this] { abrirFilho(QStringLiteral("TfrmDeliveryWeb")); },
                        QStringLiteral("TfrmDeliveryWeb"));
    TMenuItemEx *recarga = vendas->AddItem(this, QStringLiteral("Recarga"));
    item(recarga, QStringLiteral("Venda"), [this] { abrirFilho(QStringLiteral("TfrmOperadoras")); }, QStringLiteral("TfrmOperadoras"));
    item(recarga, QStringLiteral("Pendentes"), [this] { abrirFilho(QStringLiteral("TfrmListaPendentes")); },
         QStringLiteral("TfrmListaPendentes"));
    item(vendas, QStringLiteral("Transmitir VFP-e"), [this] { abrirModal(QStringLiteral("TfrmEnviaVFPe")); },
         QStringLiteral("TfrmEnviaVFPe"));

    TMenuItemEx *estoque = fMenu->AddItem(QStringLiteral("Estoque"));
    TMenuItemEx *exportar = estoque->AddItem(this, QStringLiteral("Exportar Arquivos"));
    item(exportar, QStringLiteral("EFD/SINTEGRA"), {});

    TMenuItemEx *sat = fMenu->AddItem(QStringLiteral("SAT/MFe"));
    item(sat, QStringLiteral("Atualizar SAT/MFe"), [this] { AtualizarSAT(); });
    item(sat, QStringLiteral("Extrair Logs"), [this] { ExtrairLogs(); });
    item(sat, QStringLiteral("Comunicar Certificado"), [this] { ComunicarCertificado(); });
    item(sat, QStringLiteral("Bloquear"), [this] { BloquearSAT(); });
    item(sat, QStringLiteral("Desbloquear"), [this] { DesbloquearSAT(); });
    item(sat, QStringLiteral("Consultar Status Operacional"), [this] { ConsultarStatusOperacional(); });
    item(sat, QStringLiteral("Consultar SAT/MFe"), [this] { ConsultarSATMFe(); });
    item(sat, QStringLiteral("Teste Fim a Fim"), [this] { TesteFimAFim(); });

    TMenuItemEx *man = fMenu->AddItem(QStringLiteral("Manutenção"));
    item(man, QStringLiteral("Atualizar Sistema"), [this] { AtualizarSistema(); });
    item(man, QStringLiteral("Configurações Livres"), [this] { abrirFilho(QStringLiteral("TfrmConfiguracoesLivres")); },
         QStringLiteral("TfrmConfiguracoesLivres"));
    item(man, QStringLiteral("Configurações"), [this] { Configuracoes(); }, QStringLiteral("TfrmConfiguracoes"));
    item(man, QStringLiteral("Nova Empresa"), [this] { NovaEmpresa(); });
    item(man, QStringLiteral("Backup"), [this] { Backup(); });
    item(man, QStringLiteral("Restore"), [this] { Restore(); });
    item(man, QStringLiteral("Sobre"), [this] { Sobre(); });
}

// Finds an action by its captions from the top menu down, for example "Vendas", "Recarga",
// "Pendentes". Mnemonic marks are ignored, and the last of several equal captions wins. A step
// that is not found, or an empty path, gives null.
QAction *TfrmPrincipal::Acao(const QStringList &caminho) const
{
    const QList<TMenuItemEx *> *nivel = &fMenu->Items();
    TMenuItemEx *achado = nullptr;
    for (const QString &parte : caminho) {
        achado = nullptr;
        for (TMenuItemEx *i : *nivel)
            if (QString(i->Caption()).remove(QLatin1Char('&')) == parte) achado = i;
        if (!achado) return nullptr;
        nivel = &achado->Items();
    }
    return achado ? achado->Action() : nullptr;
}

// Takes the first company by name. When the query fails or the table is empty, DadosEmpresa keeps
// what it held.
void TfrmPrincipal::carregarEmpresa()
{
    QSqlQuery q(fConexao.database());
    if (!q.exec(QStringLiteral("SELECT * FROM empresa ORDER BY razaoSocial")) || !q.next()) return;
    // Reset first, so that a field the reader does not fill cannot keep a value from an earlier
    // load.
    DadosEmpresa = TEmpresa();
    PreencherDadosEmpresa([&q](const QString &coluna) { return q.value(coluna); });
}

// Refreshes the tax table once per period. The stored period is the marker of success: it changes
// only after the rows are written, so a failed download or write is tried again at the next start.
void TfrmPrincipal::AtualizarIBPTax()
{
    if (!online()) return;
    const QString periodo = QString::number(IBPTax::Periodo(Clock::today().month()));
    const QString gravado = ConfigTexto(GetConfig(QStringLiteral("infoGeral"), QStringLiteral("IBPTaxSemestre"), QStringLiteral("-1"), fConexao));
    const QString uf = DadosEmpresa.UF.trimmed();
    // Nothing to do when the period is already loaded, when the company's state is blank or "EX",
    // or when this is a secondary station.
    if (gravado == periodo || uf.isEmpty() || uf.compare(QStringLiteral("EX"), Qt::CaseInsensitive) == 0 || fSecundario) return;
    AtualizarStatusSplash(QStringLiteral("Baixando tabela IBPTax"));
    // For a company in SP the default address ends in "TabelaIBPTaxSP.csv". Without a configured
    // base it stays empty, and unless the IBPTaxURL setting supplies an address the update ends
    // quietly.
    const QString padrao = InstallSettings::urlIBPTax().isEmpty()
                               ? QString()
                               : InstallSettings::urlIBPTax() + QStringLiteral("index.php?sdmon=files/TabelaIBPTax") + uf + QStringLiteral(".csv");
    const QString url = ConfigTexto(GetConfig(QStringLiteral("infoGeral"), QStringLiteral("IBPTaxURL"), padrao, fConexao));
    QList<TIBPTaxLinha> linhas;
    try {
        if (url.isEmpty()) return;
        // The whole table is downloaded and parsed before the first write, so a broken transfer
        // leaves the stored rows untouched.
        linhas = IBPTax::Ler(IBPTax::Baixar(url));
    } catch (const std::exception &) {
        return;   // the period stays, so the next start tries again
    }
    const QString atualizando = QStringLiteral("Atualizando Registros NCMs");
    AtualizarStatusSplash(atualizando);
    try {
        IBPTax::Gravar(fConexao, linhas, [&atualizando](int feitas, int total) {
            AtualizarStatusSplash(atualizando + QStringLiteral(" (%1 de %2)").arg(feitas).arg(total));
        });
        // Written after the rows and before the commit, so the period is not marked as loaded
        // ahead of its data.
        SetConfig(QStringLiteral("infoGeral"), QStringLiteral("IBPTaxSemestre"), periodo, fConexao, false);
        fConexao.Commit();
    } catch (...) {
        fConexao.Commit();   // the rows already written stay
        // Passed on to the guard in the constructor, so the user learns of the failure although
        // the rows were kept.
        throw;
    }
}

void TfrmPrincipal::showEvent(QShowEvent *e)
{
    QMainWindow::showEvent(e);
    // Qt sends a show event each time the window is shown again, and start-up must run once: a
    // second run would ask for the login again and append the version to the title twice.
    if (fMostrado) return;
    fMostrado = true;
    TimerInicio.start();
    fModulo->Ciclo().DefinirOperador();
}

bool TfrmPrincipal::event(QEvent *e)
{
    // A window that ran meanwhile may have set other operator values: the logged one's come back.
    if (e->type() == QEvent::WindowActivate && fModulo) fModulo->Ciclo().DefinirOperador();
    return QMainWindow::event(e);
}

bool TfrmPrincipal::eventFilter(QObject *o, QEvent *e)
{
    if (o == fArea->viewport() && e->type() == QEvent::Resize) {
        // The picture fills the frame; the chat button sits at its bottom left.
        fFundo->setGeometry(fArea->viewport()->rect());
        fWhats->move(0, fArea->viewport()->height() - fWhats->height());
    }
    if (o == fWhats && e->type() == QEvent::MouseButtonRelease) {
        ErrorReport::guard([this] { SuporteChat(); });
        // The click is used up here. The resize above goes on to the normal handling, because the
        // MDI area still has to lay itself out.
        return true;
    }
    return QMainWindow::eventFilter(o, e);
}

// The second half of start-up, run from the event loop after the window has appeared. Optional
// services are guarded one by one, so a failure in one does not prevent the next; an error in the
// other steps ends the sequence and is shown at the bottom.
void TfrmPrincipal::TimerInicioTimer()
{
    TimerInicio.stop();
    // A device wait pumps events and holds the shared connection: start-up runs once it ended.
    if (DeviceWait::active()) {
        // Tries again after another millisecond, and keeps doing so until the device wait is over.
        TimerInicio.start();
        return;
    }
    // Drops instances left in these globals before new ones are made further down.
    InstanciaSat.reset();
    InstanciaTEF.reset();
    try {
        // What the steps below read of the settings (the login's mail account, web delivery), in
        // one statement.
        QList<QPair<QString, QString>> chaves;
        for (const TChaveConfig *k : {&ConfigChaves::NomeRemetente, &ConfigChaves::EmailRemetente, &ConfigChaves::UsuarioEmail,
                                      &ConfigChaves::SenhaEmail, &ConfigChaves::PortaEmail, &ConfigChaves::ServidorSMTP,
                                      &ConfigChaves::AtivarDeliveryWeb, &delivery::ChavesDelivery::Chave2Me,
                                      &delivery::ChavesDelivery::CredencialIfood, &delivery::ChavesDelivery::SenhaShIfood,
                                      &delivery::ChavesDelivery::UsuarioIfood, &delivery::ChavesDelivery::SenhaIfood,
                                      &delivery::ChavesDelivery::MaquinaDeliveryWeb})
            chaves << qMakePair(QString::fromLatin1(k->grupo), QString::fromLatin1(k->chave));
        // A named object, so it lives until the end of the try block; a temporary would be gone
        // before the steps below read their settings.
        const TConfigLida lidas(fConexao, chaves);
        // Appends to the current title, which later also serves as the caption of several message
        // boxes.
        setWindowTitle(windowTitle() + QLatin1Char(' ') + GetFileVersion(ExecutavelPrograma()));
        fPanels[0]->setText(DadosEmpresa.RazaoSocial);
        const QString fundo = AppPaths::file(QStringLiteral("Imagens/fundo.bmp"));
        if (QFile::exists(fundo)) fFundo->setPixmap(QPixmap(fundo));
        TMDI::instance().SetFormPai(this);
        // Done before the login: entries are set by what is installed, and the login's own
        // callback afterwards only switches off.
        for (const auto &[acao, classe] : fDependentes) acao->setEnabled(TFormRegistry::instance().contains(classe));
        fModulo->PrepararLoginInicial();
        fModulo->Ciclo().Iniciar();
        // Cleared so that the periodic SAT check, which skips its work while this is set, can run.
        bEmOperacao = false;
        {
            QSqlQuery q(fConexao.database());
            int linhas = 0;
            if (q.exec(QStringLiteral("SELECT COUNT(*) FROM estoque")) && q.next()) linhas = q.value(0).toInt();
            // Two or more rows in estoque switch multi-stock on. A failed count leaves zero and so
            // counts as a single stock.
            bMultiEstoque = linhas > 1;
        }
        // Web delivery: the entry shows when it is switched on; the manager exists in every run
        // (the windows push status changes through it) and polls only when switched on. A
        // failure of its own is shown and the start-up goes on.
        const bool deliveryWeb = ConfigBool(ConfigChaves::AtivarDeliveryWeb.Ler(fConexao), false);
        if (fDeliveryWeb) fDeliveryWeb->setVisible(deliveryWeb);
        ErrorReport::guard([&] {
            delivery::TDeliveryManipulator &manipulador = delivery::TDeliveryManipulator::GetInstance(&fConexao);
            if (deliveryWeb) manipulador.Iniciar();
        });
        // A SAT back-end or card client that fails to start is shown; the sale goes on without
        // it and the steps after it still run.
        ErrorReport::guard([] { InstanciaSat = TSatFactory::GetTSat(); });
        // Without a back-end the timer never starts, so such stations are not told every half hour
        // that the device is disconnected.
        if (InstanciaSat) TimerMFe.start();
        if (TConfigIni::GetInstance().TEF().AtivarTEF()) ErrorReport::guard([] { InstanciaTEF = TTEFFactory::GetTTEF(); });
        if (g_autoAtualizar) {
            QApplication::setOverrideCursor(Qt::WaitCursor);
            try {
                TAtualizador a(fConexao);
                a.VersaoBD = VersaoBDPrograma;
                a.CNPJ = DadosEmpresa.CNPJ;
                a.Execute(TTipoAtualizador::Automatica);
            } catch (...) {
                // Override cursors are stacked, so each set needs its restore; without it the wait
                // cursor would stay after a failed update. The rethrow leads to the handler that
                // shows the error.
                QApplication::restoreOverrideCursor();
                throw;
            }
            QApplication::restoreOverrideCursor();
        }
    } catch (...) {
        // The handler was called by a timer, so nothing may escape from here into the event loop.
        ErrorReport::show(std::current_exception());
    }
}

// Keeps a single counter sale window: an open one is brought to the front with its sale intact,
// otherwise one is created. It runs from the menu and after each login.
void TfrmPrincipal::VendaBalcao1Click()
{
    const QString classe = QStringLiteral("TfrmVendaBalcao");
    if (QWidget *aberta = TMDI::instance().FindForm(classe)) {
        // Inside the MDI area a form's parent is its sub-window, and that is what the area
        // activates. A form with another parent is just shown and raised.
        if (auto *sub = qobject_cast<QMdiSubWindow *>(aberta->parentWidget())) fArea->setActiveSubWindow(sub);
        aberta->show();
        aberta->raise();
        return;
    }
    if (!TFormRegistry::instance().contains(classe)) return;
    TMDI::instance().CriaForm(classe);
    // The form is known here only through its interface, so a registered window that does not
    // implement it is left without a sale.
    auto *form = dynamic_cast<IVendaBalcaoForm *>(TMDI::instance().FormCriado());
    if (!form) return;
    // The form takes over the sale. Sale, menu and commission type are handed over before
    // TelaCheia puts the window on display.
    form->SetVenda(std::make_unique<TVenda>(&fConexao, TModoVenda::VendaBalcao));
    form->SetMainMenu(fMenu);
    const int tipo = ConfigTexto(GetConfig(QStringLiteral("InfoGeral"), QStringLiteral("TipoComissao"), 0, fConexao)).toInt();
    form->SetTipoComissao(static_cast<TTipoComissao>(tipo));
    form->TelaCheia();
}

void TfrmPrincipal::PesquisaProdutos()
{
    const QString classe = QStringLiteral("TfrmPesquisaProduto");
    if (QWidget *aberta = TMDI::instance().FindForm(classe)) {
        aberta->show();
        aberta->raise();
        if (auto *sub = qobject_cast<QMdiSubWindow *>(aberta->parentWidget())) fArea->setActiveSubWindow(sub);
        return;
    }
    if (!TFormRegistry::instance().contains(classe)) return;
    TMDI::instance().CriaForm(classe);
    if (QWidget *w = TMDI::instance().FormCriado()) {
        // The window is reached without its type: the connection travels as an untyped pointer in
        // a property, set before Execute is called by name. Both names are resolved at run time,
        // so renaming either side compiles but breaks the search.
        w->setProperty("Connector", QVariant::fromValue(static_cast<void *>(&fConexao)));
        QMetaObject::invokeMethod(w, "Execute");
    }
}

void TfrmPrincipal::abrirFilho(const QString &classe)
{
    // A class nobody registered is ignored without a message, so the entry does nothing where that
    // part is not installed.
    if (TFormRegistry::instance().contains(classe)) TMDI::instance().CriaForm(classe);
}

void TfrmPrincipal::abrirModal(const QString &classe)
{
    if (!TFormRegistry::instance().contains(classe)) return;
    // The unique_ptr deletes the window on return. Qt then removes it from its parent's children,
    // so there is no second deletion. A window that is not a QDialog is discarded without being
    // shown.
    std::unique_ptr<QWidget> w(TFormRegistry::instance().create(classe, this));
    w->setProperty("Connector", QVariant::fromValue(static_cast<void *>(&fConexao)));
    if (auto *d = qobject_cast<QDialog *>(w.get())) d->exec();
}

void TfrmPrincipal::AtualizarSistema()
{
    QApplication::setOverrideCursor(Qt::WaitCursor);
    // Restores the cursor on the way out even when the update throws; the exception itself goes to
    // the menu entry's guard.
    struct Cursor { ~Cursor() { QApplication::restoreOverrideCursor(); } } restaurar;
    TAtualizador a(fConexao);
    a.VersaoBD = VersaoBDPrograma;
    a.CNPJ = DadosEmpresa.CNPJ;
    a.Execute(TTipoAtualizador::Manual);
}

void TfrmPrincipal::Configuracoes()
{
    // A settings window already open ends the call before the password question.
    if (TMDI::instance().FindForm(QStringLiteral("TfrmConfiguracoes"))) return;
    const QString digitado = InputBoxSenha(QStringLiteral("Configurações"), QStringLiteral("Por favor digite a senha."), QString());
    if (digitado != InstallSettings::CodigoSuporte(Clock::today())) {
        MsgBox(QStringLiteral("Somente o suporte técnico tem acesso."), QStringLiteral("Acesso restrito"), MB_ICONERROR);
        return;
    }
    abrirFilho(QStringLiteral("TfrmConfiguracoes"));
}

// Creates the configuration file of another company by copying one the user picks. The target name
// and the source are checked before anything is written, and the old target survives a failed
// copy.
void TfrmPrincipal::NovaEmpresa()
{
    const QString base = UserInteraction::instance().openFileName(QStringLiteral("Selecione o arquivo de base"), AppPaths::dataDir(),
                                                                  QStringLiteral("Configuração (*.cfg)"));
    if (base.isEmpty()) return;
    QString nome;
    // Asks again while the answer is blank; cancelling leaves without creating anything.
    for (;;) {
        QString resposta;
        if (!UserInteraction::instance().inputQuery(windowTitle(), QStringLiteral("Informe resumidamente o nome da empresa"), resposta))
            return;
        nome = resposta.trimmed();
        if (!nome.isEmpty()) break;
    }
    // The name "Loja Centro" gives the program code, a space and "Loja Centro.cfg" in the data
    // folder.
    const QString destino = AppPaths::dataDir() + QLatin1Char('/') + QString::fromLatin1(BuildInfo::COD) + QLatin1Char(' ') + nome +
                            QStringLiteral(".cfg");
    // The name must stay one file beside the others.
    if (nome.contains(QLatin1Char('/')) || nome.contains(QChar('\0')) || nome == QLatin1String("..")) {
        MsgBox(QStringLiteral("Não foi possível copiar o arquivo: nome de empresa inválido."), windowTitle(), MB_ICONERROR);
        return;
    }
    const QFileInfo alvo(destino);
    // Canonical paths resolve links and relative parts, so the same file is recognised under two
    // spellings. They are empty for a file that does not exist, hence the check on the target
    // first.
    if (alvo.exists() && QFileInfo(base).canonicalFilePath() == alvo.canonicalFilePath()) {
        MsgBox(QStringLiteral("O arquivo de base é o próprio arquivo desta empresa: escolha outro."), windowTitle(), MB_ICONERROR);
        return;
    }
    // Copied aside in the same folder and renamed over the target: a failed copy keeps the old file.
    // Owner-only, as every configuration file: it holds the database password.
    QFile origem(base);
    QSaveFile copia(destino);
    // The chain stops at the first failure, and the permissions are narrowed before the first byte
    // is written.
    bool ok = origem.open(QIODevice::ReadOnly) && copia.open(QIODevice::WriteOnly) &&
              copia.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner);
    while (ok && !origem.atEnd()) {
        const QByteArray bloco = origem.read(64 * 1024);
        // An empty block before the end of the file means a read error; treating it as failure
        // also keeps the loop from running forever.
        ok = !bloco.isEmpty() && copia.write(bloco) == bloco.size();
    }
    // commit comes last in the chain, so the rename over the target happens only after a complete
    // read and write.
    ok = ok && origem.error() == QFileDevice::NoError && copia.commit();
    if (!ok) {
        // A read error is reported from the source; otherwise the text comes from the target,
        // where opening, writing or committing failed.
        const QString erro = origem.error() != QFileDevice::NoError ? origem.errorString() : copia.errorString();
        copia.cancelWriting();
        MsgBox(QStringLiteral("Não foi possível copiar o arquivo: ") + erro, windowTitle(), MB_ICONERROR);
        return;
    }
    MsgBox(QStringLiteral("Arquivo de empresa criado com sucesso!\rPor favor use o Gerenciador do Mavo para configurar o arquivo."),
           windowTitle(), MB_ICONINFORMATION);
}

// Opens a chat with support, with a message already naming the company and its CNPJ. Without a
// company row the chat still opens, with those places left empty.
void TfrmPrincipal::SuporteChat()
{
    QString numero = ConfigTexto(GetConfig(QStringLiteral("InfoGeral"), QStringLiteral("WhatsApp"), 0, fConexao));
    // "0" is the default for a number not yet set. The installation's number is then used and
    // stored, so later calls read it from the table.
    if (numero == QLatin1String("0")) {
        numero = InstallSettings::whatsAppSuporte();
        SetConfig(QStringLiteral("InfoGeral"), QStringLiteral("WhatsApp"), numero, fConexao, false);
    }
    QSqlQuery q(fConexao.database());
    QString razao, cnpj;
    if (q.exec(QStringLiteral("SELECT\n razaoSocial,\n cnpj\nFROM empresa")) && q.next()) {
        razao = q.value(0).toString();
        cnpj = q.value(1).toString();
    }
    // Encoded because a company name may hold characters that would break the query: "A & B"
    // becomes "A%20%26%20B", where a bare "&" would end the text.
    const QString enc = [](const QString &s) { return QString::fromLatin1(QUrl::toPercentEncoding(s)); }(razao);
    // 55 is the country code of Brazil, so the stored number is expected without it.
    const QString url = QStringLiteral("https://api.whatsapp.com/send?phone=55") + numero +
                        QStringLiteral("&text=Olá,%20sou%20da%20empresa:%20*") + enc + QStringLiteral("*%20de%20CNPJ:%20*") +
                        QString::fromLatin1(QUrl::toPercentEncoding(cnpj)) + QStringLiteral("*.%20Gostaria%20de%20tirar%20uma%20dúvida.");
    UserInteraction::instance().openUrl(QUrl(url));
}

void TfrmPrincipal::Backup()
{
    TfrmBackup d(&fConexao, this);
    d.exec();
}

// Opens as an MDI child, built by the factory the constructor registered, unlike the backup, which
// is a modal dialog.
void TfrmPrincipal::Restore() { abrirFilho(QStringLiteral("TfrmRestore")); }

void TfrmPrincipal::Sobre()
{
    TfrmSobre d(this);
    d.exec();
}

// Common frame of the SAT commands: refuses when no back-end was started, and rethrows any
// standard exception as an EMavoError that begins with the command's name. The actions can thus
// use InstanciaSat without checking it and leave display to the menu entry's guard.
void TfrmPrincipal::comandoSat(const QString &prefixo, const std::function<void()> &acao)
{
    try {
        if (!InstanciaSat) throw EMavoError(QStringLiteral("SAT/MFe não inicializado"));
        acao();
    } catch (const std::exception &e) {
        throw EMavoError(prefixo + QStringLiteral("SAT/MFe não inicializado\r") + texto(e));
    }
}

void TfrmPrincipal::respostaSat()
{
    const TResposta r = InstanciaSat->GetResposta();
    // The code is padded to five digits, so 123 is shown as "00123" while 15000 stays as it is.
    mostrar(QString::number(r.CodigoDeRetorno).rightJustified(5, QLatin1Char('0')) + QLatin1Char(' ') + r.MensagemRetorno);
}

void TfrmPrincipal::AtualizarSAT()
{
    comandoSat(QStringLiteral("TfrmPrincipal.AtualizarSAT: \r"), [this] {
        // Returning from the lambda ends the command without an error, so a "no" shows nothing
        // further.
        if (MsgBox(QStringLiteral("Deseja atualizar o software básico do SAT?"), windowTitle(), MB_YESNOQUESTION) == IUserInteraction::IdNo)
            return;
        mostrar(InstanciaSat->AtualizarSoftwareSAT());
    });
}

void TfrmPrincipal::ExtrairLogs()
{
    comandoSat(QStringLiteral("TfrmPrincipal.ExtrairLogs: \r"), [this] {
        const QString f = UserInteraction::instance().saveFileName(QString(), AppPaths::dataDir() + QStringLiteral("/SAT_LOG.txt"),
                                                                   QStringLiteral("txt (*.txt)"));
        if (f.isEmpty()) return;
        InstanciaSat->ExtrairLogs(f);
        // A device that refused (not activated, wrong code) wrote no log: its reply says why.
        if (InstanciaSat->GetResposta().CodigoDeRetorno != 15000) {
            respostaSat();
            return;
        }
        mostrar(QStringLiteral("Log extraido."));
    });
}

void TfrmPrincipal::ComunicarCertificado()
{
    comandoSat(QStringLiteral("TfrmPrincipal.ComunicarCertificado: \r"), [this] {
        const QString f = UserInteraction::instance().openFileName(QString(), AppPaths::dataDir(),
                                                                   QStringLiteral("Certificado (*.cer);;Arquivo Texto (*.txt)"));
        // Cancelling the file dialog gives an empty name, and nothing is sent to the device.
        if (!f.isEmpty()) InstanciaSat->ComunicarSertificado(f);
    });
}

void TfrmPrincipal::BloquearSAT()
{
    comandoSat(QStringLiteral("TfrmPrincipal.Bloquear: \r"), [this] {
        if (MsgBox(QStringLiteral("Deseja bloquear o SAT?"), windowTitle(), MB_YESNOQUESTION) == IUserInteraction::IdNo) return;
        InstanciaSat->BloquearSat();
        // The device's reply is shown whether it accepted or refused, since the call itself
        // returning does not tell which.
        respostaSat();
    });
}

void TfrmPrincipal::DesbloquearSAT()
{
    comandoSat(QStringLiteral("TfrmPrincipal.Desbloquear: \r"), [this] {
        if (MsgBox(QStringLiteral("Deseja desbloquear o SAT?"), windowTitle(), MB_YESNOQUESTION) == IUserInteraction::IdNo) return;
        InstanciaSat->DesbloquearSat();
        respostaSat();
    });
}

void TfrmPrincipal::TesteFimAFim()
{
    comandoSat(QStringLiteral("TfrmPrincipal.TesteFimaFim: \r"), [this] {
        if (MsgBox(QStringLiteral("Deseja executar o Teste Fim a Fim?"), windowTitle(), MB_YESNOQUESTION) == IUserInteraction::IdNo) return;
        InstanciaSat->TesteFimAFim();
        respostaSat();
    });
}

void TfrmPrincipal::ConsultarSATMFe()
{
    comandoSat(QStringLiteral("TfrmPrincipal.ConsultarSATMFe: \r"), [] { mostrar(InstanciaSat->ConsultarSat()); });
}

// Shows the device's status as one line per field. It does its own check for a back-end instead of
// using comandoSat, so its errors carry only the command's name before the cause.
void TfrmPrincipal::ConsultarStatusOperacional()
{
    try {
        if (!InstanciaSat) throw EMavoError(QStringLiteral("SAT/MFe não inicializado"));
        const TSatStatus s = InstanciaSat->GetStatusOperacional();
        // A date the device did not supply is invalid and is shown as a blank.
        const auto dh = [](const QDateTime &d) { return d.isValid() ? d.toString(QStringLiteral("dd/MM/yyyy hh:mm:ss")) : QString(); };
        const QStringList linhas = {
            QString(), QStringLiteral("RETORNO DO STATUS OPERACIONAL"), QString(),
            QStringLiteral("NSERIE.........: ") + s.NumeroSerie,
            QStringLiteral("LAN_MAC........: ") + s.LanMac,
            QStringLiteral("STATUS_LAN.....: ") + s.StatusLanToStr(),
            QStringLiteral("NIVEL_BATERIA..: ") + s.NivelBateriaToStr(),
            QStringLiteral("MT_TOTAL.......: ") + s.MtTotal,
            QStringLiteral("MT_USADA.......: ") + s.MtUsada,
            QStringLiteral("DH_ATUAL.......: ") + dh(s.DhAtual),
            QStringLiteral("VER_SB.........: ") + s.VersaoSB,
            QStringLiteral("VER_LAYOUT.....: ") + s.VersaoLayout,
            QStringLiteral("ULTIMO_CFe.....: ") + s.UltimoCFe,
            QStringLiteral("LISTA_INICIAL..: ") + s.ListaInicial,
            QStringLiteral("LISTA_FINAL....: ") + s.ListaFinal,
            QStringLiteral("DH_CFe.........: ") + dh(s.DhCFe),
            QStringLiteral("DH_ULTIMA......: ") + dh(s.DhUltima),
            QStringLiteral("CERT_EMISSAO...: ") + dh(s.CertEmissao),
            QStringLiteral("CERT_VENCIMENTO: ") + dh(s.CertVencimento),
            QStringLiteral("ESTADO_OPERACAO: ") + s.EstadoOperacaoToStr(),
        };
        MsgBox(linhas.join(QLatin1Char('\r')), QStringLiteral("Retorno do status operacional"), MB_ICONINFORMATION);
    } catch (const std::exception &e) {
        throw EMavoError(QStringLiteral("ConsultarStatusOperacional: \r") + texto(e));
    }
}

// Periodic check that the SAT device answers. It warns the user but never raises an error, because
// it runs unasked between other work.
void TfrmPrincipal::TimerMFeTimer()
{
    // Stopped during the check and restarted at each exit: the messages can process events, and a
    // tick arriving then would start a second check. The 30 minutes thus count from the end of the
    // last one.
    TimerMFe.stop();
    // A running operation or device wait is left alone, and the check waits another full interval.
    // The flag is not touched here, because it belongs to that operation.
    if (bEmOperacao || DeviceWait::active()) {
        TimerMFe.start();
        return;
    }
    try {
        // Stations with NFCe switched on skip the check and get no warning about a SAT device.
        if (!ConfigBool(GetConfig(QStringLiteral("NFCe"), QStringLiteral("ativado"), QStringLiteral("False"), fConexao), false)) {
            bEmOperacao = true;
            bool ativo = false;
            if (InstanciaSat) {
                ExibirStatus(QStringLiteral("Verificando situação do SAT/MFe"), QStringLiteral("Verificando..."));
                try {
                    ativo = InstanciaSat->Ativo();
                } catch (const std::exception &) {
                    // A device that throws while being asked counts as disconnected, so the user
                    // gets the same warning.
                    ativo = false;
                }
                FecharStatus();
            }
            if (!ativo)
                MensagemTime(QStringLiteral("SAT/MFe desconectado, por favor verifique a conexão usb e o módulo ou contate o suporte técnico."),
                             QStringLiteral("SAT/MFe"), 3, nullptr, TTipoMensagem::tmAviso, true);
        }
    } catch (const std::exception &) {
    }
    // Reached after success and failure alike; if the flag stayed set, every later tick would be
    // skipped.
    bEmOperacao = false;
    // Also removes a status window left open when something threw before the first call.
    FecharStatus();
    TimerMFe.start();
}

// The program closes only when no window besides the login is open and the user answers yes; any
// other case ends in ignore. The question is not asked while windows are open.
void TfrmPrincipal::closeEvent(QCloseEvent *e)
{
    int abertas = 0;
    // The login window is left out of the count, otherwise it would block leaving the program
    // while nobody is logged in.
    for (QWidget *w : TMDI::instance().openForms())
        if (TMDI::classNameOf(w) != kLogin) ++abertas;
    if (abertas == 0 &&
        MsgBox(QStringLiteral("Deseja encerrar a aplicação?"), QString::fromUtf8(BuildInfo::Title), MB_YESNOQUESTION) == IUserInteraction::IdYes) {
        if (TConfigIni::GetInstance().TEF().AtivarTEF() && InstanciaTEF) {
            try {
                InstanciaTEF->FinalizaDia();
            } catch (...) {
            }
        }
        e->accept();
        return;
    }
    if (abertas > 0)
        MsgBox(QStringLiteral("O sistema não pode ser encerrado.\rUma ou mais telas estão abertas."), windowTitle(), MB_ICONWARNING);
    e->ignore();
}
