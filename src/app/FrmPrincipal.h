#pragma once
#include <QMainWindow>
#include <QTimer>
#include <functional>
#include <memory>

class QLabel;
class QMdiArea;
class QAction;
class TCicloLogin;
class TConexao;
class TControleAcesso;
class TMainMenuEx;
class TModuloAcesso;
class TMenuItemEx;

// The main window: MDI frame, menu, status bar and the run's timers.
class TfrmPrincipal : public QMainWindow {
    Q_OBJECT
public:
    explicit TfrmPrincipal(TConexao &conexao, QWidget *parent = nullptr);
    ~TfrmPrincipal() override;

    QMdiArea *Area() const { return fArea; }
    TMainMenuEx *MainMenu() const { return fMenu; }
    QLabel *Panel(int i) const { return fPanels[i]; }
    QTimer TimerInicio, TimerMFe;
    TCicloLogin *CicloLogin() const;
    TControleAcesso *Acesso() const;
    // The entry of a menu path such as {"Vendas", "Venda Balcão"}.
    QAction *Acao(const QStringList &caminho) const;

    // Menu commands.
    void VendaBalcao1Click();
    void PesquisaProdutos();
    void AtualizarSistema();
    void NovaEmpresa();
    void Configuracoes();
    void SuporteChat();
    void Backup();
    void Restore();
    void Sobre();
    void AtualizarSAT();
    void ExtrairLogs();
    void ComunicarCertificado();
    void BloquearSAT();
    void DesbloquearSAT();
    void ConsultarStatusOperacional();
    void ConsultarSATMFe();
    void TesteFimAFim();

    void TimerInicioTimer();
    void TimerMFeTimer();
    // Refreshes the approximate-tax table when its period came (creation step 5).
    void AtualizarIBPTax();

    // Seams for tests: whether the machine is online, whether the daily self-update runs.
    static void SetVerificaOnline(std::function<bool()> f);
    static void SetAutoAtualizar(bool on);

protected:
    bool event(QEvent *e) override;
    void showEvent(QShowEvent *e) override;
    void closeEvent(QCloseEvent *e) override;
    bool eventFilter(QObject *o, QEvent *e) override;

private:
    void montarMenu();
    void carregarEmpresa();
    void abrirFilho(const QString &classe);
    void abrirModal(const QString &classe);
    void comandoSat(const QString &prefixo, const std::function<void()> &acao);
    void respostaSat();
    QAction *item(TMenuItemEx *pai, const QString &caption, std::function<void()> acao, const QString &classe = {});

    TConexao &fConexao;
    QMdiArea *fArea;
    QLabel *fFundo;
    QLabel *fWhats;
    QLabel *fPanels[3];
    TMainMenuEx *fMenu;
    std::unique_ptr<TModuloAcesso> fModulo;
    QList<QPair<QAction *, QString>> fDependentes;   // entries that need a registered window class
    QAction *fDeliveryWeb = nullptr;
    bool fMostrado = false;
    bool fSecundario = false;
};
