#pragma once
#include <QDialog>
#include <QWidget>
#include <functional>

class QLabel;
class QPushButton;
class QProgressBar;
class TConexao;
class TBackup;
class TRestore;

// Saving the whole database into one SQL file (modal, from the maintenance menu).
class TfrmBackup : public QDialog {
    Q_OBJECT
public:
    explicit TfrmBackup(TConexao *conexao, QWidget *parent = nullptr);
    ~TfrmBackup() override;

    QLabel *Lbd, *LqtdeTabs, *LqtdeRegs, *LdtBkp, *lStatus;
    QPushButton *btnBackup, *btnSair;
    // Where the program keeps the last backup's date; tests read it back.
    static QString UltimoBackup(TConexao &conexao);

public Q_SLOTS:
    void btnBackupClick();

protected:
    void showEvent(QShowEvent *e) override;
    void closeEvent(QCloseEvent *e) override;
    void keyPressEvent(QKeyEvent *e) override;
    void reject() override;

private:
    void setStatus(const QString &s);
    TConexao *fConexao;
    QProgressBar *fOcupado;
    bool fExecutando = false;
};

// Loading a backup file back (a child window of the main window).
class TfrmRestore : public QWidget {
    Q_OBJECT
public:
    explicit TfrmRestore(TConexao *conexao, QWidget *parent = nullptr);
    ~TfrmRestore() override;

    QLabel *Lbd, *LdtBkp, *labelArquivo;
    QPushButton *BitBtn1, *btnRestore, *btnSair;
    TRestore *Restore() const { return fRestore; }
    // Database name and backup time read back from a backup file's name.
    static void LerNomeArquivo(const QString &arquivo, QString &base, QString &dataHora);
    // The window manager's release (ApagaForm), set by whoever created the window.
    std::function<void(QWidget *)> onFechar;

public Q_SLOTS:
    void BitBtn1Click();
    void btnRestoreClick();

protected:
    void closeEvent(QCloseEvent *e) override;
    void keyPressEvent(QKeyEvent *e) override;

private:
    TRestore *fRestore;
    QProgressBar *fOcupado;
    bool fExecutando = false;
};
