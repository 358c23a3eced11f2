/*
 * Implements the model's operations that need more than a plain member copy: formatting the
 * version, describing a vehicle's fuel, setting a new note's defaults, copying a whole note and
 * filling one from XML. Reading is delegated to a TNFeR that receives this document as its target.
 */
#include "fiscal_xml/NFe.h"

#include "fiscal_xml/NFeReader.h"

#include <cmath>
#include <memory>

namespace fis {

QString TInfNFe::VersaoStr() const
{
    QString v = QStringLiteral("2.00");
    if (m_versao > 0) {
        // "#0.00" with a point, rounded half away from zero, never the locale's separator.
        const long long cents = std::llround(m_versao * 100.0);
        // The cents are padded to two digits: 3.1 gives 310, which splits into 3 and 10 and prints
        // 3.10, while 4 prints 4.00.
        v = QString::number(cents / 100) + QLatin1Char('.')
            + QStringLiteral("%1").arg(int(cents % 100), 2, 10, QLatin1Char('0'));
    }
    return QStringLiteral("versao=\"") + v + QLatin1Char('"');
}

QString TveicProd::CombDescricao() const
{
    static const char *const textos[] = {
        "01 - ALCOOL", "02 - GASOLINA", "03 - DIESEL", "04 - GASOGENIO", "05 - GAS METANO",
        "06 - ELETRICO/FONTE INTERNA", "07 - ELETRICO/FONTE EXTERNA", "08 - GASOL/GAS NATURAL COMBUSTIVEL",
        "09 - ALCOOL/GAS NATURAL COMBUSTIVEL", "10 - DIESEL/GAS NATURAL COMBUSTIVEL", "11 - VIDE/CAMPO/OBSERVACAO",
        "12 - ALCOOL/GAS NATURAL VEICULAR", "13 - GASOLINA/GAS NATURAL VEICULAR", "14 - DIESEL/GAS NATURAL VEICULAR",
        "15 - GAS NATURAL VEICULAR", "16 - ALCOOL/GASOLINA", "17 - GASOLINA/ALCOOL/GAS NATURAL",
        "18 - GASOLINA/ELETRICO"};
    bool ok = false;
    const int codigo = tpComb.trimmed().toInt(&ok);
    // The table is indexed by code minus one, so "02" gives entry 1, "02 - GASOLINA"; entries must
    // stay in code order and the limit must follow the table's length.
    if (ok && codigo >= 1 && codigo <= 18)
        return QString::fromLatin1(textos[codigo - 1]);
    return tpComb;
}

TNFe::TNFe()
{
    infNFe.SetVersao(0);
    Emit.EnderEmit.xPais = QStringLiteral("BRASIL");
    Emit.EnderEmit.cPais = 1058;
    Dest.EnderDest.xPais = QStringLiteral("BRASIL");
    Dest.EnderDest.cPais = 1058;
}

TNFe::~TNFe() = default;

void TNFe::Assign(const TNFe &source)
{
    if (this == &source)
        return;
    // This sequence is kept by hand: a group added to TNFe must be added here too, while the
    // defaulted copy operations pick it up by themselves.
    infNFe.Assign(source.infNFe);
    Ide.Assign(source.Ide);
    Emit.Assign(source.Emit);
    Avulsa.Assign(source.Avulsa);
    Dest.Assign(source.Dest);
    Retirada.Assign(source.Retirada);
    Entrega.Assign(source.Entrega);
    autXML.Assign(source.autXML);
    Det.Assign(source.Det);
    Total.Assign(source.Total);
    Cobr.Assign(source.Cobr);
    pag.Assign(source.pag);
    Transp.Assign(source.Transp);
    InfAdic.Assign(source.InfAdic);
    exporta.Assign(source.exporta);
    compra.Assign(source.compra);
    cana.Assign(source.cana);
    infNFeSupl.Assign(source.infNFeSupl);
    signature.Assign(source.signature);
    procNFe.Assign(source.procNFe);
    infRespTec.Assign(source.infRespTec);
}

bool TNFe::SetXMLString(const QString &xml, QStringList *alertas)
{
    // The reader is released also when reading raises; the error goes on to the caller.
    auto leitor = std::make_unique<TNFeR>(this);
    leitor->Leitor().Arquivo = xml;
    const bool ok = leitor->LerXml();
    // Alerts replace the caller's list even when the result is false; if LerXml throws, that list
    // is left untouched.
    if (alertas)
        *alertas = leitor->ListaDeAlertas;
    return ok;
}

} // namespace fis
