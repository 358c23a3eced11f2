/*
 * Keeps the list of card transactions in an INI file, pads fields to fixed widths, and builds the
 * card client for the configured type at start-up. Client creators and the payment-lookup service
 * are registered in function-local statics, so registration has to come before GetTTEF, which
 * reads both. GetTTEF creates the client, then runs its day-opening calls in an order that depends
 * on the type. For type 0 with a lookup service, unfinished payments left in the file are first
 * confirmed, undone or kept according to what the service answers. In the other cases the file is
 * loaded into the client's own list.
 */
#include "tef/TEF.h"
#include "core/AppPaths.h"
#include "core/ClassErrors.h"
#include "core/ConfigIni.h"
#include "core/Conversion.h"
#include "core/ErrorReport.h"
#include "core/InstallSettings.h"
#include "core/Mensagens.h"
#include "core/StringUtils.h"
#include "core/VersionInfo.h"
#include "tef/DPOS.h"

#include <QFile>
#include <QHash>
#include <QSaveFile>

// GetTTEF returns its client to the caller and does not set this pointer.
std::shared_ptr<ATEF> InstanciaTEF;

namespace {
// Win32 MessageBox icon flags, passed as the third argument of MsgBox.
constexpr int MB_ICONWARNING = 48, MB_ICONINFORMATION = 64;

// Built on first call, so a creator registered from another unit's static initialiser works
// whatever the initialisation order.
QHash<int, TTEFFactory::Criador> &criadores()
{
    static QHash<int, TTEFFactory::Criador> c;
    return c;
}
}

// Takes ownership and returns the zero-based position of the new entry.
int TListaTransacoesEfetuadas::Add(std::unique_ptr<TTransacaoEfetuada> t)
{
    fItens.push_back(std::move(t));
    return int(fItens.size()) - 1;
}

// An entry is pending while ImpressoCCD is false; an empty list has none.
bool TListaTransacoesEfetuadas::Pendentes() const
{
    for (const auto &t : fItens)
        if (!t->ImpressoCCD) return true;
    return false;
}

// Removes only the file; the entries in memory stay. The path is empty until a read or write has
// resolved it, and then nothing is removed.
void TListaTransacoesEfetuadas::ApagaArquivo()
{
    if (!ArquivoDeDados.isEmpty()) QFile::remove(ArquivoDeDados);
}

namespace {
const QString kArquivoLista = QStringLiteral("ListaTransacoesEfetuadas.ini");

// A receipt's lines as one INI value: joined by line feeds, then backslash, CR and LF escaped.
QString escaparLinhas(const QStringList &linhas)
{
    QString out;
    const QString texto = linhas.join(QLatin1Char('\n'));
    for (QChar c : texto) {
        // The backslash is doubled so that a backslash followed by "n" in a receipt does not come
        // back as a line break.
        if (c == QLatin1Char('\\')) out += QStringLiteral("\\\\");
        else if (c == QLatin1Char('\n')) out += QStringLiteral("\\n");
        else if (c == QLatin1Char('\r')) out += QStringLiteral("\\r");
        else out += c;
    }
    return out;
}

// Reverses escaparLinhas: the value a\\b\nc becomes the two lines a\b and c.
QStringList desescaparLinhas(const QString &valor)
{
    // Splitting an empty string would give one empty line, not an empty list. A receipt made of a
    // single empty line therefore also reads back as an empty list.
    if (valor.isEmpty()) return {};
    QString texto;
    for (qsizetype i = 0; i < valor.size(); ++i) {
        const QChar c = valor.at(i);
        if (c == QLatin1Char('\\') && i + 1 < valor.size()) {
            // Consumes the escaped character too, so the second half of a doubled backslash is not
            // taken for a new escape. A character other than n or r stands for itself, and a lone
            // backslash at the end is kept.
            const QChar n = valor.at(++i);
            texto += n == QLatin1Char('n') ? QLatin1Char('\n') : n == QLatin1Char('r') ? QLatin1Char('\r') : n;
        } else {
            texto += c;
        }
    }
    return texto.split(QLatin1Char('\n'));
}

// Sections and keys of an INI text, both without regard to case.
QHash<QString, QHash<QString, QString>> lerIni(const QByteArray &dados)
{
    QHash<QString, QHash<QString, QString>> secoes;
    QString secao;
    for (QString linha : QString::fromUtf8(dados).split(QLatin1Char('\n'))) {
        if (linha.endsWith(QLatin1Char('\r'))) linha.chop(1);
        const QString t = linha.trimmed();
        // Tested on the whole trimmed line: a receipt value ending in "]" is not mistaken for a
        // section, because its key comes first.
        if (t.startsWith(QLatin1Char('[')) && t.endsWith(QLatin1Char(']'))) {
            secao = t.mid(1, t.size() - 2).trimmed().toLower();
            continue;
        }
        const qsizetype eq = linha.indexOf(QLatin1Char('='));
        // Only the first "=" separates, so values may contain more. The key is trimmed but the
        // value is not, which keeps the leading spaces of receipt lines. A repeated key keeps its
        // last value.
        if (eq > 0) secoes[secao].insert(linha.left(eq).trimmed().toLower(), linha.mid(eq + 1));
    }
    return secoes;
}

// Missing, malformed or overflowing text counts as 0.
int inteiro(const QString &s)
{
    bool ok = false;
    const int v = s.trimmed().toInt(&ok);
    return ok ? v : 0;
}

// Stores the default path in the caller's string, so later reads, writes and ApagaArquivo act on
// the same file.
QString arquivoDaLista(QString &caminho)
{
    if (caminho.isEmpty()) caminho = AppPaths::file(kArquivoLista);
    return caminho;
}
}

