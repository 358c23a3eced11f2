/*
 * Picks a settings key's default, from the installation settings when it names a key there,
 * otherwise its own literal, and hands it to GetConfig for reading.
 */
#include "core/ConfigKeys.h"

#include "core/ConfigTable.h"
#include "core/InstallSettings.h"

#include "BuildInfo.h"

QVariant TChaveConfig::Padrao() const
{
    if (instalacao) return InstallSettings::value(QString::fromLatin1(instalacao));
    return QString::fromUtf8(padrao);
}

QVariant TChaveConfig::Ler(TConexao &conexao) const
{
    return GetConfig(QString::fromLatin1(grupo), QString::fromLatin1(chave), Padrao(), conexao);
}

TChaveConfig ConfigChaves::VersaoAtual() { return {BuildInfo::COD, "VersaoAtual", ""}; }
