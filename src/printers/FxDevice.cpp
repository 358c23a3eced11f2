/*
 * Opens a printer port by its name and moves bytes through it, whatever lies behind that name: a
 * serial line, a TCP socket, a device file, a capture file or a maker's library. TFxDevice
 * classifies the name, Ativar builds and opens the matching ITransporteDevice, and sends and reads
 * go through that object until Desativar drops it. Sending and reading loops wait in short steps,
 * call DeviceWait::pump between them and measure their deadlines on Clock. Errors found here leave
 * as EPosPrinterException with the configured port name in the message. USB identification works
 * apart from all this, from sysfs and a table file, and needs no open port.
 */
#include "printers/FxDevice.h"

#include "core/AppPaths.h"
#include "core/Clock.h"
#include "core/DeviceWait.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QSerialPort>
#include <QTcpSocket>
#include <QTextStream>
#include <QThread>

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <unistd.h>

namespace {

// Shared by the whole process and set through the static setters, so a change reaches every
// TFxDevice. An empty string selects the default location. g_linhasModem is not owned, and a
// serial transport keeps the pointer it found when it opened, so the object must outlive that open
// port.
QString g_sysfsRoot;
QString g_tabelaUSB;
IFxLinhasModem *g_linhasModem = nullptr;

// The two values go into one arg call, which replaces both places in a single pass. A percent sign
// followed by a digit in the port name is therefore not taken for another placeholder.
QString erroAbrir(const QString &porta, const QString &motivo)
{
    return QStringLiteral("Não foi possível abrir a porta %1: %2").arg(porta, motivo);
}
QString erroTempo(const QString &porta)
{
    return QStringLiteral("Tempo esgotado aguardando a impressora na porta %1").arg(porta);
}

// Codes without a wording of their own fall back to the system's text, which comes in the locale's
// encoding, hence fromLocal8Bit.
QString motivoErrno(int e)
{
    switch (e) {
    case ENOENT: return QStringLiteral("dispositivo ou arquivo não encontrado");
    case EACCES:
    case EPERM: return QStringLiteral("permissão negada");
    case EBUSY: return QStringLiteral("dispositivo ocupado");
    case ENODEV:
    case ENXIO: return QStringLiteral("dispositivo não conectado");
    case EIO: return QStringLiteral("erro de entrada e saída");
    default: return QString::fromLocal8Bit(std::strerror(e));
    }
}

// texto is Qt's own description, used for the errors that have no wording here.
QString motivoSerial(QSerialPort::SerialPortError e, const QString &texto)
{
    switch (e) {
    case QSerialPort::DeviceNotFoundError: return QStringLiteral("dispositivo não encontrado");
    case QSerialPort::PermissionError: return QStringLiteral("permissão negada ou porta em uso");
    case QSerialPort::OpenError: return QStringLiteral("a porta já está aberta");
    case QSerialPort::ResourceError: return QStringLiteral("dispositivo desconectado");
    default: return texto;
    }
}

QString motivoSocket(QAbstractSocket::SocketError e, const QString &texto)
{
    switch (e) {
    case QAbstractSocket::ConnectionRefusedError: return QStringLiteral("conexão recusada");
    case QAbstractSocket::RemoteHostClosedError: return QStringLiteral("conexão encerrada pela impressora");
    case QAbstractSocket::HostNotFoundError: return QStringLiteral("endereço não encontrado");
    case QAbstractSocket::SocketTimeoutError: return QStringLiteral("tempo de conexão esgotado");
    case QAbstractSocket::NetworkError: return QStringLiteral("erro de rede");
    default: return texto;
    }
}

// One step of a wait: lets the windows paint, and moves a test clock that a real wait did not move.
void passoEspera(qint64 antes, int passoMs)
{
    // Equal readings mean the clock stood still during the real wait. Without this sleep a loop on
    // a stopped test clock would never reach its deadline: with 10 ms a step, a time-out of 5000
    // ms expires after 500 rounds.
    if (Clock::elapsedMs() == antes) Clock::sleep(passoMs);
}

} // namespace

// Contract between TFxDevice and a kind of port. An object starts closed, and abrir and escrever
// report failure by raising, not by a return value. The class stays outside the unnamed namespace
// because FxDevice.h declares it forward for its unique_ptr.
class ITransporteDevice {
public:
    virtual ~ITransporteDevice() = default;
    virtual void abrir() = 0;
    virtual void fechar() = 0;
    virtual bool aberto() const = 0;
    virtual void escrever(const QByteArray &data) = 0;
    // What is there after waiting at most esperaMs in real time; empty when nothing came.
    virtual QByteArray lerDisponivel(int esperaMs) = 0;
    virtual void limparEntrada() = 0;
};

