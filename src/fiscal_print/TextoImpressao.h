#pragma once
#include <QString>
#include <QStringView>

#include <algorithm>

class TBlocoDeLinhas;

// The text rules every fiscal print layout shares: numbers by pattern, lines justified at "|"
// marks, word wrap. Output never depends on the machine's locale.
namespace fimp {

// `valor` by a pattern in the FormatFloat notation: "0" a digit always shown, "#" a digit shown
// when significant, "." the decimal point, "," in the integer part groups thousands, anything
// else printed as it stands. The output takes "," as the decimal and "." as the thousands
// separator. An empty pattern is ",0.00". Rounds half away from zero on the value's shortest
// decimal text, so 1.005 with two places gives 1,01.
QString FormatarFloat(const QString &padrao, double valor);
// The same text appended to `saida`, for lines built in one string.
void AcrescentarFloat(QString &saida, const QString &padrao, double valor);
// A pattern read once, for the many values of a receipt's item lines.
class TPadraoFloat {
public:
    explicit TPadraoFloat(const QString &padrao);
    // The most characters `escrever` writes for any value.
    qsizetype maximo() const;
    // `valor` as FormatarFloat gives it, written from `p` on; answers the end.
    QChar *escrever(QChar *p, double valor) const;
    void acrescentar(QString &saida, double valor) const;

private:
    QString m_padrao;
    qsizetype m_ponto = -1;      // the decimal point's place, -1 for none
    qsizetype m_primeiro = 0;    // the first placeholder's place
    int m_minimoInteiro = 0;     // integer digits always shown
    int m_casas = 0;             // decimals the value is rounded to
    int m_minimoFracao = 0;      // decimals always shown
    bool m_agrupar = false;      // thousands grouped
    QString m_antes, m_depois;   // the literals before and after the number
};
// The plain shortest text of `valor` with "." as the decimal point, written into `b` (32
// characters are room enough); answers the end. Digits without an exponent below 10^15, as the
// regional number text prints them, so 100000 is never "1e+05".
char *TextoCurto(char *b, char *fim, double valor);
// ",0.00" for 2 places, ",0.000" for 3; "0" below 1.
QString PadraoDecimal(int casas);
// The text cut to `colunas`; without "|" padded with blanks on the right, otherwise trimmed and
// each "|" widened to blanks so that the line is exactly `colunas` long, the rightmost marks
// taking the blanks left over. Tags such as "<n>" count as characters.
QString Justificar(const QString &texto, int colunas);
// The same line written from `p` on (room for `colunas`); answers the end.
QChar *EscreverJustificado(QChar *p, QStringView texto, int colunas);
// `n` blanks written from `p` on; answers the end.
QChar *EscreverBrancos(QChar *p, qsizetype n);
// The text written from `p` on; answers the end.
inline QChar *EscreverTexto(QChar *p, QStringView t) { return std::copy(t.begin(), t.end(), p); }
inline QChar *EscreverTexto(QChar *p, QLatin1String t) { return std::copy(t.begin(), t.end(), p); }
// The text cut or padded with blanks on the right to `n`.
inline QChar *EscreverAjustado(QChar *p, QStringView t, qsizetype n)
{
    const QStringView c = t.left(n);
    return EscreverBrancos(EscreverTexto(p, c), n - c.size());
}
// An item's quantity, unit and unit value as the receipts' second item line starts: "qtd|un X
// valor" below 48 columns, from 48 in fields of 15, 6 and 13 cut to their width.
QChar *EscreverQuantidadeUnidadeValor(QChar *p, QStringView qtd, QStringView un, QStringView valor, int colunas);
// The prefix and the text justified to `colunas`, as one line of `linhas`.
QString LinhaJustificada(TBlocoDeLinhas &linhas, QStringView prefixo, QStringView texto, int colunas);
// The text without blanks at its ends. Receipt fields seldom have any and mostly end in
// printable ASCII, which is never a blank: that test is made in place.
inline QStringView Aparado(QStringView t)
{
    auto ascii = [](QChar c) { return unsigned(c.unicode()) - 0x21u < 0x5eu; };
    return t.isEmpty() || (ascii(t.front()) && ascii(t.back())) ? t : t.trimmed();
}
// Lines of at most `colunas` joined with CR LF. A long line breaks at a blank (kept at the end of
// the broken line), a word longer than the line is cut; the next line loses its leading blanks.
// The text first passes through Windows-1252, so characters outside it become "?".
QString QuebrarLinhas(const QString &texto, int colunas);
// The digits of a CNPJ as 00.000.000/0000-00, zeros added on the left up to 14.
QString FormatarCNPJ(const QString &cnpj);
// The digits of 14 as a CNPJ, any other non-empty value as a CPF 000.000.000-00 (zeros added on
// the left up to 11); empty stays empty.
QString FormatarCNPJouCPF(const QString &documento);
// 00000-000, zeros added on the left up to 8 digits.
QString FormatarCEP(const QString &cep);
// A telephone's digits grouped: (00)0000-0000, (00)00000-0000, 0000-0000 or 00000-0000 by their
// count; another count prints as given.
QString FormatarFone(const QString &fone);
// A state registration grouped as that state writes it when its digit count fits the state's
// form; "ISENTO" and any other value print as given.
QString FormatarIE(const QString &ie, const QString &uf);
// The text as Windows-1252 can hold it.
QString PassarPorCP1252(const QString &texto);

} // namespace fimp
