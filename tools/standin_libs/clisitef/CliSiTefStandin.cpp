// Stand-in of the SiTef client library: the ten entry points with their argument orders, answered
// from the scenario (MAVO_STANDIN_SCRIPT) and journalled (MAVO_STANDIN_JOURNAL), see README.md.
#include "StandinLib.h"

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

namespace {
// Brackets make an empty string "[]" distinct from a null pointer "(null)" in the journal and show
// leading or trailing spaces.
std::string texto(const char *p) { return p ? "[" + std::string(p) + "]" : std::string("(null)"); }

// The function in course: its start and the dialogue step last given.
struct Funcao {
    // True from a start answered with 10000 until terminar.
    bool ativa = false;
    int modalidade = 0;
    std::string valor, cupom, data, hora;
    int passo = 0;         // 0: none given yet
    int repeticoes = 0;    // times the current step was given
    std::string nsu;       // the last field 134 given
} g;

// The defaults describe a step absent from the scenario; existe tells it from a step whose fields
// are merely empty.
struct Passo {
    bool existe = false;
    int comando = 0, tipo = -1, minimo = 0, maximo = 0;
    std::string texto;
};

// "passo.N=command|field type|minimum|maximum|text"; "\n" in the text is a line feed.
Passo passo(int n)
{
    Passo p;
    // The "\x01" default separates a missing key from one present with an empty value, which still
    // counts as a step.
    const std::string v = standin::script("passo." + std::to_string(n), "\x01");
    if (v == "\x01") return p;
    p.existe = true;
    std::vector<std::string> partes;
    size_t ini = 0;
    // Only the first four bars separate fields, so the text may contain bars: "21|-1|1|2|1:A|B"
    // gives command 21, type -1, minimum 1, maximum 2 and text "1:A|B". Missing fields come out
    // empty, so "21" alone gives type -1, limits 0 and no text.
    for (int i = 0; i < 4; ++i) {
        const size_t bar = v.find('|', ini);
        partes.push_back(v.substr(ini, bar == std::string::npos ? std::string::npos : bar - ini));
        ini = bar == std::string::npos ? v.size() : bar + 1;
    }
    p.comando = std::atoi(partes[0].c_str());
    p.tipo = partes[1].empty() ? -1 : std::atoi(partes[1].c_str());
    p.minimo = std::atoi(partes[2].c_str());
    p.maximo = std::atoi(partes[3].c_str());
    const std::string t = ini < v.size() ? v.substr(ini) : std::string();
    for (size_t i = 0; i < t.size(); ++i) {
        // Only a backslash followed by n is converted; other backslashes stay as written.
        if (t[i] == '\\' && i + 1 < t.size() && t[i + 1] == 'n') {
            p.texto += '\n';
            ++i;
        } else {
            p.texto += t[i];
        }
    }
    return p;
}

// The state file of approved transactions not yet finished: one line "cupom|data|hora|modalidade|valor|nsu".
std::string arquivoEstado() { return standin::script("estado.arquivo", ""); }

// No configured path or a file that cannot be opened reads as an empty list. Line ends are
// stripped and blank lines skipped, so the list size is the number of transactions.
std::vector<std::string> lerEstado()
{
    std::vector<std::string> linhas;
    const std::string f = arquivoEstado();
    if (f.empty()) return linhas;
    FILE *fp = std::fopen(f.c_str(), "r");
    if (!fp) return linhas;
    char l[1024];
    while (std::fgets(l, sizeof l, fp)) {
        std::string s(l);
        while (!s.empty() && (s.back() == '\n' || s.back() == '\r')) s.pop_back();
        if (!s.empty()) linhas.push_back(s);
    }
    std::fclose(fp);
    return linhas;
}

// Replaces the whole file, so callers pass the complete list, not just an addition. Without a
// configured path nothing is kept.
void gravarEstado(const std::vector<std::string> &linhas)
{
    const std::string f = arquivoEstado();
    if (f.empty()) return;
    FILE *fp = std::fopen(f.c_str(), "w");
    if (!fp) return;
    for (const std::string &l : linhas) std::fprintf(fp, "%s\n", l.c_str());
    std::fclose(fp);
}

// A line without a bar is returned whole, since find then gives npos.
std::string cupomDe(const std::string &linha) { return linha.substr(0, linha.find('|')); }

// Closes the function in course with its final status. Only status 0 leaves a line in the state
// file, where it waits for FinalizaFuncaoSiTefInterativo; any other status leaves no transaction
// to settle.
int terminar(int status)
{
    standin::journal("Fim " + std::to_string(status));
    if (status == 0 && g.ativa) {
        std::vector<std::string> linhas = lerEstado();
        linhas.push_back(g.cupom + "|" + g.data + "|" + g.hora + "|" + std::to_string(g.modalidade) + "|" + g.valor + "|" + g.nsu);
        gravarEstado(linhas);
    }
    g.ativa = false;
    return status;
}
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
    // Clears the step, repeat count and nsu of the previous function, so its dialogue cannot run
    // on into this one.
    g = Funcao();
    g.modalidade = modalidade;
    g.valor = valor ? valor : "";
    g.cupom = cupom ? cupom : "";
    g.data = data ? data : "";
    g.hora = hora ? hora : "";
    const int r = standin::scriptInt("inicia", 10000);
    // Only 10000 opens a dialogue; after another scripted answer, ContinuaFuncaoSiTefInterativo
    // returns the "continua" value without giving steps.
    g.ativa = r == 10000;
    return r;
}

