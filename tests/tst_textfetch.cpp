#include "net/textfetch.h"
#include "netsupport.h"
#include "vendorserver.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QPointer>
#include <QSignalSpy>
#include <QSslCertificate>
#include <QSslConfiguration>
#include <QSslKey>
#include <QSslServer>
#include <QSslSocket>
#include <QTcpServer>
#include <QTcpSocket>
#include <QtTest>

#include <chrono>
#include <limits>
#include <memory>

using namespace std::chrono_literals;
using std::chrono::milliseconds;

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

// Answers every request either with a body that never ends (until 64 MiB, a
// safety stop), as a hostile server would, or not at all. Either way it sees
// when the client lets go of the connection.
class RawServer : public QObject {
public:
    enum Mode { Endless, Silent };

    explicit RawServer(Mode mode, QObject *parent = nullptr)
        : QObject(parent), m_mode(mode), m_server(this)
    {
        connect(&m_server, &QTcpServer::newConnection, this, [this] {
            while (QTcpSocket *socket = m_server.nextPendingConnection()) {
                socket->setParent(this);
                ++open;
                connect(socket, &QTcpSocket::disconnected, this, [this] {
                    peerClosed = true;
                    --open;
                });
                onRequestHead(socket, [this, socket] {
                    ++requests;
                    if (m_mode == Endless)
                        start(socket);
                });
            }
        });
    }
    bool listen() { return m_server.listen(QHostAddress::LocalHost); }
    QString url() const
    {
        return QStringLiteral("http://127.0.0.1:%1/raw").arg(m_server.serverPort());
    }

    qint64 written = 0;
    int requests = 0;
    int open = 0;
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

    Mode m_mode;
    QTcpServer m_server;
};

// HTTPS with the certificate above; counts what it served.
class TlsServer : public QObject {
public:
    explicit TlsServer(QObject *parent = nullptr) : QObject(parent), m_server(this)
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

// One fetch, started and awaited: what came back, when, and how often.
struct Outcome {
    QString text;
    int emissions = 0;
    qint64 startNs = -1; // how long start() itself took
    qint64 finishedNs = -1; // from just before start() to the first finished()
};

} // namespace

class TestTextFetch : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();

    void headersOnTheWire();
    void bodyReturnedAsDecoded_data();
    void bodyReturnedAsDecoded();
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
    void startReturnsAtOnce_data();
    void startReturnsAtOnce();
    void destroyedMidRequestSaysNothing_data();
    void destroyedMidRequestSaysNothing();
    void startAgainAbandonsFirst_data();
    void startAgainAbandonsFirst();

private:
    QString url(const QString &path) const { return m_server->baseUrl() + path; }
    // Starts a fetch and waits (up to waitMs) for its result. Fails the test
    // when finished() comes from inside start() or not at all.
    void fetchAndWait(Outcome &out, const QString &target, milliseconds limit, int waitMs = 10000);
    VendorServer *m_server = nullptr;
};

void TestTextFetch::fetchAndWait(
    Outcome &out, const QString &target, milliseconds limit, int waitMs)
{
    TextFetch fetch(limit);
    QSignalSpy spy(&fetch, &TextFetch::finished);
    QVERIFY(spy.isValid());
    QElapsedTimer clock;
    connect(&fetch, &TextFetch::finished, this, [&] {
        if (out.finishedNs < 0)
            out.finishedNs = clock.nsecsElapsed();
    });
    clock.start();
    fetch.start(target);
    out.startNs = clock.nsecsElapsed();
    // The caller has not had a chance to react yet.
    QCOMPARE(spy.count(), 0);
    QTRY_VERIFY_WITH_TIMEOUT(!spy.isEmpty(), waitMs);
    QVERIFY(!fetch.isRunning());
    out.emissions = int(spy.count());
    out.text = spy.first().first().toString();
}

void TestTextFetch::initTestCase()
{
    m_server = new VendorServer(this);
    QVERIFY(m_server->listen());
}

