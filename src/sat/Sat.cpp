/*
 * Holds the program's SAT/MF-e interface pointer and the factory that creates a back-end from the
 * configured equipment number. Back-ends register a creator under their number, and GetTSat looks
 * up the current number and runs the matching creator. Also here are the paths of CF-e kept apart
 * and the display texts of the status enums.
 */
#include "sat/Sat.h"
#include "core/AppPaths.h"
#include "core/ClassErrors.h"
#include "sat/ConfigSat.h"

#include <QHash>

std::shared_ptr<ISat> InstanciaSat;

QString PastaCFeNaoGravado() { return AppPaths::file(QStringLiteral("SAT/xml-nao-gravado")); }

QString ArquivoCFeNaoGravado(const QString &chave) { return PastaCFeNaoGravado() + QLatin1Char('/') + chave + QStringLiteral("-cfe.xml"); }

namespace {
QHash<int, TSatFactory::Criador> &criadores()
{
    // Built on first use, so a back-end registering during static initialisation finds the map
    // ready whatever the order of the source files.
    static QHash<int, TSatFactory::Criador> c;
    return c;
}
std::function<int()> g_equipamento;
}

QString TSatStatus::StatusLanToStr(TSatStatusLan v)
{
    return v == TSatStatusLan::sslCONECTADO ? QStringLiteral("Conectado") : QStringLiteral("Não Conectado");
}

QString TSatStatus::NivelBateriaToStr(TSatNivelBateria v)
{
    switch (v) {
    case TSatNivelBateria::snbALTO: return QStringLiteral("Alto");
    case TSatNivelBateria::snbMEDIO: return QStringLiteral("Médio");
    default: return QStringLiteral("Baixo");
    }
}

QString TSatStatus::EstadoOperacaoToStr(TSatEstadoOperacao v)
{
    switch (v) {
    case TSatEstadoOperacao::sepDESBLOQUEADO: return QStringLiteral("Desbloqueado");
    case TSatEstadoOperacao::sepBLOQUEIO_SEFAZ: return QStringLiteral("Bloqueio SEFAZ");
    case TSatEstadoOperacao::sepBLOQUEIO_CONTRIBUINTE: return QStringLiteral("Bloqueio contribuinte");
    case TSatEstadoOperacao::sepBLOQUEIO_AUTONOMO: return QStringLiteral("Bloqueio autonomo");
    default: return QStringLiteral("BLoqueio desativação");
    }
}

void TSatFactory::Registrar(int equipamento, Criador criador)
{
    // Registering a number again replaces its earlier creator.
    if (criador)
        criadores().insert(equipamento, std::move(criador));
    else
        criadores().remove(equipamento);
}
void TSatFactory::SetEquipamento(std::function<int()> leitor) { g_equipamento = std::move(leitor); }

std::shared_ptr<ISat> TSatFactory::GetTSat()
{
    try {
        // An empty reader, the starting state, falls back to the stored setting; passing one to
        // SetEquipamento restores that.
        const int equipamento = g_equipamento ? g_equipamento() : TConfigSATBlo::GetInstance().Sat().EquipamentoSAT();
        if (equipamento == 0) return nullptr;
        const auto it = criadores().constFind(equipamento);
        // The creator runs on every call and InstanciaSat is not touched; storing the result is up
        // to the caller.
        return it == criadores().constEnd() ? nullptr : (*it)();
    } catch (const EMavoError &e) {
        // Errors from the setting and from the creator both arrive here and leave as plain
        // EMavoError, so a handler for a derived class won't match them.
        throw EMavoError(QStringLiteral("TSatFactory.GetTSat: ") + e.message());
    } catch (const std::exception &e) {
        throw EMavoError(QStringLiteral("TSatFactory.GetTSat: ") + QString::fromLocal8Bit(e.what()));
    }
}
