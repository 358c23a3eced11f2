/*
 * Plays a SAT fiscal device whose whole memory is a folder of text files: state, shop settings,
 * stored replies, issued documents, log, journal and faults to simulate. Each device function
 * builds a TExecucao and gives its executar a lambda with the function's own rules. executar locks
 * the folder, loads the state, takes the faults meant for this call, runs the lambda, saves state
 * and reply, and only then spoils the outgoing copy as the faults ask. Lambdas change the estado
 * map and leave the saving to executar. A sale needs activation and then association first, and a
 * cancellation needs the sale issued last.
 */
#include "SatSimDispositivo.h"
#include "SatSimAssinatura.h"
#include "SatSimCFe.h"
#include "SatSimUtil.h"

#include <libxml/parser.h>
#include <libxml/tree.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <functional>
#include <map>
#include <mutex>
#include <sys/file.h>
#include <unistd.h>

namespace fs = std::filesystem;

namespace satsim {

namespace {

// The emitted XML comes without a declaration, so this goes in front of the copy kept in cfe/,
// while the base64 in the replies goes without it.
constexpr const char *kDeclaracao = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>";
// How many reply files podarSessoes leaves, and so how far back ConsultarNumeroSessao can reach.
constexpr int kSessoesGuardadas = 200;

// One mutex for the whole process, whatever the folder, so devices on different folders also wait
// for each other. The language makes the first-use construction of a local static thread-safe.
std::mutex &trava()
{
    static std::mutex m;
    return m;
}

// Serialises the processes that share the state folder.
class TTravaPasta {
public:
    // The folder must exist before this runs, because the lock file is created inside it; executar
    // sees to that. Without LOCK_NB, flock waits until the other holder lets go.
    explicit TTravaPasta(const std::string &pasta)
    {
        // O_CLOEXEC keeps the descriptor out of programs started by exec, which would otherwise
        // hold the lock open after this process closed it.
        m_fd = ::open((pasta + "/.trava").c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
        if (m_fd >= 0)
            ::flock(m_fd, LOCK_EX);
    }
    ~TTravaPasta()
    {
        if (m_fd >= 0) {
            ::flock(m_fd, LOCK_UN);
            ::close(m_fd);
        }
    }

private:
    int m_fd = -1;
};

using TValores = std::map<std::string, std::string>;

// A key with an empty value counts as missing: both give the default, so an empty estadoOperacao
// reads as "0".
std::string valor(const TValores &v, const std::string &k, const std::string &def = std::string())
{
    auto it = v.find(k);
    return it == v.end() || it->second.empty() ? def : it->second;
}

// One fault line of controle.txt: its name, argument and whether it stays after firing.
struct TFalha {
    std::string nome;
    // Second word of the line, read differently by each fault: a reply code for rejeitar, a
    // session number for sessao_trocada, "nulo" for perder_resposta, milliseconds for atraso.
    std::string argumento;
    bool sempre = false;
    std::string linha;
};

// Which functions a fault waits for (the first of them to run consumes it).
bool falhaServe(const std::string &nome, const std::string &funcao)
{
    // a real device loses a cancellation's reply as it loses a sale's
    if (nome == "perder_resposta" || nome == "sem_resposta")
        return funcao == "EnviarDadosVenda" || funcao == "CancelarUltimaVenda";
    // Both make sense for a sale alone: EnviarDadosVenda itself looks for rejeitar, and sem_campo6
    // cuts only a reply with code 06000.
    if (nome == "rejeitar" || nome == "sem_campo6")
        return funcao == "EnviarDadosVenda";
    // These are the functions that build a document from contexto(), where the fault takes effect.
    if (nome == "indentado")
        return funcao == "EnviarDadosVenda" || funcao == "CancelarUltimaVenda" || funcao == "TesteFimAFim";
    if (nome == "status27")
        return funcao == "ConsultarStatusOperacional";
    // These four fit whatever function runs next. An unknown name gives false, so lerFalhas leaves
    // its line in the file.
    return nome == "ocupado" || nome == "atraso" || nome == "sessao_trocada" || nome == "cp1252";
}

// Second field of a reply, so "123|06000|0000|..." gives "06000"; a text without a separator gives
// an empty string.
std::string codigoDe(const std::string &resposta)
{
    const std::vector<std::string> c = separar(resposta, '|');
    return c.size() > 1 ? c[1] : std::string();
}

// One call of one device function, built anew each time. Nothing is kept in memory between calls,
// so what another process wrote to the folder is seen at the next call. The maps are empty until
// executar has run carregar and lerFalhas.
class TExecucao {
public:
    TExecucao(const std::string &pasta, const char *funcao, int sessao)
        : m_pasta(pasta), m_funcao(funcao), m_sessao(sessao)
    {
    }

    std::string arq(const std::string &nome) const { return m_pasta + "/" + nome; }

    // Working copy of estado.conf. Changes made by a lambda reach the disk when executar calls
    // salvar after it.
    TValores estado;
    TValores loja;