namespace {

// The first is the real time one waiting step may take, the second how far a clock that did not
// move is pushed in that step. Raising the first makes the gaps between two pump calls longer.
constexpr int kPassoRealMs = 4;
constexpr int kPassoMs = 10;

// The port's own modem lines.
class TLinhasDaPorta : public IFxLinhasModem {
public:
    explicit TLinhasDaPorta(QSerialPort &porta) : m_porta(porta) {}
    bool Disponiveis() override
    {
        int linhas = 0;
        // Only the success of the call counts, the line states are thrown away. It needs the
        // handle of an open port, so abrir asks after opening.
        return ::ioctl(int(m_porta.handle()), TIOCMGET, &linhas) == 0;
    }
    void SetDTR(bool ligado) override { m_porta.setDataTerminalReady(ligado); }
    bool DSR() override { return m_porta.pinoutSignals() & QSerialPort::DataSetReadySignal; }

private:
    QSerialPort &m_porta;
};

// Serial ports through QtSerialPort.
class TTransporteSerial : public ITransporteDevice {
public:
    TTransporteSerial(QString nome, QString caminho, QString params, int tEscrita)
        : m_nome(std::move(nome)), m_caminho(std::move(caminho)), m_params(std::move(params)), m_tEscrita(tEscrita) {}

