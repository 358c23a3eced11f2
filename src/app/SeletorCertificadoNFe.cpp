#include "app/SeletorCertificadoNFe.h"
#include "core/ErrorReport.h"
#include "nfe/EmissorNFeFactory.h"
#include "settings/SeletorCertificado.h"

void RegistrarSeletorCertificadoNFe()
{
    SeletorCertificado::Registrar([](TConexao &con) {
        TReturnString r;
        TEmissorNFe *emissor = TEmissorNFeFactory::GetEmissorNFe(TTipoVendaXML::toNFe, con, EmissorNFe::TTipoOperacao::toEnvioEmail);
        if (!emissor) return r;   // the factory has shown what stopped it, if anything did
        try {
            r = emissor->SelecionarCertificado();
        } catch (...) {
            r.HasError = true;
            r.Mensage = ErrorReport::textOf(std::current_exception());
            ErrorReport::show(std::current_exception());
            return r;
        }
        // A cancelled choice keeps the serial the window already has.
        if (r.Value.isEmpty()) r.HasError = true;
        return r;
    });
}
