/*
 * Lays out a fixed-size password dialog by hand, in units taken from the dialog's font, so it
 * grows with the font. The constructor works from top to bottom: the width is settled first, then
 * prompt, edit and buttons are each placed below the one before. The caller reads the text through
 * Edit() after the dialog is accepted.
 */
#include "ui/InputSenha.h"

#include "ui/EditEx.h"
#include "ui/WindowPlacement.h"

#include <QFontMetrics>
#include <QLabel>
#include <QPushButton>

#include <algorithm>

QSize TamanhoMedioCaractere(const QFontMetrics &metrics)
{
    QString letters;
    for (char c = 'A'; c <= 'Z'; ++c) letters += QLatin1Char(c);
    for (char c = 'a'; c <= 'z'; ++c) letters += QLatin1Char(c);
    // Measures all 52 letters as one string and divides, rounding down: 364 pixels give an average
    // width of 7.
    const QSize extent = metrics.size(Qt::TextSingleLine, letters);
    return QSize(extent.width() / 52, extent.height());
}

TfrmInputSenha::TfrmInputSenha(const QString &caption, const QString &prompt, const QString &text, QWidget *parent)
    : QDialog(parent, Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint),
      m_prompt(new QLabel(prompt, this)), m_edit(new TEditEx(this)),
      m_ok(new QPushButton(QStringLiteral("Ok"), this)), m_cancel(new QPushButton(QStringLiteral("Cancelar"), this))
{
    setWindowTitle(caption);
    const QSize unit = TamanhoMedioCaractere(QFontMetrics(font()));
    // Dialog units: a quarter of the average width, an eighth of the height.
    auto h = [&](int n) { return n * unit.width() / 4; };
    // Multiplying before dividing keeps the precision: with a 7 by 16 unit, h(50) is 350 / 4 = 87
    // and v(14) is 28.
    auto v = [&](int n) { return n * unit.height() / 8; };
    // As wide as the title as the window manager shows it, at least.
    int clientW = std::max(h(180), WindowPlacement::larguraDoTitulo(this));
    m_prompt->adjustSize();
    m_prompt->move(h(8), v(8));
    if (m_prompt->width() + 2 * h(8) > clientW) clientW = m_prompt->width() + 2 * h(8);

    m_edit->SetUpperCase(false);
    // Set before the text, so that a longer preset is cut to 20 characters too.
    m_edit->setMaxLength(20);
    m_edit->setEchoMode(QLineEdit::Password);
    QPalette p = m_edit->palette();
    p.setColor(QPalette::Text, Qt::blue);
    m_edit->setPalette(p);
    m_edit->setText(text);
    m_edit->selectAll();
    const int editW = h(164);
    m_edit->setGeometry((clientW - editW) / 2, m_prompt->y() + m_prompt->height() + 8, editW, m_edit->sizeHint().height());

    const int bw = h(50), bh = v(14);
    const int top = m_edit->y() + m_edit->height() + 8;
    // Three equal gaps: width 315 and buttons of 87 give 47, so Ok starts at 47 and Cancelar at
    // 181.
    const int gap = (clientW - 2 * bw) / 3;
    m_ok->setGeometry(gap, top, bw, bh);
    m_cancel->setGeometry(bw + 2 * gap, top, bw, bh);
    m_ok->setDefault(true);
    connect(m_ok, &QPushButton::clicked, this, &QDialog::accept);
    connect(m_cancel, &QPushButton::clicked, this, &QDialog::reject);
    setFixedSize(clientW, top + bh + 8);
    WindowPlacement::centreOnMainWindow(this);
    m_edit->setFocus();
}
