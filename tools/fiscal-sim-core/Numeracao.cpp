/*
 * Answers which numbers of a series are already taken, by scanning the state's "notas" and
 * "inutilizacoes" records in full. Both searches match issuer, model and series first and then
 * compare numbers, with both ends of the range included.
 */
#include "Numeracao.h"

#include <QJsonValue>

namespace fsim {
namespace {

// Numbers are kept as JSON numbers in notes and as the request's text in voided ranges.
qint64 numero(const QJsonValue &v) { return v.isString() ? v.toString().toLongLong() : qint64(v.toDouble()); }

} // namespace

// A single number is asked for with ini equal to fin; ini above fin finds nothing.
QList<QJsonObject> notasNaFaixa(const Estado &estado, const QString &cnpj, int mod, int serie, qint64 ini, qint64 fin)
{
    QList<QJsonObject> out;
    for (const QJsonObject &n : estado.registros("notas")) {
        const qint64 nNF = numero(n.value("nNF"));
        if (n.value("cnpj").toString() == cnpj && numero(n.value("modelo")) == mod && numero(n.value("serie")) == serie &&
            nNF >= ini && nNF <= fin)
            out << n;
    }
    return out;
}

std::optional<QJsonObject> faixaInutilizada(const Estado &estado, const QString &cnpj, int mod, int serie, qint64 ini,
                                            qint64 fin)
{
    for (const QJsonObject &f : estado.registros("inutilizacoes")) {
        // Two ranges overlap when each starts no later than the other ends: voided 10-20 against
        // 15-30 passes, as 10 <= 30 and 20 >= 15. The first match is returned.
        if (f.value("cnpj").toString() == cnpj && numero(f.value("mod")) == mod && numero(f.value("serie")) == serie &&
            numero(f.value("nNFIni")) <= fin && numero(f.value("nNFFin")) >= ini)
            return f;
    }
    return std::nullopt;
}

} // namespace fsim
