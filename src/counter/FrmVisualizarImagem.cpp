/*
 * Shows a picture scaled to fit a resizable dialog, keeping the unscaled pixmap so that ajustar,
 * run at construction and on each resize, scales from the original and repeated resizing does not
 * pile up blur.
 */
#include "counter/FrmVisualizarImagem.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QScrollArea>
#include <QVBoxLayout>

TfrmVisualizarImagem::TfrmVisualizarImagem(const QPixmap &imagem, QWidget *parent)
    : QDialog(parent), m_imagem(imagem), m_area(new QScrollArea(this)), m_figura(new QLabel)
{
    setObjectName(QStringLiteral("frmVisualizarImagem"));
    setWindowTitle(QStringLiteral("Visualizar imagem"));
    resize(640, 520);
    m_figura->setObjectName(QStringLiteral("imgFigura"));
    m_figura->setAlignment(Qt::AlignCenter);
    m_area->setWidget(m_figura);
    m_area->setWidgetResizable(true);
    auto *sair = new QPushButton(QStringLiteral("Sair"), this);
    sair->setObjectName(QStringLiteral("btnSair"));
    // A push button inside a QDialog is auto-default unless told otherwise, and Enter would then
    // press it and close the window.
    sair->setAutoDefault(false);
    connect(sair, &QPushButton::clicked, this, &QDialog::reject);
    auto *barra = new QHBoxLayout;
    barra->addStretch();
    barra->addWidget(sair);
    auto *raiz = new QVBoxLayout(this);
    raiz->addWidget(m_area, 1);
    raiz->addLayout(barra);
    ajustar();
}

void TfrmVisualizarImagem::resizeEvent(QResizeEvent *e)
{
    QDialog::resizeEvent(e);
    ajustar();
}

void TfrmVisualizarImagem::ajustar()
{
    if (m_imagem.isNull()) return;
    // The viewport is the area inside the scroll frame. An 800 x 400 picture in a 400 x 400
    // viewport becomes 400 x 200.
    const QSize area = m_area->viewport()->size();
    m_figura->setPixmap(m_imagem.scaled(area, Qt::KeepAspectRatio, Qt::SmoothTransformation));
}
