/*
 * Two windows put a database dump and its reload behind buttons and leave the real work to TBackup
 * and TRestore. A run in either one sets fExecutando, disables the buttons, shows the busy bar,
 * calls Execute(), undoes all three and then reports the result. The wait for the tool keeps the
 * event loop running, so key presses and close requests still arrive meanwhile; the event handlers
 * test fExecutando to turn them away. After a successful dump the backup window also stores the
 * date, which UltimoBackup() reads back.
 */
#include "maintenance/FrmBackup.h"
#include "core/Clock.h"
#include "core/ConfigTable.h"
#include "core/Connection.h"
#include "core/ErrorReport.h"
#include "core/Mensagens.h"
#include "maintenance/BackupRestore.h"

#include <QCloseEvent>
#include <QFileInfo>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QSqlQuery>
#include <QVBoxLayout>

namespace {
// Stays hidden until a click handler shows it around Execute(). The parent widget owns it, so
// nobody deletes it here.
QProgressBar *ocupado(QWidget *parent)
{
    auto *b = new QProgressBar(parent);
    b->setRange(0, 0);   // busy indicator while a tool runs
    b->setTextVisible(false);
    b->setVisible(false);
    return b;
}

// Puts the fixed caption in column 0 and returns the empty label in column 1, which the caller
// keeps and fills later. Two calls with the same `linha` would overlap.
QLabel *rotulo(const QString &texto, QGridLayout *g, int linha, QWidget *parent)
{
    g->addWidget(new QLabel(texto, parent), linha, 0);
    auto *valor = new QLabel(parent);
    g->addWidget(valor, linha, 1);
    return valor;
}
}

// Reads the same "Backup"/"data" pair that btnBackupClick() writes; change both together or the
// date is lost from view.
QString TfrmBackup::UltimoBackup(TConexao &conexao)
{
    return GetConfig(QStringLiteral("Backup"), QStringLiteral("data"), QString(), conexao).toString();
}

// Runs no query: the value labels stay empty until showEvent() fills them. "Sair" goes through
// close(), so closeEvent() guards it too.
TfrmBackup::TfrmBackup(TConexao *conexao, QWidget *parent)
    : QDialog(parent), fConexao(conexao)
{
    setWindowTitle(QStringLiteral("Backup"));
    setObjectName(QStringLiteral("TfrmBackup"));
    auto *v = new QVBoxLayout(this);
    auto *g = new QGridLayout;
    Lbd = rotulo(QStringLiteral("Base de Dados:"), g, 0, this);
    LqtdeTabs = rotulo(QStringLiteral("Qtde. Tabelas"), g, 1, this);
    LqtdeRegs = rotulo(QStringLiteral("Qtde. registros:"), g, 2, this);
    LdtBkp = rotulo(QStringLiteral("Último Backup:"), g, 3, this);
    lStatus = rotulo(QStringLiteral("Status:"), g, 4, this);
    lStatus->setText(QStringLiteral("Aguardando"));
    v->addLayout(g);
    fOcupado = ocupado(this);
    v->addWidget(fOcupado);
    auto *h = new QHBoxLayout;
    btnBackup = new QPushButton(QStringLiteral("Backup"), this);
    btnSair = new QPushButton(QStringLiteral("Sair"), this);
    h->addStretch();
    h->addWidget(btnBackup);
    h->addWidget(btnSair);
    v->addLayout(h);
    connect(btnBackup, &QPushButton::clicked, this, &TfrmBackup::btnBackupClick);
    connect(btnSair, &QPushButton::clicked, this, &TfrmBackup::close);
}

TfrmBackup::~TfrmBackup() = default;

// The figures are read here, not in the constructor, so each showing of the window counts again.
// Without a connection the labels stay blank.
void TfrmBackup::showEvent(QShowEvent *e)
{
    QDialog::showEvent(e);
    if (!fConexao) return;
    TBackup b;
    b.Conector = fConexao;
    Lbd->setText(fConexao->params().database);
    LqtdeTabs->setText(QString::number(b.QuantidadeTabelas()));
    LqtdeRegs->setText(QString::number(b.QuantidadeRegistros()));
    LdtBkp->setText(UltimoBackup(*fConexao));
}

void TfrmBackup::setStatus(const QString &s)
{
    lStatus->setText(s);
}