// Rewrites the whole file from memory: QTDE first, then one section per entry, numbered from 0 as
// LerArquivo expects. An empty list still writes a file with QTDE=0.
void TListaTransacoesEfetuadas::GravarArquivo()
{
    const QString caminho = arquivoDaLista(ArquivoDeDados);
    QString ini = QStringLiteral("[GERAL]\r\nQTDE=%1\r\n").arg(Count());
    for (int i = 0; i < Count(); ++i) {
        const TTransacaoEfetuada &t = *fItens.at(size_t(i));
        // A decimal comma whatever the machine's locale; readers take either separator.
        const QString valor = t.ValorOperacao.toPlainString().replace(QLatin1Char('.'), QLatin1Char(','));
        ini += QStringLiteral("[%1]\r\n").arg(i);
        ini += QStringLiteral("NumeroControle=") + t.NumeroControle + QStringLiteral("\r\n");
        ini += QStringLiteral("COO=%1\r\n").arg(t.COO);
        ini += QStringLiteral("FormaPgto=") + t.FormaPgto + QStringLiteral("\r\n");
        ini += QStringLiteral("Comprovante1Via=") + escaparLinhas(t.Comprovante1Via) + QStringLiteral("\r\n");
        ini += QStringLiteral("Comprovante2Via=") + escaparLinhas(t.Comprovante2Via) + QStringLiteral("\r\n");
        ini += QStringLiteral("QtdeParcelas=%1\r\n").arg(t.QtdeParcelas);
        ini += QStringLiteral("ValorOperacao=") + valor + QStringLiteral("\r\n");
        ini += QStringLiteral("ImpressoCCD=") + (t.ImpressoCCD ? QStringLiteral("1") : QStringLiteral("0")) + QStringLiteral("\r\n");
        ini += QStringLiteral("Tipo=%1\r\n").arg(int(t.Tipo));
    }
    // The new file is written beside the old one, synced and renamed over it: a crash leaves
    // either list whole.
    QSaveFile f(caminho);
    const QByteArray dados = ini.toUtf8();
    if (!f.open(QIODevice::WriteOnly) || f.write(dados) != dados.size() || !f.commit())
        throw EMavoError(QStringLiteral("Não foi possível gravar o arquivo %1:\r%2").arg(caminho, f.errorString()));
}

// For callers that must go on when the disk fails: every exception becomes a false result, shown
// to the operator only if `avisar` is set.
bool TListaTransacoesEfetuadas::GravarArquivoAvisando(const QString &aviso, bool avisar)
{
    try {
        GravarArquivo();
        return true;
    } catch (...) {
        if (avisar) MsgBox(aviso + QLatin1Char('\r') + ErrorReport::textOf(std::current_exception()), QStringLiteral("TEF"), MB_ICONWARNING);
        return false;
    }
}