    // Runs with both locks held, because on a new folder it also writes the first loja.conf and
    // estado.conf.
    void carregar()
    {
        std::error_code ec;
        fs::create_directories(arq("sessoes"), ec);
        fs::create_directories(arq("cfe"), ec);
        loja = lerConfiguracao(arq("loja.conf"));
        if (!existe(arq("loja.conf"))) {
            loja = {{"xNome", "Mercadinho São João"}, {"xFant", "São João"}, {"xLgr", "Rua das Acácias"},
                    {"nro", "12"}, {"xBairro", "Centro"}, {"xMun", "São Paulo"}, {"CEP", "01001000"},
                    {"codigoEmergencia", "emergencia01"}};
            gravarConfiguracao(arq("loja.conf"), loja);
        }
        estado = lerConfiguracao(arq("estado.conf"));
        // First run on this folder. The serial number and the emergency code are copied from
        // loja.conf here and read from the state afterwards, so changing them later in loja.conf
        // has no effect while estado.conf has content.
        if (estado.empty()) {
            estado["nserieSAT"] = zeros(std::atoll(valor(loja, "nserieSAT", "900123456").c_str()), 9);
            estado["ativado"] = "0";
            estado["estadoOperacao"] = "0";
            estado["proximoNCFe"] = "1";
            estado["codigoEmergencia"] = valor(loja, "codigoEmergencia", "emergencia01");
            gravarConfiguracao(arq("estado.conf"), estado);
        }
    }
    void salvar() { gravarConfiguracao(arq("estado.conf"), estado); }

    // Reads controle.txt and takes the faults this call consumes; the one-shot ones leave the file.
    void lerFalhas()
    {
        const std::string texto = lerArquivo(arq("controle.txt"));
        if (texto.empty())
            return;
        // Collects the lines that stay: those for other functions, repeats of a fault already
        // taken, and those marked "sempre".
        std::string resto;
        std::map<std::string, bool> tomada;
        for (const std::string &l0 : separar(texto, '\n')) {
            std::string l = aparar(l0);
            if (l.empty())
                continue;
            TFalha f;
            f.linha = l;
            std::vector<std::string> p = separar(l, ' ');
            // Repeated spaces leave empty pieces; dropping them lets the words be read by
            // position. "atraso  500 sempre" ends as nome "atraso", argumento "500" and sempre
            // true.
            p.erase(std::remove(p.begin(), p.end(), std::string()), p.end());
            if (!p.empty() && p.back() == "sempre") {
                f.sempre = true;
                p.pop_back();
            }
            f.nome = p.empty() ? std::string() : p[0];
            f.argumento = p.size() > 1 ? p[1] : std::string();
            // A call takes one line of each name. Two "ocupado" lines therefore hit two calls in a
            // row, since the second stays in the file for the next one.
            if (falhaServe(f.nome, m_funcao) && !tomada[f.nome]) {
                tomada[f.nome] = true;
                m_falhas[f.nome] = f;
                if (f.sempre)
                    resto += l + "\n";
            } else {
                resto += l + "\n";
            }
        }
        // The file is rewritten when a one-shot fault was used up, and also when trimming or
        // dropping blank lines changed the text.
        if (resto != texto)
            gravarArquivo(arq("controle.txt"), resto);
    }

    // Null when this call did not take the fault. The pointer leads into m_falhas, which does not
    // change once lerFalhas is done, so it holds for the rest of the call.
    const TFalha *falha(const std::string &nome) const
    {
        auto it = m_falhas.find(nome);
        return it == m_falhas.end() ? nullptr : &it->second;
    }

    // Writes to log.txt, the text ExtrairLogs hands to the caller. The journal written by executar
    // is separate and goes into no reply.
    void registrarOperacao(const std::string &texto)
    {
        acrescentarArquivo(arq("log.txt"), formatar(agora(), "%d/%m/%Y %H:%M:%S") + " - " + texto);
    }

