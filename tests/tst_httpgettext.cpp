#include "net/module1.h"
#include "vendorserver.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QMouseEvent>
#include <QPushButton>
#include <QSignalSpy>
#include <QSslCertificate>
#include <QSslConfiguration>
#include <QSslKey>
#include <QSslServer>
#include <QSslSocket>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTimer>
#include <QtTest>

namespace {

constexpr qsizetype kCap = 1048576;

// Self-signed for 127.0.0.1, valid 2000-2099.
const char kCertPem[] = R"(-----BEGIN CERTIFICATE-----
MIIBXDCCAQKgAwIBAgIBATAKBggqhkjOPQQDAjAUMRIwEAYDVQQDDAkxMjcuMC4w
LjEwIBcNMDAwMTAxMDAwMDAwWhgPMjA5OTEyMzEyMzU5NTlaMBQxEjAQBgNVBAMM
CTEyNy4wLjAuMTBZMBMGByqGSM49AgEGCCqGSM49AwEHA0IABDsCRCEfPTCIbOos
X1z0aUhGZrksKhJH53AUX311PCohueDkyFFGrA1w2hxJjeqmKS1ppnDF5sOLlzZ5
y+TbYvOjQzBBMA8GA1UdEwEB/wQFMAMBAf8wDwYDVR0RBAgwBocEfwAAATAdBgNV
HQ4EFgQUGiw6upgsdLfd7EA/o5eYXDnVZ7IwCgYIKoZIzj0EAwIDSAAwRQIgELR2
uKoUlP/bBwg/ns+De7X/jk5ReZ02VKZNQCqzJVgCIQCvC+pskCrCdqsMq7ityAVT
e5uk3yDnrQ+hBQhmoq3vFQ==
-----END CERTIFICATE-----
)";
const char kKeyPem[] = R"(-----BEGIN PRIVATE KEY-----
MIGHAgEAMBMGByqGSM49AgEGCCqGSM49AwEHBG0wawIBAQQg6H/7gq9Qos8CvOdF
Q63BYMYPdUhPtnzaLSChAbtazb+hRANCAAQ7AkQhHz0wiGzqLF9c9GlIRma5LCoS
R+dwFF99dTwqIbng5MhRRqwNcNocSY3qpiktaaZwxebDi5c2ecvk22Lz
-----END PRIVATE KEY-----
)";

// Reads one request head from a socket, then calls onRequest once.
template<typename F>
void onRequestHead(QTcpSocket *socket, F onRequest)
{
    auto buffer = std::make_shared<QByteArray>();
    QObject::connect(socket, &QTcpSocket::readyRead, socket, [socket, buffer, onRequest] {
        if (buffer->contains("\r\n\r\n"))
            return;
        *buffer += socket->readAll();
        if (buffer->contains("\r\n\r\n"))
            onRequest();
    });
}

// Answers every request with a body that never ends (until 64 MiB, a safety
// stop), as a hostile server would.
class EndlessServer : public QObject
{
public:
    explicit EndlessServer(QObject *parent = nullptr)
        : QObject(parent)
        , m_server(this)
    {
        connect(&m_server, &QTcpServer::newConnection, this, [this] {
            while (QTcpSocket *socket = m_server.nextPendingConnection()) {
                socket->setParent(this);
                connect(socket, &QTcpSocket::disconnected, this, [this] { peerClosed = true; });
                onRequestHead(socket, [this, socket] { start(socket); });
            }
        });
    }
    bool listen() { return m_server.listen(QHostAddress::LocalHost); }
    QString url() const
    {
        return QStringLiteral("http://127.0.0.1:%1/endless").arg(m_server.serverPort());
    }

    qint64 written = 0;
    bool peerClosed = false;

private:
    void start(QTcpSocket *socket)
    {
        socket->write("HTTP/1.1 200 OK\r\nContent-Type: text/plain\r\nConnection: close\r\n\r\n");
        connect(socket, &QTcpSocket::bytesWritten, socket, [this, socket] { pump(socket); });
        pump(socket);
    }
    void pump(QTcpSocket *socket)
    {
        static const QByteArray chunk(64 * 1024, 'x');
        while (socket->state() == QAbstractSocket::ConnectedState
               && socket->bytesToWrite() < 4 * chunk.size() && written < 64 * kCap) {
            socket->write(chunk);
            written += chunk.size();
        }
    }

    QTcpServer m_server;
};

