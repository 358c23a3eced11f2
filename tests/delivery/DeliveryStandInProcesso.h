#pragma once
#include "support/TestEnv.h"

#include <QByteArray>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QList>
#include <QProcess>
#include <QString>

// The delivery platforms' stand-in as a child process on a free loopback port, driven by its
// control lines; its journal lists every request it received.
class TDeliveryStandInProcesso {
public:
    explicit TDeliveryStandInProcesso(const QString &diario) : m_diario(diario)
    {
        const QString pki = TestEnv::binaryDir() + QStringLiteral("/testpki/");
        m_p.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        m_p.start(TestEnv::binaryDir() + QStringLiteral("/tools/delivery_standin/delivery_standin"),
                  {"--cert", pki + "server.pem", "--chave", pki + "server.key", "--diario", diario});
        const QByteArray linha = lerLinha();
        // "pronto " is 7 characters long, so "pronto 40123" gives port 40123. Another line, or
        // none, leaves 0 and pronto() false.
        if (linha.startsWith("pronto ")) m_porta = linha.mid(7).trimmed().toInt();
    }
    ~TDeliveryStandInProcesso()
    {
        m_p.closeWriteChannel();
        // Closing the child's input is its signal to end; the kill is for a child that has not
        // ended after 3 s.
        if (!m_p.waitForFinished(3000)) {
            m_p.kill();
            m_p.waitForFinished(3000);
        }
    }
    bool pronto() const { return m_porta > 0; }
    QString url(const QString &caminho = QString()) const
    {
        return QStringLiteral("https://127.0.0.1:%1%2").arg(m_porta).arg(caminho);
    }
    // One control line; its answer without the trailing newline.
    QByteArray controlar(const QByteArray &linha)
    {
        m_p.write(linha + '\n');
        m_p.waitForBytesWritten(5000);
        return lerLinha();
    }
    // Every request so far, in order.
    QList<QJsonObject> diario() const
    {
        QList<QJsonObject> r;
        QFile f(m_diario + QStringLiteral("/pedidos.jsonl"));
        if (!f.open(QIODevice::ReadOnly)) return r;
        for (const QByteArray &l : f.readAll().split('\n'))
            if (!l.trimmed().isEmpty()) r << QJsonDocument::fromJson(l).object();
        return r;
    }

private:
    // One read may bring part of a line or several lines, so what follows the newline stays in
    // m_saida for the next call. A failed wait, up to 20 s, gives an empty result.
    QByteArray lerLinha()
    {
        while (!m_saida.contains('\n')) {
            if (!m_p.waitForReadyRead(20000)) break;
            m_saida += m_p.readAllStandardOutput();
        }
        const int fim = m_saida.indexOf('\n');
        if (fim < 0) return QByteArray();
        const QByteArray l = m_saida.left(fim);
        m_saida.remove(0, fim + 1);
        return l;
    }

    QProcess m_p;
    QByteArray m_saida;
    QString m_diario;
    int m_porta = 0;
};
