#pragma once
#include "core/ClassErrors.h"

#include <QByteArray>
#include <QString>
#include <initializer_list>

// Types shared by the ESC/POS component, its command sets, its tag decoder and its device layer.

enum TFxPosPrinterModelo {
    ppTexto = 0, ppEscPosEpson, ppEscBematech, ppEscDaruma, ppEscVox, ppEscDiebold, ppEscEpsonP2,
    ppCustomPos, ppEscPosStar, ppEscZJiang, ppEscGPrinter, ppEscDatecs, ppExterno
};

enum TFxPosPaginaCodigo { pcNone = 0, pc437, pc850, pc852, pc860, pcUTF8, pc1252 };

enum TFxPosTipoFonte {
    ftNormal = 0, ftCondensado, ftExpandido, ftNegrito, ftSublinhado, ftInvertido, ftItalico, ftFonteB, ftAlturaDupla
};

enum TFxPosTipoAlinhamento { alEsquerda = 0, alCentro, alDireita };

enum TFxPosDirecao { dirEsquerdaParaDireita = 0, dirTopoParaBaixo, dirDireitaParaEsquerda, dirBaixoParaTopo };

enum TFxPosTipoStatus {
    stErro = 0, stApenasEscrita, stPoucoPapel, stSemPapel, stGavetaAberta, stImprimindo, stOffLine, stTampaAberta,
    stErroLeitura, stSlip, stMICR, stAguardandoSlip, stTOF, stBOF
};

enum TFxPosTipoCorte { ctTotal = 0, ctParcial };

// A small set of enumeration values (at most 32), as the Pascal-style sets of the component.
template <typename E>
class TFxSet {
public:
    TFxSet() = default;
    TFxSet(std::initializer_list<E> values) { for (E v : values) add(v); }
    bool has(E v) const { return (m_bits >> unsigned(v)) & 1u; }
    TFxSet &add(E v) { m_bits |= (1u << unsigned(v)); return *this; }
    TFxSet &remove(E v) { m_bits &= ~(1u << unsigned(v)); return *this; }
    TFxSet &set(E v, bool on) { return on ? add(v) : remove(v); }
    TFxSet &toggle(E v) { return set(v, !has(v)); }
    bool isEmpty() const { return m_bits == 0; }
    quint32 bits() const { return m_bits; }
    bool operator==(const TFxSet &o) const { return m_bits == o.m_bits; }
    bool operator!=(const TFxSet &o) const { return m_bits != o.m_bits; }

private:
    quint32 m_bits = 0;
};

using TFxPosFonte = TFxSet<TFxPosTipoFonte>;
using TFxPosPrinterStatus = TFxSet<TFxPosTipoStatus>;

// Every error of the ESC/POS component and its command sets.
class EPosPrinterException : public EMavoError {
public:
    using EMavoError::EMavoError;
    QString className() const override { return QStringLiteral("EPosPrinterException"); }
};

// Barcode settings used by the barcode commands.
struct TFxConfigBarras {
    bool MostrarCodigo = false;
    int LarguraLinha = 0;
    int Altura = 0;
    int Margem = 0;
};

// QR settings; the setters keep the values inside what the printers accept.
class TFxConfigQRCode {
public:
    int Tipo() const { return m_tipo; }
    int LarguraModulo() const { return m_largura; }
    int ErrorLevel() const { return m_error; }
    void setTipo(int v) { m_tipo = v > 1 ? 2 : 1; }
    void setLarguraModulo(int v) { m_largura = v < 1 ? 1 : (v > 16 ? 16 : v); }
    void setErrorLevel(int v) { m_error = v < 0 ? 0 : (v > 3 ? 3 : v); }

private:
    int m_tipo = 2;
    int m_largura = 4;
    int m_error = 0;
};

// The logo kept in the printer's memory: its key bytes and enlargement.
struct TFxConfigLogo {
    bool IgnorarLogo = false;
    quint8 KeyCode1 = 32;
    quint8 KeyCode2 = 32;
    quint8 FatorX = 1;
    quint8 FatorY = 1;
};

// Drawer pulse and sensor sense.
struct TFxConfigGaveta {
    bool SinalInvertido = false;
    quint8 TempoON = 50;
    quint8 TempoOFF = 200;
};

// Region of page mode.
struct TFxConfigModoPagina {
    int Largura = 0;
    int Altura = 0;
    int Esquerda = 0;
    int Topo = 0;
    TFxPosDirecao Direcao = dirEsquerdaParaDireita;
    quint8 EspacoEntreLinhas = 0;
};

// What kind of port the device layer opened: only some can be read, and some command sets
// set the printer up only on some.
enum TFxPortaTipo { ptNenhuma = 0, ptSerial, ptTCP, ptUSB, ptParalela, ptArquivo, ptHook };

// Little helpers for byte strings written as in the printers' manuals.
namespace PosBytes {
inline QByteArray b(std::initializer_list<int> bytes)
{
    QByteArray r;
    r.reserve(int(bytes.size()));
    for (int v : bytes) r.append(char(quint8(v)));
    return r;
}
inline QByteArray le16(int v) { return b({v & 0xFF, (v >> 8) & 0xFF}); }
inline QByteArray byte(int v) { return QByteArray(1, char(quint8(v))); }
}