// HTTPS with the certificate above; counts what it served.
class TlsServer : public QObject
{
public:
    explicit TlsServer(QObject *parent = nullptr)
        : QObject(parent)
        , m_server(this)
    {
        QSslConfiguration config = QSslConfiguration::defaultConfiguration();
        config.setLocalCertificate(QSslCertificate(QByteArray(kCertPem)));
        config.setPrivateKey(QSslKey(QByteArray(kKeyPem), QSsl::Ec));
        config.setPeerVerifyMode(QSslSocket::VerifyNone);
        m_server.setSslConfiguration(config);
        connect(&m_server, &QSslServer::startedEncryptionHandshake, this, [this] { ++handshakes; });
        // Only connections whose handshake succeeded become pending.
        connect(&m_server, &QTcpServer::pendingConnectionAvailable, this, [this] {
            while (QTcpSocket *socket = m_server.nextPendingConnection()) {
                socket->setParent(this);
                onRequestHead(socket, [this, socket] {
                    ++served;
                    socket->write(
                            "HTTP/1.1 200 OK\r\nContent-Type: text/plain\r\nContent-Length: 8\r\n"
                            "Connection: close\r\n\r\nover tls");
                    socket->disconnectFromHost();
                });
            }
        });
    }
    bool listen() { return m_server.listen(QHostAddress::LocalHost); }
    QString url() const
    {
        return QStringLiteral("https://127.0.0.1:%1/secure").arg(m_server.serverPort());
    }

    int handshakes = 0;
    int served = 0;

private:
    QSslServer m_server;
};

quint16 closedPort()
{
    QTcpServer probe;
    if (!probe.listen(QHostAddress::LocalHost))
        return 0;
    const quint16 port = probe.serverPort();
    probe.close();
    return port;
}

int countHeader(const VendorServer::Request &request, const QByteArray &name)
{
    int n = 0;
    for (const auto &h : request.headers)
        n += h.first.compare(name, Qt::CaseInsensitive) == 0;
    return n;
}

} // namespace

class TestHttpGetText : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();

    void headersOnTheWire_data();
    void headersOnTheWire();
    void bodyReturnedAsDecoded_data();
    void bodyReturnedAsDecoded();
    void zeroLimitMeansThirty_data();
    void zeroLimitMeansThirty();
    void negativeLimitReturnsAtOnce_data();
    void negativeLimitReturnsAtOnce();
    void stalledServerEndsJustAfterLimit_data();
    void stalledServerEndsJustAfterLimit();
    void failuresReturnEmptyQuickly_data();
    void failuresReturnEmptyQuickly();
    void redirects_data();
    void redirects();
    void tls_data();
    void tls();
    void bodyCapped_data();
    void bodyCapped();
    void eventsProcessedDuringWait();
    void applicationQuitEndsWait();

private:
    QString url(const QString &path) const { return m_server->baseUrl() + path; }
    VendorServer *m_server = nullptr;
};

void TestHttpGetText::initTestCase()
{
    m_server = new VendorServer(this);
    QVERIFY(m_server->listen());
}

void TestHttpGetText::headersOnTheWire_data()
{
    QTest::addColumn<QString>("cookie");
    QTest::newRow("empty cookie") << QString();
    QTest::newRow("empty but not null cookie") << QStringLiteral("");
    QTest::newRow("session cookie") << QStringLiteral("sid=abc123; lang=zh-CN");
}

void TestHttpGetText::headersOnTheWire()
{
    QFETCH(QString, cookie);
    VendorServer::Response r;
    r.body = "ok";
    m_server->setRoute("/headers", r);
    m_server->clearRequests();

    qint16 limit = 10;
    QCOMPARE(Module1::HttpGetText(url("/headers"), cookie, limit), QStringLiteral("ok"));

    const QList<VendorServer::Request> requests = m_server->requests();
    QVERIFY(!requests.isEmpty());
    for (const VendorServer::Request &req : requests) {
        QCOMPARE(req.method, QByteArray("GET"));
        QCOMPARE(req.path, QByteArray("/headers"));
        QCOMPARE(countHeader(req, "Cookie"), 1);
        QCOMPARE(req.header("Cookie"), cookie.toUtf8());
        QCOMPARE(countHeader(req, "If-Modified-Since"), 1);
        QCOMPARE(req.header("If-Modified-Since"), QByteArray("0"));
    }
}

