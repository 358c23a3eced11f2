/*
 * Holds card-transaction data as text lines of the form "003-000 = 1234", and reads and writes
 * them as files. TFxTEFArquivo keeps the lines sorted and free of duplicates, and finds them by
 * key. TFxTEFLinha splits one line into its two numbers and its value, and TFxInformacao converts
 * that value to and from numbers, amounts and dates. Values that cannot be read come back as zero
 * or as an invalid date, while file failures throw EFxTEFArquivo.
 */
#include "tef/TEFLinhas.h"
#include "core/Clock.h"
#include "core/Windows1252.h"
#include "tef/TEFErros.h"

#include <QFile>
#include <QSaveFile>

namespace {
const QString kSeparador = QStringLiteral(" = ");

QString digitos(const QString &s)
{
    QString d;
    for (QChar c : s)
        if (c.isDigit()) d += c;
    return d;
}

// A function-local static, created on first use and shared by Apagar and DefinirFalhaApagar.
TEFArquivos::FalhaApagar &falhaApagar()
{
    static TEFArquivos::FalhaApagar f;
    return f;
}
}

int TFxInformacao::AsInteger() const
{
    bool ok = false;
    const int v = AsString.trimmed().toInt(&ok);
    return ok ? v : 0;
}

// The text counts cents and its separators are dropped: "1.234,56" is read as 123456 cents, that
// is 1234.56, and "5" as 0.05.
Currency TFxInformacao::AsFloat() const
{
    QString s = AsString.trimmed();
    s.remove(QLatin1Char(',')).remove(QLatin1Char('.'));
    bool ok = false;
    const qlonglong centavos = s.toLongLong(&ok);
    // Cents times 100 is the currency's scale; beyond its range the value cannot be read.
    if (!ok || centavos > INT64_MAX / 100 || centavos < INT64_MIN / 100) return Currency();
    return Currency::fromRaw(int64_t(centavos) * 100);
}

// Day, month, year: "25032024" is 25 March 2024. Six digits take the century of the current date,
// so "250324" gives the same day while the clock is in the 2000s.
QDate TFxInformacao::AsDate() const
{
    const QString d = digitos(AsString);
    if (d.size() == 8) return QDate(d.mid(4, 4).toInt(), d.mid(2, 2).toInt(), d.left(2).toInt());
    if (d.size() == 6) {
        const int seculo = Clock::today().year() / 100 * 100;
        return QDate(seculo + d.mid(4, 2).toInt(), d.mid(2, 2).toInt(), d.left(2).toInt());
    }
    return {};
}

QDateTime TFxInformacao::AsTimeStampSQL() const
{
    const QString d = digitos(AsString);
    if (d.size() != 14) return {};
    const QDate data(d.left(4).toInt(), d.mid(4, 2).toInt(), d.mid(6, 2).toInt());
    const QTime hora(d.mid(8, 2).toInt(), d.mid(10, 2).toInt(), d.mid(12, 2).toInt());
    if (!data.isValid() || !hora.isValid()) return {};
    return QDateTime(data, hora);
}

// At least three digits: 0.05 becomes "005" and -0.05 "-005". Zero becomes an empty text, which
// GravaInformacao takes as a line to remove.
void TFxInformacao::SetAsValor(Currency valor)
{
    const int64_t centavos = valor.roundedHalfEven(2).raw() / 100;
    AsString = centavos == 0 ? QString()
                             : (centavos < 0 ? QStringLiteral("-") : QString()) +
                                   QString::number(qAbs(centavos)).rightJustified(3, QLatin1Char('0'));
}

// Only the sequence is cut to three characters: 1234 becomes "123", while an identification of
// 1000 keeps four.
QString FormatarChave(int identificacao, int sequencia)
{
    return QString::number(identificacao).rightJustified(3, QLatin1Char('0')) + QLatin1Char('-') +
           QString::number(sequencia).rightJustified(3, QLatin1Char('0')).left(3);
}

QString TFxTEFLinha::Linha() const
{
    if (!m_linha.isEmpty()) return m_linha;
    if (Identificacao == 0) return {};
    return FormatarChave(Identificacao, Sequencia) + kSeparador + Informacao.AsString;
}

QString TFxTEFLinha::Chave() const
{
    const int p = m_linha.indexOf(QStringLiteral(" ="));
    return p >= 0 ? m_linha.left(p) : FormatarChave(Identificacao, Sequencia);
}

void TFxTEFLinha::SetLinha(const QString &linha)
{
    if (linha == m_linha && !m_linha.isEmpty()) return;
    m_linha = linha;
    Identificacao = 0;
    Sequencia = 0;
    Informacao.AsString.clear();
    // The blank appended finds a line ending in " =" too, which then has an empty value.
    const int p = (linha + QLatin1Char(' ')).indexOf(kSeparador);
    if (p < 0) return;
    const QString chave = linha.left(p);
    // For a line ending in " =" this position lies past the end, and mid() then returns an empty
    // text.
    Informacao.AsString = linha.mid(p + 3);
    // Codes above 999 have more digits before the "-"; shorter keys take three.
    int traco = chave.indexOf(QLatin1Char('-')) + 1;   // 1-based, 0 for none
    // "1000-001" has its dash at position 5, giving 1000 and 1; "002-000" has it at 4. A key
    // without a dash is split as if it were at 4.
    if (traco < 5) traco = 4;
    bool ok = false;
    const int id = chave.left(traco - 1).toInt(&ok);
    Identificacao = ok ? id : 0;
    const int seq = chave.mid(traco, 3).toInt(&ok);
    Sequencia = ok ? seq : 0;
}

