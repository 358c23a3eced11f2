#include "app/Startup.h"
#include "app/FrmPrincipal.h"
#include "app/InstalarSchemas.h"
#include "app/Registro.h"
#include "cash/CaixaServicos.h"
#include "cash/ControleCaixa.h"
#include "core/DataModule.h"
#include "core/ErrorReport.h"
#include "core/Globais.h"
#include "core/Startup.h"
#include "counter/Balanca.h"
#include "counter/Estoque.h"
#include "ui/UiSetup.h"
#include "BuildInfo.h"

#include <QApplication>
#include <QEventLoop>
#include <memory>

std::unique_ptr<TfrmPrincipal> TStartup::Iniciar(QApplication &app)
{
    app.setQuitOnLastWindowClosed(false);
    RegistrarServicos();
    ErrorReport::guard(InstalarSchemasNFe);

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
    check.obterControleCaixa = [](TConexao &c) { TControleCaixa::GetInstance(&c)->SetServicos(&TCaixaServicos::instance()); };
    check.ChkBanco();

    std::unique_ptr<TfrmPrincipal> principal;
    if (bBancoVerificado) {
        dm.CriaUpdateSQL();
        ErrorReport::guard([&] { principal = std::make_unique<TfrmPrincipal>(dm.ZConnection()); });
    }
    splash->hide();
    splash.reset();
    SetLabelStatus(nullptr);
    if (!principal) return nullptr;
    TCaixaServicos::instance().SetJanelaPrincipal(principal.get());
    principal->showMaximized();
    return principal;
}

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
    if (!principal) return 0;
    app.setQuitOnLastWindowClosed(true);
    const int codigo = app.exec();
    principal.reset();
    Encerrar();
    return codigo;
}
