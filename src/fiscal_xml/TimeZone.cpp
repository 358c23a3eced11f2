/*
 * Works out which UTC offset a fiscal date-time gets and writes it as text such as "-03:00". The
 * mode held in a TTimeZoneConf decides the source: the machine's offset, a fixed text, or a table
 * by state with summer time. FusoHorarioUF reads the shared instance, while DataHoraNaRegra and
 * DataHoraDoMovimento take the configuration as an argument and move an instant to the resulting
 * offset. Two locks are in play, one for the replaceable system provider and one in each
 * configuration, and no method here holds both at once.
 */
#include "fiscal_xml/TimeZone.h"
#include "core/Clock.h"
#include "core/ConfigTable.h"
#include "fiscal_xml/DataHoraNaRegra.h"
#include "fiscal_xml/FxDFeException.h"
#include <QStringList>
#include <mutex>

namespace {
// A function-local static is built on first use, so the lock exists even when a static initialiser
// elsewhere asks for the offset early.
std::mutex &mutexProvedor()
{
    static std::mutex m;
    return m;
}

// Read or replace it only with mutexProvedor() held; an empty function means the machine's own
// offset.
TProvedorFusoSistema &provedor()
{
    static TProvedorFusoSistema p;
    return p;
}

QString formatarFuso(int minutos)
{
    // The sign is taken before the split because hours alone would lose it: -30 gives "-00:30",
    // and -180 gives "-03:00".
    const QChar sinal = minutos < 0 ? QLatin1Char('-') : QLatin1Char('+');
    const int a = std::abs(minutos);
    return QStringLiteral("%1%2:%3").arg(sinal).arg(a / 60, 2, 10, QLatin1Char('0')).arg(a % 60, 2, 10, QLatin1Char('0'));
}

QDate pascoa(int y)
{
    // Gauss's Easter method. For 2018, a = 100 % 30 = 10 and b = 77 % 7 = 0; the sum 10 is not
    // below 10, so the result is 1 April.
    const int a = (19 * (y % 19) + 24) % 30;
    const int b = (2 * (y % 4) + 4 * (y % 7) + 6 * a + 5) % 7;
    if (a + b < 10)
        return QDate(y, 3, 22 + a + b);
    return QDate(y, 4, a + b - 9);
}

QDate domingo(int ano, int mes, int ordem)
{
    // Finds the first Sunday of the month, then adds whole weeks. For October 2017 with ordem 3,
    // the 1st is a Sunday and the result is the 15th.
    QDate d(ano, mes, 1);
    while (d.dayOfWeek() != Qt::Sunday)
        d = d.addDays(1);
    return d.addDays(7 * (ordem - 1));
}

// "-03:00" as minutes east of UTC (-180).
int minutosDoFuso(const QString &fuso)
{
    // Reads fixed positions, so the text must have the "-03:00" shape. The sign is applied to the
    // whole sum: "-03:30" gives -210, not -150.
    const int minutos = fuso.mid(1, 2).toInt() * 60 + fuso.mid(4, 2).toInt();
    return fuso.startsWith(QLatin1Char('-')) ? -minutos : minutos;
}

bool inteiroEm(const QString &s, int min, int max)
{
    bool ok = false;
    const int v = s.toInt(&ok);
    // ok has to be tested, since a failed toInt yields 0, a value inside both ranges used below.
    return ok && v >= min && v <= max;
}
} // namespace

void DefinirProvedorFusoSistema(TProvedorFusoSistema p)
{
    std::lock_guard<std::mutex> lock(mutexProvedor());
    provedor() = std::move(p);
}

QString FusoHorarioSistema()
{
    int minutos;
    {
        std::lock_guard<std::mutex> lock(mutexProvedor());
        // The provider runs with the lock held. It must not call FusoHorarioSistema or
        // DefinirProvedorFusoSistema, because std::mutex is not recursive and the thread would
        // block itself.
        minutos = provedor() ? provedor()() : QDateTime::currentDateTime().offsetFromUtc() / 60;
    }
    return formatarFuso(minutos);
}

void TTimeZoneConf::setModoDeteccao(TTimeZoneModoDeteccao modo)
{
    // Read before m_mutex is taken, so that the provider never runs under the configuration's
    // lock.
    const QString sistema = FusoHorarioSistema();
    std::lock_guard<std::mutex> lock(m_mutex);
    if (modo == m_modo)
        return;
    m_modo = modo;
    // Keeps the rule that m_tz is empty in every mode but tzManual, and filled on entry to
    // tzManual.
    if (modo != tzManual)
        m_tz.clear();
    else if (m_tz.isEmpty())
        m_tz = sistema;
}