    void abrir() override
    {
        m_porta.setPortName(m_caminho);
        // These defaults hold for each key that ParamsString leaves out. The text is upper-cased
        // and cut at blanks. Pieces without an equals sign and unknown keys are passed over, so
        // "baud=38400 x data=7" gives 38400 and 7, with no parity, one stop bit and no handshake.
        int baud = 9600, data = 8;
        QString parity = "N", stop = "1", hs = "NONE";
        const QStringList partes = m_params.toUpper().split(QRegularExpression("\\s+"), Qt::SkipEmptyParts);
        for (const QString &p : partes) {
            const int eq = p.indexOf('=');
            if (eq < 0) continue;
            const QString k = p.left(eq), v = p.mid(eq + 1);
            if (k == "BAUD") baud = v.toInt();
            else if (k == "DATA") data = v.toInt();
            else if (k == "PARITY") parity = v;
            else if (k == "STOP") stop = v;
            else if (k == "HANDSHAKE") hs = v;
        }
        if (!m_porta.open(QIODevice::ReadWrite))
            throw EPosPrinterException(erroAbrir(m_nome, motivoSerial(m_porta.error(), m_porta.errorString())));
        // toInt gives 0 for text that is not a number, which ends up as 9600 here. In the same
        // way, any DATA value other than 5, 6 or 7 means 8 bits.
        m_porta.setBaudRate(baud > 0 ? baud : 9600);
        m_porta.setDataBits(data == 5 ? QSerialPort::Data5 : data == 6 ? QSerialPort::Data6 : data == 7 ? QSerialPort::Data7 : QSerialPort::Data8);
        // Only the first letter counts, so "E" and "EVEN" select the same parity.
        m_porta.setParity(parity.startsWith('E') ? QSerialPort::EvenParity
                          : parity.startsWith('O') ? QSerialPort::OddParity
                          : parity.startsWith('M') ? QSerialPort::MarkParity
                          : parity.startsWith('S') ? QSerialPort::SpaceParity : QSerialPort::NoParity);
        m_porta.setStopBits(stop == "2" ? QSerialPort::TwoStop : stop == "1.5" ? QSerialPort::OneAndHalfStop : QSerialPort::OneStop);
        m_dtrDsr = false;
        // The names must match in full. DTR/DSR falls into the last branch too, because the driver
        // must not control the flow when escrever does it by hand.
        if (hs == "RTS/CTS") m_porta.setFlowControl(QSerialPort::HardwareControl);
        else if (hs == "XON/XOFF") m_porta.setFlowControl(QSerialPort::SoftwareControl);
        else m_porta.setFlowControl(QSerialPort::NoFlowControl);
        if (hs == "DTR/DSR") {
            // No termios flow control for DTR/DSR: raise DTR and wait for DSR before each chunk,
            // on ports that have modem lines at all (a pty has none).
            m_linhas = g_linhasModem ? g_linhasModem : &m_linhasProprias;
            // When the port has no lines the flag stays false and escrever sends without asking.
            // Otherwise DSR would never come and a send would run into the time-out.
            m_dtrDsr = m_linhas->Disponiveis();
            if (m_dtrDsr) m_linhas->SetDTR(true);
        }
    }
    void fechar() override { m_porta.close(); }
    bool aberto() const override { return m_porta.isOpen(); }
    void escrever(const QByteArray &data) override
    {
        // Under DTR/DSR the data goes out in pieces so that DSR is asked again before each: 600
        // bytes become 256, 256 and 88. Without it the whole buffer is one piece.
        const int bloco = m_dtrDsr ? 256 : data.size();
        for (int pos = 0; pos < data.size(); pos += bloco) {
            // The deadline starts anew for each piece and covers both its wait for DSR and its
            // transmission.
            const qint64 inicio = Clock::elapsedMs();
            if (m_dtrDsr) {
                while (!m_linhas->DSR()) {
                    if (Clock::elapsedMs() - inicio >= m_tEscrita) throw EPosPrinterException(erroTempo(m_nome));
                    DeviceWait::pump();
                    const qint64 antes = Clock::elapsedMs();
                    // Used only as a short real wait that also keeps the port serviced. Bytes that
                    // arrive meanwhile stay in the port's buffer for a later read.
                    m_porta.waitForReadyRead(kPassoRealMs);
                    passoEspera(antes, kPassoMs);
                }
            }
            // write only queues the bytes. The loop below waits until the queue is empty, so
            // returning means Qt has passed the piece on to the system.
            if (m_porta.write(data.mid(pos, bloco)) < 0)
                throw EPosPrinterException(QStringLiteral("Erro ao enviar para a porta %1: %2")
                                               .arg(m_nome, motivoSerial(m_porta.error(), m_porta.errorString())));
            while (m_porta.bytesToWrite() > 0) {
                if (Clock::elapsedMs() - inicio >= m_tEscrita) throw EPosPrinterException(erroTempo(m_nome));
                DeviceWait::pump();
                const qint64 antes = Clock::elapsedMs();
                m_porta.waitForBytesWritten(kPassoRealMs);
                passoEspera(antes, kPassoMs);
            }
        }
    }
    QByteArray lerDisponivel(int esperaMs) override
    {
        // Bytes already buffered are returned at once. The wait is only for an empty buffer.
        if (m_porta.bytesAvailable() == 0) m_porta.waitForReadyRead(esperaMs);
        return m_porta.readAll();
    }
    void limparEntrada() override
    {
        // Discards what the driver holds as well as what Qt has already taken over, so that a late
        // answer is not read as the reply to the next command.
        m_porta.clear(QSerialPort::Input);
        m_porta.readAll();
    }

private:
    QString m_nome, m_caminho, m_params;
    int m_tEscrita;
    QSerialPort m_porta;
    TLinhasDaPorta m_linhasProprias{m_porta};
    // Points into this same object until abrir chooses between the port's own lines and the shared
    // replacement.
    IFxLinhasModem *m_linhas = &m_linhasProprias;
    bool m_dtrDsr = false;
};

// Network printers.
class TTransporteTCP : public ITransporteDevice {
public:
    TTransporteTCP(QString nome, QString host, quint16 porta, int tConexao, int tEscrita)
        : m_nome(std::move(nome)), m_host(std::move(host)), m_portaTcp(porta), m_tConexao(tConexao), m_tEscrita(tEscrita) {}
    void abrir() override
    {
        // Drops whatever the socket still holds, because connectToHost needs an unconnected socket
        // to start from.
        m_sock.abort();
        m_sock.connectToHost(m_host, m_portaTcp);
        const qint64 inicio = Clock::elapsedMs();
        while (m_sock.state() != QAbstractSocket::ConnectedState) {
            if (m_sock.state() == QAbstractSocket::UnconnectedState)
                throw EPosPrinterException(erroAbrir(m_nome, motivoSocket(m_sock.error(), m_sock.errorString())));
            if (Clock::elapsedMs() - inicio >= m_tConexao) {
                m_sock.abort();
                throw EPosPrinterException(erroAbrir(m_nome, QStringLiteral("tempo de conexão esgotado")));
            }
            DeviceWait::pump();
            const qint64 antes = Clock::elapsedMs();
            m_sock.waitForConnected(kPassoRealMs);
            passoEspera(antes, kPassoMs);
        }
    }
    void fechar() override
    {
        // A live connection is ended in order, with at most 100 ms for the other side to answer.
        // The abort that follows releases the socket in any case, so closing does not hang on a
        // silent printer.
        if (m_sock.state() == QAbstractSocket::ConnectedState) {
            m_sock.disconnectFromHost();
            if (m_sock.state() != QAbstractSocket::UnconnectedState) m_sock.waitForDisconnected(100);
        }
        m_sock.abort();
    }
    bool aberto() const override { return m_sock.state() == QAbstractSocket::ConnectedState; }
    void escrever(const QByteArray &data) override
    {
        // A link known to be down is reported here and not reopened. Reconnecting is left to the
        // caller, through Ativar.
        if (m_sock.state() != QAbstractSocket::ConnectedState || m_sock.write(data) < 0)
            throw EPosPrinterException(QStringLiteral("Conexão perdida com a impressora na porta %1").arg(m_nome));
        const qint64 inicio = Clock::elapsedMs();
        while (m_sock.bytesToWrite() > 0) {
            // Looked at before the deadline, so a printer that hung up gives the message about the
            // lost connection and not the one about the time-out.
            if (m_sock.state() != QAbstractSocket::ConnectedState)
                throw EPosPrinterException(QStringLiteral("Conexão perdida com a impressora na porta %1").arg(m_nome));
            if (Clock::elapsedMs() - inicio >= m_tEscrita) throw EPosPrinterException(erroTempo(m_nome));
            DeviceWait::pump();
            const qint64 antes = Clock::elapsedMs();
            m_sock.waitForBytesWritten(kPassoRealMs);
            passoEspera(antes, kPassoMs);
        }
    }
    QByteArray lerDisponivel(int esperaMs) override
    {
        // A closed socket is not waited on, but bytes received before it closed are still handed
        // out.
        if (m_sock.bytesAvailable() == 0 && m_sock.state() == QAbstractSocket::ConnectedState) m_sock.waitForReadyRead(esperaMs);
        return m_sock.readAll();
    }
    void limparEntrada() override { m_sock.readAll(); }

private:
    QString m_nome, m_host;
    quint16 m_portaTcp;
    int m_tConexao, m_tEscrita;
    QTcpSocket m_sock;
};

// Device files (USB printer class, parallel ports) through POSIX calls, so that reads never block.
class TTransporteArquivoDevice : public ITransporteDevice {
public:
    TTransporteArquivoDevice(QString nome, QString caminho, bool leitura, int tEscrita)
        : m_nome(std::move(nome)), m_caminho(std::move(caminho)), m_leitura(leitura), m_tEscrita(tEscrita) {}
    ~TTransporteArquivoDevice() override { fechar(); }
    void abrir() override
    {
        // O_NONBLOCK makes a full device answer EAGAIN instead of holding the program, and
        // escrever then does the waiting itself. O_NOCTTY keeps a terminal device from becoming
        // the controlling terminal. Ports that are not read are opened for writing only.
        m_fd = ::open(QFile::encodeName(m_caminho).constData(), (m_leitura ? O_RDWR : O_WRONLY) | O_NOCTTY | O_NONBLOCK);
        if (m_fd < 0) throw EPosPrinterException(erroAbrir(m_nome, motivoErrno(errno)));
    }
    void fechar() override
    {
        // Setting m_fd to -1 makes a second call harmless: the destructor also comes through here,
        // and the same number could by then belong to another open file.
        if (m_fd >= 0) ::close(m_fd);
        m_fd = -1;
    }
    bool aberto() const override { return m_fd >= 0; }
    void escrever(const QByteArray &data) override
    {
        // One deadline serves the whole buffer, unlike the serial transport with its deadline per
        // piece. It is checked only in a round in which the device took nothing.
        const qint64 inicio = Clock::elapsedMs();
        qint64 pos = 0;
        while (pos < data.size()) {
            const ssize_t n = ::write(m_fd, data.constData() + pos, size_t(data.size() - pos));
            // The device may take part of the data. If it accepts 60 of 100 bytes, the next write
            // starts at byte 60 with the remaining 40, so no byte is sent twice.
            if (n > 0) { pos += n; continue; }
            // EAGAIN means the device is full and EINTR that a signal came in between. Both are
            // tried again, and any other error ends the send.
            if (n < 0 && errno != EAGAIN && errno != EINTR)
                throw EPosPrinterException(QStringLiteral("Erro ao enviar para a porta %1: %2")
                                               .arg(m_nome, motivoErrno(errno)));
            if (Clock::elapsedMs() - inicio >= m_tEscrita) throw EPosPrinterException(erroTempo(m_nome));
            DeviceWait::pump();
            const qint64 antes = Clock::elapsedMs();
            pollfd p{m_fd, POLLOUT, 0};
            ::poll(&p, 1, kPassoRealMs);
            passoEspera(antes, kPassoMs);
        }
    }
    QByteArray lerDisponivel(int esperaMs) override
    {
        if (!m_leitura) return {};
        pollfd p{m_fd, POLLIN, 0};
        // Time-out, poll error and a hang-up without data all come back as an empty array, which
        // ler treats as nothing received yet.
        if (::poll(&p, 1, esperaMs) <= 0 || !(p.revents & POLLIN)) return {};
        char buf[4096];
        const ssize_t n = ::read(m_fd, buf, sizeof buf);
        return n > 0 ? QByteArray(buf, int(n)) : QByteArray();
    }
    void limparEntrada() override
    {
        // Reads without waiting, up to 4096 bytes a round, until nothing is there. A write-only
        // port leaves the loop on the first call.
        while (!lerDisponivel(0).isEmpty()) {}
    }

private:
    QString m_nome, m_caminho;
    bool m_leitura;
    int m_tEscrita;
    int m_fd = -1;
};

// Capture file: everything sent is appended.
class TTransporteCaptura : public ITransporteDevice {
public:
    TTransporteCaptura(QString nome, QString caminho) : m_nome(std::move(nome)), m_arquivo(caminho) {}
    void abrir() override
    {
        if (!m_arquivo.open(QIODevice::WriteOnly | QIODevice::Append))
            throw EPosPrinterException(erroAbrir(m_nome, QStringLiteral("não foi possível criar o arquivo")));
    }
    void fechar() override { m_arquivo.close(); }
    bool aberto() const override { return m_arquivo.isOpen(); }
    void escrever(const QByteArray &data) override
    {
        // Flushing after each send puts the bytes in the file while the port is still open, and
        // lets a write failure show up in the send that caused it.
        if (m_arquivo.write(data) != data.size() || !m_arquivo.flush())
            throw EPosPrinterException(QStringLiteral("Erro ao gravar na porta %1: não foi possível gravar no arquivo").arg(m_nome));
    }
    QByteArray lerDisponivel(int) override { return {}; }
    void limparEntrada() override {}

private:
    QString m_nome;
    QFile m_arquivo;
};

// A maker's library behind a hook.
class TTransporteHook : public ITransporteDevice {
public:
    // The hook is borrowed and fixed when Ativar builds the transport. A later setHook has no
    // effect on a port that is already open.
    TTransporteHook(QString nome, IFxDeviceHook *hook) : m_nome(std::move(nome)), m_hook(hook) {}
    void abrir() override
    {
        if (!m_hook) throw EPosPrinterException(erroAbrir(m_nome, QStringLiteral("nenhuma biblioteca USB preparada")));
        // The flag goes up only after Open has returned. If Open raises, fechar will not call
        // Close for a port that was never opened.
        m_hook->Open(m_nome);
        m_aberto = true;
    }
    void fechar() override
    {
        if (m_aberto && m_hook) {
            // Lowered before the call, so that a Close that raises is not called a second time.
            m_aberto = false;
            m_hook->Close();
        }
        m_aberto = false;
    }
    bool aberto() const override { return m_aberto; }
    void escrever(const QByteArray &data) override { m_hook->WriteData(data); }
    QByteArray lerDisponivel(int esperaMs) override
    {
        const QByteArray r = m_hook->ReadData(0, esperaMs);
        if (r.isEmpty()) QThread::msleep(1);   // libraries answer at once: do not spin while waiting
        return r;
    }
    void limparEntrada() override {}

private:
    QString m_nome;
    IFxDeviceHook *m_hook;
    bool m_aberto = false;
};

} // namespace