    // Frame of every device function. The order matters: locks before any file is read, state
    // saved before the reply is stored, and the reply stored whole before the faults spoil the
    // copy that is returned.
    TResposta executar(const std::function<std::string()> &corpo)
    {
        std::lock_guard<std::mutex> g(trava());
        std::error_code ec;
        fs::create_directories(m_pasta, ec);
        // Declared after the mutex guard, so it is released first. Both locks last until the
        // return, the delay of an atraso fault included.
        TTravaPasta tp(m_pasta);
        carregar();
        lerFalhas();
        const std::string arqSessao = arq("sessoes/" + std::to_string(m_sessao) + ".txt");
        // Must be looked at before this call writes its own reply under the same name. A repeated
        // session is only marked in the journal: the function runs again.
        const bool repetida = existe(arqSessao);

        // The reply as the device really gave it. Faults below change r.texto and never this, so
        // the stored session and the journal keep the true outcome.
        std::string completa;
        // Tested before ocupado. If both were taken in the same call, a one-shot ocupado is used
        // up without showing, as lerFalhas has already removed its line.
        if (falha("sem_resposta")) {
            // the link failed before the device got the command: nothing done, stored or journalled
            return TResposta{};
        } else if (falha("ocupado")) {
            // A busy device does not run the lambda, and its reply is not stored as a session. The
            // code is the function's prefix plus 098, 06098 for a sale, and sales and
            // cancellations need the layout with the extra error code field.
            const std::string c = prefixo() + "098";
            completa = prefixo() == "06" || prefixo() == "07" ? comErro(c, "0000", "SAT em processamento. Tente novamente.")
                                                              : padrao(c, "SAT em processamento. Tente novamente.");
        } else {
            completa = corpo();
            // Runs after a refusal too. This is harmless because the lambdas touch estado only
            // once their checks have passed, so a refusal writes back what was read.
            salvar();
            // a session query answers an older session and must not take its place
            if (m_funcao != "ConsultarNumeroSessao") {
                gravarArquivo(arqSessao, completa);
                podarSessoes();
            }
        }

        TResposta r;
        r.texto = completa;
        std::string marcas;
        // Replaces the first field alone. Without an argument the reply to session 123 claims to
        // be for 124, while the stored copy still says 123.
        if (const TFalha *f = falha("sessao_trocada")) {
            std::vector<std::string> c = separar(r.texto, '|');
            c[0] = f->argumento.empty() ? std::to_string(m_sessao + 1) : f->argumento;
            r.texto = juntar(c, '|');
            marcas += " sessao_trocada";
        }
        // Counting from zero, field 6 is the XML in base64; keeping six fields drops it and all
        // that follows. A refused sale is not cut, though the fault line has been taken all the
        // same.
        if (falha("sem_campo6") && codigoDe(completa) == "06000") {
            std::vector<std::string> c = separar(r.texto, '|');
            c.resize(6);
            r.texto = juntar(c, '|');
            marcas += " sem_campo6";
        }
        // Comes after the reply was stored: the document exists and its number is spent, and the
        // caller can still fetch the reply through ConsultarNumeroSessao. "nulo" flags a null
        // reply, anything else gives an empty one.
        if (const TFalha *f = falha("perder_resposta")) {
            r.texto.clear();
            r.nula = f->argumento == "nulo";
            marcas += r.nula ? " resposta_nula" : " resposta_vazia";
        }
        // Converts only the outgoing text; the file in sessoes stays as it was written.
        if (falha("cp1252")) {
            r.texto = utf8ParaCp1252(r.texto);
            marcas += " cp1252";
        }
        // Sleeps with both locks still held, so other calls on this folder wait as well. An
        // argument that is no number counts as 0.
        if (const TFalha *f = falha("atraso")) {
            dormir(std::atoi(f->argumento.c_str()));
            marcas += " atraso " + f->argumento + "ms";
        }
        // The fault has already done its work through contexto(); here it is only noted.
        if (falha("indentado"))
            marcas += " indentado";
        if (repetida)
            marcas += " sessao_repetida";
        // The code comes from the true reply, so a sale whose reply was lost still shows 06000,
        // with resposta_vazia or resposta_nula beside it.
        acrescentarArquivo(arq("journal.txt"), formatar(agora(), "%Y-%m-%d %H:%M:%S") + "|" + m_funcao + "|"
                                                   + std::to_string(m_sessao) + "|" + codigoDe(completa) + "|"
                                                   + aparar(marcas));
        return r;
    }

    // The function's five-digit codes begin with its two digits.
    std::string prefixo() const
    {
        static const std::map<std::string, std::string> p = {
            {"AtivarSAT", "04"}, {"ComunicarCertificadoICPBRASIL", "05"}, {"EnviarDadosVenda", "06"},
            {"CancelarUltimaVenda", "07"}, {"ConsultarSAT", "08"}, {"TesteFimAFim", "09"},
            {"ConsultarStatusOperacional", "10"}, {"ConsultarNumeroSessao", "11"},
            {"ConfigurarInterfaceDeRede", "12"}, {"AssociarAssinatura", "13"}, {"AtualizarSoftwareSAT", "14"},
            {"ExtrairLogs", "15"}, {"BloquearSAT", "16"}, {"DesbloquearSAT", "17"}, {"TrocarCodigoDeAtivacao", "18"}};
        auto it = p.find(m_funcao);
        // A function missing from the table gets codes beginning with 99, so a new device function
        // needs its entry above.
        return it == p.end() ? "99" : it->second;
    }

    // session|code|message|SEFAZ code|SEFAZ message
    std::string padrao(const std::string &codigo, const std::string &mensagem) const
    {
        return std::to_string(m_sessao) + "|" + codigo + "|" + mensagem + "||";
    }
    // session|code|error code|message|SEFAZ code|SEFAZ message
    std::string comErro(const std::string &codigo, const std::string &erro, const std::string &mensagem) const
    {
        return std::to_string(m_sessao) + "|" + codigo + "|" + erro + "|" + mensagem + "||";
    }

    // The count comes first because at() throws on a missing key.
    bool ativado() const { return estado.count("ativado") && estado.at("ativado") == "1"; }
    // 0 is in operation, 1 blocked by SEFAZ, 2 blocked by the taxpayer, and verificarVinculo takes
    // other values as blocked for lack of communication. The functions here write only 0 and 2.
    int estadoOperacao() const { return std::atoi(valor(estado, "estadoOperacao", "0").c_str()); }

    // The activation checks every function but ConsultarSAT and AtivarSAT begins with.
    // Empty when they pass, else the reply.
    std::string verificarCodigo(const std::string &codigo, const std::string &naoAtivado = std::string()) const
    {
        // Replies about sales and cancellations carry an error code field that the others lack, so
        // each refusal has to pick its layout.
        const bool venda = m_funcao == "EnviarDadosVenda" || m_funcao == "CancelarUltimaVenda";
        // Must precede the comparison of codes: before activation the stored code is empty, and an
        // empty codigo would match it.
        if (!ativado()) {
            const std::string c = naoAtivado.empty() ? prefixo() + "002" : naoAtivado;
            return venda ? comErro(c, "0000", "SAT ainda não ativado") : padrao(c, "SAT ainda não ativado");
        }
        if (codigo != valor(estado, "codigoAtivacao")) {
            registrarOperacaoConst("código de ativação inválido em " + m_funcao);
            return venda ? comErro(prefixo() + "001", "0000", "Código de ativação inválido")
                         : padrao(prefixo() + "001", "Código de ativação inválido");
        }
        return {};
    }
    // Same line format as registrarOperacao, but callable from verificarCodigo, which is const.
    void registrarOperacaoConst(const std::string &t) const
    {
        acrescentarArquivo(arq("log.txt"), formatar(agora(), "%d/%m/%Y %H:%M:%S") + " - " + t);
    }

