/*
 * Shows report lines as read-only text in a fixed-width font; the constructor builds the text box
 * above one button, and the lines arrive later through SetLinhas.
 */
#include "cash/FrmVisualizarCaixa.h"

#include <QFontDatabase>
#include <QHBoxLayout>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QVBoxLayout>

TfrmVisualizarCaixa::TfrmVisualizarCaixa(QWidget *parent)
    : QDialog(parent, Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowCloseButtonHint)
{
    setObjectName(QStringLiteral("frmVisualizarCaixa"));
    setWindowTitle(QStringLiteral("Visualizar Caixa"));
    memo = new QPlainTextEdit(this);
    memo->setObjectName(QStringLiteral("mmCaixa"));
    memo->setReadOnly(true);
    // Wrapping would push the tail of a long line onto the next row and break the columns.
    memo->setLineWrapMode(QPlainTextEdit::NoWrap);
    memo->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    // The report is laid out in columns.
    memo->setFont(QFontDatabase::systemFont(QFontDatabase::FixedFont));
    btnSair = new QPushButton(QStringLiteral("Sair"), this);
    btnSair->setObjectName(QStringLiteral("btnSair"));
    btnSair->setToolTip(QStringLiteral("Ok e Sair"));
    connect(btnSair, &QPushButton::clicked, this, &QDialog::accept);
    auto *barra = new QHBoxLayout;
    barra->addStretch();
    barra->addWidget(btnSair);
    auto *lay = new QVBoxLayout(this);
    lay->addWidget(memo);
    lay->addLayout(barra);
    resize(480, 560);
}

// Replaces the whole text, so a second call shows only its own lines; an empty list empties the
// box.
void TfrmVisualizarCaixa::SetLinhas(const QStringList &linhas) { memo->setPlainText(linhas.join(QLatin1Char('\n'))); }
