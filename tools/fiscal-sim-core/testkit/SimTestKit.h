#pragma once
// What the fiscal stand-ins' own tests use to drive them from outside: processes, curl with the
// client certificate, notes signed by xmlsec1 from a template. Nothing here talks to a stand-in
// except through its wire format.

#include <QByteArray>
#include <QProcess>
#include <QString>
#include <QStringList>
#include <memory>

namespace simtest {

struct Saida {
    int rc = -1;
    QByteArray out, err;
};
Saida executar(const QString &programa, const QStringList &args, const QByteArray &entrada = {});

QString pki(const QString &arquivo);      // file of the test PKI
QString pastaSchemas();                    // the NF-e 4.00 schemas
QString comDigito(const QString &base43);  // the key with its check digit

struct DadosNota {
    QString cUF = "35", aamm = "2612", cnpj = "11222333000181", mod = "55", tpAmb = "2", uf = "SP";
    int serie = 1;
    int nNF = 1;
    QString cNF = "13572468";
    bool digitoErrado = false;
    bool semTransp = false;   // leaves out a required group: not valid against the schema
};
QString chave(const DadosNota &d);
QByteArray notaTemplate(const DadosNota &d);   // NFe with an empty Signature block to fill
// Signed by xmlsec1 with NAME.key/NAME.pem of the test PKI; Id attribute of idElement.
QByteArray assinar(const QByteArray &xml, const QString &idElement = "infNFe", const QString &cert = "client");
QByteArray notaAssinada(const DadosNota &d, const QString &cert = "client");
QString digestValue(const QByteArray &xml);
// The empty signature block xmlsec1 fills, referencing #id.
QByteArray modeloAssinatura(const QString &id);
// <evento> 1.00 with its signature template: Id "ID" + tpEvento + key + seq (two digits); dated by
// default at the fixtures' noon, after their notes' issue (11:58) and not after the stand-in's clock.
QByteArray eventoTemplate(const QString &chave, const QString &tpEvento, int seq, const QByteArray &detalhe,
                          const QString &cnpj = "11222333000181", const QString &cOrgao = "35", const QString &tpAmb = "2",
                          const QString &dhEvento = "2026-12-15T12:00:00-03:00");
QByteArray eventoAssinado(const QString &chave, const QString &tpEvento, int seq, const QByteArray &detalhe,
                          const QString &cOrgao = "35", const QString &dhEvento = "2026-12-15T12:00:00-03:00");
// <inutNFe> 4.00 with its signature template; idErrado spoils the Id.
QByteArray inutTemplate(const QString &cnpj, int serie, int ini, int fin, bool idErrado = false);
QByteArray semDeclaracao(const QByteArray &xml);
// Text of the first element of that local name in a text (no parsing: replies are checked as bytes).
QString campo(const QByteArray &xml, const QString &nome, int ocorrencia = 0);

// A stand-in process that prints "PORT n" when it listens; killed with the object.
class Processo {
public:
    Processo(const QString &programa, const QStringList &args);
    ~Processo();
    bool iniciado() const { return m_porta > 0; }
    int porta() const { return m_porta; }
    int porta2() const { return m_porta2; }
    QByteArray saida() const { return m_saida; }

private:
    std::unique_ptr<QProcess> m_p;
    int m_porta = 0, m_porta2 = 0;
    QByteArray m_saida;
};

struct Http {
    int rc = -1;          // curl's exit code
    int codigo = 0;       // HTTP status
    QByteArray corpo;
    double segundos = 0;  // curl's time_total
};
// POST through curl with the client certificate (PKCS#12 "1234") and the test root as CA.
Http postar(const QString &url, const QByteArray &corpo, const QString &acao = {},
            const QString &p12 = "client", const QStringList &extra = {},
            const QString &contentType = "application/soap+xml; charset=utf-8");

QByteArray envelope(const QString &servico, const QByteArray &msg, const QByteArray &cabecalho = {},
                    const QString &elementoCorpo = "nfeDadosMsg");
QString acao(const QString &servico, const QString &sufixo);

} // namespace simtest
