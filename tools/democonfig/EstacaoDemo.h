#pragma once
#include "core/Connection.h"
#include "core/Globais.h"

#include <QString>

// The demo station: what a technician sets in the program's own settings (the data folder's
// configuration file, the table `configuracoes`, the company row) for a counter whose tax
// authority, receipt printer, card network, scale and SAT device are the local stand-ins of
// tools/. tools/run-demo.sh sets the station up through democonfig; tests of the demo shop call
// the same routines. Everything here works on the data folder of AppPaths (MAVOPDV_HOME).
namespace demo {

// The fiscal document the counter issues.
enum class TDocumento { NFCe, SAT, MFe };

// Where the station's devices and services are.
struct TEstacao {
    TDocumento documento = TDocumento::NFCe;
    QString certificado;        // the shop's PKCS#12 file
    QString senhaCertificado;
    QString cadeiaCA;           // the extra CA file the authority's server certificate is checked with
    QString servicosNFe;        // a service-address table, taken as the data folder's table
    QString impressora;         // the receipt printer on TCP, "host:port"
    QString bibliotecaSiTef;    // the card client library file
    QString balanca;            // the scale's serial line
    QString bibliotecaSat;      // the SAT device library file
    QString integradorEntrada;  // the Integrador's folders (MF-e)
    QString integradorSaida;
    QString urlAtualizacao;     // the update service; empty leaves the setting as it is
};

// The installation's own secrets (support code, protected settings, the access rows' check
// secret) in the data folder's instalacao.ini, the owner's alone: made once, with random values,
// and kept for later runs.
void CriarSegredosInstalacao();

// The data folder's configuration file (<COD>.cfg) pointed at the database; the file is made with
// the default values when missing. Selects it as the program's configuration file.
void ApontarBanco(const TConexao::Params &banco);

// The shop of the demo database, also put in DadosEmpresa; raises EMavoError when it is missing.
TEmpresa LerEmpresa(TConexao &conexao);

// Writes the station's settings and commits them on `conexao`, the seed's access rows keyed with
// the station's check secret; with a SAT or MF-e, activates the
// device for the shop and associates it with the shop's software signature (a device already
// activated stays so). The shared settings' readers are left on `conexao` (SetConexaoDados).
// Raises EMavoError with the reason.
void ConfigurarEstacao(const TEstacao &estacao, TConexao &conexao);

// The folders the station files into, below the data folder.
QString PastaImpressos();     // the decoded receipts and the PDF of A4 prints
QString PastaNotasEnviadas(); // the filed NF-e and NFC-e

// Today's code of "Manutenção >> Configurações" of this installation, by the program's routine.
QString CodigoSuporteDeHoje();

} // namespace demo
