#pragma once
// Small helpers of the simulated SAT device: files, texts, Base64, decimals, time stamps.
// Plain C++ on purpose: the device shares nothing with the program it serves.
#include <cstdint>
#include <ctime>
#include <map>
#include <string>
#include <vector>

namespace satsim {

// Whole content of a file; empty when it cannot be read.
std::string lerArquivo(const std::string &caminho, bool *ok = nullptr);
// Writes through a temporary name and a rename, so another process never reads half a file.
bool gravarArquivo(const std::string &caminho, const std::string &conteudo);
void acrescentarArquivo(const std::string &caminho, const std::string &linha);
bool existe(const std::string &caminho);

std::vector<std::string> separar(const std::string &texto, char sep);
std::string juntar(const std::vector<std::string> &partes, char sep);
std::string aparar(const std::string &s);
std::string somenteDigitos(const std::string &s);
bool todosDigitos(const std::string &s);
std::string zeros(long long n, int largura);

// "chave=valor" lines; values keep "%", CR and LF escaped so any text fits on one line.
std::map<std::string, std::string> lerConfiguracao(const std::string &caminho);
bool gravarConfiguracao(const std::string &caminho, const std::map<std::string, std::string> &valores);

std::string base64(const std::string &bytes);
std::string deBase64(const std::string &texto);

// UTF-8 text in Windows-1252 ("?" for what that code page lacks).
std::string utf8ParaCp1252(const std::string &utf8);

// A fixed-point decimal: value × 10^casas. Text with a point; false when it is not a number.
bool lerDecimal(const std::string &texto, int casas, int64_t &valor);
std::string decimalTexto(int64_t valor, int casas);
// a × b / 10^desloca, rounded half to even (ABNT) or truncated.
int64_t multiplicar(int64_t a, int64_t b, int desloca, bool truncar = false);
int64_t dividirArredondado(__int128 numerador, __int128 denominador);

// A device's wall clock: the legal time of its state (cUF), whatever zone the machine runs in, as
// a device in the shop keeps it (Brazil has no summer time since 2019).
struct TMomento {
    std::tm tm{};
    int ms = 0;
};
TMomento agora(int cUF = 35);
std::string formatar(const TMomento &m, const char *formato);   // strftime

// Milliseconds of sleep (the delay fault).
void dormir(int ms);

} // namespace satsim
