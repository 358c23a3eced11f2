#pragma once
// The stand-in tax authority as the NF-e tests start it, and the outside check of an event proof.
#include "DFeTestSupport.h"
#include "support/TestEnv.h"
#include <QTemporaryDir>

namespace dfetest {

// The repository's schemas, which the stand-ins check every message and note against, as the
// authority does.
inline QString pastaSchemasSim() { return TestEnv::schemaDir() + "/nfe-4.00"; }

// The stand-in's command line: the test PKI's server and client CAs, its state, control file,
// journal and service table in `dir`, its clock at `agora`, the repository's schemas, the
// distribution fixture.
inline QStringList argumentosSefazSim(const QTemporaryDir &dir, const QString &agora)
{
    return {"--cert", pki("server.pem"), "--key", pki("server.key"), "--client-ca", pki("client-cas.pem"),
            "--state", dir.filePath("estado"), "--control", dir.filePath("controle.txt"), "--journal",
            dir.filePath("journal.txt"), "--write-ini", dir.filePath("servicos.ini"), "--now", agora,
            "--xsd", pastaSchemasSim(), "--dfe", SEFAZ_SIM_DFE};
}

// An event proof (procEventoNFe) file checked by the outside tools: schema and the event's signature.
inline void conferirProcEvento(const QString &arquivo)
{
    const simtest::Saida esquema = simtest::executar(
        "xmllint", {"--noout", "--schema", TestEnv::schemaDir() + "/nfe-4.00/procEventoNFe_v1.00.xsd", arquivo});
    EXPECT_EQ(esquema.rc, 0) << esquema.err.constData();
    const simtest::Saida assinatura =
        simtest::executar("xmlsec1", {"--verify", "--trusted-pem", pki("ca.pem"), "--untrusted-pem", pki("issuing-ca.pem"),
                                      "--id-attr:Id", "http://www.portalfiscal.inf.br/nfe:infEvento", arquivo});
    EXPECT_EQ(assinatura.rc, 0) << assinatura.err.constData();
}

} // namespace dfetest
