/*
 * Chooses the back-end from the settings on every call and hands over to its registered
 * GetInstance, which answers the emitter.
 */
#include "nfe/EmissorNFeFactory.h"

#include "nfe/EmissorNFeUnidade.h"
#include "core/ErrorReport.h"
#include "core/Mensagens.h"
#include <QHash>

namespace {
// Built on first use, so a registration made during static initialisation already finds the table.
QHash<int, TEmissorNFeFactory::TGetInstance> &backends()
{
    static QHash<int, TEmissorNFeFactory::TGetInstance> b;
    return b;
}
}

// Registering a kind again replaces its earlier entry.
void TEmissorNFeFactory::Registrar(int tipo, TGetInstance getInstance)
{
    if (getInstance)
        backends().insert(tipo, std::move(getInstance));
    else
        backends().remove(tipo);
}

TEmissorNFe *TEmissorNFeFactory::GetEmissorNFe(TTipoVendaXML TipoVenda, TConexao &Conector, EmissorNFe::TTipoOperacao TipoOperacao)
{
    // A timer firing while a send waits must not switch the shared component under it.
    if (TEmissorNFe::EmOperacao()) return nullptr;
    // Covers the back-end's GetInstance as well as the setting, so exceptions from either end in
    // the box and a null result.
    try {
        const int tipo = emissornfe::InteiroConfig(Conector, QStringLiteral("NFe"), QStringLiteral("EmissorNFe"), 1);
        const auto b = backends().constFind(tipo);
        if (tipo < 0 || tipo > 2 || b == backends().constEnd()) return nullptr;
        return (*b)(TipoVenda, Conector, TipoOperacao);
    } catch (...) {
        MsgBox(ErrorReport::textOf(std::current_exception()), QStringLiteral("Emissor NFe"), 64, true);
        return nullptr;
    }
}
