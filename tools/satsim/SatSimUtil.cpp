/*
 * Reads and writes small files, keeps key and value settings in text form, and converts Base64,
 * code pages, fixed-point decimals and time stamps. Settings pass through the splitting, trimming
 * and escaping helpers on the way in, and through escaping and the replace-by-rename writer on the
 * way out. Decimals are plain integers scaled by a power of ten; products are formed in 128 bits
 * and brought back to scale by one rounding division. The functions keep no state between calls.
 */
#include "SatSimUtil.h"

#include <openssl/evp.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <sys/time.h>
#include <thread>
#include <unistd.h>

namespace satsim {

// Binary mode keeps the bytes as stored, including CR LF.
std::string lerArquivo(const std::string &caminho, bool *ok)
{
    std::ifstream f(caminho, std::ios::binary);
    // Lets the caller tell an empty file from one that could not be opened, since both return
    // empty text.
    if (ok)
        *ok = bool(f);
    if (!f)
        return {};
    std::ostringstream s;
    s << f.rdbuf();
    return s.str();
}

bool gravarArquivo(const std::string &caminho, const std::string &conteudo)
{
    // The process id keeps two processes from writing the same temporary file, and staying in the
    // target's folder lets the rename work within one file system.
    const std::string tmp = caminho + ".tmp" + std::to_string(::getpid());
    {
        std::ofstream f(tmp, std::ios::binary | std::ios::trunc);
        if (!f)
            return false;
        f.write(conteudo.data(), std::streamsize(conteudo.size()));
        if (!f)
            return false;
    }
    std::error_code ec;
    // Runs after the inner block has closed the stream, so buffered bytes are already written out.
    // The error_code form returns false on failure instead of throwing, and the old file then
    // stays in place.
    std::filesystem::rename(tmp, caminho, ec);
    return !ec;
}

// Adds the line feed itself, so linha comes without one.
void acrescentarArquivo(const std::string &caminho, const std::string &linha)
{
    std::ofstream f(caminho, std::ios::binary | std::ios::app);
    f << linha << '\n';
}

bool existe(const std::string &caminho)
{
    // With an error_code the check does not throw; a path that cannot be examined counts as
    // absent.
    std::error_code ec;
    return std::filesystem::exists(caminho, ec);
}

// Gives one part more than there are separators, keeping empty ones: "a||b" gives "a", "" and "b",
// and empty text gives one empty part. Positions of fields therefore hold, and juntar restores the
// text.
std::vector<std::string> separar(const std::string &texto, char sep)
{
    std::vector<std::string> r;
    std::string atual;
    for (char c : texto) {
        if (c == sep) {
            r.push_back(atual);
            atual.clear();
        } else {
            atual += c;
        }
    }
    r.push_back(atual);
    return r;
}

std::string juntar(const std::vector<std::string> &partes, char sep)
{
    std::string r;
    for (size_t i = 0; i < partes.size(); ++i) {
        if (i)
            r += sep;
        r += partes[i];
    }
    return r;
}

std::string aparar(const std::string &s)
{
    const char *b = " \t\r\n";
    const size_t i = s.find_first_not_of(b);
    if (i == std::string::npos)
        return {};
    // A character that is not blank exists at this point, so the second search cannot fail.
    return s.substr(i, s.find_last_not_of(b) - i + 1);
}

std::string somenteDigitos(const std::string &s)
{
    std::string r;
    for (char c : s)
        if (c >= '0' && c <= '9')
            r += c;
    return r;
}

bool todosDigitos(const std::string &s)
{
    // Without this test, empty text would pass the loop and count as digits.
    if (s.empty())
        return false;
    for (char c : s)
        if (c < '0' || c > '9')
            return false;
    return true;
}

// The sign is dropped and a longer number is not cut: with largura 3, 7 and -7 give "007" and 1234
// gives "1234".
std::string zeros(long long n, int largura)
{
    std::string s = std::to_string(n < 0 ? -n : n);
    if (int(s.size()) < largura)
        s.insert(0, size_t(largura) - s.size(), '0');
    return s;
}

namespace {
// "%" is escaped as well; otherwise a value holding the literal text "%0A" would come back as a
// line feed.
std::string escapar(const std::string &v)
{
    std::string r;
    for (char c : v) {
        if (c == '%') r += "%25";
        else if (c == '\n') r += "%0A";
        else if (c == '\r') r += "%0D";
        else r += c;
    }
    return r;
}

// Works in one pass, so "%250A" becomes "%0A" and not a line feed. Sequences escapar does not
// produce, such as "%41", stay as they are.
std::string desescapar(const std::string &v)
{
    std::string r;
    for (size_t i = 0; i < v.size(); ++i) {
        if (v[i] == '%' && i + 2 < v.size()) {
            const std::string h = v.substr(i + 1, 2);
            if (h == "25") { r += '%'; i += 2; continue; }
            if (h == "0A") { r += '\n'; i += 2; continue; }
            if (h == "0D") { r += '\r'; i += 2; continue; }
        }
        r += v[i];
    }
    return r;
}
} // namespace

// A file that cannot be read gives an empty map, and a repeated key keeps its last value. Keys are
// trimmed, values keep their blanks.
std::map<std::string, std::string> lerConfiguracao(const std::string &caminho)
{
    std::map<std::string, std::string> r;
    for (const std::string &linha : separar(lerArquivo(caminho), '\n')) {
        std::string l = linha;
        // A raw CR here belongs to a CR LF line ending, since gravarConfiguracao writes one inside
        // a value as "%0D".
        if (!l.empty() && l.back() == '\r')
            l.pop_back();
        if (l.empty() || l[0] == '#')
            continue;
        // Splits at the first "=", so a value may contain more of them but a key may not.
        const size_t eq = l.find('=');
        if (eq == std::string::npos)
            continue;
        r[aparar(l.substr(0, eq))] = desescapar(l.substr(eq + 1));
    }
    return r;
}

// Rewrites the whole file in key order, so comment lines are not kept. Keys are not escaped and
// must hold no "=" or line break, nor start with "#".
bool gravarConfiguracao(const std::string &caminho, const std::map<std::string, std::string> &valores)
{
    std::string t;
    for (const auto &[k, v] : valores)
        t += k + "=" + escapar(v) + "\n";
    return gravarArquivo(caminho, t);
}

std::string base64(const std::string &bytes)
{
    // Four characters for each started group of three bytes, plus the NUL that EVP_EncodeBlock
    // adds: 4 bytes need 9, and the resize then leaves 8.
    std::string r(4 * ((bytes.size() + 2) / 3) + 1, '\0');
    const int n = EVP_EncodeBlock(reinterpret_cast<unsigned char *>(r.data()),
                                  reinterpret_cast<const unsigned char *>(bytes.data()), int(bytes.size()));
    r.resize(size_t(n));
    return r;
}

std::string deBase64(const std::string &texto)
{
    std::string limpo;
    for (char c : texto)
        if (c != '\r' && c != '\n' && c != ' ')
            limpo += c;
    if (limpo.empty())
        return {};
    std::string r(3 * (limpo.size() / 4) + 3, '\0');
    const int n = EVP_DecodeBlock(reinterpret_cast<unsigned char *>(r.data()),
                                  reinterpret_cast<const unsigned char *>(limpo.data()), int(limpo.size()));
    // Malformed text gives the same empty result as empty input.
    if (n < 0)
        return {};
    // For "QQ==" n is 3, and the two padding marks bring it down to 1, the byte "A".
    size_t tam = size_t(n);
    // EVP_DecodeBlock counts the padding as zero bytes
    for (size_t i = limpo.size(); i > 0 && limpo[i - 1] == '='; --i)
        --tam;
    r.resize(tam);
    return r;
}

// Decodes one code point at a time, then maps it to one byte. "é" is C3 A9: 3 shifted left by 6,
// joined with 0x29, gives 0xE9, which is also its Windows-1252 byte.
std::string utf8ParaCp1252(const std::string &utf8)
{
    // 0x80..0x9F of Windows-1252, in order; 0 where the code page has no character
    static const char32_t altos[32] = {0x20AC, 0, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, 0x02C6, 0x2030,
                                       0x0160, 0x2039, 0x0152, 0, 0x017D, 0, 0, 0x2018, 0x2019, 0x201C, 0x201D,
                                       0x2022, 0x2013, 0x2014, 0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0, 0x017E,
                                       0x0178};
    std::string r;
    for (size_t i = 0; i < utf8.size();) {
        const unsigned char c = static_cast<unsigned char>(utf8[i]);
        char32_t cp = 0;
        int n = 1;
        if (c < 0x80) { cp = c; }
        else if ((c & 0xE0) == 0xC0) { cp = c & 0x1F; n = 2; }
        else if ((c & 0xF0) == 0xE0) { cp = c & 0x0F; n = 3; }
        else if ((c & 0xF8) == 0xF0) { cp = c & 0x07; n = 4; }
        else { r += '?'; ++i; continue; }
        // A sequence cut off by the end of the text becomes a single "?".
        if (i + size_t(n) > utf8.size()) { r += '?'; break; }
        for (int k = 1; k < n; ++k)
            cp = (cp << 6) | (static_cast<unsigned char>(utf8[i + size_t(k)]) & 0x3F);
        i += size_t(n);
        // These ranges have equal numbers in both sets. Code points 0x80 to 0x9F are left out
        // because those bytes mean other characters in Windows-1252.
        if (cp < 0x80 || (cp >= 0xA0 && cp <= 0xFF)) {
            r += char(cp);
            continue;
        }
        char saida = '?';
        // The index gives the byte: U+201C stands at position 19, so it becomes 0x93.
        for (int k = 0; k < 32; ++k)
            if (altos[k] && altos[k] == cp)
                saida = char(0x80 + k);
        r += saida;
    }
    return r;
}

// Reads the whole and fractional digits apart, then joins them at the scale: "12.5" with casas 2
// gives 12 × 100 + 50 = 1250. valor is left untouched when the result is false.
bool lerDecimal(const std::string &texto, int casas, int64_t &valor)
{
    const std::string t = aparar(texto);
    if (t.empty())
        return false;
    size_t i = 0;
    bool negativo = false;
    if (t[0] == '-') { negativo = true; ++i; }
    __int128 inteiro = 0;
    int digitos = 0;
    for (; i < t.size() && t[i] >= '0' && t[i] <= '9'; ++i, ++digitos)
        inteiro = inteiro * 10 + (t[i] - '0');
    __int128 fracao = 0;
    int fracCasas = 0;
    bool resto = false;
    if (i < t.size() && t[i] == '.') {
        for (++i; i < t.size() && t[i] >= '0' && t[i] <= '9'; ++i, ++digitos) {
            // Extra places are accepted only as zeros: with casas 2, "1.500" gives 150 and "1.505"
            // is refused.
            if (fracCasas < casas) {
                fracao = fracao * 10 + (t[i] - '0');
                ++fracCasas;
            } else if (t[i] != '0') {
                resto = true;   // more places than the field takes: not a value of this layout
            }
        }
    }
    // Text left over, such as a comma or a second point, is refused here. The limit of 17 digits
    // counts leading and trailing zeros too.
    if (i != t.size() || digitos == 0 || digitos > 17 || resto)
        return false;
    for (; fracCasas < casas; ++fracCasas)
        fracao *= 10;
    __int128 escala = 1;
    for (int k = 0; k < casas; ++k)
        escala *= 10;
    const __int128 v = inteiro * escala + fracao;
    valor = int64_t(negativo ? -v : v);
    return true;
}

std::string decimalTexto(int64_t valor, int casas)
{
    const bool negativo = valor < 0;
    std::string d = std::to_string(negativo ? -valor : valor);
    // Leaves at least one digit before the point: 5 with casas 2 becomes "005" and then "0.05".
    // The sign was taken off first, so zeros do not land in front of it.
    if (int(d.size()) <= casas)
        d.insert(0, size_t(casas + 1) - d.size(), '0');
    std::string r = d.substr(0, d.size() - size_t(casas));
    if (casas)
        r += "." + d.substr(d.size() - size_t(casas));
    return negativo ? "-" + r : r;
}

// A tie goes to the even quotient: 25/10 gives 2, 35/10 gives 4 and -25/10 gives -2. The divisor
// must not be zero.
int64_t dividirArredondado(__int128 n, __int128 d)
{
    if (d < 0) { n = -n; d = -d; }
    __int128 q = n / d;
    __int128 r = n % d;
    // Division in C++ cuts toward zero; this turns it into a floor, so rounding only has to step
    // up. For -25/10, q goes from -2 to -3 and r from -5 to 5, and the tie then returns q to -2.
    if (r < 0) { r += d; --q; }
    const __int128 dobro = 2 * r;
    if (dobro > d || (dobro == d && (q % 2 != 0)))
        ++q;
    return int64_t(q);
}

// For 1.25 × 1.10 with two places each, 125 × 110 = 13750; desloca 2 gives 137.5, rounded to 138
// or truncated to 137.
int64_t multiplicar(int64_t a, int64_t b, int desloca, bool truncar)
{
    __int128 escala = 1;
    for (int k = 0; k < desloca; ++k)
        escala *= 10;
    // Widening before the product matters, since two 64-bit factors can overflow 64 bits.
    const __int128 p = __int128(a) * b;
    if (truncar)
        return int64_t(p / escala);
    return dividirArredondado(p, escala);
}

namespace {
// Hours from UTC of the state's legal time: Acre -5; Amazonas, Roraima, Rondônia and both Mato
// Grossos -4; the others -3.
int horasDoEstado(int cUF)
{
    switch (cUF) {
    case 12: return -5;
    case 11: case 13: case 14: case 50: case 51: return -4;
    default: return -3;
    }
}
} // namespace

// Shifts the UTC seconds and splits them with gmtime_r, so the machine's zone plays no part: 02:00
// UTC at -3 is 23:00 of the day before. The tm still counts as UTC, so it suits printing but not
// conversion back to an instant.
TMomento agora(int cUF)
{
    timeval tv{};
    ::gettimeofday(&tv, nullptr);
    TMomento m;
    const time_t t = tv.tv_sec + time_t(horasDoEstado(cUF)) * 3600;
    ::gmtime_r(&t, &m.tm);
    m.ms = int(tv.tv_usec / 1000);
    return m;
}

std::string formatar(const TMomento &m, const char *formato)
{
    char buf[64];
    // strftime returns 0 when the result does not fit the buffer, and the text is then empty.
    const size_t n = std::strftime(buf, sizeof buf, formato, &m.tm);
    return std::string(buf, n);
}

// Zero or a negative delay returns at once.
void dormir(int ms)
{
    if (ms > 0)
        std::this_thread::sleep_for(std::chrono::milliseconds(ms));
}

} // namespace satsim