// Appends to the entries already in memory, so a second call would duplicate them. A file that
// does not exist counts as an empty list; one that cannot be opened throws.
void TListaTransacoesEfetuadas::LerArquivo()
{
    QFile f(arquivoDaLista(ArquivoDeDados));
    if (!f.exists()) return;
    if (!f.open(QIODevice::ReadOnly))
        throw EMavoError(QStringLiteral("Não foi possível ler o arquivo %1:\r%2").arg(f.fileName(), f.errorString()));
    const auto ini = lerIni(f.readAll());
    // QTDE decides how many sections are read; sections numbered beyond it are ignored.
    const int qtde = inteiro(ini.value(QStringLiteral("geral")).value(QStringLiteral("qtde")));
    for (int i = 0; i < qtde; ++i) {
        const QHash<QString, QString> s = ini.value(QString::number(i));
        auto t = std::make_unique<TTransacaoEfetuada>();
        t->NumeroControle = s.value(QStringLiteral("numerocontrole"));
        t->COO = inteiro(s.value(QStringLiteral("coo")));
        t->FormaPgto = s.value(QStringLiteral("formapgto"));
        t->Comprovante1Via = desescaparLinhas(s.value(QStringLiteral("comprovante1via")));
        t->Comprovante2Via = desescaparLinhas(s.value(QStringLiteral("comprovante2via")));
        t->QtdeParcelas = inteiro(s.value(QStringLiteral("qtdeparcelas")));
        const QString valor = s.value(QStringLiteral("valoroperacao")).trimmed();
        // If Currency cannot parse the text, the comma becomes a point and it is read as a double:
        // "12,50" gives 12.5. Text that fails both ways leaves a default Currency.
        if (!Currency::tryParse(valor, t->ValorOperacao)) {
            bool ok = false;
            const double d = QString(valor).replace(QLatin1Char(','), QLatin1Char('.')).toDouble(&ok);
            t->ValorOperacao = ok ? Currency::fromDouble(d) : Currency();
        }
        t->ImpressoCCD = inteiro(s.value(QStringLiteral("impressoccd"))) != 0;
        const int tipo = inteiro(s.value(QStringLiteral("tipo")));
        // The range is checked before the cast so that a damaged number cannot produce a value
        // outside the enum.
        t->Tipo = tipo >= 0 && tipo <= int(TTipoTransacao::ttPrivateLabel) ? TTipoTransacao(tipo) : TTipoTransacao::ttCredito;
        Add(std::move(t));
    }
}

QString ATEF::FormataTexto(const QString &texto, int largura) { return texto.left(largura).leftJustified(largura, QLatin1Char(' ')); }

// Left-pads with zeros: 42 in width 5 gives "00042". Longer numbers keep their leftmost digits, so
// the width must hold the largest number expected.
QString ATEF::FormataNumero(qint64 numero, int largura)
{
    return QString::number(numero).left(largura).rightJustified(largura, QLatin1Char('0'));
}

// The cut and the padding apply to what RemoverCaracteresEspeciais leaves of the text, not to the
// original text.
QString ATEF::FormataValor(int largura, int decimais, Currency valor)
{
    return RemoverCaracteresEspeciais(valor.toString(decimais), false).left(largura).rightJustified(largura, QLatin1Char('0'));
}

namespace {
std::shared_ptr<IPagamentosTEF> &servicoPagamentos()
{
    static std::shared_ptr<IPagamentosTEF> s;
    return s;
}

// DPOS at start-up, with the sales asked: each unconfirmed payment of the file a sale records is
// confirmed; then, unless one could not be asked, the library undoes the rest (and whatever it
// holds that the file never listed). The operator is told of each; the file keeps only those still
// unknown, and the client's list starts empty.
void conferirPendentesDPOS(ATEF &tef, IPagamentosTEF &pagamentos)
{
    TListaTransacoesEfetuadas arquivo;
    arquivo.LerArquivo();
    // A confirmation that never reached the library is asked about like the file's pending ones
    // (the library's undo confirms it first in any case: its sale recorded it).
    const int doArquivo = arquivo.Count();
    TListaTransacoesEfetuadas devidas;
    TDPOS::LerConfirmacoesDevidas(devidas);
    for (int i = 0; i < devidas.Count(); ++i) {
        // A file entry already marked ImpressoCCD does not count as listed, since the loop below
        // skips it and the owed confirmation would never be asked about.
        bool listada = false;
        for (int j = 0; j < doArquivo; ++j)
            if (arquivo[j]->NumeroControle == devidas[i]->NumeroControle && !arquivo[j]->ImpressoCCD) listada = true;
        if (!listada) arquivo.Add(std::make_unique<TTransacaoEfetuada>(*devidas[i]));
    }
    TListaTransacoesEfetuadas retidas;
    // Shares the path so that the kept entries overwrite the file just read.
    retidas.ArquivoDeDados = arquivo.ArquivoDeDados;
    QStringList avisos;
    QList<int> desfazer;
    for (int i = 0; i < arquivo.Count(); ++i) {
        TTransacaoEfetuada &t = *arquivo[i];
        if (t.ImpressoCCD) continue;
        qint64 idVenda = 0;
        IPagamentosTEF::TSituacao s = pagamentos.Consultar(t.NumeroControle, t.ValorOperacao, idVenda);
        if (s == IPagamentosTEF::TSituacao::Registrado) {
            // A confirmation the library refuses finds it no longer open: confirmed before the run
            // that made it could note so. Either way the sale records it and nothing undoes it.
            try {
                tef.Confirmacao(t.Tipo, t.NumeroControle);
            } catch (...) {
            }
        }
        if (s == IPagamentosTEF::TSituacao::Ausente) {
            // Positions from `doArquivo` on came from the owed confirmations. Those are neither
            // announced as undone nor put back in the file when absent; file entries wait until
            // the loop shows whether undoing is possible.
            if (i < doArquivo) desfazer << i;
            continue;
        }
        if (s == IPagamentosTEF::TSituacao::SemResposta) {
            auto copia = std::make_unique<TTransacaoEfetuada>(t);
            retidas.Add(std::move(copia));
        }
        avisos << IPagamentosTEF::Texto(s, t.NumeroControle, t.ValorOperacao, idVenda);
    }
    if (retidas.Count() == 0) {
        // Runs after the loop has confirmed the registered payments, and before the file is
        // erased: an exception here leaves the list on disk for the next start.
        tef.FinalizaTransacao();
        for (int i : desfazer)
            avisos << IPagamentosTEF::Texto(IPagamentosTEF::TSituacao::Ausente, arquivo[i]->NumeroControle,
                                            arquivo[i]->ValorOperacao, 0);
        arquivo.ApagaArquivo();
    } else {
        // The library undoes all or nothing: with one unknown, the absent ones wait too.
        for (int i : desfazer) {
            // With one payment registered, one absent and one unanswered, the first is confirmed,
            // the file keeps the other two, and both are announced as pending.
            retidas.Add(std::make_unique<TTransacaoEfetuada>(*arquivo[i]));
            avisos << IPagamentosTEF::Texto(IPagamentosTEF::TSituacao::SemResposta, arquivo[i]->NumeroControle,
                                            arquivo[i]->ValorOperacao, 0);
        }
        retidas.GravarArquivoAvisando(QString::fromUtf8(kAvisoArquivoTEF));
    }
    // Shown only once the library and the file are settled, so an open dialog holds up neither.
    for (const QString &a : avisos) MsgBox(a, QStringLiteral("TEF"), MB_ICONINFORMATION);
}
}

