/*
 * Builds a modal yes/no question whose answer is the dialog's result: accepted for "Sim", rejected
 * for "Não".
 */
#include "sale/FrmReimprimir.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

TfrmReimprimir::TfrmReimprimir(const QString &mensagem, QWidget *parent) : QDialog(parent)
{
    setWindowTitle(QStringLiteral("Impressão TEF"));
    setModal(true);
    // Widgets are children of the dialog, which deletes them.
    lMensagem = new QLabel(mensagem, this);
    lMensagem->setObjectName(QStringLiteral("lMensagem"));
    lMensagem->setAlignment(Qt::AlignCenter);
    lMensagem->setWordWrap(true);
    btnSim = new QPushButton(QStringLiteral("Sim"), this);
    btnSim->setObjectName(QStringLiteral("btnSim"));
    btnNao = new QPushButton(QStringLiteral("Não"), this);
    btnNao->setObjectName(QStringLiteral("btnNao"));
    // Enter answers "Sim", also through the focus set at the end.
    btnSim->setDefault(true);
    auto *botoes = new QHBoxLayout;
    botoes->addStretch();
    botoes->addWidget(btnSim);
    botoes->addWidget(btnNao);
    botoes->addStretch();
    // Passing the dialog installs this layout on it; botoes gets its owner through addLayout.
    auto *layout = new QVBoxLayout(this);
    layout->addWidget(lMensagem);
    layout->addLayout(botoes);
    connect(btnSim, &QPushButton::clicked, this, &QDialog::accept);
    // Escape or closing the window also ends in reject, so it counts as "Não".
    connect(btnNao, &QPushButton::clicked, this, &QDialog::reject);
    btnSim->setFocus();
}