STANDIN_EXPORT int ContinuaFuncaoSiTefInterativo(short *comando, int *tipoCampo, short *minimo, short *maximo, char *buffer,
                                                 int tamanho, int continua)
{
    // Journalled before the buffer is overwritten: at this point it still holds the caller's
    // answer to the previous step.
    standin::journal("ContinuaFuncaoSiTefInterativo " + std::to_string(continua) + " " + texto(buffer));
    *comando = 0;
    *tipoCampo = -1;
    *minimo = *maximo = 0;
    // "buffer.cheio=1" fills the whole buffer with no zero byte.
    if (standin::scriptInt("buffer.cheio", 0)) std::memset(buffer, 'A', size_t(tamanho));
    if (!g.ativa) return standin::scriptInt("continua", 0);

    // Interruption counts only once a step has been given; on the first call -1 simply leads to
    // step 1.
    if (g.passo > 0 && continua == -1) return terminar(standin::scriptInt("interrompido", -2));
    // The step already given decides whether to repeat. Only command 23 can: "repete.N=3" gives
    // step N three times before moving on, the default 1 gives it once, and 0 repeats it until the
    // caller interrupts or goes back.
    const Passo atual = passo(g.passo);
    if (continua == 1) {
        // Back to the menu before the current step.
        int n = g.passo - 1;
        while (n > 0 && passo(n).comando != 21) --n;
        // The search begins before the current step, so going back from a menu reaches an earlier
        // one. With a menu at step 1 and the dialogue at step 3, n goes 2, 1 and step 1 is given
        // again. Without an earlier menu the dialogue restarts at step 1.
        g.passo = n > 0 ? n : 1;
        g.repeticoes = 0;
    } else if (g.passo > 0 && atual.comando == 23 &&
               (standin::scriptInt("repete." + std::to_string(g.passo), 1) == 0 ||
                g.repeticoes < standin::scriptInt("repete." + std::to_string(g.passo), 1))) {
        // The PIN pad keeps the customer waiting: the same step again.
    } else {
        ++g.passo;
        g.repeticoes = 0;
    }
    const Passo p = passo(g.passo);
    // The first number missing from the scenario ends the dialogue, so steps must be numbered
    // without gaps. The status is 0 unless "final" says otherwise, and 0 records the transaction
    // as approved.
    if (!p.existe) return terminar(standin::scriptInt("final", 0));
    // Counts this delivery, which the repeat test of the next call compares with "repete.N".
    ++g.repeticoes;
    // Kept for the state line that terminar writes; the same field type under another command is
    // not taken.
    if (p.comando == 0 && p.tipo == 134) g.nsu = p.texto;
    *comando = short(p.comando);
    *tipoCampo = p.tipo;
    *minimo = short(p.minimo);
    *maximo = short(p.maximo);
    // Text is cut to leave room for the zero byte: a size of 10 carries at most 9 characters. An
    // empty text still writes the zero, so the caller's previous answer does not remain as if it
    // were output. In the full-buffer case the fill is left alone.
    if (!standin::scriptInt("buffer.cheio", 0) && tamanho > 0) {
        const size_t n = p.texto.size() < size_t(tamanho - 1) ? p.texto.size() : size_t(tamanho - 1);
        std::memcpy(buffer, p.texto.data(), n);
        buffer[n] = 0;
    }
    // 10000 tells the caller to handle this step and call again.
    return 10000;
}

