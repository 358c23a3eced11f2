// Stand-in of the DPOS card library: the 23 entry points with their argument buffers, answered from
// the scenario (MAVO_STANDIN_SCRIPT) and journalled (MAVO_STANDIN_JOURNAL), see README.md.
#include "StandinLib.h"

#include <cstring>
#include <ctime>
#include <string>
#include <vector>

namespace {

std::string texto(const char *p) { return p ? std::string(p) : std::string("(null)"); }

std::string campos(std::initializer_list<const char *> args)
{
    std::string r;
    for (const char *a : args) r += " [" + texto(a) + "]";
    return r;
}

// How many times the journal already shows this entry point: the scenario's answers and the
// control numbers go by it, since the program loads the library afresh for each operation.
int chamadasAnteriores(const std::string &nome)
{
    const std::string f = standin::env("MAVO_STANDIN_JOURNAL");
    FILE *fp = f.empty() ? nullptr : std::fopen(f.c_str(), "r");
    if (!fp) return 0;
    int n = 0;
    char linha[4096];
    while (std::fgets(linha, sizeof linha, fp))
        if (std::strncmp(linha, nome.c_str(), nome.size()) == 0 && (linha[nome.size()] == ' ' || linha[nome.size()] == '\n'))
            ++n;
    std::fclose(fp);
    return n;
}

// "retorno.<name>=0,0,11": the answer of the n-th call, the last one repeating; 0 when not scripted.
int retorno(const std::string &nome, int chamada)
{
    const std::string lista = standin::script("retorno." + nome, "0");
    std::vector<std::string> partes;
    size_t ini = 0;
    for (;;) {
        const size_t v = lista.find(',', ini);
        partes.push_back(lista.substr(ini, v == std::string::npos ? std::string::npos : v - ini));
        if (v == std::string::npos) break;
        ini = v + 1;
    }
    return std::atoi(partes[size_t(chamada) < partes.size() ? size_t(chamada) : partes.size() - 1].c_str());
}

int transacoesAnteriores()
{
    return chamadasAnteriores("TransacaoCartaoCreditoCompleta") + chamadasAnteriores("TransacaoCartaoDebitoCompleta") +
           chamadasAnteriores("TransacaoCartaoVoucherCompleta") + chamadasAnteriores("TransacaoCancelamentoPagamento");
}

std::string controleNovo()
{
    char b[16];
    std::snprintf(b, sizeof b, "%06d", (standin::scriptInt("controle", 1) + transacoesAnteriores()) % 1000000);
    return b;
}

void gravarArquivo(const std::string &nome, const std::string &conteudo)
{
    const std::string pasta = standin::script("pasta", "");
    if (pasta.empty()) return;
    FILE *fp = std::fopen((pasta + "/" + nome).c_str(), "wb");
    if (!fp) return;
    std::fwrite(conteudo.data(), 1, conteudo.size(), fp);
    std::fclose(fp);
}

std::string nomeComprovante(const std::string &controle)
{
    char pdv[8];
    std::snprintf(pdv, sizeof pdv, "%03d", standin::scriptInt("pdv", 1));
    return controle + "." + pdv;
}

// A made transaction: its control number into the caller's buffer, its receipt into the folder.
int transacao(const char *nome, const std::string &args, char *controle, const char *valor, const char *tipo)
{
    const int codigo = retorno(nome, chamadasAnteriores(nome));
    const std::string c = controleNovo();
    standin::journal(std::string(nome) + args + " -> " + std::to_string(codigo) + (codigo == 11 ? "" : " " + c));
    if (codigo == 11) return codigo;
    std::memcpy(controle, c.c_str(), 7);
    gravarArquivo(nomeComprovante(c), std::string("COMPROVANTE ") + tipo + "\r\nCONTROLE " + c + "\r\nVALOR " + valor + "\r\n");
    return codigo;
}

int simples(const char *nome, const std::string &args)
{
    const int codigo = retorno(nome, chamadasAnteriores(nome));
    standin::journal(std::string(nome) + args + " -> " + std::to_string(codigo));
    return codigo;
}

// The log text with the scenario's fields at their positions (from 1), blanks elsewhere.
void preencherLog(char *buffer, bool estendido)
{
    std::string log(266, ' ');
    const auto por = [&](int pos, const std::string &chave) {
        const std::string v = standin::script(chave, "");
        log.replace(size_t(pos - 1), v.size(), v);
    };
    if (estendido) {
        por(51, "log.desconto");
        por(75, "log.bandeira");
        por(120, "log.cnpj");
        por(170, "log.dono");
    } else {
        por(74, "log.ultimos4");
        por(99, "log.validade");
        por(167, "log.autorizacao");
        por(252, "log.rede");
    }
    log.resize(266);
    std::memcpy(buffer, log.c_str(), 267);
}
}