// The vendor's server expects an empty Cookie and If-Modified-Since: 0.
void TestTextFetch::headersOnTheWire()
{
    VendorServer::Response r;
    r.body = "ok";
    m_server->setRoute("/headers", r);
    m_server->clearRequests();

    Outcome out;
    fetchAndWait(out, url("/headers"), 10s);
    if (QTest::currentTestFailed())
        return;
    QCOMPARE(out.text, QStringLiteral("ok"));
    QCOMPARE(out.emissions, 1);

    const QList<VendorServer::Request> requests = m_server->requests();
    QVERIFY(!requests.isEmpty());
    for (const VendorServer::Request &req : requests) {
        QCOMPARE(req.method, QByteArray("GET"));
        QCOMPARE(req.path, QByteArray("/headers"));
        QCOMPARE(countHeader(req, "Cookie"), 1);
        QCOMPARE(req.header("Cookie"), QByteArray());
        QCOMPARE(countHeader(req, "If-Modified-Since"), 1);
        QCOMPARE(req.header("If-Modified-Since"), QByteArray("0"));
    }
}

void TestTextFetch::bodyReturnedAsDecoded_data()
{
    QTest::addColumn<int>("status");
    QTest::addColumn<QByteArray>("contentType");
    QTest::addColumn<QByteArray>("body");
    QTest::addColumn<QString>("expected");

    const QString name = QStringLiteral("栎川在线电视机");
    const QByteArray gbk = QByteArray::fromHex("e8ddb4a8d4dacfdfb5e7cad3bbfa"); // the name in GBK

    QTest::newRow("trailing line break")
        << 200 << QByteArray("text/plain") << QByteArray("1.1\r\n") << QStringLiteral("1.1\r\n");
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

void TestTextFetch::bodyReturnedAsDecoded()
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

    Outcome out;
    fetchAndWait(out, url("/body"), 10s);
    if (QTest::currentTestFailed())
        return;
    QCOMPARE(out.text, expected);
    QCOMPARE(out.emissions, 1);
}

void TestTextFetch::negativeLimitReturnsAtOnce_data()
{
    QTest::addColumn<qint64>("limitMs");
    QTest::newRow("-1 ms") << qint64(-1);
    QTest::newRow("-15 s") << qint64(-15000);
    QTest::newRow("most negative") << std::numeric_limits<qint64>::min();
}

void TestTextFetch::negativeLimitReturnsAtOnce()
{
    QFETCH(qint64, limitMs);
    VendorServer::Response r;
    r.body = "fast";
    m_server->setRoute("/fast", r);

    Outcome out;
    fetchAndWait(out, url("/fast"), milliseconds(limitMs), 2000);
    if (QTest::currentTestFailed())
        return;
    QCOMPARE(out.text, QString());
    QCOMPARE(out.emissions, 1);
    QVERIFY2(out.finishedNs < 200000000, qPrintable(QString::number(out.finishedNs)));
}

void TestTextFetch::stalledServerEndsJustAfterLimit_data()
{
    QTest::addColumn<int>("limit"); // ms
    QTest::newRow("300 ms") << 300;
    QTest::newRow("1 s") << 1000;
}

void TestTextFetch::stalledServerEndsJustAfterLimit()
{
    QFETCH(int, limit);
    VendorServer::Response r;
    r.neverAnswer = true;
    m_server->setRoute("/stall", r);
    m_server->clearRequests();

    Outcome out;
    fetchAndWait(out, url("/stall"), milliseconds(limit), limit + 5000);
    if (QTest::currentTestFailed())
        return;
    QCOMPARE(out.text, QString());
    QCOMPARE(out.emissions, 1);
    QVERIFY(!m_server->requests().isEmpty()); // it really was waiting on an accepted request
    QVERIFY2(out.finishedNs > qint64(limit) * 1000000, qPrintable(QString::number(out.finishedNs)));
    QVERIFY2(out.finishedNs < qint64(limit) * 1000000 + 1500000000LL,
        qPrintable(QString::number(out.finishedNs)));
}

void TestTextFetch::failuresReturnEmptyQuickly_data()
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

void TestTextFetch::failuresReturnEmptyQuickly()
{
    QFETCH(QString, target);
    Outcome out;
    fetchAndWait(out, target, 10s, 5000);
    if (QTest::currentTestFailed())
        return;
    QCOMPARE(out.text, QString());
    QCOMPARE(out.emissions, 1);
    QVERIFY2(out.finishedNs < 3000000000LL, qPrintable(QString::number(out.finishedNs)));
}

