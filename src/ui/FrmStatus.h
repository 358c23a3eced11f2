#pragma once
#include "core/Mensagens.h"

#include <QPointer>
#include <QWidget>

class QLabel;
class QProgressBar;

// The status strip that device operations show: a title and one status line.
class TfrmStatus : public QWidget {
    Q_OBJECT
public:
    explicit TfrmStatus(QWidget *parent = nullptr);
    QLabel *lbl1() const { return m_title; }
    QLabel *lblStatus() const { return m_status; }

private:
    QLabel *m_title;
    QLabel *m_status;
};

// The progress window: two lines of text and a gauge.
class TfrmProgresso : public QWidget {
    Q_OBJECT
public:
    TfrmProgresso(const QString &caption, int maximum);
    QLabel *lblTopo() const { return m_top; }
    QLabel *lblMeio() const { return m_middle; }
    QProgressBar *Gauge() const { return m_gauge; }

private:
    QLabel *m_top;
    QLabel *m_middle;
    QProgressBar *m_gauge;
};

// The windows behind ExibirStatus/ExibirProgresso; each lives in one slot until closed.
class TStatusDisplay : public IProgressDisplay {
public:
    ~TStatusDisplay() override;
    void showStatus(const QString &title, const QString &status) override;
    void closeStatus() override;
    void showProgress(const QString &caption, const QString &first, const QString &second, int maximum) override;
    bool advanceProgress() override;
    void closeProgress() override;
    TfrmStatus *statusWindow() const { return m_status; }
    TfrmProgresso *progressWindow() const { return m_progress; }

private:
    QPointer<TfrmStatus> m_status;
    QPointer<TfrmProgresso> m_progress;
};