void TFxTEFArquivo::AdicionarLinha(const QString &linha)
{
    // Sorted without regard to case; a line already there (same text) is not added twice.
    auto it = std::lower_bound(m_conteudo.begin(), m_conteudo.end(), linha, [](const QString &a, const QString &b) {
        return QString::compare(a, b, Qt::CaseInsensitive) < 0;
    });
    if (it != m_conteudo.end() && QString::compare(*it, linha, Qt::CaseInsensitive) == 0) return;
    // Inserting at the place found keeps the order that the binary search relies on.
    m_conteudo.insert(it, linha);
}

void TFxTEFArquivo::SetConteudo(const QStringList &linhas)
{
    m_conteudo.clear();
    for (const QString &l : linhas) AdicionarLinha(l);
}

// The separator is part of the search, so a key that merely begins another key does not match it.
int TFxTEFArquivo::LocalizarLinha(const QString &chave) const
{
    const QString inicio = chave + kSeparador;
    for (int i = 0; i < m_conteudo.size(); ++i)
        if (m_conteudo.at(i).startsWith(inicio, Qt::CaseInsensitive)) return i;
    return -1;
}

// The old line is removed and the new one inserted, not edited in place, because a new value may
// belong elsewhere in the order. An empty value just deletes the line.
void TFxTEFArquivo::GravaInformacao(const QString &chave, const QString &informacao)
{
    const int i = LocalizarLinha(chave);
    if (i >= 0) m_conteudo.removeAt(i);
    if (!informacao.isEmpty()) AdicionarLinha(chave + kSeparador + informacao);
}

void TFxTEFArquivo::GravaInformacao(int identificacao, int sequencia, const QString &informacao)
{
    GravaInformacao(FormatarChave(identificacao, sequencia), informacao);
}

// Returns the one m_linha shared with GetLinha, so the next call to either overwrites it. A
// missing key yields a line whose value is a single blank, which AsInteger trims and reads as 0.
TFxTEFLinha &TFxTEFArquivo::LeLinha(int identificacao, int sequencia)
{
    const QString chave = FormatarChave(identificacao, sequencia);
    const int i = LocalizarLinha(chave);
    m_linha.SetLinha(i >= 0 ? m_conteudo.at(i) : chave + QStringLiteral(" =  "));
    return m_linha;
}

TFxInformacao TFxTEFArquivo::LeInformacao(int identificacao, int sequencia)
{
    return LeLinha(identificacao, sequencia).Informacao;
}

TFxTEFLinha &TFxTEFArquivo::GetLinha(int index)
{
    m_linha.SetLinha(m_conteudo.at(index));
    return m_linha;
}

void TFxTEFArquivo::GravarArquivo(const QString &nomeArquivo, bool doFlushToDisk) const
{
    // Without lines no file is created, and an existing one of that name stays as it was.
    if (m_conteudo.isEmpty()) return;
    QSaveFile f(nomeArquivo);
    QByteArray dados;
    for (const QString &l : m_conteudo) dados += TextoParaCP1252(l) + "\r\n";
    // QSaveFile writes a temporary file beside the target and renames it over the target on
    // commit, after syncing it to the disk.
    f.setDirectWriteFallback(false);
    // A failure before the commit leaves the previous file intact, because only the temporary one
    // was written.
    if (!f.open(QIODevice::WriteOnly) || f.write(dados) != dados.size() || (doFlushToDisk && !f.flush()) || !f.commit())
        throw EFxTEFArquivo(QStringLiteral("Erro ao gravar o arquivo: %1\r\n%2").arg(nomeArquivo, f.errorString()));
}

// The old lines go first, so a failed read leaves the object empty. Lines end up sorted whatever
// their order in the file.
void TFxTEFArquivo::LeArquivo(const QString &nomeArquivo)
{
    m_conteudo.clear();
    QFile f(nomeArquivo);
    if (!f.exists()) throw EFxTEFArquivo(QStringLiteral("Arquivo: %1 não encontrado").arg(nomeArquivo));
    if (!f.open(QIODevice::ReadOnly))
        throw EFxTEFArquivo(QStringLiteral("Erro ao ler o arquivo: %1\r\n%2").arg(nomeArquivo, f.errorString()));
    const QByteArray dados = f.readAll();
    for (QByteArray linha : dados.split('\n')) {
        // Splitting at LF and dropping a final CR accepts both kinds of line ending.
        if (linha.endsWith('\r')) linha.chop(1);
        if (!linha.isEmpty()) AdicionarLinha(CP1252ParaTexto(linha));
    }
}

namespace TEFArquivos {
// The hook can make a deletion fail on purpose: when it returns true the file is not touched.
// Removing a file that does not exist also returns false.
bool Apagar(const QString &arquivo)
{
    if (falhaApagar() && falhaApagar()(arquivo)) return false;
    return QFile::remove(arquivo);
}
void DefinirFalhaApagar(FalhaApagar falha) { falhaApagar() = std::move(falha); }
}
