#include "sat/Sat.h"
#include "core/ClassErrors.h"
#include "core/ConfigSat.h"

#include <QHash>

std::shared_ptr<ISat> InstanciaSat;

namespace {
QHash<int, TSatFactory::Criador> &criadores()
{
    static QHash<int, TSatFactory::Criador> c;
    return c;
}
std::function<int()> g_equipamento;
}

QString TSatStatus::StatusLanToStr(int v)
{
    return v == 0 ? QStringLiteral("CONECTADO") : QStringLiteral("NAO_CONECTADO");
}

QString TSatStatus::NivelBateriaToStr(int v)
{
    switch (v) {
    case 0: return QStringLiteral("ALTO");
    case 1: return QStringLiteral("MEDIO");
    default: return QStringLiteral("BAIXO");
    }
}

QString TSatStatus::EstadoOperacaoToStr(int v)
{
    switch (v) {
    case 0: return QStringLiteral("DESBLOQUEADO");
    case 1: return QStringLiteral("BLOQUEADO SEFAZ");
    case 2: return QStringLiteral("BLOQUEADO CONTRIBUINTE");
    case 3: return QStringLiteral("BLOQUEADO AUTONOMO");
    default: return QStringLiteral("BLOQUEADO PARA DESATIVACAO");
    }
}

void TSatFactory::Registrar(int equipamento, Criador criador) { criadores().insert(equipamento, std::move(criador)); }
void TSatFactory::SetEquipamento(std::function<int()> leitor) { g_equipamento = std::move(leitor); }

std::shared_ptr<ISat> TSatFactory::GetTSat()
{
    try {
        const int equipamento = g_equipamento ? g_equipamento() : TConfigSATBlo::GetInstance().Sat().EquipamentoSAT();
        if (equipamento == 0) return nullptr;
        const auto it = criadores().constFind(equipamento);
        return it == criadores().constEnd() ? nullptr : (*it)();
    } catch (const EMavoError &e) {
        throw EMavoError(QStringLiteral("TSatFactory.GetTSat: ") + e.message());
    }
}