// Constructor and destructor are defined here because the unique_ptr member needs the complete
// ITransporteDevice to delete it, and the header only declares that class.
TFxDevice::TFxDevice() = default;
TFxDevice::~TFxDevice()
{
    // Closing can raise, for instance from a hook, and an exception leaving a destructor would end
    // the program.
    try {
        Desativar();
    } catch (...) {
    }
}

void TFxDevice::setPorta(const QString &porta)
{
    // Setting the same name again keeps the connection. A different name closes the old port
    // first, and the new one stays closed until Ativar.
    if (porta == m_porta) return;
    Desativar();
    m_porta = porta;
}

// Decides by the text alone, without looking at the system. Prefixes are accepted in any case, but
// "/dev/" paths are compared as written because file names are case-sensitive. The expressions
// must match the whole name: "com10" is serial, while "COM11" and "LPT4" give ptNenhuma.
TFxPortaTipo TFxDevice::TipoDaPorta(const QString &portaIn)
{
    const QString porta = portaIn.trimmed();
    const QString up = porta.toUpper();
    if (QRegularExpression("^COM([1-9]|10)$").match(up).hasMatch()) return ptSerial;
    if (porta.startsWith("/dev/tty") || porta.startsWith("/dev/pts/") || up.startsWith("SERIAL:")) return ptSerial;
    if (up.startsWith("TCP:")) return ptTCP;
    if (up == "USB" || up.startsWith("USB:")) return ptUSB;
    if (QRegularExpression("^LPT[1-3]$").match(up).hasMatch()) return ptParalela;
    if (up.startsWith("FILE:")) return ptArquivo;
    if (up == "DLL" || up.startsWith("DLL:")) return ptHook;
    return ptNenhuma;
}