void TestHttpGetText::bodyReturnedAsDecoded_data()
{
    QTest::addColumn<int>("status");
    QTest::addColumn<QByteArray>("contentType");
    QTest::addColumn<QByteArray>("body");
    QTest::addColumn<QString>("expected");

    const QString name = QStringLiteral("栎川在线电视机");
    const QByteArray gbk = QByteArray::fromHex("e8ddb4a8d4dacfdfb5e7cad3bbfa"); // the name in GBK

    QTest::newRow("trailing line break") << 200 << QByteArray("text/plain") << QByteArray("1.1\r\n")
                                         << QStringLiteral("1.1\r\n");
    QTest::newRow("surrounding blanks") << 200 << QByteArray("text/plain")
                                        << QByteArray("  1.1 \n\n") << QStringLiteral("  1.1 \n\n");
    QTest::newRow("404 page") << 404 << QByteArray("text/html; charset=utf-8")
                              << QByteArray("<h1>Not Found</h1>\n")
                              << QStringLiteral("<h1>Not Found</h1>\n");
    QTest::newRow("500 page") << 500 << QByteArray("text/plain") << QByteArray("oops")
                              << QStringLiteral("oops");
    QTest::newRow("empty body") << 200 << QByteArray("text/plain") << QByteArray() << QString();
    QTest::newRow("utf-8 charset")
            << 200 << QByteArray("text/plain; charset=utf-8") << name.toUtf8() << name;
    QTest::newRow("gbk charset") << 200 << QByteArray("text/plain; charset=GBK") << gbk << name;
    QTest::newRow("quoted gbk charset")
            << 200 << QByteArray("text/html;charset=\"gbk\"") << gbk << name;
    QTest::newRow("latin-1 charset") << 200 << QByteArray("text/plain; charset=ISO-8859-1")
                                     << QByteArray("caf\xe9") << QStringLiteral("café");
    QTest::newRow("no charset is utf-8")
            << 200 << QByteArray("text/plain") << name.toUtf8() << name;
    QTest::newRow("no content type is utf-8") << 200 << QByteArray() << name.toUtf8() << name;
    QTest::newRow("unknown charset is utf-8")
            << 200 << QByteArray("text/plain; charset=x-no-such-set") << name.toUtf8() << name;
}

void TestHttpGetText::bodyReturnedAsDecoded()
{
    QFETCH(int, status);
    QFETCH(QByteArray, contentType);
    QFETCH(QByteArray, body);
    QFETCH(QString, expected);

    VendorServer::Response r;
    r.status = status;
    r.contentType = contentType;
    r.body = body;
    m_server->setRoute("/body", r);

    qint16 limit = 10;
    QCOMPARE(Module1::HttpGetText(url("/body"), QString(), limit), expected);
    QCOMPARE(limit, qint16(10));
}

void TestHttpGetText::zeroLimitMeansThirty_data()
{
    QTest::addColumn<int>("given");
    QTest::addColumn<int>("after");
    QTest::newRow("0 becomes 30") << 0 << 30;
    QTest::newRow("1 stays") << 1 << 1;
    QTest::newRow("15 stays") << 15 << 15;
    QTest::newRow("largest stays") << 32767 << 32767;
}

void TestHttpGetText::zeroLimitMeansThirty()
{
    QFETCH(int, given);
    QFETCH(int, after);
    VendorServer::Response r;
    r.body = "fast";
    m_server->setRoute("/fast", r);

    qint16 limit = qint16(given);
    QCOMPARE(Module1::HttpGetText(url("/fast"), QString(), limit), QStringLiteral("fast"));
    QCOMPARE(int(limit), after);
}

void TestHttpGetText::negativeLimitReturnsAtOnce_data()
{
    QTest::addColumn<int>("limit");
    QTest::newRow("-1") << -1;
    QTest::newRow("-15") << -15;
    QTest::newRow("most negative") << -32768;
}

void TestHttpGetText::negativeLimitReturnsAtOnce()
{
    QFETCH(int, limit);
    VendorServer::Response r;
    r.body = "fast";
    m_server->setRoute("/fast", r);

    qint16 value = qint16(limit);
    QElapsedTimer clock;
    clock.start();
    const QString result = Module1::HttpGetText(url("/fast"), QString(), value);
    const qint64 elapsed = clock.elapsed();
    QCOMPARE(result, QString());
    QVERIFY2(elapsed < 200, qPrintable(QString::number(elapsed)));
    QCOMPARE(int(value), limit);
}

void TestHttpGetText::stalledServerEndsJustAfterLimit_data()
{
    QTest::addColumn<int>("limit");
    QTest::newRow("1 s") << 1;
    QTest::newRow("2 s") << 2;
}

