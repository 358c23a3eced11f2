#pragma once
#include <QString>

// The text rules every fiscal print layout shares: numbers by pattern, lines justified at "|"
// marks, word wrap, document masks. Output never depends on the machine's locale.
namespace fimp {

// `valor` by a pattern in the FormatFloat notation: "0" a digit always shown, "#" a digit shown
// when significant, "." the decimal point, "," in the integer part groups thousands, anything
// else printed as it stands. The output takes "," as the decimal and "." as the thousands
// separator. An empty pattern is ",0.00". Rounds half away from zero on the value's shortest
// decimal text, so 1.005 with two places gives 1,01.
QString FormatarFloat(const QString &padrao, double valor);
// ",0.00" for 2 places, ",0.000" for 3; "0" below 1.
QString PadraoDecimal(int casas);
// The text cut to `colunas`; without "|" padded with blanks on the right, otherwise trimmed and
// each "|" widened to blanks so that the line is exactly `colunas` long, the rightmost marks
// taking the blanks left over. Tags such as "<n>" count as characters.
QString Justificar(const QString &texto, int colunas);
// An item's quantity, unit and unit value as the receipts' second item line starts: "qtd|un X
// valor" below 48 columns, from 48 in fields of 15, 6 and 13 cut to their width.
QString QuantidadeUnidadeValor(const QString &qtd, const QString &un, const QString &valor, int colunas);
// Lines of at most `colunas` joined with CR LF. A long line breaks at a blank (kept at the end of
// the broken line), a word longer than the line is cut; the next line loses its leading blanks.
// The text first passes through Windows-1252, so characters outside it become "?".
QString QuebrarLinhas(const QString &texto, int colunas);
// The text's digits alone.
QString Digitos(const QString &texto);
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