TFxPortaTipo TFxDevice::TipoPorta() const { return TipoDaPorta(m_porta); }

bool TFxDevice::PodeLer() const
{
    // Judged from the name, so the answer is the same before the port is opened.
    const TFxPortaTipo t = TipoPorta();
    return t != ptArquivo && t != ptParalela && t != ptNenhuma;
}

QString TFxDevice::CaminhoDaPorta(const QString &portaIn)
{
    const QString porta = portaIn.trimmed();
    const QString up = porta.toUpper();
    switch (TipoDaPorta(porta)) {
    case ptSerial:
        // Names count from 1 and device files from 0: "COM3" gives /dev/ttyS2, and "LPT1" below
        // gives /dev/lp0. Paths are cut from porta and not from up, which would change their case.
        // Network, hook and unknown ports have no file and return empty.
        if (up.startsWith("COM")) return QStringLiteral("/dev/ttyS%1").arg(up.mid(3).toInt() - 1);
        if (up.startsWith("SERIAL:")) return porta.mid(7);
        return porta;
    case ptUSB: return up == "USB" ? QStringLiteral("/dev/usb/lp0") : porta.mid(4);
    case ptParalela: return QStringLiteral("/dev/lp%1").arg(up.mid(3).toInt() - 1);
    case ptArquivo: return porta.mid(5);
    default: return {};
    }
}