    // Gathers what an emission needs: identity, association and numbering from the state,
    // environment and shop data from loja.conf. cUF has to be set before the clock is read,
    // because agora takes it.
    TContexto contexto() const
    {
        TContexto c;
        c.nserieSAT = valor(estado, "nserieSAT");
        c.cUF = std::atoi(valor(estado, "cUF", "35").c_str());
        c.cnpjEmitente = valor(estado, "cnpjEmitente");
        c.cnpjSH = valor(estado, "cnpjSH");
        c.signAC = valor(estado, "signAC");
        // The number is only read here. avancarNumero moves it once the document has been issued
        // and stored, so a refusal spends none.
        c.nCFe = std::atol(valor(estado, "proximoNCFe", "1").c_str());
        c.tpAmb = valor(loja, "tpAmb", "2");
        c.versaoSB = valor(loja, "versaoSB", "010000");
        c.loja = loja;
        c.momento = agora(c.cUF);
        c.indentado = falha("indentado") != nullptr;
        return c;
    }

    // Runs from 1 to 999999 and then starts again at 1. Sales and cancellations share the one
    // sequence.
    void avancarNumero()
    {
        long n = std::atol(valor(estado, "proximoNCFe", "1").c_str()) + 1;
        if (n > 999999)
            n = 1;
        estado["proximoNCFe"] = std::to_string(n);
    }

    std::string valorEstado(const std::string &k) const { return valor(estado, k); }
    const std::string &funcao() const { return m_funcao; }
    int sessao() const { return m_sessao; }

private:
    // Removes the oldest files by time of writing, so reusing a session number makes its file new
    // again. With 205 files, i runs from 0 to 4 and the five oldest go.
    void podarSessoes()
    {
        std::vector<std::pair<fs::file_time_type, fs::path>> lista;
        std::error_code ec;
        for (const auto &e : fs::directory_iterator(arq("sessoes"), ec))
            lista.emplace_back(e.last_write_time(ec), e.path());
        if (int(lista.size()) <= kSessoesGuardadas)
            return;
        // Pairs compare by time first and then by path, which settles files written at the same
        // moment.
        std::sort(lista.begin(), lista.end());
        for (size_t i = 0; i + kSessoesGuardadas < lista.size(); ++i)
            fs::remove(lista[i].second, ec);
    }

