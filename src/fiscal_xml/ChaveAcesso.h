#pragma once
#include <QDateTime>
#include <QString>
#include <cstdint>

// The 44-digit access key of NF-e, NFC-e and CF-e. Key arguments may hold other characters:
// only their digits count. No function raises.

// Builds the key. cNF -1 or 0 draws a code; below -1 becomes 0. Numbers too long for their width
// keep their leftmost digits; the CNPJ/CPF digits are padded to 14 (a longer one keeps its first 14).
QString MontarChaveAcesso(int cUF, const QString &cnpjCpf, int serie, int modelo, int cNF, int tpEmis, int numero,
                          const QDateTime &dataEmissao);
QString MontarChaveAcesso(int cUF, const QString &cnpjCpf, int serie, int modelo, int cNF, int tpEmis, int numero,
                          const QDate &dataEmissao);
// A random code 0..99,999,998 that CodigoNumericoValido accepts.
int GerarCodigoNumerico(int numeroDocumento);
// Seeds the generator (tests); otherwise it is seeded once from the system on first use.
void DefinirSementeCodigoNumerico(uint64_t semente);
bool CodigoNumericoValido(int codigo, int numeroDocumento);
// Check digit over 43 digits; ok true only when the text held exactly 43 digits.
int CalcularDigitoChaveAcesso(const QString &chave43, bool *ok = nullptr);
bool ValidarChaveAcesso(const QString &chave);

QString ModeloDaChave(const QString &chave);   // "" when the key is invalid
int CodigoUFDaChave(const QString &chave);
QString CNPJDaChave(const QString &chave);
int SerieDaChave(const QString &chave);
int CodigoNumericoDaChave(const QString &chave);
int TipoEmissaoDaChave(const QString &chave);
int DigitoDaChave(const QString &chave);
// Groups of four digits separated by one blank.
QString FormatarChaveAcesso(const QString &chave);