void TFxDevice::Ativar()
{
    // Does nothing on a live connection. If the transport exists but has dropped, a fresh one is
    // built and takes its place.
    if (Ativo()) return;
    const QString caminho = CaminhoDaPorta(m_porta);
    std::unique_ptr<ITransporteDevice> t;
    switch (TipoPorta()) {
    case ptSerial: t = std::make_unique<TTransporteSerial>(m_porta, caminho, ParamsString, TimeOutEscrita); break;
    case ptTCP: {
        const QString resto = m_porta.trimmed().mid(4);
        const int dp = resto.lastIndexOf(':');
        QString host = resto;
        quint16 p = 9100;
        // A port number after the last colon replaces 9100. "TCP:printer:9101" gives host
        // "printer" and port 9101, while "TCP:printer:" or a number above 65535 is refused before
        // any connection is tried.
        if (dp > 0) {
            bool ok = false;
            const int v = resto.mid(dp + 1).toInt(&ok);
            if (!ok || v <= 0 || v > 65535) throw EPosPrinterException(erroAbrir(m_porta, QStringLiteral("porta de rede inválida")));
            host = resto.left(dp);
            p = quint16(v);
        }
        t = std::make_unique<TTransporteTCP>(m_porta, host, p, TimeOutConexao, TimeOutEscrita);
        break;
    }
    // The flag asks for reading as well, which separates USB device files from the parallel ports
    // in the next case.
    case ptUSB: t = std::make_unique<TTransporteArquivoDevice>(m_porta, caminho, true, TimeOutEscrita); break;
    case ptParalela: t = std::make_unique<TTransporteArquivoDevice>(m_porta, caminho, false, TimeOutEscrita); break;
    case ptArquivo:
        if (caminho.isEmpty()) throw EPosPrinterException(erroAbrir(m_porta, QStringLiteral("arquivo não informado")));
        t = std::make_unique<TTransporteCaptura>(m_porta, caminho);
        break;
    case ptHook: t = std::make_unique<TTransporteHook>(m_porta, m_hook); break;
    case ptNenhuma: throw EPosPrinterException(erroAbrir(m_porta, QStringLiteral("nome de porta desconhecido")));
    }
    DeviceWait::TDeviceWaitGuard guard;
    // Opened before it is stored: if abrir raises, the new transport is destroyed and m_transporte
    // keeps its earlier value.
    t->abrir();
    m_transporte = std::move(t);
    // Bytes left over from an earlier connection must not pass for an answer on this one.
    m_pendente.clear();
}