void TfrmBackup::btnBackupClick()
{
    // Disabled buttons do not stop a direct call of this public slot, so the flag is tested as
    // well.
    if (fExecutando) return;
    setStatus(QStringLiteral("Localizando mysqldump.exe"));
    setStatus(QStringLiteral("Selecionando local do arquivo."));
    const QString local = UserInteraction::instance().saveFileName(
        QStringLiteral("Backup do Banco de dados"), TBackup::NomeProposto(fConexao ? fConexao->params().database : QString()),
        QStringLiteral("Backup (*.sql)"));
    // An empty name means no file was chosen. Nothing has been locked yet, so returning here needs
    // no cleanup.
    if (local.isEmpty()) {
        setStatus(QStringLiteral("Aguardando."));
        return;
    }
    setStatus(QStringLiteral("Executando..."));
    // Must be set before Execute(), because close and key events can be delivered while it waits.
    fExecutando = true;
    btnBackup->setEnabled(false);
    btnSair->setEnabled(false);
    fOcupado->setVisible(true);
    TBackup b;
    b.Conector = fConexao;
    // A name without a suffix gets one: "copia" becomes "copia.sql", while "copia.txt" is kept as
    // typed.
    b.Local = QFileInfo(local).suffix().isEmpty() ? local + QStringLiteral(".sql") : local;
    bool ok = false;
    QString erro;
    // An exception is turned into text here so that the unlocking below still runs; otherwise the
    // window would stay disabled and refuse to close.
    try {
        ok = b.Execute(true);
        erro = b.UltimoResultado.erro;
    } catch (const std::exception &ex) {
        erro = QString::fromUtf8(ex.what());
    }
    // Unlocking comes before any message box, so the window is usable again whatever the outcome.
    fOcupado->setVisible(false);
    btnBackup->setEnabled(true);
    btnSair->setEnabled(true);
    fExecutando = false;
    if (!ok) {
        // Only a dump that really worked counts as the last backup.
        setStatus(QStringLiteral("Falhou."));
        // When the tool never started and left no error text, no box appears and just the status
        // line shows the failure.
        if (b.UltimoResultado.iniciou || !erro.isEmpty())
            MsgBox(QStringLiteral("O backup não foi concluído.\r") + erro, QStringLiteral("Backup"), 16);
        return;
    }
    // Kept as display text, for example "31/05/2024", because showEvent() puts the stored value in
    // the label unchanged.
    const QString hoje = Clock::today().toString(QStringLiteral("dd/MM/yyyy"));
    SetConfig(QStringLiteral("Backup"), QStringLiteral("data"), hoje, *fConexao, true);
    LdtBkp->setText(hoje);
    setStatus(QStringLiteral("Concluido!"));
}

// Closing mid-run would end the dialog while btnBackupClick() is still on the stack and using its
// widgets.
void TfrmBackup::closeEvent(QCloseEvent *e)
{
    if (fExecutando) e->ignore(); else QDialog::closeEvent(e);
}

void TfrmBackup::keyPressEvent(QKeyEvent *e)
{
    if (e->key() == Qt::Key_Escape && fExecutando) return;
    QDialog::keyPressEvent(e);
}

// Qt's own handling of Escape and of the close event both end in reject(), so this test also
// covers calls that bypass the two handlers above.
void TfrmBackup::reject()
{
    if (!fExecutando) QDialog::reject();
}

// One TRestore lives as long as the window, so the file picked in BitBtn1Click() and the later
// Execute() work on the same object.
TfrmRestore::TfrmRestore(TConexao *conexao, QWidget *parent)
    : QWidget(parent), fRestore(new TRestore)
{
    setWindowTitle(QStringLiteral("Restore"));
    setObjectName(QStringLiteral("TfrmRestore"));
    fRestore->Conector = conexao;
    auto *v = new QVBoxLayout(this);
    auto *g = new QGridLayout;
    Lbd = rotulo(QStringLiteral("Base de Dados:"), g, 0, this);
    LdtBkp = rotulo(QStringLiteral("Último Backup:"), g, 1, this);
    labelArquivo = new QLabel(this);
    g->addWidget(labelArquivo, 2, 0, 1, 2);
    v->addLayout(g);
    fOcupado = ocupado(this);
    v->addWidget(fOcupado);
    auto *h = new QHBoxLayout;
    BitBtn1 = new QPushButton(QStringLiteral("Arquivo"), this);
    btnRestore = new QPushButton(QStringLiteral("Restaurar"), this);
    btnSair = new QPushButton(QStringLiteral("Sair"), this);
    h->addWidget(BitBtn1);
    h->addStretch();
    h->addWidget(btnRestore);
    h->addWidget(btnSair);
    v->addLayout(h);
    connect(BitBtn1, &QPushButton::clicked, this, &TfrmRestore::BitBtn1Click);
    connect(btnRestore, &QPushButton::clicked, this, &TfrmRestore::btnRestoreClick);
    connect(btnSair, &QPushButton::clicked, this, &TfrmRestore::close);
}