void TestHttpGetText::stalledServerEndsJustAfterLimit()
{
    QFETCH(int, limit);
    VendorServer::Response r;
    r.neverAnswer = true;
    m_server->setRoute("/stall", r);
    m_server->clearRequests();

    qint16 value = qint16(limit);
    QElapsedTimer clock;
    clock.start();
    const QString result = Module1::HttpGetText(url("/stall"), QString(), value);
    const qint64 elapsedNs = clock.nsecsElapsed();
    QCOMPARE(result, QString());
    QVERIFY(!m_server->requests().isEmpty()); // it really was waiting on an accepted request
    QVERIFY2(elapsedNs > qint64(limit) * 1000000000, qPrintable(QString::number(elapsedNs)));
    QVERIFY2(elapsedNs < qint64(limit) * 1000000000 + 1500000000LL,
             qPrintable(QString::number(elapsedNs)));
    QCOMPARE(int(value), limit);
}

void TestHttpGetText::failuresReturnEmptyQuickly_data()
{
    QTest::addColumn<QString>("target");

    VendorServer::Response hangUp;
    hangUp.closeWithoutAnswer = true;
    m_server->setRoute("/hangup", hangUp);

    const quint16 port = closedPort();
    QVERIFY(port != 0);
    QTest::newRow("connection refused")
            << QStringLiteral("http://127.0.0.1:%1/version/zavo.txt").arg(port);
    QTest::newRow("closed without answer") << url("/hangup");
    QTest::newRow("empty url") << QString();
    QTest::newRow("not a url") << QStringLiteral("::not a url::");
    QTest::newRow("no host") << QStringLiteral("http://");
    QTest::newRow("relative") << QStringLiteral("/version/zavo.txt");
}

void TestHttpGetText::failuresReturnEmptyQuickly()
{
    QFETCH(QString, target);
    qint16 limit = 10;
    QElapsedTimer clock;
    clock.start();
    const QString result = Module1::HttpGetText(target, QStringLiteral("a=b"), limit);
    const qint64 elapsed = clock.elapsed();
    QCOMPARE(result, QString());
    QVERIFY2(elapsed < 3000, qPrintable(QString::number(elapsed)));
}

void TestHttpGetText::redirects_data()
{
    QTest::addColumn<int>("hops");
    QTest::addColumn<QString>("expected");
    QTest::newRow("one") << 1 << QStringLiteral("arrived");
    QTest::newRow("five") << 5 << QStringLiteral("arrived");
    QTest::newRow("six is too many") << 6 << QString();
}

void TestHttpGetText::redirects()
{
    QFETCH(int, hops);
    QFETCH(QString, expected);

    VendorServer::Response end;
    end.body = "arrived";
    m_server->setRoute("/hop/0", end);
    for (int i = 1; i <= hops; ++i) {
        VendorServer::Response r;
        r.status = 302;
        r.body = "moved";
        r.headers = {{"Location", "/hop/" + QByteArray::number(i - 1)}};
        m_server->setRoute(QStringLiteral("/hop/%1").arg(i), r);
    }
    m_server->clearRequests();

    qint16 limit = 10;
    QCOMPARE(Module1::HttpGetText(url(QStringLiteral("/hop/%1").arg(hops)), QString(), limit),
             expected);
    // Qt may resend a request on a reused connection the server had closed,
    // so which paths were asked for matters, not how often.
    QStringList paths;
    for (const auto &req : m_server->requests())
        paths << QString::fromLatin1(req.path);
    QVERIFY(paths.contains(QStringLiteral("/hop/1")));
    QCOMPARE(paths.contains(QStringLiteral("/hop/0")), !expected.isEmpty());
}

void TestHttpGetText::tls_data()
{
    QTest::addColumn<bool>("trusted");
    QTest::addColumn<QString>("expected");
    QTest::newRow("trusted certificate") << true << QStringLiteral("over tls");
    QTest::newRow("certificate error") << false << QString();
}

void TestHttpGetText::tls()
{
    QFETCH(bool, trusted);
    QFETCH(QString, expected);
    if (!QSslSocket::supportsSsl())
        QSKIP("no TLS backend");

    const QSslConfiguration saved = QSslConfiguration::defaultConfiguration();
    auto restore = qScopeGuard([&] { QSslConfiguration::setDefaultConfiguration(saved); });
    if (trusted) {
        QSslConfiguration config = saved;
        config.addCaCertificate(QSslCertificate(QByteArray(kCertPem)));
        QSslConfiguration::setDefaultConfiguration(config);
    }

    TlsServer server;
    QVERIFY(server.listen());
    qint16 limit = 10;
    QCOMPARE(Module1::HttpGetText(server.url(), QString(), limit), expected);
    QCOMPARE(server.handshakes, 1);
    QCOMPARE(server.served, trusted ? 1 : 0);
}