void TFxDevice::Desativar()
{
    if (!m_transporte) return;
    // Taken out of the member first, so the device already counts as closed if fechar raises, and
    // the transport is destroyed on either way out.
    auto t = std::move(m_transporte);
    m_pendente.clear();
    t->fechar();
}

bool TFxDevice::Ativo() const { return m_transporte && m_transporte->aberto(); }

void TFxDevice::EnviaString(const QByteArray &data)
{
    if (data.isEmpty()) return;
    // Tests for the object, not for Ativo, so a link that dropped meanwhile reaches escrever and
    // gets its more exact message. Empty data returns earlier and raises nothing, even on a closed
    // port.
    if (!m_transporte) throw EPosPrinterException(QStringLiteral("A porta %1 não está aberta").arg(m_porta));
    DeviceWait::TDeviceWaitGuard guard;
    m_transporte->escrever(data);
}

void TFxDevice::LimpaBufferEntrada()
{
    // Both stores must be emptied: the surplus kept from the last read and what waits in the
    // transport.
    m_pendente.clear();
    if (m_transporte) m_transporte->limparEntrada();
}

QByteArray TFxDevice::LeString(int timeOutMs, int numBytes) { return ler(timeOutMs, numBytes, -1); }

// The cast to quint8 keeps the value between 0 and 255. A signed char 0xFF would otherwise arrive
// as -1, which ler takes to mean that there is no terminator.
QByteArray TFxDevice::LeAte(char terminador, int timeOutMs) { return ler(timeOutMs, 0, quint8(terminador)); }

// Common loop of LeString and LeAte. It gathers chunks in buf and ends on the terminator, on the
// byte count, on silence or at the time-out. terminador -1 with numBytes 0 selects the read that
// ends on silence.
QByteArray TFxDevice::ler(int timeOutMs, int numBytes, int terminador)
{
    if (!m_transporte) throw EPosPrinterException(QStringLiteral("A porta %1 não está aberta").arg(m_porta));
    if (!PodeLer()) return {};
    DeviceWait::TDeviceWaitGuard guard;
    QByteArray buf = m_pendente;
    m_pendente.clear();
    const qint64 inicio = Clock::elapsedMs();
    // Bytes kept from the last read count as arriving now, so the silence is measured from the
    // start of this call. -1 means nothing has come yet, and then only the overall time-out
    // applies.
    qint64 ultimoByte = buf.isEmpty() ? -1 : inicio;
    for (;;) {
        if (terminador >= 0) {
            const int i = buf.indexOf(char(terminador));
            if (i >= 0) {
                // The terminator is dropped and the rest kept for the next read: "OK;AB" read up
                // to ";" returns "OK" and leaves "AB".
                m_pendente = buf.mid(i + 1);
                return buf.left(i);
            }
        } else if (numBytes > 0 && buf.size() >= numBytes) {
            m_pendente = buf.mid(numBytes);
            return buf.left(numBytes);
        }
        const qint64 agora = Clock::elapsedMs();
        // Comes after the tests on buf, so even a time-out of 0 returns an answer that is already
        // complete in m_pendente.
        if (agora - inicio >= timeOutMs) break;
        // With an interval of 50 ms and bytes at 0 and 30 ms, the read ends at about 80 ms, since
        // each chunk restarts the count.
        if (terminador < 0 && numBytes == 0 && ultimoByte >= 0 && agora - ultimoByte >= IntervaloBytes) break;
        DeviceWait::pump();
        const qint64 antes = Clock::elapsedMs();
        const QByteArray chunk = m_transporte->lerDisponivel(kPassoRealMs);
        if (!chunk.isEmpty()) {
            buf += chunk;
            ultimoByte = Clock::elapsedMs();
            continue;
        }
        if (!m_transporte->aberto()) break;   // the printer went away: nothing more will come
        passoEspera(antes, kPassoMs);
    }
    // Reached on time-out, silence or a closed transport. What was gathered is handed over as it
    // is and not kept for the next read.
    return buf;
}