void TestTextFetch::redirects_data()
{
    QTest::addColumn<int>("hops");
    QTest::addColumn<QString>("expected");
    QTest::newRow("one") << 1 << QStringLiteral("arrived");
    QTest::newRow("five") << 5 << QStringLiteral("arrived");
    QTest::newRow("six is too many") << 6 << QString();
}

void TestTextFetch::redirects()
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

    Outcome out;
    fetchAndWait(out, url(QStringLiteral("/hop/%1").arg(hops)), 10s);
    if (QTest::currentTestFailed())
        return;
    QCOMPARE(out.text, expected);
    QCOMPARE(out.emissions, 1);
    // Qt may resend a request on a reused connection the server had closed,
    // so which paths were asked for matters, not how often.
    QStringList paths;
    for (const auto &req : m_server->requests())
        paths << QString::fromLatin1(req.path);
    QVERIFY(paths.contains(QStringLiteral("/hop/1")));
    QCOMPARE(paths.contains(QStringLiteral("/hop/0")), !expected.isEmpty());
}

void TestTextFetch::tls_data()
{
    QTest::addColumn<bool>("trusted");
    QTest::addColumn<QString>("expected");
    QTest::newRow("trusted certificate") << true << QStringLiteral("over tls");
    QTest::newRow("certificate error") << false << QString();
}

void TestTextFetch::tls()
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
    Outcome out;
    fetchAndWait(out, server.url(), 10s);
    if (QTest::currentTestFailed())
        return;
    QCOMPARE(out.text, expected);
    QCOMPARE(out.emissions, 1);
    QCOMPARE(server.handshakes, 1);
    QCOMPARE(server.served, trusted ? 1 : 0);
}

void TestTextFetch::bodyCapped_data()
{
    QTest::addColumn<qsizetype>("size"); // -1: endless
    QTest::addColumn<qsizetype>("expected");
    QTest::newRow("just under the cap") << kCap - 1 << kCap - 1;
    QTest::newRow("exactly the cap") << kCap << kCap;
    QTest::newRow("one byte over") << kCap + 1 << kCap;
    QTest::newRow("3 MiB") << 3 * kCap << kCap;
    QTest::newRow("endless") << qsizetype(-1) << kCap;
}

void TestTextFetch::bodyCapped()
{
    QFETCH(qsizetype, size);
    QFETCH(qsizetype, expected);

    RawServer endless(RawServer::Endless);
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

    Outcome out;
    fetchAndWait(out, target, 20s);
    if (QTest::currentTestFailed())
        return;
    QCOMPARE(out.text.size(), expected);
    QCOMPARE(out.text.count(QLatin1Char('x')), expected);
    QCOMPARE(out.emissions, 1);
    QVERIFY2(out.finishedNs < 5000000000LL, qPrintable(QString::number(out.finishedNs)));
    if (size < 0) {
        QTRY_VERIFY(endless.peerClosed);
        QVERIFY(endless.written < 64 * kCap);
    }
}

void TestTextFetch::startReturnsAtOnce_data()
{
    QTest::addColumn<QString>("path");
    QTest::addColumn<int>("limit"); // ms
    QTest::addColumn<QString>("expected");
    QTest::addColumn<int>("earliestMs"); // the result cannot come before this
    QTest::newRow("server never answers") << QStringLiteral("/stall") << 500 << QString() << 500;
    QTest::newRow("answer after half a second")
        << QStringLiteral("/late") << 10000 << QStringLiteral("late") << 450;
}

void TestTextFetch::startReturnsAtOnce()
{
    QFETCH(QString, path);
    QFETCH(int, limit);
    QFETCH(QString, expected);
    QFETCH(int, earliestMs);

    VendorServer::Response stall;
    stall.neverAnswer = true;
    m_server->setRoute("/stall", stall);
    VendorServer::Response late;
    late.body = "late";
    late.delayMs = 500;
    m_server->setRoute("/late", late);

    Outcome out;
    fetchAndWait(out, url(path), milliseconds(limit));
    if (QTest::currentTestFailed())
        return;
    QVERIFY2(out.startNs < 100000000, qPrintable(QString::number(out.startNs)));
    QCOMPARE(out.text, expected);
    QCOMPARE(out.emissions, 1);
    QVERIFY2(out.finishedNs >= qint64(earliestMs) * 1000000,
        qPrintable(QString::number(out.finishedNs)));
}

