// Stand-in of the SiTef client library: the ten entry points with their argument orders, answered
// from the scenario (MAVO_STANDIN_SCRIPT) and journalled (MAVO_STANDIN_JOURNAL), see README.md.
#include "StandinLib.h"

#include <cstring>
#include <string>

namespace {
std::string texto(const char *p) { return p ? "[" + std::string(p) + "]" : std::string("(null)"); }
}

STANDIN_EXPORT int ConfiguraIntSiTefInterativoEx(char *ip, char *loja, char *terminal, short resultado, char *adicionais)
{
    standin::journal("ConfiguraIntSiTefInterativoEx " + texto(ip) + " " + texto(loja) + " " + texto(terminal) + " " +
                     std::to_string(resultado) + " " + texto(adicionais));
    return standin::scriptInt("configura", 0);
}

STANDIN_EXPORT int IniciaFuncaoSiTefInterativo(int modalidade, char *valor, char *cupom, char *data, char *hora,
                                               char *operador, char *restricoes)
{
    standin::journal("IniciaFuncaoSiTefInterativo " + std::to_string(modalidade) + " " + texto(valor) + " " + texto(cupom) +
                     " " + texto(data) + " " + texto(hora) + " " + texto(operador) + " " + texto(restricoes));
    return standin::scriptInt("inicia", 10000);
}

STANDIN_EXPORT int ContinuaFuncaoSiTefInterativo(short *comando, int *tipoCampo, short *minimo, short *maximo, char *buffer,
                                                 int tamanho, int continua)
{
    standin::journal("ContinuaFuncaoSiTefInterativo " + std::to_string(continua) + " " + texto(buffer));
    *comando = 0;
    *tipoCampo = -1;
    *minimo = *maximo = 0;
    // "buffer.cheio=1" fills the whole buffer with no zero byte.
    if (standin::scriptInt("buffer.cheio", 0)) std::memset(buffer, 'A', size_t(tamanho));
    return standin::scriptInt("continua", 0);
}

STANDIN_EXPORT int FinalizaFuncaoSiTefInterativo(short confirma, char *cupom, char *data, char *hora, char *adicionais)
{
    standin::journal("FinalizaFuncaoSiTefInterativo " + std::to_string(confirma) + " " + texto(cupom) + " " + texto(data) +
                     " " + texto(hora) + " " + texto(adicionais));
    return 0;
}

STANDIN_EXPORT int EscreveMensagemPermanentePinPad(char *mensagem)
{
    standin::journal("EscreveMensagemPermanentePinPad " + texto(mensagem));
    return 0;
}

STANDIN_EXPORT int ObtemQuantidadeTransacoesPendentes(char *data, char *cupom)
{
    standin::journal("ObtemQuantidadeTransacoesPendentes " + texto(data) + " " + texto(cupom));
    return standin::scriptInt("pendentes", 0);
}

STANDIN_EXPORT int ValidaCampoCodigoEmBarras(char *dados, short *tipo)
{
    standin::journal("ValidaCampoCodigoEmBarras " + texto(dados));
    *tipo = short(standin::scriptInt("codigobarras.tipo", 0));
    return 0;
}

STANDIN_EXPORT int EnviaRecebeSiTefDireto(short rede, short funcao, short offset, char *tx, short tamTx, char *rx, short tamRx,
                                          short *codigo, short espera, char *cupom, char *data, char *hora, char *operador,
                                          short confirmar)
{
    standin::journal("EnviaRecebeSiTefDireto " + std::to_string(rede) + " " + std::to_string(funcao) + " " +
                     std::to_string(offset) + " " + texto(tx) + " " + std::to_string(tamTx) + " " + std::to_string(tamRx) +
                     " " + std::to_string(espera) + " " + texto(cupom) + " " + texto(data) + " " + texto(hora) + " " +
                     texto(operador) + " " + std::to_string(confirmar));
    const std::string resposta = standin::script("direto.resposta", "");
    std::memcpy(rx, resposta.data(), resposta.size() < size_t(tamRx) ? resposta.size() : size_t(tamRx));
    *codigo = short(standin::scriptInt("direto.codigo", 0));
    return standin::scriptInt("direto.retorno", int(resposta.size()));
}

STANDIN_EXPORT int VerificaPresencaPinPad()
{
    standin::journal("VerificaPresencaPinPad");
    return standin::scriptInt("pinpad", 1);
}

#ifndef CLISITEF_SEM_PINPAD_DIRETO
STANDIN_EXPORT int ObtemDadoPinPadDiretoEx(char *chave, char *identificador, char *prompt, char *saida)
{
    standin::journal("ObtemDadoPinPadDiretoEx " + texto(chave) + " " + texto(identificador) + " " + texto(prompt));
    const std::string dado = standin::script("pinpad.dado", "");
    std::memset(saida, ' ', 23);
    std::memcpy(saida, dado.data(), dado.size() < 23 ? dado.size() : 23);   // no zero byte: the area is full
    return standin::scriptInt("pinpad.retorno", 0);
}
#endif
