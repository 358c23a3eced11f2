#pragma once
// The command line the file-exchange emitter stand-ins share: their folders (each required and
// existing), the state folder, the control file, the journal, the signing identity (PEM files), the
// authorities the signing certificate must chain to, the schema folder, the NFC-e CSC and its id, a
// fixed "now" (--now or FISCAL_SIM_NOW), and a poll every --intervalo ms or a single one
// (--uma-vez). A program adds options of its own before processar().

#include "Certificado.h"
#include "Emissor.h"
#include "Relogio.h"

#include <QCommandLineOption>
#include <QCommandLineParser>
#include <QList>
#include <QString>
#include <functional>

class QCoreApplication;

namespace fsim {

struct Entrega;

class LinhaComandoEmissor {
public:
    struct Pasta {
        QString nome, descricao;
    };
    LinhaComandoEmissor(const QString &descricao, QList<Pasta> pastas);

    void adicionar(const QCommandLineOption &opcao) { m_parser.addOption(opcao); }
    // False, with the reason on the standard error, when the program must end with code 2.
    bool processar(const QCoreApplication &app);

    QString valor(const QString &opcao) const { return m_parser.value(opcao); }
    QString estado() const { return valor("estado"); }
    QString controle() const { return valor("controle"); }
    QString diario() const { return valor("diario"); }
    const Relogio &relogio() const { return m_relogio; }
    const Identidade &identidade() const { return m_identidade; }
    const Confianca &confianca() const { return m_confianca; }
    QString xsd() const { return valor("xsd"); }   // empty: no schema check
    DadosQrCode qrCode() const;   // id and CSC; the default addresses

    // Polls through `varrer`, its answers handed to an entregador on the program's timer; with
    // --uma-vez one poll, ending when every answer is written. Runs the event loop.
    int executar(QCoreApplication &app, const std::function<void()> &varrer,
                 std::function<void(const Entrega &)> &entregar);

private:
    QCommandLineParser m_parser;
    QList<Pasta> m_pastas;
    Relogio m_relogio;
    Identidade m_identidade;
    Confianca m_confianca;
};

} // namespace fsim