STANDIN_EXPORT int FinalizaFuncaoSiTefInterativo(short confirma, char *cupom, char *data, char *hora, char *adicionais)
{
    standin::journal("FinalizaFuncaoSiTefInterativo " + std::to_string(confirma) + " " + texto(cupom) + " " + texto(data) +
                     " " + texto(hora) + " " + texto(adicionais));
    // Finishing settles the approved transactions of that document, in this run or an earlier one.
    std::vector<std::string> linhas = lerEstado(), resto;
    // Transactions are matched by document number alone; date and time are only journalled. A null
    // number matches lines whose number is empty.
    const std::string doc = cupom ? cupom : "";
    for (const std::string &l : linhas) {
        // Confirming and undoing both take the line out of the state; confirma only selects the
        // word journalled.
        if (cupomDe(l) == doc) standin::journal(std::string(confirma ? "Confirmada " : "Desfeita ") + l);
        else resto.push_back(l);
    }
    // The file is rewritten only if something was settled, so finishing an unknown or already
    // settled document leaves it untouched.
    if (resto.size() != linhas.size()) gravarEstado(resto);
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
    // A configured state file takes precedence over the scripted count. All its lines count,
    // whatever date and document were asked for.
    if (!arquivoEstado().empty()) return int(lerEstado().size());
    return standin::scriptInt("pendentes", 0);
}

STANDIN_EXPORT int ValidaCampoCodigoEmBarras(char *dados, short *tipo)
{
    standin::journal("ValidaCampoCodigoEmBarras " + texto(dados));
    *tipo = short(standin::scriptInt("codigobarras.tipo", 0));
    // The return is fixed; a scenario varies only the type handed back through tipo.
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
    // Copies at most tamRx bytes and adds no zero byte, so the caller has to go by the length and
    // not by a terminator.
    std::memcpy(rx, resposta.data(), resposta.size() < size_t(tamRx) ? resposta.size() : size_t(tamRx));
    *codigo = short(standin::scriptInt("direto.codigo", 0));
    // Without a scripted return value, the length of the scripted reply is the result.
    return standin::scriptInt("direto.retorno", int(resposta.size()));
}

STANDIN_EXPORT int VerificaPresencaPinPad()
{
    standin::journal("VerificaPresencaPinPad");
    // Answers 1 unless the scenario sets "pinpad".
    return standin::scriptInt("pinpad", 1);
}

#ifndef CLISITEF_SEM_PINPAD_DIRETO
STANDIN_EXPORT int ObtemDadoPinPadDiretoEx(char *chave, char *identificador, char *prompt, char *saida)
{
    standin::journal("ObtemDadoPinPadDiretoEx " + texto(chave) + " " + texto(identificador) + " " + texto(prompt));
    const std::string dado = standin::script("pinpad.dado", "");
    // The output is a fixed area of 23 bytes, which saida must be able to hold. Shorter data is
    // padded with spaces: "123" is followed by 20 of them.
    std::memset(saida, ' ', 23);
    std::memcpy(saida, dado.data(), dado.size() < 23 ? dado.size() : 23);   // no zero byte: the area is full
    return standin::scriptInt("pinpad.retorno", 0);
}
#endif
