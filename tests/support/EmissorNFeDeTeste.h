#pragma once
// A back-end of the tests' own for the emitter's shared part: every exchange with the authority
// answers an empty result, so a test drives only what the base does (configuration, filing,
// printing, mail).
#include "core/Globais.h"
#include "nfe/EmissorNFe.h"
#include "support/TestEnv.h"
#include <functional>

namespace emissorteste {

// Counts what it was asked; Enviar runs `durante` inside an operation, as a wait's event loop would.
class TEmissorTeste : public TEmissorNFe {
public:
    static TEmissorNFe *GetInstance(TTipoVendaXML t, TConexao &c, EmissorNFe::TTipoOperacao o)
    {
        TEmissorNFe *e = Adotar(Instancia() ? nullptr : new TEmissorTeste);
        TEmissorNFe::GetInstance(t, c, o);
        return e;
    }
    static TEmissorTeste &atual() { return *static_cast<TEmissorTeste *>(Instancia()); }

    TReturnInteger CancelarNFe(const QString &) override { return {}; }
    TReturnInteger CartaCorrecaoEletronica(int, const QString &) override { return {}; }
    TReturnBoolean Enviar(int, bool, bool) override
    {
        TOperacao operacao;
        if (durante) durante();
        return {};
    }
    TReturnBoolean InutilizarSequencia(const QString &, const QString &, int, int, int, int) override { return {}; }
    TReturnBoolean VerificarNFe() override { return {}; }
    bool DuplicidadeNFe() override { return false; }
    TReturnBoolean ConsultaServico() override { return {}; }
    using TEmissorNFe::XMLRetornoEvento;

    std::function<void()> durante;
};

// The shop the tests' emitter works for, in the environment `ambiente` (1 production, 2
// homologation), its sent and reply folders below `home`. Answers the company the test found,
// for its TearDown to put back.
inline TEmpresa lojaDeTeste(const TTestHome &home, int ambiente)
{
    const TEmpresa antes = DadosEmpresa;
    DadosEmpresa.CNPJ = QStringLiteral("11222333000181");
    DadosEmpresa.UF = QStringLiteral("SP");
    DadosEmpresa.Ambiente = ambiente;
    DadosEmpresa.CRT = 1;
    DadosEmpresa.Enviadas = home.file("Enviadas/");
    DadosEmpresa.Retorno = home.file("Retorno/");
    DadosEmpresa.IdToken = QStringLiteral("1");
    DadosEmpresa.CSC = QStringLiteral("CSC0123456789ABCDEF");
    return antes;
}

} // namespace emissorteste
