#pragma once
#include "support/TestEnv.h"

#include <QFile>
#include <QStringList>
#include <gtest/gtest.h>

// The scenario and journal files of a stand-in library in a test's data folder, named to the
// library through MAVO_STANDIN_SCRIPT and MAVO_STANDIN_JOURNAL for the object's lifetime.
class TCenarioStandin {
public:
    explicit TCenarioStandin(const TTestHome &home)
        : m_cenario(home.file(QStringLiteral("cenario.txt"))), m_diario(home.file(QStringLiteral("diario.txt")))
    {
        qputenv("MAVO_STANDIN_SCRIPT", m_cenario.toLocal8Bit());
        qputenv("MAVO_STANDIN_JOURNAL", m_diario.toLocal8Bit());
    }
    ~TCenarioStandin()
    {
        qunsetenv("MAVO_STANDIN_SCRIPT");
        qunsetenv("MAVO_STANDIN_JOURNAL");
    }
    TCenarioStandin(const TCenarioStandin &) = delete;
    TCenarioStandin &operator=(const TCenarioStandin &) = delete;

    void cenario(const QByteArray &linhas) const
    {
        QFile f(m_cenario);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(linhas);
    }
    // The journal's lines that begin with `inicio`.
    QStringList diario(const QString &inicio = {}) const
    {
        QFile f(m_diario);
        if (!f.open(QIODevice::ReadOnly)) return {};
        QStringList r;
        for (const QString &l : QString::fromLatin1(f.readAll()).split(QLatin1Char('\n'), Qt::SkipEmptyParts))
            if (l.startsWith(inicio)) r << l;
        return r;
    }
    void limparDiario() const { QFile::remove(m_diario); }

private:
    QString m_cenario, m_diario;
};
