#pragma once
#include "EstacaoDemo.h"

#include <QMap>
#include <QString>
#include <QTemporaryDir>
#include <memory>
#include <vector>

class QProcess;

namespace demo {

// The files of the stand-ins a demo station uses, as the build names them (demo-programas.txt).
struct TProgramasDemo {
    QString mavopdv;   // the program
    QString atualizacao, sefaz, impressora, balanca, integrador;   // programs
    QString satsim, clisitef;                                      // device libraries
    QString schemas;   // the NF-e schemas the stand-in authority checks each message with
    QString pki;       // the test PKI folder: the authority's server certificate, the shop's certificate
    QString criarPki;  // the script that writes the test PKI into `pki` when it is missing or old

    // "name=file" lines; raises EMavoError for a missing name. The PKI goes to the data folder.
    static TProgramasDemo Ler(const QString &arquivo);
};

// The local stand-ins of a demo station, each a child process on loopback or a pseudo-terminal:
// the update service, the tax authority (with the test PKI, its state kept in the data folder so
// a second run finds its notes), the receipt printer (each print job decoded into a file of
// PastaImpressos()), an A4 printer (a private CUPS server whose default queue files each job's
// PDF in PastaImpressos()), the scale and, for an MF-e, the Integrador. The card client and the SAT
// device are libraries the program loads; their scenario and state are set here (the device
// registered to the shop, as the authority registers a SAT). The children end with this object,
// and with the process that started them.
class TStandinsDemo {
public:
    TStandinsDemo(TProgramasDemo programas, TDocumento documento, TEmpresa loja);
    ~TStandinsDemo();
    TStandinsDemo(const TStandinsDemo &) = delete;
    TStandinsDemo &operator=(const TStandinsDemo &) = delete;

    // Starts every stand-in; one that does not start stops the others and raises EMavoError
    // naming it and what it said.
    void Iniciar();
    void Parar();

    // Where the started stand-ins are, for ConfigurarEstacao.
    const TEstacao &Estacao() const { return m_estacao; }
    // The environment the program needs for the stand-in libraries (scenario, journal, state).
    const QMap<QString, QString> &Ambiente() const { return m_ambiente; }

private:
    QProcess &iniciar(const QString &nome, const QString &programa, const QStringList &argumentos);
    QString esperarLinha(QProcess &p, const QString &nome, const QString &inicio);
    void iniciarImpressoraA4();

    TProgramasDemo m_programas;
    TDocumento m_documento;
    TEmpresa m_loja;
    TEstacao m_estacao;
    QMap<QString, QString> m_ambiente;
    std::vector<std::unique_ptr<QProcess>> m_processos;
    std::unique_ptr<QTemporaryDir> m_cups;   // the A4 printer's server: short, for its socket's path
};

} // namespace demo
