// Stand-in of the DPOS card library: the 23 entry points with their argument buffers, answered from
// the scenario (MAVO_STANDIN_SCRIPT) and journalled (MAVO_STANDIN_JOURNAL), see README.md. Like the
// library, it keeps each made transaction open, with its kind, until it is confirmed through its
// kind's entry point or undone by FinalizaTransacao; the program loads it afresh for each
// operation, so the open transactions live in a file.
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

// The file of the open transactions, one "<control> <kind>" a line; none without a scenario.
std::string arquivoAbertas()
{
    const std::string script = standin::env("MAVO_STANDIN_SCRIPT");
    return standin::script("abertas", script.empty() ? std::string() : script + ".abertas");
}

struct Aberta {
    std::string controle, tipo;
};

std::vector<Aberta> lerAbertas()
{
    std::vector<Aberta> r;
    const std::string f = arquivoAbertas();
    FILE *fp = f.empty() ? nullptr : std::fopen(f.c_str(), "r");
    if (!fp) return r;
    char c[64], t[64];
    while (std::fscanf(fp, "%63s %63s", c, t) == 2) r.push_back({c, t});
    std::fclose(fp);
    return r;
}

void gravarAbertas(const std::vector<Aberta> &abertas)
{
    const std::string f = arquivoAbertas();
    FILE *fp = f.empty() ? nullptr : std::fopen(f.c_str(), "w");
    if (!fp) return;
    for (const Aberta &a : abertas) std::fprintf(fp, "%s %s\n", a.controle.c_str(), a.tipo.c_str());
    std::fclose(fp);
}

// A confirmation through the entry point of `tipo`: 11 when the control number is not open or
// was made through another kind's entry point; a confirmed transaction is no longer open.
int confirmar(const char *nome, const char *controle, const char *tipo)
{
    int codigo = retorno(nome, chamadasAnteriores(nome));
    if (codigo == 0 && !arquivoAbertas().empty()) {
        std::vector<Aberta> abertas = lerAbertas();
        const std::string c = texto(controle);
        codigo = 11;
        for (size_t i = 0; i < abertas.size(); ++i)
            if (abertas[i].controle == c && abertas[i].tipo == tipo) {
                abertas.erase(abertas.begin() + long(i));
                gravarAbertas(abertas);
                codigo = 0;
                break;
            }
    }
    standin::journal(std::string(nome) + campos({controle}) + " -> " + std::to_string(codigo));
    return codigo;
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
    std::vector<Aberta> abertas = lerAbertas();
    abertas.push_back({c, tipo});
    gravarAbertas(abertas);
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
STANDIN_EXPORT int ConfirmaCartaoVoucher(char *controle) { return confirmar("ConfirmaCartaoVoucher", controle, "VOUCHER"); }
#endif

STANDIN_EXPORT int ConfirmaCartaoCredito(char *controle) { return confirmar("ConfirmaCartaoCredito", controle, "CREDITO"); }
STANDIN_EXPORT int ConfirmaCartaoDebito(char *controle) { return confirmar("ConfirmaCartaoDebito", controle, "DEBITO"); }

STANDIN_EXPORT int TransacaoCancelamentoPagamento(char *controle)
{
    return transacao("TransacaoCancelamentoPagamento", campos({controle}), controle, "", "CANCELAMENTO");
}
STANDIN_EXPORT int ConfirmaCartao(char *controle) { return confirmar("ConfirmaCartao", controle, "CANCELAMENTO"); }
STANDIN_EXPORT int TransacaoConsultaParcelas(char *controle) { return simples("TransacaoConsultaParcelas", campos({controle})); }
STANDIN_EXPORT int TransacaoResumoVendas(char *controle) { return simples("TransacaoResumoVendas", campos({controle})); }

STANDIN_EXPORT int TransacaoReimpressaoCupom()
{
    const int codigo = simples("TransacaoReimpressaoCupom", "");
    if (codigo != 11) gravarArquivo("ULTIMO.PRN", "REIMPRESSAO\r\nULTIMO COMPROVANTE\r\n");
    return codigo;
}

// Undoes every transaction still open, one journal line each after the call's own.
STANDIN_EXPORT int FinalizaTransacao()
{
    const int codigo = simples("FinalizaTransacao", "");
    if (codigo == 11) return codigo;
    for (const Aberta &a : lerAbertas()) standin::journal("Desfeita [" + a.controle + "] " + a.tipo);
    gravarAbertas({});
    return codigo;
}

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
