/*
 * Launches the simulator as a child process and wraps its HTTPS services in small request helpers.
 * SetUp starts it with fixed arguments, and a test may call iniciar again with extra ones. A
 * request helper builds the message, wraps it with envelope, picks the address with url and hands
 * it to postar, whose Http result the test inspects. The process and the helpers meet in one
 * temporary directory: controle writes instructions there before a request, and diario reads the
 * journal afterwards.
 */
#pragma once
// The stand-in tax authority started per test with its own state, control file and journal, and the
// requests its tests post with curl.

#include "SimTestKit.h"

#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace simtest {

const QString kNs = "http://www.portalfiscal.inf.br/nfe";

class SefazSimTest : public ::testing::Test {
protected:
    void SetUp() override { iniciar(); }

    void iniciar(const QStringList &extra = {})
    {
        // The old Processo goes first. Plain assignment would build the new one while the old
        // still held the same state, control file and journal.
        sim.reset();
        sim = std::make_unique<Processo>(
            SEFAZ_SIM, QStringList{"--cert", pki("server.pem"), "--key", pki("server.key"), "--client-ca",
                                   pki("client-cas.pem"), "--state", dir.filePath("estado"), "--control",
                                   dir.filePath("controle.txt"), "--journal", dir.filePath("diario.jsonl"), "--now",
                                   "2026-12-15T12:00:00-03:00", "--also-127-0-0-2", "--dfe", SEFAZ_SIM_DFE} + extra);
        ASSERT_TRUE(sim->iniciado()) << sim->saida().constData();
    }
    // Opening with WriteOnly truncates, so the new text replaces earlier entries. The file closes
    // on return, before the next request goes out.
    void controle(const QByteArray &texto)
    {
        QFile f(dir.filePath("controle.txt"));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(texto);
    }
    // With the defaults, NFeStatusServico4 gives /ws/SP/H/NFeStatusServico4.
    QString url(const QString &servico, const QString &aut = "SP", const QString &amb = "H") const
    {
        return QString("https://localhost:%1/ws/%2/%3/%4").arg(sim->porta()).arg(aut, amb, servico);
    }
    // The path stays in environment H and cUF stays 35, whatever the arguments; tests needing
    // other values build their own message.
    Http status(const QString &aut = "SP", const QString &tpAmb = "2", const QString &p12 = "client")
    {
        const QByteArray msg = "<consStatServ xmlns=\"" + kNs.toUtf8() + "\" versao=\"4.00\"><tpAmb>" + tpAmb.toUtf8() +
                               "</tpAmb><cUF>35</cUF><xServ>STATUS</xServ></consStatServ>";
        return postar(url("NFeStatusServico4", aut), envelope("NFeStatusServico4", msg),
                      acao("NFeStatusServico4", "/nfeStatusServicoNF"), p12);
    }
    // An XML declaration is not allowed inside another document, so semDeclaracao strips it from
    // the notes before they are embedded.
    Http enviar(const QList<QByteArray> &notas, bool sinc, const QString &servico = "NFeAutorizacao4")
    {
        QByteArray msg = "<enviNFe xmlns=\"" + kNs.toUtf8() + "\" versao=\"4.00\"><idLote>1</idLote><indSinc>" +
                         QByteArray(sinc ? "1" : "0") + "</indSinc>";
        for (const QByteArray &n : notas) msg += semDeclaracao(n);
        msg += "</enviNFe>";
        return postar(url(servico), envelope(servico, msg), acao(servico, "/nfeAutorizacaoLote"));
    }
    Http recibo(const QString &nRec)
    {
        const QByteArray msg = "<consReciNFe xmlns=\"" + kNs.toUtf8() + "\" versao=\"4.00\"><tpAmb>2</tpAmb><nRec>" +
                               nRec.toUtf8() + "</nRec></consReciNFe>";
        return postar(url("NFeRetAutorizacao4"), envelope("NFeRetAutorizacao4", msg),
                      acao("NFeRetAutorizacao4", "/nfeRetAutorizacaoLote"));
    }
    Http situacao(const QString &chave)
    {
        const QByteArray msg = "<consSitNFe xmlns=\"" + kNs.toUtf8() + "\" versao=\"4.00\"><tpAmb>2</tpAmb>"
                               "<xServ>CONSULTAR</xServ><chNFe>" + chave.toUtf8() + "</chNFe></consSitNFe>";
        return postar(url("NFeConsultaProtocolo4"), envelope("NFeConsultaProtocolo4", msg),
                      acao("NFeConsultaProtocolo4", "/nfeConsultaNF"));
    }
    // Reads the whole journal again on each call. The piece after the last newline is empty and
    // skipped; an unreadable file gives an empty list.
    QList<QJsonObject> diario() const
    {
        QList<QJsonObject> out;
        QFile f(dir.filePath("diario.jsonl"));
        if (f.open(QIODevice::ReadOnly))
            for (const QByteArray &l : f.readAll().split('\n'))
                if (!l.isEmpty()) out << QJsonDocument::fromJson(l).object();
        return out;
    }

    // Declared before sim so that it is destroyed after it: the directory outlives the Processo
    // using it.
    QTemporaryDir dir;
    std::unique_ptr<Processo> sim;
};

} // namespace simtest