void TTimeZoneConf::setTimeZoneStr(const QString &tz)
{
    const QString sistema = FusoHorarioSistema();
    std::lock_guard<std::mutex> lock(m_mutex);
    if (tz == m_tz)
        return;
    if (m_modo != tzManual) {
        m_tz.clear();
        return;
    }
    if (tz.trimmed().isEmpty()) {
        m_tz = sistema;
        return;
    }
    // The length comes first because the checks below index positions 0 and 3 and cut out
    // two-character parts.
    if (tz.size() != 6)
        throw EFxDFeException(QStringLiteral("Tamanho de TimeZone deve ser 6. Ex: -03:00"));
    if (tz[0] != QLatin1Char('+') && tz[0] != QLatin1Char('-'))
        throw EFxDFeException(QStringLiteral("Primeiro caractere deve ser \"+,-\". Ex: -03:00"));
    if (tz[3] != QLatin1Char(':'))
        throw EFxDFeException(QStringLiteral("Quarto caractere deve ser \":\". Ex: -03:00"));
    if (!inteiroEm(tz.mid(1, 2), -11, 14))
        throw EFxDFeException(QStringLiteral("Hora deve estar entre -11 a +14. Ex: -03:00"));
    if (!inteiroEm(tz.mid(4, 2), 0, 59))
        throw EFxDFeException(QStringLiteral("Minuto deve estar entre 0 a 59. Ex: -03:00"));
    // Reached only after every check has passed, so an exception leaves the previous offset in
    // place.
    m_tz = tz;
}

void TTimeZoneConf::Assign(const TTimeZoneConf &origem)
{
    // Self-assignment would gain nothing, so it leaves before any lock is taken.
    if (&origem == this)
        return;
    TTimeZoneModoDeteccao modo;
    QString tz;
    {
        // The source is copied under its own lock, which is released before this object's is
        // taken. Two threads assigning a pair of objects to each other therefore cannot deadlock.
        std::lock_guard<std::mutex> lock(origem.m_mutex);
        modo = origem.m_modo;
        tz = origem.m_tz;
    }
    std::lock_guard<std::mutex> lock(m_mutex);
    m_modo = modo;
    m_tz = tz;
}

TTimeZoneModoDeteccao TTimeZoneConf::ModoDeteccao() const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_modo;
}

QString TTimeZoneConf::TimeZoneStr() const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_tz;
}

TTimeZoneConf &ObterTimeZoneConf()
{
    static TTimeZoneConf conf;   // created once, thread-safe
    return conf;
}

bool HorarioDeVeraoUF(const QString &uf, const QDateTime &dataHora)
{
    static const QStringList ufs = {QStringLiteral("MT"), QStringLiteral("MS"), QStringLiteral("GO"),
                                    QStringLiteral("MG"), QStringLiteral("ES"), QStringLiteral("RJ"),
                                    QStringLiteral("SP"), QStringLiteral("PR"), QStringLiteral("SC"),
                                    QStringLiteral("RS"), QStringLiteral("DF")};
    // The match is exact, so uf must already be trimmed and in upper case, as fusoDaRegra passes
    // it.
    if (!dataHora.isValid() || !ufs.contains(uf))
        return false;
    const QDate d = dataHora.date();
    // A season is named by the year it starts in, so months before October belong to the previous
    // year's: January 2018 gives y = 2017, the season from 15 October 2017 to 18 February 2018.
    const int y = d.month() < 10 ? d.year() - 1 : d.year();
    if (y >= 2019)
        return false;   // no start from 2019 on
    const QDate inicio = y < 2018 ? domingo(y, 10, 3) : QDate(2018, 11, 4);
    if (y + 1 >= 2020)
        return false;
    QDate fim = domingo(y + 1, 2, 3);
    // 49 days before Easter is Carnival Sunday; when the end falls on it, the end moves a week. In
    // 2015 both are 15 February, so summer time ends on the 22nd.
    if (fim == pascoa(y + 1).addDays(-47 - 2))
        fim = fim.addDays(7);
    // From the start of the first day to the start of the last day, both included; compared on
    // the wall-clock parts so that no zone rule of the machine moves the bounds.
    const QTime h = dataHora.time();
    return d >= inicio && (d < fim || (d == fim && h == QTime(0, 0)));
}