// Replaces the previous service; a null pointer leaves none, which GetTTEF handles by its other
// branch.
void IPagamentosTEF::Registrar(std::shared_ptr<IPagamentosTEF> servico) { servicoPagamentos() = std::move(servico); }

std::shared_ptr<IPagamentosTEF> IPagamentosTEF::Instancia() { return servicoPagamentos(); }

QString IPagamentosTEF::Texto(TSituacao situacao, const QString &nsu, Currency valor, qint64 idVenda)
{
    const QString transacao =
        QStringLiteral("A transação TEF %1 (R$ %2)").arg(nsu.trimmed(), CurrencyToTextFmt(valor, TFloatFormat::ffNumber, 2));
    switch (situacao) {
    case TSituacao::Registrado: return transacao + QStringLiteral(" da venda %1 foi confirmada.").arg(idVenda);
    case TSituacao::Ausente: return transacao + QStringLiteral(" foi desfeita: nenhuma venda a registra.");
    // Leaves the switch for the pending wording below, which does not use `idVenda`.
    case TSituacao::SemResposta: break;
    }
    return transacao + QStringLiteral(" ficou pendente: o banco de dados não respondeu.");
}

// A later registration for the same type replaces the earlier one, and an empty function removes
// it.
void TTEFFactory::Registrar(int tipo, Criador criador)
{
    if (criador) criadores().insert(tipo, std::move(criador));
    else criadores().remove(tipo);
}

// Returns null when the configured type has no creator or its creator yields nothing, so callers
// must check. Any exception is rethrown as EMavoError with this method's name in front.
std::shared_ptr<ATEF> TTEFFactory::GetTTEF()
{
    try {
        const int tipo = TConfigIni::GetInstance().TEF().Tipo();
        const auto it = criadores().constFind(tipo);
        if (it == criadores().constEnd()) return nullptr;
        std::shared_ptr<ATEF> tef = (*it)();
        if (!tef) return nullptr;
        const QString nome = InstallSettings::value(QLatin1String(ChaveSoftwareHouse));
        const QString versao = GetFileVersion(ExecutavelPrograma());
        if (tipo == 0) {
            if (const std::shared_ptr<IPagamentosTEF> pagamentos = IPagamentosTEF::Instancia()) {
                conferirPendentesDPOS(*tef, *pagamentos);
                tef->InicializaDia();
            } else {
                // With no service to ask about sales, FinalizaTransacao runs without consulting
                // the file, whose entries are loaded only after the day is opened.
                tef->FinalizaTransacao();
                tef->InicializaDia();
                tef->GetTransacoesEfetuadas().LerArquivo();
            }
            tef->IdentificacaoAutomacaoComercial(nome, versao);
        } else {
            tef->IdentificacaoAutomacaoComercial(nome, versao);
            tef->InicializaDia();
            tef->GetTransacoesEfetuadas().LerArquivo();
        }
        return tef;
    } catch (...) {
        throw EMavoError(QStringLiteral("TTEFFactory.GetTTEF: ") + ErrorReport::textOf(std::current_exception()));
    }
}
