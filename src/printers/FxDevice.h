#pragma once
#include "printers/PosPrinterTypes.h"

#include <QByteArray>
#include <QString>
#include <memory>

// What a vendor-library hook gives the device: it opens, closes, sends and reads in its place.
class IFxDeviceHook {
public:
    virtual ~IFxDeviceHook() = default;
    virtual void Open(const QString &porta) = 0;
    virtual void Close() = 0;
    virtual void WriteData(const QByteArray &data) = 0;
    virtual QByteArray ReadData(int numBytes, int timeOutMs) = 0;
};

// What the USB identification found behind a serial or USB port.
struct TFxUSBInfo {
    enum Tipo { Nenhum, ImpressoraRecibo, ImpressoraEtiqueta, ImpressoraFiscal };
    Tipo tipo = Nenhum;
    bool temModelo = false;
    TFxPosPrinterModelo modelo = ppTexto;
};

class ITransporteDevice;

// The modem lines of an open serial port as the DTR/DSR handshake drives them: the port's own,
// or a test's (a pseudo-terminal has none).
class IFxLinhasModem {
public:
    virtual ~IFxLinhasModem() = default;
    virtual bool Disponiveis() = 0;   // false: the port has no modem lines, nothing is waited for
    virtual void SetDTR(bool ligado) = 0;
    virtual bool DSR() = 0;
};

// The printer port. Port names (for the settings screens):
//   "COM1".."COM10"            serial /dev/ttyS0../dev/ttyS9; any "/dev/tty..." or "/dev/pts/..." path,
//                              or "SERIAL:<path>", is a serial port too
//   "TCP:host[:port]"          network printer (port 9100 when not given)
//   "USB", "USB:<path>"        USB printer device file (/dev/usb/lp0 by default)
//   "LPT1".."LPT3"             parallel port /dev/lp0../dev/lp2 (write only)
//   "FILE:<path>"              capture file, appended (write only)
//   "DLL", "DLL:<brand>"       a maker's USB library through a hook
// ParamsString carries the serial settings: "BAUD=38400 DATA=8 PARITY=N STOP=1 HANDSHAKE=DTR/DSR".
class TFxDevice {
public:
    TFxDevice();
    ~TFxDevice();
    TFxDevice(const TFxDevice &) = delete;
    TFxDevice &operator=(const TFxDevice &) = delete;

    QString Porta() const { return m_porta; }
    void setPorta(const QString &porta);
    QString ParamsString;
    int TimeOut = 1000;            // read time-out (ms) when a read does not say
    int IntervaloBytes = 50;       // a read of "what arrives" ends after this silence (ms)
    int TimeOutConexao = 3000;
    int TimeOutEscrita = 5000;

    TFxPortaTipo TipoPorta() const;
    static TFxPortaTipo TipoDaPorta(const QString &porta);
    // Capture files and parallel ports cannot be read.
    bool PodeLer() const;

    void Ativar();
    void Desativar();
    bool Ativo() const;

    // Sends everything or raises (time-out, dropped connection); a send is never repeated.
    void EnviaString(const QByteArray &data);
    void LimpaBufferEntrada();
    // numBytes bytes, or (numBytes 0) what arrives until IntervaloBytes of silence, within timeOutMs;
    // returns what arrived by then, short or empty.
    QByteArray LeString(int timeOutMs, int numBytes = 0);
    // Up to (not including) the terminator, within timeOutMs.
    QByteArray LeAte(char terminador, int timeOutMs);

    void setHook(IFxDeviceHook *hook) { m_hook = hook; }   // not owned
    IFxDeviceHook *hook() const { return m_hook; }

    // USB identification of serial and USB ports from sysfs (idVendor/idProduct) and a table file
    // of lines "vvvv:pppp recibo|etiqueta|fiscal [ppModelo]". Unknown: tipo Nenhum.
    TFxUSBInfo IdentificarUSB() const;
    static void setUSBSysfsRoot(const QString &root);   // empty: "/sys"
    static void setUSBTabela(const QString &arquivo);   // empty: AppPaths "DispositivosUSB.txt"
    // The modem lines of the serial ports opened from now on (not owned); nullptr: each port's own.
    static void setLinhasModem(IFxLinhasModem *linhas);

    // The file behind a port name (device file, serial path, capture file), or empty.
    static QString CaminhoDaPorta(const QString &porta);

private:
    QByteArray ler(int timeOutMs, int numBytes, int terminador);
    QString m_porta;
    IFxDeviceHook *m_hook = nullptr;
    std::unique_ptr<ITransporteDevice> m_transporte;
    QByteArray m_pendente;
};
