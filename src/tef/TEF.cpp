#include "tef/TEF.h"
#include "core/ClassErrors.h"
#include "core/ConfigIni.h"

#include <QHash>

std::shared_ptr<ATEF> InstanciaTEF;

namespace {
QHash<int, TTEFFactory::Criador> &criadores()
{
    static QHash<int, TTEFFactory::Criador> c;
    return c;
}
}

void TTEFFactory::Registrar(int tipo, Criador criador) { criadores().insert(tipo, std::move(criador)); }

std::shared_ptr<ATEF> TTEFFactory::GetTTEF()
{
    try {
        const int tipo = TConfigIni::GetInstance().TEF().Tipo();
        const auto it = criadores().constFind(tipo);
        return it == criadores().constEnd() ? nullptr : (*it)();
    } catch (const EMavoError &e) {
        throw EMavoError(QStringLiteral("TTEFFactory.GetTTEF: ") + e.message());
    }
}