// Pointers obtained through Restore() become invalid here.
TfrmRestore::~TfrmRestore() { delete fRestore; }

// Splits at the first space. Without one, the whole name, extension included, becomes `base` and
// `dataHora` is left with bare separators, "// ::". Nothing checks that the pieces are digits, so
// the result is for display.
void TfrmRestore::LerNomeArquivo(const QString &arquivo, QString &base, QString &dataHora)
{
    const QString nome = QFileInfo(arquivo).fileName();
    const int espaco = nome.indexOf(QLatin1Char(' '));
    base = espaco < 0 ? nome : nome.left(espaco);
    const QString r = espaco < 0 ? QString() : nome.mid(espaco + 1);
    // Positions as in "20240531 143015.sql": whatever stands there for other names.
    const auto c = [&r](int from, int n) { return r.mid(from - 1, n); };
    // Positions count from 1. With "20240531 143015.sql", c(7,2) is "31", c(5,2) "05", c(1,4)
    // "2024", and c(10,2), c(12,2), c(14,2) give "14", "30", "15": "31/05/2024 14:30:15".
    // Positions past the end yield empty text.
    dataHora = c(7, 2) + QLatin1Char('/') + c(5, 2) + QLatin1Char('/') + c(1, 4) + QLatin1Char(' ') + c(10, 2) +
               QLatin1Char(':') + c(12, 2) + QLatin1Char(':') + c(14, 2);
}

void TfrmRestore::BitBtn1Click()
{
    if (fExecutando) return;
    const QString f = fRestore->SelecionaArquivo();
    // A cancelled choice leaves the labels of the earlier file in place.
    if (f.isEmpty()) return;
    labelArquivo->setText(f);
    QString base, dataHora;
    LerNomeArquivo(f, base, dataHora);
    Lbd->setText(base);
    LdtBkp->setText(dataHora);
}

void TfrmRestore::btnRestoreClick()
{
    if (fExecutando) return;
    fExecutando = true;
    for (QPushButton *b : {BitBtn1, btnRestore, btnSair}) b->setEnabled(false);
    fOcupado->setVisible(true);
    bool ok = false;
    // Holds an exception of whatever type until the buttons are back, since it cannot be reported
    // from inside the catch without showing a locked window.
    std::exception_ptr erro;
    try {
        ok = fRestore->Execute();
    } catch (...) {
        erro = std::current_exception();
    }
    fOcupado->setVisible(false);
    for (QPushButton *b : {BitBtn1, btnRestore, btnSair}) b->setEnabled(true);
    fExecutando = false;
    // An exception takes precedence, then success, then a client that started and failed. If
    // Execute() returned false without starting the client, nothing is shown.
    if (erro)
        ErrorReport::show(erro);   // the window is usable again before the error is shown
    else if (ok)
        MsgBox(QStringLiteral("Restore concluído"), windowTitle(), 64);
    else if (fRestore->UltimoResultado.iniciou)
        MsgBox(QStringLiteral("O restore não foi concluído.\r") + fRestore->UltimoResultado.erro, windowTitle(), 16);
}

void TfrmRestore::closeEvent(QCloseEvent *e)
{
    // A restore cut off half-way leaves a broken database.
    if (fExecutando) {
        e->ignore();
        return;
    }
    QWidget::closeEvent(e);
    // Keep this last: the callback may release the window, so no member may be touched after it.
    if (onFechar) onFechar(this);
}

void TfrmRestore::keyPressEvent(QKeyEvent *e)
{
    if (e->key() == Qt::Key_Escape && fExecutando) return;
    QWidget::keyPressEvent(e);
}
