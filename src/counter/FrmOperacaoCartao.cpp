/*
 * Builds the frame and key handling that concrete card dialogs derive from. Key presses on the
 * dialog or a filtered child pass through eventFilter to the virtual tecla, which turns Enter and
 * Esc into the pure virtual button handlers. A derived constructor fills its layout first and
 * calls montarBotoes after that; iniciarTimer later leads to Timer1Timer.
 */
#include "counter/FrmOperacaoCartao.h"

#include "core/Conversion.h"
#include "core/ErrorReport.h"

#include <QHBoxLayout>
#include <QKeyEvent>
#include <QPushButton>
#include <QVBoxLayout>

namespace {
bool g_manualTimer = false;
}

// The flag is shared by the whole family and read in iniciarTimer, so setting it does not stop a
// timer that is already running.
void TfrmOperacaoCartao::setManualTimer(bool manual) { g_manualTimer = manual; }

TfrmOperacaoCartao::TfrmOperacaoCartao(const QString &nome, QWidget *parent) : QDialog(parent)
{
    setObjectName(nome);
    setWindowTitle(QStringLiteral("Tipo de Operação"));
    setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint);
    setModal(true);
    m_timer.setSingleShot(true);
    m_timer.setInterval(5);
    connect(&m_timer, &QTimer::timeout, this, ErrorReport::guarded([this] { Timer1Timer(); }));
}

void TfrmOperacaoCartao::montarBotoes(QVBoxLayout *raiz)
{
    auto *barra = new QHBoxLayout;
    btnOk = new QPushButton(QStringLiteral("OK"));
    btnCancelar = new QPushButton(QStringLiteral("Cancelar"));
    for (QPushButton *b : {btnOk, btnCancelar}) {
        b->setAutoDefault(false);
        barra->addWidget(b);
    }
    raiz->addLayout(barra);
    connect(btnOk, &QPushButton::clicked, this, ErrorReport::guarded([this] { BtnOkClick(); }));
    connect(btnCancelar, &QPushButton::clicked, this, ErrorReport::guarded([this] { BtnCancelarClick(); }));
    installEventFilter(this);
    // The search is recursive and covers the children that exist now, the two buttons included,
    // because addLayout has already given them a parent. A control made later would miss the
    // filter.
    for (QWidget *w : findChildren<QWidget *>()) w->installEventFilter(this);
}

void TfrmOperacaoCartao::iniciarTimer()
{
    if (!g_manualTimer) m_timer.start();
}

bool TfrmOperacaoCartao::tecla(QObject *, QKeyEvent *k)
{
    if (k->key() == Qt::Key_Return || k->key() == Qt::Key_Enter) {
        BtnOkClick();
        return true;
    }
    if (k->key() == Qt::Key_Escape) {
        BtnCancelarClick();
        return true;
    }
    return false;
}

bool TfrmOperacaoCartao::eventFilter(QObject *o, QEvent *e)
{
    if (e->type() != QEvent::KeyPress) return QDialog::eventFilter(o, e);
    bool tratado = false;
    // Qt does not support exceptions leaving an event handler. If tecla throws, tratado stays
    // false.
    ErrorReport::guard([&] { tratado = tecla(o, static_cast<QKeyEvent *>(e)); });
    return tratado || QDialog::eventFilter(o, e);
}

namespace {
QString tituloDoCartao(TTipoTransacao t)
{
    switch (t) {
    case TTipoTransacao::ttCredito: return QStringLiteral("Tipo de Operação - Cartão Crédito");
    case TTipoTransacao::ttDebito: return QStringLiteral("Tipo de Operação - Cartão Débito");
    case TTipoTransacao::ttVoucher: return QStringLiteral("Tipo de Operação - Voucher");
    case TTipoTransacao::ttPrivateLabel: return QStringLiteral("Tipo de Operação - Private Label");
    }
    return QStringLiteral("Tipo de Operação");
}
}

QString TituloOperacaoCartao(TTipoTransacao tipo, Currency valor)
{
    return tituloDoCartao(tipo) + QStringLiteral(" ") + CurrencyToTextFmt(valor, TFloatFormat::ffCurrency, 2);
}