    std::string m_pasta;
    std::string m_funcao;
    int m_sessao;
    // Faults taken by this call, by name; filled once by lerFalhas.
    std::map<std::string, TFalha> m_falhas;
};

// Field values of the stored network XML, for the status reply.
std::map<std::string, std::string> lerRede(const std::string &xml)
{
    // Reads only the direct children of the root, with the last one winning when a name repeats.
    // Empty or unreadable XML gives an empty map, and the status reply then falls back on its
    // defaults.
    std::map<std::string, std::string> r;
    if (xml.empty())
        return r;
    // NONET keeps the parser off the network; the other two flags stop libxml2 from printing its
    // complaints.
    xmlDoc *d = xmlReadMemory(xml.data(), int(xml.size()), nullptr, nullptr,
                              XML_PARSE_NONET | XML_PARSE_NOERROR | XML_PARSE_NOWARNING);
    if (!d)
        return r;
    xmlNode *raiz = xmlDocGetRootElement(d);
    for (xmlNode *n = raiz ? raiz->children : nullptr; n; n = n->next) {
        // The blank text between elements also arrives as nodes.
        if (n->type != XML_ELEMENT_NODE)
            continue;
        // libxml2 returns an allocated copy that the caller must free, so it is copied into the
        // map before xmlFree.
        xmlChar *c = xmlNodeGetContent(n);
        r[reinterpret_cast<const char *>(n->name)] = aparar(c ? reinterpret_cast<const char *>(c) : "");
        xmlFree(c);
    }
    xmlFreeDoc(d);
    return r;
}

// Adds to the first four digits and copies month and day, so year 2024 plus 5 gives 2029. Text
// that is not eight characters long gives an empty string.
std::string somarAnos(const std::string &aaaammdd, int anos)
{
    if (aaaammdd.size() != 8)
        return {};
    return std::to_string(std::atoi(aaaammdd.substr(0, 4).c_str()) + anos) + aaaammdd.substr(4);
}

// An empty environment variable counts as unset. The user id in the fallback name gives each user
// of the machine a separate folder.
std::string pastaPadrao()
{
    const char *e = std::getenv("MAVO_SATSIM_DIR");
    if (e && *e)
        return e;
    return "/tmp/satsim-" + std::to_string(::getuid());
}

} // namespace

// The condition is evaluated before either branch, so pasta is tested before it is moved from.
TDispositivo::TDispositivo(std::string pasta) : m_pasta(pasta.empty() ? pastaPadrao() : std::move(pasta)) {}

TResposta TDispositivo::AtivarSAT(int sessao, int subComando, const std::string &codigo, const std::string &cnpj,
                                  int cUF)
{
    TExecucao x(m_pasta, "AtivarSAT", sessao);
    return x.executar([&] {
        if (x.ativado())
            return x.padrao("04003", "SAT já ativado");
        if (subComando != 1 && subComando != 2)
            return x.padrao("04099", "Erro desconhecido na ativação: subcomando inválido");
        // Punctuation is refused, not stripped: a CNPJ with dots and hyphen has 14 digits but
        // differs from its digits alone. The stored value is later compared character by character
        // in AssociarAssinatura.
        if (somenteDigitos(cnpj).size() != 14 || somenteDigitos(cnpj) != cnpj)
            return x.padrao("04002", "SEFAZ não reconhece este SAT (CNPJ inválido)");
        if (codigo.empty())
            return x.padrao("04099", "Erro desconhecido na ativação: código de ativação vazio");
        std::string erro;
        TAssinador a(m_pasta);
        // The keys come before any change to the state, so a failure here leaves the device not
        // activated and the call can be repeated.
        if (!a.garantirChaves(erro))
            return x.padrao("04001", "Erro na criação do certificado: " + erro);
        x.estado["ativado"] = "1";
        x.estado["codigoAtivacao"] = codigo;
        x.estado["cnpjEmitente"] = cnpj;
        x.estado["cUF"] = std::to_string(cUF);
        x.estado["dataAtivacao"] = formatar(agora(), "%Y%m%d");
        x.registrarOperacao("SAT ativado para o CNPJ " + cnpj + ", UF " + std::to_string(cUF));
        return x.padrao("04000", "Ativado corretamente");
    });
}

TResposta TDispositivo::ComunicarCertificadoICPBRASIL(int sessao, const std::string &codigo,
                                                      const std::string &certificado)
{
    TExecucao x(m_pasta, "ComunicarCertificadoICPBRASIL", sessao);
    return x.executar([&] {
        const std::string v = x.verificarCodigo(codigo);
        if (!v.empty())
            return v;
        if (aparar(certificado).empty())
            return x.padrao("05003", "Certificado inválido");
        gravarArquivo(x.arq("certificado.txt"), certificado);
        x.registrarOperacao("certificado ICP-Brasil recebido");
        return x.padrao("05000", "Certificado transmitido com sucesso");
    });
}

namespace {

// The association and the state of operation a sale or cancellation must pass; empty when they do.
std::string verificarVinculo(TExecucao &x, const std::string &dados, const std::string &prefixo)
{
    // a cancellation has no codes of its own for the association: it is content
    const bool venda = prefixo == "06";
    // Until AssociarAssinatura has run there is nothing to compare the data with. A sale gets
    // 06003, a cancellation the general 07007.
    if (x.valorEstado("signAC").empty())
        return x.comErro(venda ? "06003" : "07007", "0000", "SAT não vinculado ao AC");
    // the sale data's software house CNPJ and signature must be the associated ones
    const size_t ide = dados.find("<ide");
    // Searching from the ide group onwards skips any CNPJ element that stands before it. This is a
    // plain text search, as the XML is not parsed at this point.
    const std::string trecho = ide == std::string::npos ? std::string() : dados.substr(ide);
    // Finds the first tag without attributes and returns its trimmed text, or empty when either
    // end is missing. In "<CNPJ>123</CNPJ>" i is 0, the opening tag takes 6 and j is 9, which
    // leaves 3 characters.
    auto campoIde = [&](const char *tag) {
        const std::string a = std::string("<") + tag + ">", f = std::string("</") + tag + ">";
        const size_t i = trecho.find(a);
        const size_t j = i == std::string::npos ? i : trecho.find(f, i);
        return j == std::string::npos ? std::string() : aparar(trecho.substr(i + a.size(), j - i - a.size()));
    };
    // Data without an ide group passes this test and is left to the emission that follows.
    if (ide != std::string::npos
        && (campoIde("CNPJ") != x.valorEstado("cnpjSH") || campoIde("signAC") != x.valorEstado("signAC")))
        return x.comErro(venda ? "06004" : "07007", "0000", "Vinculação do AC não confere");
    // The same block has different codes by function: blocked by SEFAZ is 06007 for a sale and
    // 07004 for a cancellation.
    switch (x.estadoOperacao()) {
    case 0:
        return {};
    case 1:
        return x.comErro(prefixo + (venda ? "007" : "004"), "0000", "SAT bloqueado pela SEFAZ");
    case 2:
        return x.comErro(prefixo + (venda ? "006" : "003"), "0000", "SAT bloqueado pelo contribuinte");
    default:
        return x.comErro(prefixo + (venda ? "008" : "005"), "0000", "SAT bloqueado por falta de comunicação");
    }
}

// Builds the twelve fields of a successful emission, with the two SEFAZ fields empty. Base64 keeps
// separators and line breaks of the XML out of the reply, and the key goes out with the "CFe"
// prefix that CancelarUltimaVenda expects back.
std::string resultadoEmissao(TExecucao &x, const std::string &codigo, const std::string &mensagem,
                             const TDocumentoEmitido &d)
{
    return std::to_string(x.sessao()) + "|" + codigo + "|0000|" + mensagem + "|||" + base64(d.xml) + "|"
           + d.timeStamp + "|CFe" + d.chave + "|" + d.vCFe + "|" + d.docDestinatario + "|" + d.assinaturaQRCODE;
}

} // namespace

TResposta TDispositivo::EnviarDadosVenda(int sessao, const std::string &codigo, const std::string &dadosVenda)
{
    TExecucao x(m_pasta, "EnviarDadosVenda", sessao);
    return x.executar([&] {
        std::string v = x.verificarCodigo(codigo);
        if (v.empty())
            v = verificarVinculo(x, dadosVenda, "06");
        if (!v.empty())
            return v;
        // Simulated refusal after the activation and association checks but before the emission,
        // so no number is spent and the state stays as it was. The argument replaces the default
        // code 06010.
        if (const TFalha *f = x.falha("rejeitar")) {
            const std::string c = f->argumento.empty() ? "06010" : f->argumento;
            return x.comErro(c, "1999", "Rejeição simulada");
        }
        TContexto ctx = x.contexto();
        TAssinador a(m_pasta);
        TDocumentoEmitido d;
        TRejeicao rej;
        if (!emitirVenda(dadosVenda, ctx, a, d, rej)) {
            x.registrarOperacao("venda rejeitada: " + rej.mensagem);
            return x.comErro(rej.retorno, rej.codigoErro, "Erro de validação do conteúdo. " + rej.mensagem);
        }
        // The file name is the bare key, the same value kept in ultimoCFe, because a later
        // cancellation reads the sale back from here.
        gravarArquivo(x.arq("cfe/" + d.chave + ".xml"), kDeclaracao + d.xml);
        x.estado["ultimoCFe"] = d.chave;
        // A new sale may be cancelled even if the one before it was.
        x.estado["ultimoCancelado"] = "0";
        // Set by the first sale and then left alone, while listaFinal moves with each document
        // issued.
        if (x.valorEstado("listaInicial").empty())
            x.estado["listaInicial"] = d.chave;
        x.estado["listaFinal"] = d.chave;
        x.estado["dhUltimoCFe"] = d.timeStamp;
        x.avancarNumero();
        x.registrarOperacao("CF-e emitido: " + d.chave + ", total " + d.vCFe);
        return resultadoEmissao(x, "06000", "Emitido com sucesso + conteúdo notas.", d);
    });
}

TResposta TDispositivo::CancelarUltimaVenda(int sessao, const std::string &codigo, const std::string &chave,
                                            const std::string &dadosCancelamento)
{
    TExecucao x(m_pasta, "CancelarUltimaVenda", sessao);
    return x.executar([&] {
        std::string v = x.verificarCodigo(codigo);
        if (!v.empty())
            return v;
        const std::string ultimo = x.valorEstado("ultimoCFe");
        // Only the last sale can be cancelled, and once. The empty test is needed because without
        // any sale a bare "CFe" would match. This stands before the association and block checks,
        // so a wrong key gives 07002 even on a blocked device.
        if (ultimo.empty() || chave != "CFe" + ultimo || x.valorEstado("ultimoCancelado") == "1")
            return x.comErro("07002", "0000", "Cupom inválido");
        v = verificarVinculo(x, dadosCancelamento, "07");
        if (!v.empty())
            return v;
        TContexto ctx = x.contexto();
        TAssinador a(m_pasta);
        TDocumentoEmitido d;
        TRejeicao rej;
        // The original sale is read back from the folder so that the request can be checked
        // against what was really issued.
        if (!emitirCancelamento(dadosCancelamento, chave, lerArquivo(x.arq("cfe/" + ultimo + ".xml")), ctx, a, d,
                                rej)) {
            x.registrarOperacao("cancelamento rejeitado: " + rej.mensagem);
            return x.comErro(rej.retorno, rej.codigoErro, "Erro de validação do conteúdo. " + rej.mensagem);
        }
        gravarArquivo(x.arq("cfe/" + d.chave + ".xml"), kDeclaracao + d.xml);
        // ultimoCFe keeps the key of the sale, so this flag is what refuses a second cancellation.
        // The cancellation has a key of its own, which goes to listaFinal, and spends a number.
        x.estado["ultimoCancelado"] = "1";
        x.estado["listaFinal"] = d.chave;
        x.estado["dhUltimoCFe"] = d.timeStamp;
        x.avancarNumero();
        x.registrarOperacao("CF-e " + ultimo + " cancelado por " + d.chave);
        return resultadoEmissao(x, "07000", "Cupom cancelado com sucesso + conteúdo CF-e-SAT cancelado.", d);
    });
}

TResposta TDispositivo::ConsultarSAT(int sessao)
{
    TExecucao x(m_pasta, "ConsultarSAT", sessao);
    // Asks for neither activation nor code, so it answers on a new device too. Faults, journal and
    // stored session still apply, as they come from executar.
    return x.executar([&] { return x.padrao("08000", "SAT em operação"); });
}

TResposta TDispositivo::TesteFimAFim(int sessao, const std::string &codigo, const std::string &dadosVenda)
{
    TExecucao x(m_pasta, "TesteFimAFim", sessao);
    return x.executar([&] {
        std::string v = x.verificarCodigo(codigo);
        if (!v.empty())
            return v;
        TContexto ctx = x.contexto();
        TAssinador a(m_pasta);
        TDocumentoEmitido d;
        TRejeicao rej;
        // The last argument turns on test mode. No association is required, and no document is
        // stored, no number spent and no last sale changed.
        if (!emitirVenda(dadosVenda, ctx, a, d, rej, true))
            return x.comErro(rej.retorno, rej.codigoErro, "Erro de validação do conteúdo. " + rej.mensagem);
        x.registrarOperacao("teste fim a fim: " + d.chave);
        // This layout has no error code field, so the XML is field 5 counting from zero, one place
        // earlier than in a sale's reply.
        return std::to_string(sessao) + "|09000|Emitido com sucesso em modo de teste|||" + base64(d.xml) + "|"
               + d.timeStamp + "|000000|CFe" + d.chave;
    });
}

TResposta TDispositivo::ConsultarStatusOperacional(int sessao, const std::string &codigo)
{
    TExecucao x(m_pasta, "ConsultarStatusOperacional", sessao);
    return x.executar([&] {
        const std::string v = x.verificarCodigo(codigo);
        if (!v.empty())
            return v;
        const std::map<std::string, std::string> rede = lerRede(lerArquivo(x.arq("rede.xml")));
        // A field that is missing or empty in the stored network XML takes the default, as does
        // every field before ConfigurarInterfaceDeRede has been used.
        auto r = [&](const char *k, const char *def) {
            auto it = rede.find(k);
            return it == rede.end() || it->second.empty() ? std::string(def) : it->second;
        };
        const TMomento m = agora(std::atoi(valor(x.estado, "cUF", "35").c_str()));
        // The caller reads the status by position, so the order of the lines below is the format:
        // 28 fields when complete.
        std::vector<std::string> c = {std::to_string(sessao), "10000", "Resposta com Sucesso.", "", ""};
        c.push_back(x.valorEstado("nserieSAT"));
        c.push_back(r("tipoLan", "DHCP"));
        c.push_back(r("lanIP", "192.168.0.50"));
        c.push_back(valor(x.loja, "lanMAC", "00:1A:2B:3C:4D:5E"));
        c.push_back(r("lanMask", "255.255.255.0"));
        c.push_back(r("lanGW", "192.168.0.1"));
        c.push_back(r("lanDNS1", "192.168.0.1"));
        c.push_back(r("lanDNS2", "192.168.0.1"));
        c.push_back(valor(x.loja, "statusLan", "CONECTADO"));
        c.push_back(valor(x.loja, "nivelBateria", "ALTO"));
        c.push_back("4096 MB");
        // An invented use of memory that grows with the numbering: next number 250 gives 1 + 2, so
        // 3 MB.
        c.push_back(std::to_string(1 + std::atol(x.valorEstado("proximoNCFe").c_str()) / 100) + " MB");
        c.push_back(formatar(m, "%Y%m%d%H%M%S"));
        c.push_back(valor(x.loja, "versaoSBTexto", "01.00.00"));
        c.push_back(valor(x.loja, "versaoLayout", "00.07"));
        c.push_back(x.valorEstado("ultimoCFe"));
        c.push_back(x.valorEstado("listaInicial"));
        // Leaving out listaFinal gives 27 fields and moves each later one a place forward.
        if (!x.falha("status27"))
            c.push_back(x.valorEstado("listaFinal"));
        c.push_back(x.valorEstado("dhUltimoCFe"));
        c.push_back(formatar(m, "%Y%m%d%H%M%S"));
        c.push_back(x.valorEstado("dataAtivacao"));
        c.push_back(somarAnos(x.valorEstado("dataAtivacao"), 5));
        c.push_back(std::to_string(x.estadoOperacao()));
        return juntar(c, '|');
    });
}

TResposta TDispositivo::ConsultarNumeroSessao(int sessao, const std::string &codigo, int cNumeroDeSessao)
{
    TExecucao x(m_pasta, "ConsultarNumeroSessao", sessao);
    return x.executar([&] {
        const std::string v = x.verificarCodigo(codigo);
        if (!v.empty())
            return v;
        bool ok = false;
        // The flag tells a missing file from an empty one. Sessions removed by podarSessoes end
        // here as not existing.
        const std::string guardada = lerArquivo(x.arq("sessoes/" + std::to_string(cNumeroDeSessao) + ".txt"), &ok);
        if (!ok)
            return x.padrao("11003", "Sessão não existe");
        // Returned as stored, so the first field holds the number of the session asked about and
        // not of this call.
        return guardada;
    });
}

TResposta TDispositivo::ConfigurarInterfaceDeRede(int sessao, const std::string &codigo,
                                                  const std::string &dadosConfiguracao)
{
    TExecucao x(m_pasta, "ConfigurarInterfaceDeRede", sessao);
    return x.executar([&] {
        const std::string v = x.verificarCodigo(codigo);
        if (!v.empty())
            return v;
        std::string raiz;
        // Only well-formedness and the root name are checked. The text is stored as received, and
        // lerRede picks the fields out at each status query.
        if (!xmlBemFormado(dadosConfiguracao, &raiz) || raiz != "config")
            return x.padrao("12003", "Erro de validação do conteúdo: XML de configuração inválido");
        gravarArquivo(x.arq("rede.xml"), dadosConfiguracao);
        x.registrarOperacao("interface de rede configurada");
        return x.padrao("12000", "Rede Configurada com Sucesso");
    });
}

TResposta TDispositivo::AssociarAssinatura(int sessao, const std::string &codigo, const std::string &cnpjValue,
                                           const std::string &assinaturaCNPJs)
{
    TExecucao x(m_pasta, "AssociarAssinatura", sessao);
    return x.executar([&] {
        const std::string v = x.verificarCodigo(codigo);
        if (!v.empty())
            return v;
        // Two CNPJs of 14 digits, one after the other, without separators.
        if (cnpjValue.size() != 28 || !todosDigitos(cnpjValue))
            return x.padrao("13004", "CNPJ value inválido: 28 dígitos, emitente e software house");
        // the emitter's CNPJ first, then the software house's
        const std::string emitente = cnpjValue.substr(0, 14), sh = cnpjValue.substr(14);
        if (emitente != x.valorEstado("cnpjEmitente"))
            return x.padrao("13004", "CNPJ do emitente difere do CNPJ da ativação");
        if (aparar(assinaturaCNPJs).empty())
            return x.padrao("13003", "Assinatura fora do padrão informado");
        x.estado["cnpjSH"] = sh;
        x.estado["cnpjEmitenteAssociado"] = emitente;
        // Trimmed because verificarVinculo also trims the value it finds in the sale data before
        // comparing. A new association replaces the old one, and sales that still carry the old
        // signature then get 06004.
        x.estado["signAC"] = aparar(assinaturaCNPJs);
        x.registrarOperacao("assinatura do AC associada: software house " + sh);
        return x.padrao("13000", "Assinatura do AC Registrada");
    });
}

TResposta TDispositivo::AtualizarSoftwareSAT(int sessao, const std::string &codigo)
{
    TExecucao x(m_pasta, "AtualizarSoftwareSAT", sessao);
    return x.executar([&] {
        const std::string v = x.verificarCodigo(codigo);
        if (!v.empty())
            return v;
        // Changes nothing but the log.
        x.registrarOperacao("software básico verificado: já atualizado");
        return x.padrao("14000", "Software atualizado com sucesso");
    });
}

TResposta TDispositivo::ExtrairLogs(int sessao, const std::string &codigo)
{
    TExecucao x(m_pasta, "ExtrairLogs", sessao);
    return x.executar([&] {
        const std::string v = x.verificarCodigo(codigo);
        if (!v.empty())
            return v;
        const std::string log = lerArquivo(x.arq("log.txt"));
        // padrao ends with two empty fields, so the log becomes the sixth. Base64 keeps its line
        // breaks from breaking the reply.
        return x.padrao("15000", "Transferência completa") + "|" + base64(log);
    });
}

TResposta TDispositivo::BloquearSAT(int sessao, const std::string &codigo)
{
    TExecucao x(m_pasta, "BloquearSAT", sessao);
    return x.executar([&] {
        const std::string v = x.verificarCodigo(codigo);
        if (!v.empty())
            return v;
        // Refusing every state but 0 keeps a SEFAZ block from being overwritten with 2, which
        // DesbloquearSAT could then lift.
        if (x.estadoOperacao() != 0)
            return x.padrao("16003", "SAT já bloqueado");
        x.estado["estadoOperacao"] = "2";
        x.registrarOperacao("SAT bloqueado pelo contribuinte");
        return x.padrao("16000", "Equipamento SAT bloqueado com sucesso.");
    });
}

TResposta TDispositivo::DesbloquearSAT(int sessao, const std::string &codigo)
{
    TExecucao x(m_pasta, "DesbloquearSAT", sessao);
    return x.executar([&] {
        const std::string v = x.verificarCodigo(codigo);
        if (!v.empty())
            return v;
        if (x.estadoOperacao() == 0)
            return x.padrao("17003", "SAT não está bloqueado");
        // Only the taxpayer's own block can be lifted here; all other nonzero states get this
        // refusal.
        if (x.estadoOperacao() != 2)
            return x.padrao("17004", "SAT bloqueado pela SEFAZ: desbloqueio só pela SEFAZ");
        x.estado["estadoOperacao"] = "0";
        x.registrarOperacao("SAT desbloqueado pelo contribuinte");
        return x.padrao("17000", "Equipamento SAT desbloqueado com sucesso.");
    });
}

TResposta TDispositivo::TrocarCodigoDeAtivacao(int sessao, const std::string &codigo, int opcao,
                                               const std::string &novoCodigo, const std::string &confNovoCodigo)
{
    TExecucao x(m_pasta, "TrocarCodigoDeAtivacao", sessao);
    return x.executar([&] {
        // verificarCodigo does not fit here: codigo may be the emergency code, and 18002 means a
        // wrong emergency code instead of a device not activated.
        if (!x.ativado())
            return x.padrao("18005", "SAT ainda não ativado");
        if (opcao == 1) {
            if (codigo != x.valorEstado("codigoAtivacao"))
                return x.padrao("18001", "Código de ativação inválido");
        } else if (opcao == 2) {
            // The emergency code was fixed in estado.conf on the first run, and using it does not
            // change it.
            if (codigo != x.valorEstado("codigoEmergencia"))
                return x.padrao("18002", "Código de ativação de emergência incorreto");
        } else {
            return x.padrao("18003", "Opção inválida: 1 código de ativação, 2 código de emergência");
        }
        // An empty new code is refused even when the confirmation is empty too; otherwise an empty
        // codigo would pass verificarCodigo from then on.
        if (novoCodigo.empty() || novoCodigo != confNovoCodigo)
            return x.padrao("18004", "Confirmação do novo código de ativação não confere");
        x.estado["codigoAtivacao"] = novoCodigo;
        x.registrarOperacao(opcao == 1 ? "código de ativação trocado" : "código de ativação trocado pelo de emergência");
        return x.padrao("18000", "Código de ativação alterado com sucesso.");
    });
}

} // namespace satsim
