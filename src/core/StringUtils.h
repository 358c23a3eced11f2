#pragma once
#include <QDate>
#include <QDateTime>
#include <QString>
#include <QStringList>
#include <QTime>

class TConexao;

// Shared text helpers: cutting and padding, cleaning, combo items "[code] description",
// mask-driven date/time parsing, amounts and months in Portuguese words, modulo 11.
// None keeps state.
using StringArray = QStringList;

QString Esquerda(const QString &texto, int n);
QString Direita(const QString &texto, int n);
QString PadLeft(const QString &texto, const QString &preenchimento, int largura);
QString PadRight(const QString &texto, const QString &preenchimento, int largura);
QString PadCenter(const QString &texto, const QString &preenchimento, int largura, bool ambosLados);
QString IIfStr(bool condicao, const QString &verdadeiro, const QString &falso);
// Appends the pieces between separators to `lista` (not cleared); returns the list's count.
int SepararTexto(QChar separador, const QString &texto, QStringList &lista);
QString JuntarTexto(QChar separador, const QStringList &lista);
StringArray StringListToArray(const QStringList &lista);

// Digits 0-9 and any character of the extra texts, in order; the result trimmed.
QString SomenteNumeros(const QString &texto, const QStringList &extras = {});
QString RemoverCaracteresEspeciais(const QString &texto, bool removerEspacos);
// Same length in, same length out.
QString RemoverAcentos(const QString &texto);
QString CodificarURL(const QString &texto);
// The lines of a text that hold something, joined by "\r" (a message box shows no empty line).
QString SemLinhasVazias(const QString &texto);

// Combo items. Runs the SQL on the connection; database errors raise EMavoError.
QStringList CarregarItensSQL(TConexao &conexao, const QString &sql, const QString &campoCodigo,
                             const QString &campoDescricao, const QString &primeiroItem = QString(),
                             bool descricaoPrimeiro = false);
QString ExtrairCodigo(const QString &item);
QString ExtrairDescricao(const QString &item, int modo);
int IndexOfCodigo(const QStringList *linhas, const QString &codigo, int padrao, bool codigoNoFim);
inline int IndexOfCodigo(const QStringList &linhas, const QString &codigo, int padrao, bool codigoNoFim)
{
    return IndexOfCodigo(&linhas, codigo, padrao, codigoNoFim);
}

// Mask-driven parsing ("dd/mm/yyyy", "hh:nn:ss", ...). Raise EMavoError with the Portuguese
// message on a bad text. A blank text gives the null date / midnight.
QDate TextoParaData(const QString &mascara, const QString &texto);
QTime TextoParaHora(const QString &mascara, const QString &texto);
QDateTime TextoParaDataHora(const QString &mascara, const QString &texto);

QString CentenaPorExtenso(const QString &tresDigitos, bool permitirZero);
// 0 to 999.999.999,99; outside raises EParamError.
QString ValorPorExtenso(double valor, bool comMoeda);
// tipo 1 upper case, 2 lower case, other as written.
QString MesPorExtenso(int mes, int tipo = 0);
// Raises EMavoError on a character that is not a digit.
QString Modulo11(const QString &digitos, int pesoMaximo, const QString &substituto);
