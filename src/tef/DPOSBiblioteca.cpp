/*
 * Resolves the entry points of a library at run time and forwards each call to the address found.
 * Carregar opens the file and fills m_entradas, the table that the wrappers read; Descarregar
 * empties it and lets the library go. A wrapper called before Carregar, after Descarregar or for a
 * name the library lacks answers NaoEfetuada (false for the log) without entering the library.
 * Text is neither converted nor measured here: the buffers go through exactly as the caller
 * prepared them.
 */
#include "tef/DPOSBiblioteca.h"

namespace {
// Indexed by Entrada, so the order here must be the enum's order. The static_assert in Carregar
// compares only the counts: two swapped names would still compile and bind a wrapper to the wrong
// function.
const char *const kNomes[] = {
    "InicializaDPOS", "FinalizaDPOS", "TransacaoCartaoCreditoCompleta", "TransacaoCartaoDebitoCompleta",
    "TransacaoCartaoVoucherCompleta", "ConfirmaCartaoCredito", "ConfirmaCartaoDebito", "ConfirmaCartaoVoucher",
    "TransacaoCancelamentoPagamento", "ConfirmaCartao", "TransacaoConsultaParcelas", "TransacaoResumoVendas",
    "TransacaoReimpressaoCupom", "FinalizaTransacao", "ObtemLogUltimaTransacao", "IdentificacaoAutomacaoComercial",
    "TransacaoResgatePremio", "TransacaoCheque", "TransacaoCartaoCredito", "TransacaoCartaoDebito",
    "TransacaoCartaoVoucher", "TransacaoPreAutorizacaoCartaoCredito", "TransacaoManualPOSCompleta"};

using F0 = int (*)();
using F1 = int (*)(char *);
using F2 = int (*)(char *, char *);
using F3 = int (*)(char *, char *, char *);
using F4 = int (*)(char *, char *, char *, char *);
using F9 = int (*)(char *, char *, char *, char *, char *, char *, char *, char *, char *);
using F11 = int (*)(char *, char *, char *, char *, char *, char *, char *, char *, char *, char *, char *);
using FLog = void (*)(char *);
}

bool TDPOSBiblioteca::Carregar(const QString &arquivo)
{
    // A second call starts from an empty table, so if the new file fails to load no address of the
    // previous one stays callable.
    Descarregar();
    m_lib.setFileName(arquivo);
    if (!m_lib.load()) return false;
    static_assert(sizeof kNomes / sizeof *kNomes == eTotal);
    // A name that does not resolve leaves a null pointer and does not make the load fail; true
    // means that the file opened, not that all its functions exist.
    for (int i = 0; i < eTotal; ++i) m_entradas[i] = m_lib.resolve(kNomes[i]);
    return true;
}

void TDPOSBiblioteca::Descarregar()
{
    // The addresses point into the library's code and are useless once it is unloaded, so they go
    // first.
    for (auto &e : m_entradas) e = nullptr;
    if (m_lib.isLoaded()) m_lib.unload();
}

// The cast in fn is unchecked: `tipo` has to match the real signature in the library. Entry points
// without arguments write the same null test out by hand, as this form expects at least one.
#define DPOS_CHAMA(entrada, tipo, ...) \
    (m_entradas[entrada] ? fn<tipo>(entrada)(__VA_ARGS__) : NaoEfetuada)

int TDPOSBiblioteca::InicializaDPOS() { return m_entradas[eInicializaDPOS] ? fn<F0>(eInicializaDPOS)() : NaoEfetuada; }
int TDPOSBiblioteca::FinalizaDPOS() { return m_entradas[eFinalizaDPOS] ? fn<F0>(eFinalizaDPOS)() : NaoEfetuada; }
int TDPOSBiblioteca::TransacaoCartaoCreditoCompleta(char *valor, char *cupom, char *controle, char *operacao, char *parcelas,
                                                    char *valorParcela, char *taxaServico, char *flag, char *reservado)
{
    return DPOS_CHAMA(eTransacaoCartaoCreditoCompleta, F9, valor, cupom, controle, operacao, parcelas, valorParcela,
                      taxaServico, flag, reservado);
}
int TDPOSBiblioteca::TransacaoCartaoDebitoCompleta(char *valor, char *cupom, char *controle, char *operacao, char *parcelas,
                                                   char *sequenciaParcela, char *dataDebito, char *valorParcela,
                                                   char *taxaServico, char *flag, char *reservado)
{
    return DPOS_CHAMA(eTransacaoCartaoDebitoCompleta, F11, valor, cupom, controle, operacao, parcelas, sequenciaParcela,
                      dataDebito, valorParcela, taxaServico, flag, reservado);
}
int TDPOSBiblioteca::TransacaoCartaoVoucherCompleta(char *valor, char *cupom, char *controle, char *reservado)
{
    return DPOS_CHAMA(eTransacaoCartaoVoucherCompleta, F4, valor, cupom, controle, reservado);
}
int TDPOSBiblioteca::ConfirmaCartaoCredito(char *controle) { return DPOS_CHAMA(eConfirmaCartaoCredito, F1, controle); }
int TDPOSBiblioteca::ConfirmaCartaoDebito(char *controle) { return DPOS_CHAMA(eConfirmaCartaoDebito, F1, controle); }
int TDPOSBiblioteca::ConfirmaCartaoVoucher(char *controle) { return DPOS_CHAMA(eConfirmaCartaoVoucher, F1, controle); }
int TDPOSBiblioteca::TransacaoCancelamentoPagamento(char *controle)
{
    return DPOS_CHAMA(eTransacaoCancelamentoPagamento, F1, controle);
}
int TDPOSBiblioteca::ConfirmaCartao(char *controle) { return DPOS_CHAMA(eConfirmaCartao, F1, controle); }
int TDPOSBiblioteca::TransacaoConsultaParcelas(char *controle) { return DPOS_CHAMA(eTransacaoConsultaParcelas, F1, controle); }
int TDPOSBiblioteca::TransacaoResumoVendas(char *controle) { return DPOS_CHAMA(eTransacaoResumoVendas, F1, controle); }
int TDPOSBiblioteca::TransacaoReimpressaoCupom()
{
    return m_entradas[eTransacaoReimpressaoCupom] ? fn<F0>(eTransacaoReimpressaoCupom)() : NaoEfetuada;
}
int TDPOSBiblioteca::FinalizaTransacao() { return m_entradas[eFinalizaTransacao] ? fn<F0>(eFinalizaTransacao)() : NaoEfetuada; }
// The entry point returns nothing, so the result only tells whether it was called; the content of
// the buffer is for the caller to judge.
bool TDPOSBiblioteca::ObtemLogUltimaTransacao(char *buffer)
{
    if (!m_entradas[eObtemLogUltimaTransacao]) return false;
    fn<FLog>(eObtemLogUltimaTransacao)(buffer);
    return true;
}
int TDPOSBiblioteca::IdentificacaoAutomacaoComercial(char *nome, char *versao, char *tipo)
{
    return DPOS_CHAMA(eIdentificacaoAutomacaoComercial, F3, nome, versao, tipo);
}
int TDPOSBiblioteca::TransacaoResgatePremio(char *cupom, char *controle)
{
    return DPOS_CHAMA(eTransacaoResgatePremio, F2, cupom, controle);
}
