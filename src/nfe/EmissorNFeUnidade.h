#pragma once
// What the emitter's files share of the unit state: one per process, created by the first
// CreatePrivate and kept until the process ends (the singleton may come and go).
#include "mail/FxMail.h"
#include "nfe/DANFEComponentes.h"
#include "nfe/EmissorNFe.h"
#include "nfe/FxNFe.h"
#include "sat/Integrador.h"
#include <memory>

namespace emissornfe {

// Declared in the order they must be freed last to first: the DANFEs unlink from the component.
struct TUnidade {
    std::unique_ptr<TFxNFe> fxNFe;
    std::unique_ptr<TFxNFeDANFeRL> rl;
    std::unique_ptr<TFxNFeDANFCeFortes> fortes;
    std::unique_ptr<TFxNFeDANFeESCPOS> escpos;
    std::unique_ptr<TFxMail> mail;
    std::unique_ptr<TFxIntegrador> integrador;
    TConexao *conexao = nullptr;       // of the last GetInstance
    QString arquivoNota, arquivoEvento;
    TEmissorNFe::TGeradorXML gerador;
    TEmissorNFe::TIniciarPrograma iniciarPrograma;
    int operacoes = 0;                 // operations running (nested ones count)
};
TUnidade &unidade();

// The maker's name and web address the DANFEs print.
inline const QString kSistema = QStringLiteral("Mavo PDV");
inline const QString kSite = QStringLiteral("www.mavopdv.com.br");

// A whole number of the settings table (default when no row); a text that is none raises, as the
// operator must correct it.
int InteiroConfig(TConexao &con, const QString &grupo, const QString &chave, int padrao);

// Shows the status window with the text (empty hides it); while shown the operator's input is held.
void MostrarLegenda(const QString &texto);

// The component's status changed (on any thread).
void StatusMudou();

} // namespace emissornfe