void TestHttpGetText::bodyCapped_data()
{
    QTest::addColumn<qsizetype>("size"); // -1: endless
    QTest::addColumn<qsizetype>("expected");
    QTest::newRow("just under the cap") << kCap - 1 << kCap - 1;
    QTest::newRow("exactly the cap") << kCap << kCap;
    QTest::newRow("one byte over") << kCap + 1 << kCap;
    QTest::newRow("3 MiB") << 3 * kCap << kCap;
    QTest::newRow("endless") << qsizetype(-1) << kCap;
}

void TestHttpGetText::bodyCapped()
{
    QFETCH(qsizetype, size);
    QFETCH(qsizetype, expected);

    EndlessServer endless;
    QString target;
    if (size < 0) {
        QVERIFY(endless.listen());
        target = endless.url();
    } else {
        VendorServer::Response r;
        r.body = QByteArray(size, 'x');
        m_server->setRoute("/big", r);
        target = url("/big");
    }

    qint16 limit = 20;
    QElapsedTimer clock;
    clock.start();
    const QString result = Module1::HttpGetText(target, QString(), limit);
    const qint64 elapsed = clock.elapsed();
    QCOMPARE(result.size(), expected);
    QCOMPARE(result.count(QLatin1Char('x')), expected);
    QVERIFY2(elapsed < 5000, qPrintable(QString::number(elapsed)));
    if (size < 0) {
        QTRY_VERIFY(endless.peerClosed);
        QVERIFY(endless.written < 64 * kCap);
    }
}

void TestHttpGetText::eventsProcessedDuringWait()
{
    VendorServer::Response r;
    r.body = "late";
    r.delayMs = 1000;
    m_server->setRoute("/late", r);

    bool inWait = false;
    int ticksInWait = 0;
    int clicksInWait = 0;

    QTimer ticker;
    ticker.setInterval(50);
    connect(&ticker, &QTimer::timeout, this, [&] { ticksInWait += inWait; });
    ticker.start();

    QPushButton button(QStringLiteral("按钮"));
    button.show();
    QVERIFY(QTest::qWaitForWindowExposed(&button));
    connect(&button, &QPushButton::clicked, this, [&] { clicksInWait += inWait; });
    // Queued input is only delivered once an event loop runs: inside the wait.
    const QPointF at = QRectF(button.rect()).center();
    const QPointF global = button.mapToGlobal(at);
    QCoreApplication::postEvent(&button,
                                new QMouseEvent(QEvent::MouseButtonPress, at, global,
                                                Qt::LeftButton, Qt::LeftButton, Qt::NoModifier));
    QCoreApplication::postEvent(&button,
                                new QMouseEvent(QEvent::MouseButtonRelease, at, global,
                                                Qt::LeftButton, Qt::NoButton, Qt::NoModifier));

    qint16 limit = 10;
    QElapsedTimer clock;
    clock.start();
    inWait = true;
    const QString result = Module1::HttpGetText(url("/late"), QString(), limit);
    inWait = false;
    const qint64 elapsed = clock.elapsed();

    QCOMPARE(result, QStringLiteral("late"));
    QVERIFY2(elapsed >= 900, qPrintable(QString::number(elapsed)));
    QCOMPARE(clicksInWait, 1);
    QVERIFY2(ticksInWait >= 5, qPrintable(QString::number(ticksInWait)));
}

void TestHttpGetText::applicationQuitEndsWait()
{
    VendorServer::Response r;
    r.neverAnswer = true;
    m_server->setRoute("/stall", r);

    QString result = QStringLiteral("not called");
    qint64 elapsed = -1;
    QObject context;
    // Wait inside the application's own loop, as a handler of the running program would.
    QTimer::singleShot(0, &context, [&] {
        QElapsedTimer clock;
        clock.start();
        qint16 limit = 10;
        result = Module1::HttpGetText(url("/stall"), QString(), limit);
        elapsed = clock.elapsed();
    });
    QTimer::singleShot(300, &context, [] { QCoreApplication::exit(0); });
    QTimer::singleShot(20000, &context, [] { QCoreApplication::exit(1); }); // safety net only
    QCOMPARE(QCoreApplication::exec(), 0);

    QCOMPARE(result, QString());
    QVERIFY2(elapsed >= 250 && elapsed < 2000, qPrintable(QString::number(elapsed)));
}

QTEST_MAIN(TestHttpGetText)
#include "tst_httpgettext.moc"