void TFxDevice::setUSBSysfsRoot(const QString &root) { g_sysfsRoot = root; }
void TFxDevice::setUSBTabela(const QString &arquivo) { g_tabelaUSB = arquivo; }
void TFxDevice::setLinhasModem(IFxLinhasModem *linhas) { g_linhasModem = linhas; }

TFxUSBInfo TFxDevice::IdentificarUSB() const
{
    TFxUSBInfo info;
    const TFxPortaTipo t = TipoPorta();
    if (t != ptSerial && t != ptUSB) return info;
    const QString root = g_sysfsRoot.isEmpty() ? QStringLiteral("/sys") : g_sysfsRoot;
    const QString nome = QFileInfo(CaminhoDaPorta(m_porta)).fileName();
    const QString classe = t == ptSerial ? QStringLiteral("tty") : QStringLiteral("usbmisc");
    // The class entry is a link, and canonicalFilePath follows it to the real device directory.
    // /dev/ttyUSB0 leads to class/tty/ttyUSB0/device under the root. The result is empty when the
    // port has no such entry.
    QString dir = QFileInfo(root + "/class/" + classe + "/" + nome + "/device").canonicalFilePath();
    if (dir.isEmpty()) return info;
    const QString rootCanon = QFileInfo(root).canonicalFilePath();
    QString vid, pid;
    // idVendor and idProduct belong to the USB device, which lies above the directory the link
    // points to, so the loop climbs one parent at a time until both files open. The root is made
    // canonical as well, or the prefix test would fail when it is itself reached through a link.
    while (!dir.isEmpty() && dir.startsWith(rootCanon) && dir != rootCanon) {
        QFile fv(dir + "/idVendor"), fp(dir + "/idProduct");
        if (fv.open(QIODevice::ReadOnly) && fp.open(QIODevice::ReadOnly)) {
            vid = QString::fromLatin1(fv.readAll()).trimmed().toLower();
            pid = QString::fromLatin1(fp.readAll()).trimmed().toLower();
            break;
        }
        dir = QFileInfo(dir).path();
    }
    if (vid.isEmpty()) return info;
    QFile tabela(g_tabelaUSB.isEmpty() ? AppPaths::file("DispositivosUSB.txt") : g_tabelaUSB);
    if (!tabela.open(QIODevice::ReadOnly | QIODevice::Text)) return info;
    // Model names the table file may use. A new model must be added here, or its name is passed
    // over and only the printer type is reported.
    static const QMap<QString, TFxPosPrinterModelo> modelos = {
        {"ppEscPosEpson", ppEscPosEpson}, {"ppEscBematech", ppEscBematech}, {"ppEscDaruma", ppEscDaruma},
        {"ppEscVox", ppEscVox}, {"ppEscDiebold", ppEscDiebold}, {"ppEscEpsonP2", ppEscEpsonP2},
        {"ppCustomPos", ppCustomPos}, {"ppEscPosStar", ppEscPosStar}, {"ppEscZJiang", ppEscZJiang},
        {"ppEscGPrinter", ppEscGPrinter}, {"ppEscDatecs", ppEscDatecs}};
    QTextStream in(&tabela);
    while (!in.atEnd()) {
        const QString linha = in.readLine().trimmed();
        if (linha.isEmpty() || linha.startsWith('#')) continue;
        const QStringList p = linha.split(QRegularExpression("\\s+"));
        // Both sides are compared in lower case, as vendor:product. The first matching line with a
        // known type wins, and a match with an unknown type lets the search go on.
        if (p.size() < 2 || p[0].toLower() != vid + ":" + pid) continue;
        const QString tipo = p[1].toLower();
        if (tipo == "recibo") info.tipo = TFxUSBInfo::ImpressoraRecibo;
        else if (tipo == "etiqueta") info.tipo = TFxUSBInfo::ImpressoraEtiqueta;
        else if (tipo == "fiscal") info.tipo = TFxUSBInfo::ImpressoraFiscal;
        else continue;
        // The model column is optional and, unlike the type, must be written in the exact case.
        if (p.size() > 2 && modelos.contains(p[2])) {
            info.temModelo = true;
            info.modelo = modelos.value(p[2]);
        }
        return info;
    }
    return info;
}
