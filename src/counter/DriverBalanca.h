#pragma once
#include "core/ConfigIni.h"

#include <QByteArray>
#include <QObject>
#include <QSerialPort>
#include <QString>

// The serial line to a counter scale. Model 1 speaks the ENQ protocol: ENQ (0x05) asks for a
// reading; the scale answers STX (0x02), five ASCII characters, ETX (0x03), the characters being
// the weight in grams or "IIIII" (unstable), "NNNNN" (negative), "SSSSS" (overload). Each frame
// becomes one reading in kilograms, a failed one as the code below. It is event-driven on the
// thread that made it: frames are read when that thread's events run.
//
// Settings as the configuration file stores them (ordinals): Parity pNone, pOdd, pEven, pMark,
// pSpace -> none, odd, even, mark, space; Stop s1, s1eMeio, s2 -> 1, 1.5, 2 stop bits; HandShake
// hsNenhum -> none, hsXON_XOFF -> XON/XOFF, hsRTS_CTS -> RTS/CTS, hsDTR_DSR -> DTR raised while open
// (termios has no DTR/DSR flow control); Data 5..8 bits (anything else 8); Porta a device path
// (/dev/ttyUSB0, /dev/ttyS0, a pseudo-terminal).
class TDriverBalanca : public QObject {
    Q_OBJECT
public:
    static constexpr double kSemProduto = 0, kInstavel = -1, kNegativo = -2, kSobrepeso = -10;
    static constexpr double kSemComunicacao = -9;   // no frame, an unreadable frame, a lost line

    struct Config {
        TFxBALModelo modelo = TFxBALModelo::balNenhum;
        QString porta;
        int baud = 9600, data = 8;
        TFxSerialParity parity = TFxSerialParity::pNone;
        TFxSerialStop stop = TFxSerialStop::s1;
        TFxHandShake handShake = TFxHandShake::hsNenhum;
    };

    explicit TDriverBalanca(QObject *parent = nullptr);
    ~TDriverBalanca() override;

    void configurar(const Config &c) { m_config = c; }
    const Config &config() const { return m_config; }
    // Frames that arrive unasked count as readings too (otherwise they are dropped).
    void SetMonitorar(bool on) { m_monitorar = on; }

    // Opens the port; raises EMavoError with a readable reason (missing, permission, busy).
    void ativar();
    void desativar();
    bool ativo() const { return m_porta.isOpen() && !m_perdida; }
    // Sends one request. False when the line is closed or refused the byte.
    bool solicitar();
    // Waits at most ms real milliseconds for bytes on the line and reads them (readings are
    // reported before it returns).
    void aguardar(int ms);

    // The reading of one frame's five characters, in kilograms or a code.
    static double lerQuadro(const QByteArray &cinco);

signals:
    void leitura(double kg);

private:
    void lerDisponivel();
    void erroPorta(QSerialPort::SerialPortError e);
    QString motivoAbertura() const;

    Config m_config;
    QSerialPort m_porta;
    QByteArray m_buffer;
    bool m_monitorar = false;
    bool m_pedido = false;
    bool m_perdida = false;   // the line went away; closed once the serial layer returns
};
