/*
 * Reads the station's printer settings and turns the configured kind into a new driver object that
 * the caller owns. Failures while reading settings or constructing a driver leave as an EMavoError
 * with the method's name in front.
 */
#include "printers/MiniImpressoraFactory.h"

#include "core/ClassErrors.h"
#include "core/ConfigIni.h"
#include "printers/DarumaDLL.h"
#include "printers/PosPrinterDrivers.h"
#include "printers/Spooler.h"

std::unique_ptr<AMiniImpressora> TMiniImpressoraFactory::GetAMiniImpressora()
{
    try {
        TMiniImpressora &cfg = TConfigIni::GetInstance().MiniImpressora();
        switch (cfg.Fabricante()) {
        case impDarumaDLL: {
            const QString porta = cfg.Porta();
            bool conhecida = false;
            // A port outside the fixed list, compared without regard to case, is taken as a
            // network address: "com3" matches COM3, while "COM11" goes to SetIp. The address is
            // set before the driver is constructed.
            for (const QString &p : AMiniImpressora::GetPortas(false))
                if (p.compare(porta, Qt::CaseInsensitive) == 0) conhecida = true;
            if (!conhecida) TDarumaDLL::SetIp(porta);
            return std::make_unique<TDarumaDLL>();
        }
        case impBematechPOS: return std::make_unique<TBematechPos>();
        case impSpooler: return std::make_unique<TSpooler>();
        case impEpsonPOS: return std::make_unique<TEpsonPos>();
        case impDarumaPOS: return std::make_unique<TDarumaPos>();
        case impElginSpooler: return std::make_unique<TElginSpooler>();
        case impElginPOS: return std::make_unique<TElginPos>();
        case impTancaPOS: return std::make_unique<TTancaPos>();
        // impNenhuma ends here too, so callers must test the result for null.
        default: return nullptr;
        }
    } catch (const EMavoError &e) {
        throw EMavoError(QStringLiteral("TMiniImpressoraFactory.GetAMiniImpressora: ") + e.message());
    } catch (const std::exception &e) {
        throw EMavoError(QStringLiteral("TMiniImpressoraFactory.GetAMiniImpressora: ") + QString::fromUtf8(e.what()));
    }
}
