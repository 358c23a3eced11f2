/*
 * Builds a status strip and a progress window and keeps them painted while the caller goes on
 * working. TStatusDisplay creates each window on its first show call, reuses it on later ones and
 * deletes it on close. Its QPointer slots turn null on deletion, so the next show call builds a
 * new window. Showing or advancing also processes pending events, so other handlers can run inside
 * those calls.
 */
#include "ui/FrmStatus.h"

#include "ui/WindowPlacement.h"

#include <QApplication>
#include <QFrame>
#include <QLabel>
#include <QProgressBar>
#include <QVBoxLayout>

TfrmStatus::TfrmStatus(QWidget *parent)
    : QWidget(parent, Qt::Tool | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint)
{
    setObjectName(QStringLiteral("frmStatus"));
    QFont f(QStringLiteral("Tahoma"));
    f.setPixelSize(16);
    setFont(f);
    setFixedSize(481, 48);
    auto *panel = new QFrame(this);
    // The #painel selector keeps the black on the frame itself; the 2 pixel margins below let it
    // show as a border round the grey labels.
    panel->setStyleSheet(QStringLiteral("QFrame#painel { background: black; }"));
    panel->setObjectName(QStringLiteral("painel"));
    auto *outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->addWidget(panel);
    auto *lay = new QVBoxLayout(panel);
    lay->setContentsMargins(2, 2, 2, 2);
    lay->setSpacing(0);
    m_title = new QLabel(QStringLiteral("Status do componente NFe"), panel);
    m_title->setObjectName(QStringLiteral("lbl1"));
    m_title->setFixedHeight(21);
    m_title->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    m_title->setStyleSheet(QStringLiteral("background: grey; color: white;"));
    m_status = new QLabel(panel);
    m_status->setObjectName(QStringLiteral("lblStatus"));
    m_status->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    m_status->setStyleSheet(QStringLiteral("background: grey;"));
    lay->addWidget(m_title);
    lay->addWidget(m_status, 1);
}

TfrmProgresso::TfrmProgresso(const QString &caption, int maximum)
    : QWidget(nullptr, Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint)
{
    setWindowTitle(caption);
    QFont f = font();
    f.setPointSize(12);
    setFont(f);
    setFixedSize(350, 100);
    m_top = new QLabel(this);
    m_top->setWordWrap(true);
    m_middle = new QLabel(this);
    m_middle->setWordWrap(true);
    QFont it = font();
    it.setPointSize(11);
    it.setItalic(true);
    m_middle->setFont(it);
    m_gauge = new QProgressBar(this);
    m_gauge->setFixedHeight(40);
    m_gauge->setRange(0, std::max(0, maximum));
    // A new QProgressBar holds -1; starting from 0 makes the first advanceProgress land on 1.
    m_gauge->setValue(0);
    m_gauge->setTextVisible(false);
    m_gauge->setStyleSheet(QStringLiteral("QProgressBar::chunk { background: blue; }"));
    auto *lay = new QVBoxLayout(this);
    lay->setContentsMargins(0, 0, 0, 0);
    lay->addWidget(m_top);
    lay->addWidget(m_middle, 1);
    lay->addWidget(m_gauge);
    m_top->setMinimumHeight(2 * m_top->fontMetrics().height());
}

namespace {
void present(QWidget *w)
{
    w->show();
    w->raise();
    w->repaint();
    QCoreApplication::processEvents();
}
}

TStatusDisplay::~TStatusDisplay()
{
    delete m_status;
    delete m_progress;
}

void TStatusDisplay::showStatus(const QString &title, const QString &status)
{
    if (!m_status) {
        m_status = new TfrmStatus;
        WindowPlacement::centreOnMainWindow(m_status);
    }
    // An empty text leaves its label as it was, so a caller can change one line alone.
    if (!title.isEmpty()) m_status->lbl1()->setText(title);
    if (!status.isEmpty()) m_status->lblStatus()->setText(status);
    present(m_status);
}

void TStatusDisplay::closeStatus() { delete m_status; }

void TStatusDisplay::showProgress(const QString &caption, const QString &first, const QString &second, int maximum)
{
    if (!m_progress) {
        // Caption and maximum count only here; while the window is open, later calls change just
        // the two text lines.
        m_progress = new TfrmProgresso(caption, maximum);
        WindowPlacement::centreOnMainWindow(m_progress);
    }
    if (!first.isEmpty()) m_progress->lblTopo()->setText(first);
    if (!second.isEmpty()) m_progress->lblMeio()->setText(second);
    present(m_progress);
}

bool TStatusDisplay::advanceProgress()
{
    if (!m_progress) return false;
    // QProgressBar ignores values above its maximum: with maximum 3, a fourth call leaves the
    // gauge at 3 and still returns true.
    m_progress->Gauge()->setValue(m_progress->Gauge()->value() + 1);
    m_progress->repaint();
    // Comes last because a handler run here may close the window and clear m_progress.
    QCoreApplication::processEvents();
    return true;
}

void TStatusDisplay::closeProgress() { delete m_progress; }
