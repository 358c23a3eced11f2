#pragma once
// The stand-in Integrador (tools/integrador-sim) as a process of the test, on folders of its own,
// with its fault switches and journal. On a test clock, `acompanhar` holds the program's time
// while the stand-in has a command to take or a reply to write, so the program's Integrador
// waits run on the test clock and still see every answer the stand-in gives.
#include "core/Clock.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QString>
#include <QStringList>
#include <QThread>

#include <functional>

class TIntegradorSimProcesso {
public:
    // `raiz`: an empty folder for in/, out/ and the state folder estado/; `pastaEstado`, when given,
    // is the state folder instead (a device the tests reach through the SAT library too).
    TIntegradorSimProcesso(const QString &programa, const QString &raiz, const QString &pastaEstado = {})
        : entrada(raiz + QStringLiteral("/in/")), saida(raiz + QStringLiteral("/out/")),
          estado(pastaEstado.isEmpty() ? raiz + QStringLiteral("/estado/") : pastaEstado + QLatin1Char('/'))
    {
        for (const QString &p : {entrada, saida, estado}) QDir().mkpath(p);
        m_proc.start(programa, {QStringLiteral("--entrada"), entrada, QStringLiteral("--saida"), saida,
                                QStringLiteral("--estado"), estado});
        m_pronto = m_proc.waitForReadyRead(30000) && m_proc.readAll().contains("pronto");
    }
    ~TIntegradorSimProcesso()
    {
        m_proc.kill();
        m_proc.waitForFinished(5000);
    }
    TIntegradorSimProcesso(const TIntegradorSimProcesso &) = delete;
    TIntegradorSimProcesso &operator=(const TIntegradorSimProcesso &) = delete;

    bool pronto() const { return m_pronto; }

    // The fault lines of controle-integrador.txt (replacing what is there).
    void falhas(const QByteArray &linhas) const { gravar(QStringLiteral("controle-integrador.txt"), linhas); }
    void validador(const QByteArray &linhas) const { gravar(QStringLiteral("validador.txt"), linhas); }
    // One line per command taken: time|file|component|method|Identificador.
    QStringList journal() const
    {
        QFile f(estado + QStringLiteral("journal-integrador.txt"));
        return f.open(QIODevice::ReadOnly) ? QString::fromUtf8(f.readAll()).split(QLatin1Char('\n'), Qt::SkipEmptyParts)
                                           : QStringList();
    }
    QStringList metodos() const
    {
        QStringList m;
        for (const QString &l : journal()) m << l.section(QLatin1Char('|'), 3, 3);
        return m;
    }

    // Holds the test clock at each of its steps until the stand-in took the pending command and,
    // unless `semResposta` says the method is answered late or never, wrote its reply. With
    // `livre` set the clock runs free (a stopped stand-in takes nothing).
    void acompanhar(TManualClock &relogio)
    {
        relogio.onAdvance = [this](int) { esperar(); };
    }
    std::function<bool(const QString &metodo)> semResposta = [](const QString &) { return false; };
    bool livre = false;

private:
    void esperar()
    {
        QElapsedTimer real;
        real.start();
        while (real.elapsed() < 15000) {
            if (!livre && !QDir(entrada).entryList({QStringLiteral("*.xml")}, QDir::Files).isEmpty()) {
                m_esperadas = qMax(m_esperadas, m_tratadas + 1);   // a command waits to be taken
                QThread::msleep(1);
                continue;
            }
            const QStringList j = journal();
            if (j.size() > m_tratadas) {
                if (semResposta(j.last().section(QLatin1Char('|'), 3, 3))
                    || !QDir(saida).entryList({QStringLiteral("*.xml")}, QDir::Files).isEmpty()) {
                    m_tratadas = m_esperadas = int(j.size());
                    return;
                }
            } else if (m_esperadas <= m_tratadas) {
                // nothing known to be pending; time passes, slowly enough for a command taken
                // unseen to reach the journal first
                QThread::usleep(500);
                return;
            }
            QThread::msleep(1);
        }
    }
    void gravar(const QString &nome, const QByteArray &b) const
    {
        QFile f(estado + nome);
        if (f.open(QIODevice::WriteOnly | QIODevice::Truncate)) f.write(b);
    }

public:
    const QString entrada, saida, estado;

private:
    QProcess m_proc;
    bool m_pronto = false;
    int m_tratadas = 0;     // journal lines already answered (or known to be answered late)
    int m_esperadas = 0;    // journal lines a seen command will add
};