QString FusoDaDataHora(const QDateTime &dataHora)
{
    if (!dataHora.isValid() || (dataHora.timeSpec() != Qt::OffsetFromUTC && dataHora.timeSpec() != Qt::TimeZone))
        return QString();
    return formatarFuso(dataHora.offsetFromUtc() / 60);
}

QString FusoParaEscrita(const QString &uf, const QDateTime &dataHora)
{
    const QString proprio = FusoDaDataHora(dataHora);
    return proprio.isEmpty() ? FusoHorarioUF(uf, dataHora) : proprio;
}

namespace {
// The offset text of the state at the moment by the mode of `conf`.
QString fusoDaRegra(const TTimeZoneConf &conf, const QString &uf_, const QDateTime &dataHora)
{
    // Only tzTabelaUF goes on to the state table; the other two modes ignore uf and the moment.
    switch (conf.ModoDeteccao()) {
    case tzSistema:
        return FusoHorarioSistema();
    case tzManual:
        return conf.TimeZoneStr();
    case tzTabelaUF:
        break;
    }
    QString uf = uf_.trimmed().toUpper();
    // No state, or code 90 or 91, is treated as DF, summer time included.
    if (uf.isEmpty() || uf == QLatin1String("90") || uf == QLatin1String("91"))
        uf = QStringLiteral("DF");
    static const QStringList menos4 = {QStringLiteral("AM"), QStringLiteral("RR"), QStringLiteral("RO"),
                                       QStringLiteral("MT"), QStringLiteral("MS")};
    static const QStringList menos3 = {
        QStringLiteral("AP"), QStringLiteral("PA"), QStringLiteral("MA"), QStringLiteral("PI"), QStringLiteral("TO"),
        QStringLiteral("GO"), QStringLiteral("CE"), QStringLiteral("RN"), QStringLiteral("PB"), QStringLiteral("PE"),
        QStringLiteral("AL"), QStringLiteral("SE"), QStringLiteral("BA"), QStringLiteral("MG"), QStringLiteral("ES"),
        QStringLiteral("RJ"), QStringLiteral("SP"), QStringLiteral("PR"), QStringLiteral("SC"), QStringLiteral("RS"),
        QStringLiteral("DF")};
    const bool verao = HorarioDeVeraoUF(uf, dataHora);
    if (menos4.contains(uf))
        return verao ? QStringLiteral("-03:00") : QStringLiteral("-04:00");
    if (menos3.contains(uf))
        return verao ? QStringLiteral("-02:00") : QStringLiteral("-03:00");
    if (uf == QLatin1String("AC"))
        return QStringLiteral("-05:00");
    // An unknown state gets a fixed offset, with no summer time.
    return QStringLiteral("-03:00");
}
} // namespace

QString FusoHorarioUF(const QString &uf, const QDateTime &dataHora) { return fusoDaRegra(ObterTimeZoneConf(), uf, dataHora); }

TTimeZoneConf FusoDasNotas(TConexao &conexao)
{
    TTimeZoneConf conf;
    bool ok = false;
    const int modo = ConfigTexto(GetConfig(QStringLiteral("NFe"), QStringLiteral("ModoFusoHorario"), QStringLiteral("0"), conexao))
                         .trimmed()
                         .toInt(&ok);
    // Only the number 1 selects the state table; other or non-numeric text falls to the system
    // mode. The result is a separate object, so the shared configuration stays untouched.
    conf.setModoDeteccao(ok && modo == 1 ? tzTabelaUF : tzSistema);
    return conf;
}

QDateTime DataHoraNaRegra(const TTimeZoneConf &conf, const QString &uf, const QDateTime &instante)
{
    if (!instante.isValid() || conf.ModoDeteccao() == tzSistema) return instante;
    // The table's summer time is read on Brasília's date of the instant, as the rules were set.
    const QString fuso = fusoDaRegra(conf, uf, instante.toOffsetFromUtc(-3 * 3600));
    // The instant stays the same and only its wall clock moves: 12:00 at -03:00 becomes 11:00 at
    // -04:00.
    return instante.toOffsetFromUtc(minutosDoFuso(fuso) * 60);
}

QDateTime DataHoraDoMovimento(const TTimeZoneConf &conf, const QString &uf, const QDate &data, const QTime &hora)
{
    if (!data.isValid()) return QDateTime();
    // An invalid time counts as midnight, and the parts are read at the offset Clock::now()
    // carries before the rule converts them.
    const QDateTime instante(data, hora.isValid() ? hora : QTime(0, 0), Qt::OffsetFromUTC, Clock::now().offsetFromUtc());
    return DataHoraNaRegra(conf, uf, instante);
}
