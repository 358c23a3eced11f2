// The SAT library's fifteen functions with C linkage, over the simulated device. Each reply is
// kept in a buffer of the library until its next call; NULL strings are taken as empty.
#include "SatSimDispositivo.h"

#include <mutex>
#include <string>

// C linkage keeps the plain names, so a program can look each function up by name at run time. The
// visibility attribute keeps them exported even when the library is built with hidden symbols by
// default.
#define SATSIM_EXPORT extern "C" __attribute__((visibility("default")))

namespace {

// Held for a whole device call, so calls from several threads run one after another. It is
// released on return and does not cover the caller's reading of the reply.
std::mutex g_trava;
// One buffer serves every exported function, so a caller must copy the text before any thread
// makes another call.
std::string g_resposta;

// The test must come first, because building a std::string from a null pointer is undefined.
std::string s(const char *p) { return p ? std::string(p) : std::string(); }

// Runs one call: f receives a fresh device and returns its reply, which is turned into the pointer
// handed to the caller. Every exported function goes through here, so the locking and the life of
// the reply text are decided in one place.
template <class F>
const char *responder(F &&f)
{
    std::lock_guard<std::mutex> g(g_trava);
    // Built without a folder, so the device picks its default one; no object is carried from one
    // call to the next.
    satsim::TDispositivo d;
    const satsim::TResposta r = f(d);
    // The copy outlives r, which dies on return. It is made for a NULL reply too, so that call
    // also replaces the previous text.
    g_resposta = r.texto;
    // An empty reply is still a valid pointer to "", distinct from NULL.
    return r.nula ? nullptr : g_resposta.c_str();
}

} // namespace

// The lambda may capture the parameters by reference because responder runs it before returning.
SATSIM_EXPORT const char *AtivarSAT(int numeroSessao, int subComando, const char *codigoDeAtivacao, const char *CNPJ,
                                    int cUF)
{
    return responder([&](satsim::TDispositivo &d) {
        return d.AtivarSAT(numeroSessao, subComando, s(codigoDeAtivacao), s(CNPJ), cUF);
    });
}

SATSIM_EXPORT const char *ComunicarCertificadoICPBRASIL(int numeroSessao, const char *codigoDeAtivacao,
                                                        const char *certificado)
{
    return responder([&](satsim::TDispositivo &d) {
        return d.ComunicarCertificadoICPBRASIL(numeroSessao, s(codigoDeAtivacao), s(certificado));
    });
}

SATSIM_EXPORT const char *EnviarDadosVenda(int numeroSessao, const char *codigoDeAtivacao, const char *dadosVenda)
{
    return responder([&](satsim::TDispositivo &d) {
        return d.EnviarDadosVenda(numeroSessao, s(codigoDeAtivacao), s(dadosVenda));
    });
}

// The three texts have the same type, so swapping two of them here would still compile.
SATSIM_EXPORT const char *CancelarUltimaVenda(int numeroSessao, const char *codigoDeAtivacao, const char *chave,
                                              const char *dadosCancelamento)
{
    return responder([&](satsim::TDispositivo &d) {
        return d.CancelarUltimaVenda(numeroSessao, s(codigoDeAtivacao), s(chave), s(dadosCancelamento));
    });
}

SATSIM_EXPORT const char *ConsultarSAT(int numeroSessao)
{
    return responder([&](satsim::TDispositivo &d) { return d.ConsultarSAT(numeroSessao); });
}

#ifndef SATSIM_SEM_TESTEFIMAFIM
// Defining SATSIM_SEM_TESTEFIMAFIM leaves this symbol out, so a lookup by name fails for it while
// the other functions remain.
SATSIM_EXPORT const char *TesteFimAFim(int numeroSessao, const char *codigoDeAtivacao, const char *dadosVenda)
{
    return responder([&](satsim::TDispositivo &d) {
        return d.TesteFimAFim(numeroSessao, s(codigoDeAtivacao), s(dadosVenda));
    });
}
#endif

SATSIM_EXPORT const char *ConsultarStatusOperacional(int numeroSessao, const char *codigoDeAtivacao)
{
    return responder([&](satsim::TDispositivo &d) {
        return d.ConsultarStatusOperacional(numeroSessao, s(codigoDeAtivacao));
    });
}

// Both session numbers are int: numeroSessao belongs to this call, cNumeroDeSessao is the separate
// argument, and the compiler would not notice a swap.
SATSIM_EXPORT const char *ConsultarNumeroSessao(int numeroSessao, const char *codigoDeAtivacao, int cNumeroDeSessao)
{
    return responder([&](satsim::TDispositivo &d) {
        return d.ConsultarNumeroSessao(numeroSessao, s(codigoDeAtivacao), cNumeroDeSessao);
    });
}

SATSIM_EXPORT const char *ConfigurarInterfaceDeRede(int numeroSessao, const char *codigoDeAtivacao,
                                                    const char *dadosConfiguracao)
{
    return responder([&](satsim::TDispositivo &d) {
        return d.ConfigurarInterfaceDeRede(numeroSessao, s(codigoDeAtivacao), s(dadosConfiguracao));
    });
}

SATSIM_EXPORT const char *AssociarAssinatura(int numeroSessao, const char *codigoDeAtivacao, const char *CNPJvalue,
                                             const char *assinaturaCNPJs)
{
    return responder([&](satsim::TDispositivo &d) {
        return d.AssociarAssinatura(numeroSessao, s(codigoDeAtivacao), s(CNPJvalue), s(assinaturaCNPJs));
    });
}

SATSIM_EXPORT const char *AtualizarSoftwareSAT(int numeroSessao, const char *codigoDeAtivacao)
{
    return responder([&](satsim::TDispositivo &d) { return d.AtualizarSoftwareSAT(numeroSessao, s(codigoDeAtivacao)); });
}

SATSIM_EXPORT const char *ExtrairLogs(int numeroSessao, const char *codigoDeAtivacao)
{
    return responder([&](satsim::TDispositivo &d) { return d.ExtrairLogs(numeroSessao, s(codigoDeAtivacao)); });
}

SATSIM_EXPORT const char *BloquearSAT(int numeroSessao, const char *codigoDeAtivacao)
{
    return responder([&](satsim::TDispositivo &d) { return d.BloquearSAT(numeroSessao, s(codigoDeAtivacao)); });
}

SATSIM_EXPORT const char *DesbloquearSAT(int numeroSessao, const char *codigoDeAtivacao)
{
    return responder([&](satsim::TDispositivo &d) { return d.DesbloquearSAT(numeroSessao, s(codigoDeAtivacao)); });
}

// novoCodigo and confNovoCodigo are passed on as given; this layer does not compare them.
SATSIM_EXPORT const char *TrocarCodigoDeAtivacao(int numeroSessao, const char *codigoDeAtivacao, int opcao,
                                                 const char *novoCodigo, const char *confNovoCodigo)
{
    return responder([&](satsim::TDispositivo &d) {
        return d.TrocarCodigoDeAtivacao(numeroSessao, s(codigoDeAtivacao), opcao, s(novoCodigo), s(confNovoCodigo));
    });
}