void TestTextFetch::destroyedMidRequestSaysNothing_data()
{
    QTest::addColumn<int>("limit"); // ms
    QTest::addColumn<bool>("requestReached"); // destroy only once the server has the request
    QTest::newRow("waiting on the server") << 500 << true;
    QTest::newRow("right after start") << 500 << false;
    QTest::newRow("negative limit, result queued") << -1 << false;
}

void TestTextFetch::destroyedMidRequestSaysNothing()
{
    QFETCH(int, limit);
    QFETCH(bool, requestReached);

    RawServer silent(RawServer::Silent);
    QVERIFY(silent.listen());

    // Started alongside, with the same limit: once it has given up, so would
    // the destroyed one have.
    TextFetch witness(500ms);
    QSignalSpy witnessSpy(&witness, &TextFetch::finished);

    auto *fetch = new TextFetch(milliseconds(limit));
    QSignalSpy spy(fetch, &TextFetch::finished);
    fetch->start(silent.url());
    witness.start(silent.url());
    if (requestReached)
        QTRY_COMPARE_WITH_TIMEOUT(silent.requests, 2, 5000);

    delete fetch;
    QCOMPARE(spy.count(), 0);

    QTRY_COMPARE_WITH_TIMEOUT(witnessSpy.count(), 1, 5000);
    QCOMPARE(witnessSpy.first().first().toString(), QString());
    QCOMPARE(spy.count(), 0);
    // Nothing is left holding a connection open.
    QTRY_COMPARE_WITH_TIMEOUT(silent.open, 0, 5000);
}

void TestTextFetch::startAgainAbandonsFirst_data()
{
    QTest::addColumn<QString>("firstPath");
    QTest::addColumn<int>("restartAfterMs"); // once the server has the first request
    QTest::newRow("first answers before the second") << QStringLiteral("/first") << 0;
    // Started again late enough that the first's limit passes before the second answers.
    QTest::newRow("first's limit passes first") << QStringLiteral("/stall") << 600;
    QTest::newRow("first was no web address") << QStringLiteral("::not a url::") << 0;
}

void TestTextFetch::startAgainAbandonsFirst()
{
    QFETCH(QString, firstPath);
    QFETCH(int, restartAfterMs);

    VendorServer::Response first;
    first.body = "first";
    first.delayMs = 300;
    m_server->setRoute("/first", first);
    VendorServer::Response stall;
    stall.neverAnswer = true;
    m_server->setRoute("/stall", stall);
    // Later than anything the first request could bring, within the limit.
    VendorServer::Response second;
    second.body = "second";
    second.delayMs = 700;
    m_server->setRoute("/second", second);

    m_server->clearRequests();

    const bool web = firstPath.startsWith(QLatin1Char('/'));
    TextFetch fetch(1s);
    QSignalSpy spy(&fetch, &TextFetch::finished);
    fetch.start(web ? url(firstPath) : firstPath);
    if (web)
        QTRY_VERIFY_WITH_TIMEOUT(!m_server->requests().isEmpty()
                && m_server->requests().last().path == firstPath.toUtf8(),
            5000);
    // The result of a start that had nothing to fetch is already queued: no
    // event may pass before the restart.
    if (restartAfterMs > 0) {
        QTest::qWait(restartAfterMs);
        QCOMPARE(spy.count(), 0);
    }
    fetch.start(url("/second"));

    QTRY_VERIFY_WITH_TIMEOUT(!spy.isEmpty(), 5000);
    QCOMPARE(spy.count(), 1);
    QCOMPARE(spy.first().first().toString(), QStringLiteral("second"));
    QVERIFY(!fetch.isRunning());
}

QTEST_GUILESS_MAIN(TestTextFetch)
#include "tst_textfetch.moc"
