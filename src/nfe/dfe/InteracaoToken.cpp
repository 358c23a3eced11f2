/*
 * Asks the user for a token PIN or a certificate through modal Qt dialogs, and chooses which
 * interaction object the program uses. A registered object takes precedence; otherwise a built-in
 * Qt one serves. The dialogs need a running QApplication and must be called from its GUI thread.
 */
#include "nfe/dfe/InteracaoToken.h"
#include <QDialog>
#include <QDialogButtonBox>
#include <QHeaderView>
#include <QInputDialog>
#include <QLabel>
#include <QLineEdit>
#include <QTableWidget>
#include <QVBoxLayout>

bool TInteracaoTokenQt::PedirPIN(const QString &rotuloToken, QByteArray &pin)
{
    QInputDialog d;
    d.setWindowTitle(rotuloToken.isEmpty() ? QStringLiteral("Certificado Digital") : rotuloToken);
    d.setLabelText(QStringLiteral("Informe o PIN do certificado digital:"));
    d.setTextEchoMode(QLineEdit::Password);
    d.setInputMethodHints(Qt::ImhSensitiveData | Qt::ImhNoPredictiveText);
    // On cancel the caller's pin is left as it was, so the return value has to be checked.
    if (d.exec() != QDialog::Accepted)
        return false;
    pin = d.textValue().toUtf8();
    return true;
}

int TInteracaoTokenQt::EscolherCertificado(const QList<TLinhaCertificado> &linhas)
{
    QDialog d;
    d.setWindowTitle(QStringLiteral("Selecione um Certificado"));
    auto *layout = new QVBoxLayout(&d);
    layout->addWidget(new QLabel(QStringLiteral("Selecione o Certificado que deseja utilizar:"), &d));
    auto *tabela = new QTableWidget(int(linhas.size()), 3, &d);
    tabela->setHorizontalHeaderLabels({QStringLiteral("Titular"), QStringLiteral("Validade"), QStringLiteral("Número de Série")});
    tabela->setSelectionBehavior(QAbstractItemView::SelectRows);
    tabela->setSelectionMode(QAbstractItemView::SingleSelection);
    tabela->setEditTriggers(QAbstractItemView::NoEditTriggers);
    tabela->horizontalHeader()->setStretchLastSection(true);
    tabela->verticalHeader()->hide();
    for (int i = 0; i < linhas.size(); ++i) {
        tabela->setItem(i, 0, new QTableWidgetItem(linhas[i].Titular));
        tabela->setItem(i, 1, new QTableWidgetItem(linhas[i].Validade.toString(QStringLiteral("dd/MM/yyyy HH:mm"))));
        tabela->setItem(i, 2, new QTableWidgetItem(linhas[i].NumeroSerie));
    }
    // Selecting the first row lets Ok work at once without a click.
    if (!linhas.isEmpty())
        tabela->selectRow(0);
    layout->addWidget(tabela);
    auto *botoes = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, &d);
    QObject::connect(botoes, &QDialogButtonBox::accepted, &d, &QDialog::accept);
    QObject::connect(botoes, &QDialogButtonBox::rejected, &d, &QDialog::reject);
    QObject::connect(tabela, &QTableWidget::cellDoubleClicked, &d, &QDialog::accept);
    layout->addWidget(botoes);
    d.resize(640, 300);
    // Accepting an empty table also gives -1, as there is no current row. Sorting is not enabled,
    // so a row number is also the index into linhas.
    if (d.exec() != QDialog::Accepted || tabela->currentRow() < 0)
        return -1;
    return tabela->currentRow();
}

namespace dfe {

namespace {
IInteracaoToken *g_interacao = nullptr;
}

// Only the pointer is stored: the caller keeps ownership and must keep the object alive while
// registered. Passing nullptr brings the Qt dialogs back.
void RegistrarInteracaoToken(IInteracaoToken *interacao) { g_interacao = interacao; }

IInteracaoToken &InteracaoToken()
{
    static TInteracaoTokenQt qt;
    return g_interacao ? *g_interacao : qt;
}

} // namespace dfe
