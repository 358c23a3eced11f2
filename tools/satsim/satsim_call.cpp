// satsim-call LIBRARY FUNCTION [ARGS...]: loads a SAT library, calls one function with the
// arguments of its table (the session number first) and prints the reply; "(NULL)" for none.
#include <dlfcn.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <string>
#include <vector>

namespace {

// Number of text arguments after the session number, for the functions of one shape.
const std::map<std::string, int> kTextos = {
    {"ComunicarCertificadoICPBRASIL", 2}, {"EnviarDadosVenda", 2}, {"CancelarUltimaVenda", 3},
    {"TesteFimAFim", 2}, {"ConsultarStatusOperacional", 1}, {"ConfigurarInterfaceDeRede", 2},
    {"AssociarAssinatura", 3}, {"AtualizarSoftwareSAT", 1}, {"ExtrairLogs", 1}, {"BloquearSAT", 1},
    {"DesbloquearSAT", 1}};

// Hands back the status 2 so that main can end with "return uso()"; 1 stays reserved for a library
// or function that could not be loaded.
int uso()
{
    std::fprintf(stderr, "uso: satsim-call BIBLIOTECA FUNCAO SESSAO [ARGUMENTOS...]\n"
                         "  um argumento @arquivo é lido do arquivo\n");
    return 2;
}

// An argument such as "@venda.xml" is replaced by the bytes of that file, read in binary so line
// ends stay as they are; a file that cannot be opened gives an empty string.
std::string argumento(const char *a)
{
    if (a[0] != '@')
        return a;
    FILE *f = std::fopen(a + 1, "rb");
    if (!f)
        return {};
    std::string r;
    char buf[4096];
    size_t n;
    while ((n = std::fread(buf, 1, sizeof buf, f)) > 0)
        r.append(buf, n);
    std::fclose(f);
    return r;
}

} // namespace

int main(int argc, char **argv)
{
    if (argc < 4)
        return uso();
    // RTLD_NOW resolves the library's symbols here, so a missing dependency is reported by the
    // message below instead of stopping the later call.
    void *lib = dlopen(argv[1], RTLD_NOW | RTLD_LOCAL);
    if (!lib) {
        std::fprintf(stderr, "não carregou %s: %s\n", argv[1], dlerror());
        return 1;
    }
    const std::string f = argv[2];
    void *p = dlsym(lib, f.c_str());
    if (!p) {
        std::fprintf(stderr, "função %s ausente em %s\n", f.c_str(), argv[1]);
        return 1;
    }
    const int sessao = std::atoi(argv[3]);
    // Owns the texts passed to the library: txt() hands out pointers into these strings, so the
    // vector must stay unchanged until the reply is printed.
    std::vector<std::string> a;
    for (int i = 4; i < argc; ++i)
        a.push_back(argumento(argv[i]));
    // Index 0 is the argument after the session number. A missing text is passed as "" and a
    // missing number as 0, so the library gets no null pointer from here.
    auto txt = [&](size_t i) { return i < a.size() ? a[i].c_str() : ""; };
    auto num = [&](size_t i) { return i < a.size() ? std::atoi(a[i].c_str()) : 0; };
    using S = const char *;
    const char *r = nullptr;
    // The name selects the signature the address is cast to, which the compiler cannot check
    // against the library. For example, "ConsultarNumeroSessao 7 abc 5" calls p(7, "abc", 5).
    if (f == "AtivarSAT")
        r = reinterpret_cast<S (*)(int, int, S, S, int)>(p)(sessao, num(0), txt(1), txt(2), num(3));
    else if (f == "ConsultarSAT")
        r = reinterpret_cast<S (*)(int)>(p)(sessao);
    else if (f == "ConsultarNumeroSessao")
        r = reinterpret_cast<S (*)(int, S, int)>(p)(sessao, txt(0), num(1));
    else if (f == "TrocarCodigoDeAtivacao")
        r = reinterpret_cast<S (*)(int, S, int, S, S)>(p)(sessao, txt(0), num(1), txt(2), txt(3));
    else if (kTextos.count(f) && kTextos.at(f) == 1)
        r = reinterpret_cast<S (*)(int, S)>(p)(sessao, txt(0));
    else if (kTextos.count(f) && kTextos.at(f) == 2)
        r = reinterpret_cast<S (*)(int, S, S)>(p)(sessao, txt(0), txt(1));
    else if (kTextos.count(f) && kTextos.at(f) == 3)
        r = reinterpret_cast<S (*)(int, S, S, S)>(p)(sessao, txt(0), txt(1), txt(2));
    else
        return uso();
    // A null reply still ends with status 0; the printed (NULL) is its only sign.
    std::printf("%s\n", r ? r : "(NULL)");
    return 0;
}
