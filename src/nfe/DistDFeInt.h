#pragma once
// The request of the national document distribution service (distDFeInt): by last NSU, by one NSU
// or by one access key. GerarXML empties the writer's output and alerts, writes the request and
// answers true when no check raised an alert; it never raises.
#include "fiscal_xml/Conversao.h"
#include "fiscal_xml/Gerador.h"
#include <QString>

class TDistDFeInt {
public:
    // ns: the text put in the root's start tag (xmlns="…"); tagGrupoMsg: an optional wrapping element.
    TDistDFeInt(const QString &versao, const QString &ns, const QString &tagGrupoMsg, const QString &tagconsChDFe,
                const QString &tagchDFe, bool gerarcUFAutor);

    TGerador Gerador;
    TfisTipoAmbiente tpAmb = taProducao;
    int cUFAutor = 0;
    QString CNPJCPF;
    QString ultNSU;   // distribution by NSU
    QString NSU;      // one NSU
    QString Chave;    // one access key

    QString Versao() const { return m_versao; }
    bool GerarXML();
    // "yyyymmddhhnnss-con-dist-dfe.xml" on the program clock.
    static QString ObterNomeArquivo();

private:
    QString m_versao, m_ns, m_tagGrupoMsg, m_tagconsChDFe, m_tagchDFe;
    bool m_gerarcUFAutor;
};