STANDIN_EXPORT int InicializaDPOS() { return simples("InicializaDPOS", ""); }
STANDIN_EXPORT int FinalizaDPOS() { return simples("FinalizaDPOS", ""); }

STANDIN_EXPORT int TransacaoCartaoCreditoCompleta(char *valor, char *cupom, char *controle, char *operacao, char *parcelas,
                                                  char *valorParcela, char *taxa, char *flag, char *reservado)
{
    return transacao("TransacaoCartaoCreditoCompleta",
                     campos({valor, cupom, controle, operacao, parcelas, valorParcela, taxa, flag, reservado}), controle,
                     valor, "CREDITO");
}

STANDIN_EXPORT int TransacaoCartaoDebitoCompleta(char *valor, char *cupom, char *controle, char *operacao, char *parcelas,
                                                 char *sequencia, char *data, char *valorParcela, char *taxa, char *flag,
                                                 char *reservado)
{
    return transacao("TransacaoCartaoDebitoCompleta",
                     campos({valor, cupom, controle, operacao, parcelas, sequencia, data, valorParcela, taxa, flag, reservado}),
                     controle, valor, "DEBITO");
}

#ifndef DPOS_INCOMPLETO
STANDIN_EXPORT int TransacaoCartaoVoucherCompleta(char *valor, char *cupom, char *controle, char *reservado)
{
    return transacao("TransacaoCartaoVoucherCompleta", campos({valor, cupom, controle, reservado}), controle, valor, "VOUCHER");
}
STANDIN_EXPORT int ConfirmaCartaoVoucher(char *controle) { return simples("ConfirmaCartaoVoucher", campos({controle})); }
#endif

STANDIN_EXPORT int ConfirmaCartaoCredito(char *controle) { return simples("ConfirmaCartaoCredito", campos({controle})); }
STANDIN_EXPORT int ConfirmaCartaoDebito(char *controle) { return simples("ConfirmaCartaoDebito", campos({controle})); }

STANDIN_EXPORT int TransacaoCancelamentoPagamento(char *controle)
{
    return transacao("TransacaoCancelamentoPagamento", campos({controle}), controle, "", "CANCELAMENTO");
}
STANDIN_EXPORT int ConfirmaCartao(char *controle) { return simples("ConfirmaCartao", campos({controle})); }
STANDIN_EXPORT int TransacaoConsultaParcelas(char *controle) { return simples("TransacaoConsultaParcelas", campos({controle})); }
STANDIN_EXPORT int TransacaoResumoVendas(char *controle) { return simples("TransacaoResumoVendas", campos({controle})); }

STANDIN_EXPORT int TransacaoReimpressaoCupom()
{
    const int codigo = simples("TransacaoReimpressaoCupom", "");
    if (codigo != 11) gravarArquivo("ULTIMO.PRN", "REIMPRESSAO\r\nULTIMO COMPROVANTE\r\n");
    return codigo;
}

STANDIN_EXPORT int FinalizaTransacao() { return simples("FinalizaTransacao", ""); }

STANDIN_EXPORT void ObtemLogUltimaTransacao(char *buffer)
{
    const bool estendido = std::strcmp(buffer, "LOGESTENDIDO") == 0;
    standin::journal(std::string("ObtemLogUltimaTransacao") + campos({buffer}));
    preencherLog(buffer, estendido);
}

STANDIN_EXPORT int IdentificacaoAutomacaoComercial(char *nome, char *versao, char *tipo)
{
    return simples("IdentificacaoAutomacaoComercial", campos({nome, versao, tipo}));
}

STANDIN_EXPORT int TransacaoResgatePremio(char *cupom, char *controle)
{
    return simples("TransacaoResgatePremio", campos({cupom, controle}));
}

// Bound by the program, never called by it.
STANDIN_EXPORT int TransacaoCheque() { return simples("TransacaoCheque", ""); }
STANDIN_EXPORT int TransacaoCartaoCredito() { return simples("TransacaoCartaoCredito", ""); }
STANDIN_EXPORT int TransacaoCartaoDebito() { return simples("TransacaoCartaoDebito", ""); }
STANDIN_EXPORT int TransacaoCartaoVoucher() { return simples("TransacaoCartaoVoucher", ""); }
STANDIN_EXPORT int TransacaoPreAutorizacaoCartaoCredito() { return simples("TransacaoPreAutorizacaoCartaoCredito", ""); }
STANDIN_EXPORT int TransacaoManualPOSCompleta() { return simples("TransacaoManualPOSCompleta", ""); }
